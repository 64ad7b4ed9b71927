// Helpers of the move generation tests, on top of the shared test kit: a
// brute-force attack scan that walks the mailbox board (independent of the
// attack tables), a key from scratch that counts the castling rights lost
// since setup, the generators called by kind, legality through the engine's
// own king-capture test, and move lists as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/board_helpers.h"
#include "board/makemove.h"
#include "board/psq.h"
#include "board/tables.h"
#include "board/types.h"
#include "board/zobrist.h"
#include "movegen/check.h"
#include "movegen/exchange.h"
#include "movegen/movegen.h"

namespace movegen_test {

using kit::PerftCase;
using kit::read_perft_file;
using kit::real_king;

// The piece code on a square, kings included.
inline Piece piece_on(const Position& position, unsigned s) {
  if (real_king(position.king_square[WHITE]) == s) return WHITE_KING;
  if (real_king(position.king_square[BLACK]) == s) return BLACK_KING;
  return position.board[s];
}

inline bool on_board(int file, int row) { return file >= 0 && file < 8 && row >= 0 && row < 8; }

// Walks the board: does a piece of `side` attack square `s`?
inline bool brute_attacked(const Position& position, unsigned s, unsigned side) {
  const int file = file_of(s), row = row_of(s);
  auto is = [&](int f, int r, Piece white_code) {
    return on_board(f, r) && piece_on(position, 8 * r + f) == white_code + 1 - side;
  };
  // Pawns: a White pawn attacks towards row 0.
  const int pawn_row = side == WHITE ? row + 1 : row - 1;
  if (is(file - 1, pawn_row, WHITE_PAWN) || is(file + 1, pawn_row, WHITE_PAWN)) return true;
  static constexpr int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  for (const auto& d : knight)
    if (is(file + d[0], row + d[1], WHITE_KNIGHT)) return true;
  for (int df = -1; df <= 1; ++df)
    for (int dr = -1; dr <= 1; ++dr)
      if ((df || dr) && is(file + df, row + dr, WHITE_KING)) return true;
  static constexpr int rays[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (int r = 0; r < 8; ++r) {
    const bool straight = r < 4;
    int f = file + rays[r][0], w = row + rays[r][1];
    while (on_board(f, w)) {
      const Piece p = piece_on(position, 8 * w + f);
      if (p != EMPTY) {
        const Piece slider = straight ? WHITE_ROOK : WHITE_BISHOP;
        if (p == slider + 1 - side || p == WHITE_QUEEN + 1 - side) return true;
        break;
      }
      f += rays[r][0];
      w += rays[r][1];
    }
  }
  return false;
}

// The squares a rook-like (straight) or bishop-like slider on `s` attacks,
// by walking the board up to and including the first piece on each ray.
inline Bitboard brute_line_attacks(const Position& position, unsigned s, bool straight) {
  static constexpr int rays[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  Bitboard out = 0;
  for (int r = straight ? 0 : 4; r < (straight ? 4 : 8); ++r) {
    int f = file_of(s) + rays[r][0], w = row_of(s) + rays[r][1];
    while (on_board(f, w)) {
      out |= SquareBit[8 * w + f];
      if (piece_on(position, 8 * w + f) != EMPTY) break;
      f += rays[r][0];
      w += rays[r][1];
    }
  }
  return out;
}

// A set from square names, "e2 e3 e4".
inline Bitboard squares(const std::string& names) {
  Bitboard out = 0;
  for (std::size_t i = 0; i + 1 < names.size(); ++i)
    if (names[i] >= 'a' && names[i] <= 'h' && names[i + 1] >= '1' && names[i + 1] <= '8') {
      out |= SquareBit[8 * ('8' - names[i + 1]) + (names[i] - 'a')];
      ++i;
    }
  return out;
}

// Is the side to move in check, by the board walk?
inline bool brute_in_check(const Board& board) {
  const Position& position = board.position;
  return brute_attacked(position, real_king(position.king_square[board.side_to_move]), board.side_to_move ^ 1);
}

// The key computed from the board, with the rights that setup granted and
// that have been lost since (a right used by castling stays out of the key).
inline std::uint64_t scratch_key(const Position& position, std::uint16_t setup_rights) {
  std::uint64_t key = kit::scratch_key(position);
  const std::uint16_t flags = position.castle_flags;
  struct Right {
    std::uint16_t right, castled;
  };
  static constexpr Right rights[4] = {{WhiteShort, WhiteCastledShort},
                                      {WhiteLong, WhiteCastledLong},
                                      {BlackShort, BlackCastledShort},
                                      {BlackLong, BlackCastledLong}};
  for (const Right& r : rights)
    if ((setup_rights & r.right) && !(flags & r.right) && !(flags & r.castled)) key ^= castle_right_key(r.right);
  return key;
}

// The kit's comparison of two boards, telling whether they agree, so that a
// walk over a tree can stop at the first difference.
inline bool same_board(const Board& expected, const Board& actual, const std::string& what) {
  const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  const int parts_before = result->total_part_count();
  kit::expect_same_board(expected, actual, what);
  return result->total_part_count() == parts_before;
}

// Runs the generator of `kind` (GEN_ALL, GEN_CAPTURES, GEN_EVASIONS) for the
// side to move; `refused` tells whether it returned nullptr.
inline std::vector<MoveEntry> generate(Board& board, int kind, CheckInfo* check = nullptr, bool* refused = nullptr) {
  static MoveEntry buffer[MAX_MOVES];
  MoveEntry* end = nullptr;
  switch (kind) {
    case GEN_ALL:
      end = generate_all(board, buffer);
      break;
    case GEN_CAPTURES:
      end = generate_captures(board, buffer);
      break;
    default:
      end = generate_evasions(board, buffer, *check);
      break;
  }
  if (refused) *refused = end == nullptr;
  if (end == nullptr) return {};
  return std::vector<MoveEntry>(buffer, end);
}

// Is `move` legal by the engine's test: the opponent's generator accepts the
// position after it.  Leaves the game as it was.
inline bool legal_by_generator(GameState& game, Move move) {
  static MoveEntry buffer[MAX_MOVES];
  kit::play(game, move);
  const bool legal = generate_all(game.board, buffer) != nullptr;
  kit::take_back(game);
  return legal;
}

// Square name, "e4"; transit squares by their number.
inline std::string square_name(unsigned s) {
  if (s >= 64) return std::to_string(s);
  return std::string{static_cast<char>('a' + file_of(s)), static_cast<char>('8' - row_of(s))};
}

// An entry as text: "e2e4/kind/score".
inline std::string entry_text(const MoveEntry& e) {
  return square_name(move_from(e.move)) + square_name(move_to(e.move)) + "/" + std::to_string(move_kind_value(e.move)) +
         "/" + std::to_string(e.score);
}

inline std::vector<std::string> list_text(const std::vector<MoveEntry>& list) {
  std::vector<std::string> out;
  for (const MoveEntry& e : list) out.push_back(entry_text(e));
  return out;
}

// Finds the entry of "e2e4/kind" in a list; nullptr if absent.
inline const MoveEntry* find_entry(const std::vector<MoveEntry>& list, const std::string& move_and_kind) {
  for (const MoveEntry& e : list)
    if (entry_text(e).rfind(move_and_kind + "/", 0) == 0) return &e;
  return nullptr;
}

// Piece-square value as exchange evaluation reads it (unturned).
inline int pst_value(const Position& position, Piece p, unsigned s) {
  return PIECE_PHASE_TABLES[p][position.material_units][s];
}

// The exchange score of `piece` of the side to move going from `from` to
// `to`, with every rook, bishop and queen of the board as the sliders.
inline std::int16_t exchange_on(const Board& board, Piece piece, Square from, Square to) {
  const Position& p = board.position;
  const Bitboard straight = p.sets[WHITE_ROOK] | p.sets[BLACK_ROOK] | p.sets[WHITE_QUEEN] | p.sets[BLACK_QUEEN];
  const Bitboard diagonal = p.sets[WHITE_BISHOP] | p.sets[BLACK_BISHOP] | p.sets[WHITE_QUEEN] | p.sets[BLACK_QUEEN];
  return exchange_score(p, board.side_to_move, piece, from, to, straight, diagonal);
}

// The fixture of the move generation tests: the kit's game, and a position
// set up with one move of its full list played.
class MovegenTest : public kit::GameTest {
 protected:
  // Sets `fen` up and plays the move "e2e4/kind" of the side to move; false
  // when the move is not in the full list.
  bool set_up_and_play(const std::string& fen, const std::string& move_and_kind, Move* played = nullptr) {
    set_up(fen);
    if (::testing::Test::HasFatalFailure()) return false;
    const std::vector<MoveEntry> list = generate(board, GEN_ALL);
    const MoveEntry* e = find_entry(list, move_and_kind);
    if (e == nullptr) return false;
    if (played) *played = e->move;
    play(e->move);
    return true;
  }
};

}  // namespace movegen_test
