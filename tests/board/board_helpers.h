// Test helpers for the board tests, also used by the move generation,
// search and protocol tests: a plain mailbox move lister that knows nothing
// of the engine's generators, the PlyRecord protocol around make and unmake,
// from-scratch keys, the engine's invariant check as a test result and the
// perft reference file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/material.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/tables.h"
#include "board/types.h"
#include "board/zobrist.h"
#include "search/stack.h"

namespace board_test {

inline void prepare() {
  static bool built = false;
  if (!built) {
    build_tables();
    built = true;
  }
  current_ply = ply_stack;
}

// Fixture for every board test: tables built, search stack at its base.
class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override { prepare(); }
};

inline int piece_colour(Piece code) { return code & 1; }  // 1 White, 0 Black

// The board square of a king square: the transit square of a king that has
// just castled reads as its destination.  Written out here, so that the
// oracles below do not lean on the engine's own mapping; values past the
// transit squares come back unchanged (off the board).
inline unsigned real_king(unsigned s) {
  static constexpr unsigned destination[4] = {C1, G1, C8, G8};
  return s >= 64 && s < 68 ? destination[s - 64] : s;
}

inline bool square_free(unsigned s) {
  return position.board[s] == EMPTY && real_king(position.king_square[WHITE]) != s &&
         real_king(position.king_square[BLACK]) != s;
}

inline bool right_held(unsigned right) {
  const unsigned f = position.castle_flags;
  const unsigned pending = (right & (WhiteShort | WhiteLong)) ? WhitePending : BlackPending;
  return (f & right) && !(f & pending);
}

// Resolves a pending castling the way the opponent's generator does.
inline void settle_castling() {
  std::uint16_t& f = position.castle_flags;
  if (f & WhitePending) {
    position.king_square[WHITE] = (f & WhiteCastledShort) ? G1 : C1;
    f &= WHITE_SETTLE_MASK;
  }
  if (f & BlackPending) {
    position.king_square[BLACK] = (f & BlackCastledShort) ? G8 : C8;
    f &= BLACK_SETTLE_MASK;
  }
}

// Pseudo-legal moves of the side to move, with the kinds of the move word.
inline std::vector<Move> pseudo_moves() {
  std::vector<Move> moves;
  const unsigned side = side_to_move;
  const Piece* board = position.board;
  auto target_kind = [&](unsigned to, MoveKind& kind) {
    if (square_free(to)) {
      kind = MoveKind::Quiet;
      return true;
    }
    if (board[to] != EMPTY && piece_colour(board[to]) != static_cast<int>(side)) {
      kind = MoveKind::Capture;
      return true;
    }
    return false;
  };
  auto add_steps = [&](unsigned from, const int(*steps)[2], int count, bool slide) {
    for (int i = 0; i < count; ++i) {
      int f = file_of(from), r = row_of(from);
      while (true) {
        f += steps[i][0];
        r += steps[i][1];
        if (f < 0 || f > 7 || r < 0 || r > 7) break;
        const unsigned to = static_cast<unsigned>(8 * r + f);
        MoveKind kind;
        if (!target_kind(to, kind)) break;
        moves.push_back(make_move(from, to, kind));
        if (kind != MoveKind::Quiet || !slide) break;
      }
    }
  };
  static const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  static const int king[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  // The queen's lines: the bishop's four, then the rook's four.
  static const int lines[8][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  struct Mover {
    const int (*steps)[2];
    int count;
    bool slide;
  };
  // Knight, bishop, rook and queen (piece kinds 2 to 5).
  static const Mover movers[4] = {{knight, 8, false}, {lines, 4, true}, {lines + 4, 4, true}, {lines, 8, true}};

  for (unsigned from = 0; from < 64; ++from) {
    const Piece code = board[from];
    if (code == EMPTY || piece_colour(code) != static_cast<int>(side)) continue;
    switch ((code + 1) / 2) {
      case 1: {  // pawn
        const int dir = side == WHITE ? -1 : 1;
        const int r = row_of(from) + dir, f = file_of(from);
        if (r < 0 || r > 7) break;
        const bool last = r == (side == WHITE ? 0 : 7);
        const unsigned one = static_cast<unsigned>(8 * r + f);
        if (square_free(one)) {
          if (last) {
            for (int k = 4; k <= 7; ++k) moves.push_back(make_move(from, one, static_cast<MoveKind>(k)));
          } else {
            moves.push_back(make_move(from, one, MoveKind::Quiet));
            const unsigned two = static_cast<unsigned>(static_cast<int>(one) + 8 * dir);
            if (row_of(from) == (side == WHITE ? 6 : 1) && square_free(two))
              moves.push_back(make_move(from, two, MoveKind::Quiet));
          }
        }
        for (int df : {-1, 1}) {
          if (f + df < 0 || f + df > 7) continue;
          const unsigned to = static_cast<unsigned>(8 * r + f + df);
          if (board[to] != EMPTY && piece_colour(board[to]) != static_cast<int>(side)) {
            if (last) {
              for (int k = 8; k <= 11; ++k) moves.push_back(make_move(from, to, static_cast<MoveKind>(k)));
            } else {
              moves.push_back(make_move(from, to, MoveKind::Capture));
            }
          } else if (position.ep_square != 0 && to == position.ep_square &&
                     board[to + (side == WHITE ? 8 : -8)] == (side == WHITE ? BLACK_PAWN : WHITE_PAWN)) {
            // Only a pawn that has just passed the square can be taken: a
            // change of the side to move can leave the square stale.
            moves.push_back(make_move(from, to, MoveKind::EnPassant));
          }
        }
        break;
      }
      case 2:
      case 3:
      case 4:
      case 5: {
        const Mover& m = movers[(code + 1) / 2 - 2];
        add_steps(from, m.steps, m.count, m.slide);
        break;
      }
    }
  }
  const unsigned king_sq = real_king(position.king_square[side]);
  add_steps(king_sq, king, 8, false);
  if (side == WHITE && king_sq == E1) {
    if (right_held(WhiteShort) && square_free(F1) && square_free(G1)) moves.push_back(WHITE_SHORT_CASTLE_MOVE);
    if (right_held(WhiteLong) && square_free(D1) && square_free(C1) && square_free(B1))
      moves.push_back(WHITE_LONG_CASTLE_MOVE);
  }
  if (side == BLACK && king_sq == E8) {
    if (right_held(BlackShort) && square_free(F8) && square_free(G8)) moves.push_back(BLACK_SHORT_CASTLE_MOVE);
    if (right_held(BlackLong) && square_free(D8) && square_free(C8) && square_free(B8))
      moves.push_back(BLACK_LONG_CASTLE_MOVE);
  }
  return moves;
}

// The undo records of the moves play() has made and take_back() has not
// taken back yet, last on top.
inline std::vector<UndoRecord>& played_undo() {
  static std::vector<UndoRecord> stack;
  return stack;
}

// Plays a move as the search does, one search record further.
inline void play(Move move) {
  std::vector<UndoRecord>& stack = played_undo();
  stack.emplace_back();
  save_undo(stack.back());
  make(move, stack.back());
  ++current_ply;
}
inline void take_back(Move move) {
  --current_ply;
  std::vector<UndoRecord>& stack = played_undo();
  unmake(move, stack.back());
  stack.pop_back();
}

// Legal moves of the side to move (after settling a pending castling).
inline std::vector<Move> legal_moves() {
  settle_castling();
  std::vector<Move> legal;
  const unsigned side = side_to_move;
  for (Move m : pseudo_moves()) {
    if (is_castling(m)) {
      const bool is_short = m == WHITE_SHORT_CASTLE_MOVE || m == BLACK_SHORT_CASTLE_MOVE;
      const unsigned home = side == WHITE ? E1 : E8;
      const unsigned pass = is_short ? home + 1 : home - 1;
      const unsigned dest = is_short ? home + 2 : home - 2;
      if (square_attacked(home, side ^ 1) || square_attacked(pass, side ^ 1) || square_attacked(dest, side ^ 1))
        continue;
    }
    play(m);
    const bool ok = !king_in_check(side);
    take_back(m);
    if (ok) legal.push_back(m);
  }
  return legal;
}

// The key from the pieces, the kings' real squares and the en-passant square.
inline std::uint64_t scratch_key() {
  std::uint64_t k = 0;
  for (unsigned s = 0; s < 64; ++s)
    if (position.board[s] != EMPTY) k ^= ZobristKeys[position.board[s]][s];
  k ^= ZobristKeys[WHITE_KING][real_king(position.king_square[WHITE])];
  k ^= ZobristKeys[BLACK_KING][real_king(position.king_square[BLACK])];
  if (position.ep_square != 0) k ^= ZobristKeys[0][position.ep_square];
  return k;
}

// The engine's consistency check of the global position, naming the first
// broken invariant when one fails.
inline ::testing::AssertionResult position_ok(std::uint16_t setup_rights = UNKNOWN_SETUP_RIGHTS) {
  if (const char* fault = position_fault(position, side_to_move, setup_rights))
    return ::testing::AssertionFailure() << "broken invariant: " << fault;
  return ::testing::AssertionSuccess();
}

// Every field of the position, side and history pointer, compared.
inline void expect_same_state(const Position& a, std::uint32_t side_a, const KeyRecord* top_a, const char* what) {
  const Position& b = position;
  SCOPED_TRACE(what);
  EXPECT_EQ(a.occupied, b.occupied);
  EXPECT_EQ(a.rot_files, b.rot_files);
  EXPECT_EQ(a.rot_diag_a1h8, b.rot_diag_a1h8);
  EXPECT_EQ(a.rot_diag_a8h1, b.rot_diag_a8h1);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(a.sets[i], b.sets[i]) << "set " << i;
  EXPECT_EQ(a.key, b.key);
  for (int s = 0; s < 64; ++s) EXPECT_EQ(a.board[s], b.board[s]) << "square " << s;
  EXPECT_EQ(a.king_square[0], b.king_square[0]);
  EXPECT_EQ(a.king_square[1], b.king_square[1]);
  EXPECT_EQ(a.castle_flags, b.castle_flags);
  EXPECT_EQ(a.ep_square, b.ep_square);
  EXPECT_EQ(a.material_units, b.material_units);
  EXPECT_EQ(side_a, side_to_move);
  EXPECT_EQ(top_a, history_top);
}

inline std::string move_text(Move m) {
  char buffer[6];
  move_to_text(buffer, m);
  return buffer;
}

// One line of the perft file: the FEN text and the counts by depth.
struct PerftCase {
  std::string fen;
  std::vector<std::uint64_t> counts;  // counts[d - 1] for depth d
  int line = 0;                       // line number in the file, from 1
};

// A parametrised test shows a case by its line in the file ("line_12"), not
// by the bytes of the object.
inline void PrintTo(const PerftCase& c, std::ostream* out) { *out << "line_" << c.line; }

inline std::vector<PerftCase> read_perft_file() {
  std::vector<PerftCase> cases;
  std::ifstream in(std::string(WELKOR_TEST_DATA) + "/perft.epd");
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (text.empty() || text[0] == '#') continue;
    PerftCase c;
    c.line = line;
    const auto semi = text.find(';');
    c.fen = text.substr(0, semi);
    while (!c.fen.empty() && c.fen.back() == ' ') c.fen.pop_back();
    std::istringstream rest(text.substr(semi));
    std::string depth_tag;
    std::uint64_t count = 0;
    while (rest >> depth_tag >> count) c.counts.push_back(count);
    cases.push_back(c);
  }
  return cases;
}

}  // namespace board_test
