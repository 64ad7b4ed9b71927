// Helpers of the move generation tests: positions from text, a brute-force
// attack scan that walks the mailbox board (independent of the attack
// tables), a key computed from scratch, and legality through the engine's own
// king-capture test.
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
#include "movegen/movegen.h"
#include "protocol/setup.h"
#include "search/stack.h"

namespace movegen_test {

// The perft reference file, the make/unmake protocol of the search
// (play, take_back) and the kings' board squares: shared with the board
// tests.
using board_test::PerftCase;
using board_test::play;
using board_test::read_perft_file;
using board_test::real_king;
using board_test::take_back;

// Sets a position up for a test, with the tables built and the stack reset.
inline void setup(const std::string& fen) {
  build_tables();
  reset_search_stack();
  ASSERT_TRUE(set_position(fen.c_str(), false)) << fen;
}


// The piece code on a square, kings included.
inline Piece piece_on(unsigned s) {
  if (real_king(position.king_square[WHITE]) == s) return WHITE_KING;
  if (real_king(position.king_square[BLACK]) == s) return BLACK_KING;
  return position.board[s];
}

inline bool on_board(int file, int row) { return file >= 0 && file < 8 && row >= 0 && row < 8; }

// Walks the board: does a piece of `side` attack square `s`?
inline bool brute_attacked(unsigned s, unsigned side) {
  const int file = file_of(s), row = row_of(s);
  auto is = [&](int f, int r, Piece white_code) {
    return on_board(f, r) && piece_on(8 * r + f) == white_code + 1 - side;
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
      const Piece p = piece_on(8 * w + f);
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
inline Bitboard brute_line_attacks(unsigned s, bool straight) {
  static constexpr int rays[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  Bitboard out = 0;
  for (int r = straight ? 0 : 4; r < (straight ? 4 : 8); ++r) {
    int f = file_of(s) + rays[r][0], w = row_of(s) + rays[r][1];
    while (on_board(f, w)) {
      out |= SquareBit[8 * w + f];
      if (piece_on(8 * w + f) != EMPTY) break;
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
inline bool brute_in_check() { return brute_attacked(real_king(position.king_square[side_to_move]), side_to_move ^ 1); }

// The key computed from the board, with the rights that setup granted and
// that have been lost since (a right used by castling stays out of the key).
inline std::uint64_t scratch_key(std::uint16_t setup_rights) {
  std::uint64_t key = board_test::scratch_key();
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

// Every field of the position, the side to move and the history pointer.
struct Snapshot {
  Position pos;
  std::uint32_t side;
  KeyRecord* top;
};

inline Snapshot snapshot() { return Snapshot{position, side_to_move, history_top}; }

// Compares every field of two snapshots and reports the first difference.
inline ::testing::AssertionResult same_state(const Snapshot& a, const Snapshot& b) {
  const Position& x = a.pos;
  const Position& y = b.pos;
  if (x.occupied != y.occupied) return ::testing::AssertionFailure() << "occupied";
  if (x.rot_files != y.rot_files) return ::testing::AssertionFailure() << "rot_files";
  if (x.rot_diag_a1h8 != y.rot_diag_a1h8) return ::testing::AssertionFailure() << "rot_diag_a1h8";
  if (x.rot_diag_a8h1 != y.rot_diag_a8h1) return ::testing::AssertionFailure() << "rot_diag_a8h1";
  for (int i = 0; i < 13; ++i)
    if (x.sets[i] != y.sets[i]) return ::testing::AssertionFailure() << "sets[" << i << "]";
  if (x.key != y.key) return ::testing::AssertionFailure() << "key";
  for (int s = 0; s < 64; ++s)
    if (x.board[s] != y.board[s]) return ::testing::AssertionFailure() << "board[" << s << "]";
  if (x.king_square[0] != y.king_square[0] || x.king_square[1] != y.king_square[1])
    return ::testing::AssertionFailure() << "king_square";
  if (x.castle_flags != y.castle_flags) return ::testing::AssertionFailure() << "castle_flags";
  if (x.ep_square != y.ep_square) return ::testing::AssertionFailure() << "ep_square";
  if (x.material_units != y.material_units) return ::testing::AssertionFailure() << "material_units";
  if (a.side != b.side) return ::testing::AssertionFailure() << "side_to_move";
  if (a.top != b.top) return ::testing::AssertionFailure() << "history_top";
  return ::testing::AssertionSuccess();
}

// Generates into `buffer` with generator `index` of move_generators.
inline std::vector<MoveEntry> generate(int kind, CheckInfo* check = nullptr, bool* refused = nullptr) {
  static MoveEntry buffer[MAX_MOVES];
  MoveEntry* end = move_generators[2 * kind + side_to_move](buffer, check);
  if (refused) *refused = end == nullptr;
  if (end == nullptr) return {};
  return std::vector<MoveEntry>(buffer, end);
}

// Is `move` legal by the engine's test: the opponent's generator accepts the
// position after it.  Leaves the position as it was.
inline bool legal_by_generator(Move move) {
  static MoveEntry buffer[MAX_MOVES];
  play(move);
  const bool legal = move_generators[2 * GEN_ALL + side_to_move](buffer, nullptr) != nullptr;
  take_back(move);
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

// Sets `fen` up and plays the move "e2e4/kind" of the side to move; false
// when the move is not in the full list.
inline bool setup_and_play(const std::string& fen, const std::string& move_and_kind, Move* played = nullptr) {
  setup(fen);
  const std::vector<MoveEntry> list = generate(GEN_ALL);
  const MoveEntry* e = find_entry(list, move_and_kind);
  if (e == nullptr) return false;
  if (played) *played = e->move;
  play(e->move);
  return true;
}

// Piece-square value as exchange evaluation reads it (unturned).
inline int pst_value(Piece p, unsigned s) { return PIECE_PHASE_TABLES[p][position.material_units][s]; }

}  // namespace movegen_test
