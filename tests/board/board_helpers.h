// The test kit shared by every layer's tests, built on the engine's game
// state: a game set up from text, moves played and taken back through the
// game's own undo records, a plain mailbox move lister that knows nothing of
// the engine's generators, from-scratch keys, the engine's invariant check
// as a test result, the comparison of two whole boards, the perft reference
// file and deterministic random numbers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/game_state.h"
#include "board/makemove.h"
#include "board/material.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/tables.h"
#include "board/types.h"
#include "board/zobrist.h"

namespace kit {

// Builds the engine's tables once per test program.
inline void prepare() {
  static bool built = false;
  if (!built) {
    build_tables();
    built = true;
  }
}

// Reads a FEN/EPD text into a game with no moves; false (and the game kept)
// when the reader refuses it.
inline bool read_game(GameState& game, const std::string& fen) {
  prepare();
  auto board = std::make_unique<Board>();
  EpdOperation operation;
  if (!fen_read(fen.c_str(), *board, operation)) return false;
  game.board = *board;
  game.moves.clear();
  return true;
}

// Plays a move into the game with an undo record of its own.
inline void play(GameState& game, Move move) {
  game.moves.push_back(GameMove{move, {}});
  save_undo(game.board, game.moves.back().undo);
  make(game.board, move, game.moves.back().undo);
}
// Takes back the game's last move.
inline void take_back(GameState& game) {
  unmake(game.board, game.moves.back().move, game.moves.back().undo);
  game.moves.pop_back();
}

// Fixture of the tests that work on one game: tables built, `game` set up by
// set_up() and every move still played taken back at the end.
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override { prepare(); }
  void TearDown() override {
    while (!game.moves.empty()) kit::take_back(game);
  }
  void set_up(const std::string& fen) { ASSERT_TRUE(read_game(game, fen)) << fen; }
  void play(Move move) { kit::play(game, move); }
  void take_back() { kit::take_back(game); }

  GameState game;
  Board& board = game.board;
  Position& position = game.board.position;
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

inline bool square_free(const Position& position, unsigned s) {
  return position.board[s] == EMPTY && real_king(position.king_square[WHITE]) != s &&
         real_king(position.king_square[BLACK]) != s;
}

inline bool right_held(const Position& position, unsigned right) {
  const unsigned f = position.castle_flags;
  const unsigned pending = (right & (WhiteShort | WhiteLong)) ? WhitePending : BlackPending;
  return (f & right) && !(f & pending);
}

// Resolves a pending castling the way the opponent's generator does.
inline void settle_castling(Position& position) {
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
inline std::vector<Move> pseudo_moves(const Board& game_board) {
  std::vector<Move> moves;
  const Position& position = game_board.position;
  const unsigned side = game_board.side_to_move;
  const Piece* board = position.board;
  auto target_kind = [&](unsigned to, MoveKind& kind) {
    if (square_free(position, to)) {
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
        if (square_free(position, one)) {
          if (last) {
            for (int k = 4; k <= 7; ++k) moves.push_back(make_move(from, one, static_cast<MoveKind>(k)));
          } else {
            moves.push_back(make_move(from, one, MoveKind::Quiet));
            const unsigned two = static_cast<unsigned>(static_cast<int>(one) + 8 * dir);
            if (row_of(from) == (side == WHITE ? 6 : 1) && square_free(position, two))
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
    if (right_held(position, WhiteShort) && square_free(position, F1) && square_free(position, G1))
      moves.push_back(WHITE_SHORT_CASTLE_MOVE);
    if (right_held(position, WhiteLong) && square_free(position, D1) && square_free(position, C1) &&
        square_free(position, B1))
      moves.push_back(WHITE_LONG_CASTLE_MOVE);
  }
  if (side == BLACK && king_sq == E8) {
    if (right_held(position, BlackShort) && square_free(position, F8) && square_free(position, G8))
      moves.push_back(BLACK_SHORT_CASTLE_MOVE);
    if (right_held(position, BlackLong) && square_free(position, D8) && square_free(position, C8) &&
        square_free(position, B8))
      moves.push_back(BLACK_LONG_CASTLE_MOVE);
  }
  return moves;
}

// Legal moves of the side to move (after settling a pending castling, as
// the engine's generator does), by the lister and the engine's attack test.
inline std::vector<Move> legal_moves(Board& board) {
  settle_castling(board.position);
  std::vector<Move> legal;
  const unsigned side = board.side_to_move;
  const Position& p = board.position;
  for (Move m : pseudo_moves(board)) {
    if (is_castling(m)) {
      const bool is_short = m == WHITE_SHORT_CASTLE_MOVE || m == BLACK_SHORT_CASTLE_MOVE;
      const unsigned home = side == WHITE ? E1 : E8;
      const unsigned pass = is_short ? home + 1 : home - 1;
      const unsigned dest = is_short ? home + 2 : home - 2;
      if (square_attacked(p, home, side ^ 1) || square_attacked(p, pass, side ^ 1) ||
          square_attacked(p, dest, side ^ 1))
        continue;
    }
    UndoRecord undo;
    save_undo(board, undo);
    make(board, m, undo);
    const bool ok = !king_in_check(board.position, side);
    unmake(board, m, undo);
    if (ok) legal.push_back(m);
  }
  return legal;
}

// The key from the pieces, the kings' real squares and the en-passant square.
inline std::uint64_t scratch_key(const Position& position) {
  std::uint64_t k = 0;
  for (unsigned s = 0; s < 64; ++s)
    if (position.board[s] != EMPTY) k ^= ZobristKeys[position.board[s]][s];
  k ^= ZobristKeys[WHITE_KING][real_king(position.king_square[WHITE])];
  k ^= ZobristKeys[BLACK_KING][real_king(position.king_square[BLACK])];
  if (position.ep_square != 0) k ^= ZobristKeys[0][position.ep_square];
  return k;
}

// The engine's consistency check of a board's position, naming the first
// broken invariant when one fails.
inline ::testing::AssertionResult position_ok(const Board& board, std::uint16_t setup_rights = UNKNOWN_SETUP_RIGHTS) {
  if (const char* fault = position_fault(board.position, board.side_to_move, setup_rights))
    return ::testing::AssertionFailure() << "broken invariant: " << fault;
  return ::testing::AssertionSuccess();
}

// Every field of two boards compared: the position, the side to move, the
// key history up to its top and the GUI's view.  The move word of the top
// record is left out: make writes there the move made from the current
// position, and once that move is taken back the word stands for nothing
// until the next make writes it.
inline void expect_same_board(const Board& expected, const Board& actual, const std::string& what) {
  SCOPED_TRACE(what);
  const Position& a = expected.position;
  const Position& b = actual.position;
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
  EXPECT_EQ(expected.side_to_move, actual.side_to_move);
  ASSERT_EQ(expected.history_depth(), actual.history_depth());
  for (int i = 0; i <= expected.history_depth(); ++i) {
    EXPECT_EQ(expected.key_history[i].key, actual.key_history[i].key) << "key record " << i;
    if (i < expected.history_depth()) {
      EXPECT_EQ(expected.key_history[i].move, actual.key_history[i].move) << "key record " << i;
    }
    EXPECT_EQ(expected.key_history[i].reversible_plies, actual.key_history[i].reversible_plies) << "key record " << i;
  }
  const GameSnapshot& g = expected.snapshot;
  const GameSnapshot& h = actual.snapshot;
  for (int s = 0; s < 64; ++s) EXPECT_EQ(g.board[s], h.board[s]) << "snapshot square " << s;
  EXPECT_EQ(g.ep_square, h.ep_square);
  EXPECT_EQ(g.castle_flags, h.castle_flags);
  EXPECT_EQ(g.white_king, h.white_king);
  EXPECT_EQ(g.black_king, h.black_king);
  EXPECT_EQ(g.side, h.side);
}

// Two games compared: their boards and their moves.
inline void expect_same_game(const GameState& expected, const GameState& actual, const std::string& what) {
  expect_same_board(expected.board, actual.board, what);
  ASSERT_EQ(expected.moves.size(), actual.moves.size()) << what;
  for (std::size_t i = 0; i < expected.moves.size(); ++i)
    EXPECT_EQ(expected.moves[i].move, actual.moves[i].move) << what;
}

inline std::string move_text(Move m) {
  char buffer[6];
  move_to_text(buffer, m);
  return buffer;
}

// A move list split by what a move does to the fifty-move counter: quiet
// moves of pieces (reversible) and all the others (captures, pawn moves,
// castlings, promotions).
struct ReversibleSplit {
  std::vector<Move> quiet;
  std::vector<Move> other;
};

inline ReversibleSplit split_reversible(const Position& position, const std::vector<Move>& moves) {
  ReversibleSplit split;
  for (Move m : moves) {
    const Piece piece = position.board[move_from(m)];
    const bool pawn = piece == WHITE_PAWN || piece == BLACK_PAWN;
    (move_kind(m) == MoveKind::Quiet && !pawn ? split.quiet : split.other).push_back(m);
  }
  return split;
}

// Deterministic random numbers (splitmix64): a seed gives the same run on
// every machine and with every standard library.
struct Rng {
  std::uint64_t state;
  explicit Rng(std::uint64_t seed) : state(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[below(static_cast<unsigned>(items.size()))];
  }
};

// A file in the temporary directory whose name holds `name` and the process
// id, so that test runs side by side never share it.
inline std::string temp_file_path(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("welkor-" + name + "-" + std::to_string(getpid()) + ".log"))
      .string();
}

// The lines of a text file, without their line feeds.
inline std::vector<std::string> file_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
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

}  // namespace kit
