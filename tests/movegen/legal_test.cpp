// Legal moves of a board: the list, the single-move test, en
// passant and the check test, against brute-force attack scans.
#include "movegen/legal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/notation.h"
#include "board/zobrist.h"
#include "movegen/movegen_support.h"

namespace {

using movegen_test::generate;
using movegen_test::MovegenTest;
using movegen_test::read_perft_file;

// True when the king of `side` stands unattacked after a move: on every
// square of its path when it stands on a castling transit square.
bool king_safe(const Position& position, unsigned side) {
  const unsigned king = position.king_square[side];
  if (king < 64) return !king_in_check(position, side);
  for (Bitboard path = SquareBit[king]; path != 0; path &= path - 1)
    if (square_attacked(position, lowest_square(path), side ^ 1)) return false;
  return true;
}

// The generator's moves kept by make, king-not-attacked and unmake.
std::vector<Move> filtered_generator_moves(GameState& game) {
  const unsigned side = game.board.side_to_move;
  std::vector<Move> legal;
  for (const MoveEntry& e : generate(game.board, GEN_ALL)) {
    kit::play(game, e.move);
    const bool safe = king_safe(game.board.position, side);
    kit::take_back(game);
    if (safe) legal.push_back(e.move);
  }
  return legal;
}

using LegalMoves = MovegenTest;

// On every perft position and one move deeper, the legal list is the
// generator's list filtered by the attack scan, in the generator's order;
// every listed move passes the single-move test and the board is left as it
// was.
TEST_F(LegalMoves, EqualTheGeneratorFilteredByMakeAndAttackScan) {
  static MoveEntry moves[MAX_MOVES];
  int positions = 0;
  for (const auto& c : read_perft_file()) {
    set_up(c.fen);
    for (int step = 0; step < 2; ++step) {
      const std::vector<Move> expected = filtered_generator_moves(game);
      const Board before = board;
      const int count = generate_legal_moves(board, moves);
      std::vector<Move> listed;
      for (int i = 0; i < count; ++i) listed.push_back(moves[i].move);
      ASSERT_EQ(listed, expected) << c.fen << " step " << step;
      kit::expect_same_board(before, board, c.fen + " after the legal list");
      for (Move m : listed) EXPECT_TRUE(is_legal_move(board, m)) << c.fen;
      // A generated move the scan refuses is refused one by one too.
      for (const MoveEntry& e : generate(board, GEN_ALL)) {
        if (std::find(listed.begin(), listed.end(), e.move) == listed.end()) {
          EXPECT_FALSE(is_legal_move(board, e.move)) << c.fen;
        }
      }
      kit::expect_same_board(before, board, c.fen + " after the single-move tests");
      ASSERT_FALSE(HasFailure());
      ++positions;
      if (count == 0) break;
      play(moves[count - 1].move);
    }
  }
  EXPECT_GT(positions, 300);
}

TEST_F(LegalMoves, NoMoveAndResultWordsAreNeverLegal) {
  set_up(START_POSITION_FEN);
  for (Move m : {Move{0}, Move{0x3000}, Move{0x3041}, make_move(E2, E5, MoveKind::Quiet)})
    EXPECT_FALSE(is_legal_move(board, m)) << m;
  EXPECT_TRUE(is_legal_move(board, make_move(E2, E4, MoveKind::Quiet)));
}

TEST_F(LegalMoves, RefutedPseudoMovesAreIllegal) {
  struct Case {
    const char* fen;
    const char* move;
    bool legal;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/4r3/4K3 w - -", "e1e2", true},     // capture the checker
      {"4k3/8/8/8/8/8/3r4/4K3 w - -", "e1e2", false},    // into the rook's file
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - -", "e2d3", false},  // pinned bishop
      {"4k3/8/8/8/8/8/8/4K2R w K -", "e1g1", true},      //
      {"4k3/8/8/8/8/8/5r2/4K2R w K -", "e1g1", false},   // through an attacked square
      {"4k3/8/8/8/8/8/8/4K2R w - -", "e1g1", false},     // no right
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", true},   // en passant
      {"4k3/8/8/3pP3/8/8/8/4K3 w - -", "e5d6", false},   // no en-passant square
      {"k7/8/8/K2pP2r/8/8/8/8 w - d6", "e5d6", false},   // en passant uncovers the king
  };
  for (const Case& c : cases) {
    set_up(c.fen);
    const Move move = parse_coordinate_move(board, c.move);
    EXPECT_EQ(move != 0 && is_legal_move(board, move), c.legal) << c.fen << " " << c.move;
    const std::vector<Move> oracle = filtered_generator_moves(game);
    EXPECT_EQ(move != 0 && std::find(oracle.begin(), oracle.end(), move) != oracle.end(), c.legal) << c.fen;
  }
}

TEST_F(LegalMoves, CheckDetection) {
  struct Case {
    const char* fen;
    bool in_check;
  };
  const Case cases[] = {
      {START_POSITION_FEN, false},
      {"6k1/8/8/8/8/8/5PPP/r5K1 w - -", true},
      {"r5k1/8/8/8/8/8/5PPP/6K1 b - -", false},
      {"7k/5Q2/6K1/8/8/8/8/8 b - -", false},
      {"4k3/8/8/8/8/8/8/4K2q w - -", true},
      {"4k3/8/8/1B6/8/8/8/4K3 b - -", true},
      {"4k3/8/3N4/8/8/8/8/4K3 b - -", true},
  };
  for (const Case& c : cases) {
    set_up(c.fen);
    const Board before = board;
    EXPECT_EQ(side_to_move_in_check(board), c.in_check) << c.fen;
    EXPECT_EQ(side_to_move_in_check(board), king_in_check(position, board.side_to_move)) << c.fen;
    EXPECT_EQ(movegen_test::brute_in_check(board), c.in_check) << c.fen;
    kit::expect_same_board(before, board, c.fen);
  }
}

TEST_F(LegalMoves, OnlyARealEnPassantCaptureIsLegal) {
  set_up("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  const Move capture = parse_coordinate_move(board, "e5d6");
  EXPECT_EQ(move_kind(capture), MoveKind::EnPassant);
  EXPECT_TRUE(en_passant_is_real(board, capture));
  EXPECT_TRUE(is_legal_move(board, capture));
  // The same square with the side to move changed: no pawn of the mover
  // has passed it, so no capture there is real.
  set_up("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
  play(parse_coordinate_move_live(board, "g8f6"));
  play(parse_coordinate_move_live(board, "g1f3"));
  const Board played = board;
  board.side_to_move = WHITE;
  position.ep_square = E3;
  position.key ^= ZobristKeys[0][E3];
  const Move stale = make_move(D2, E3, MoveKind::EnPassant);
  EXPECT_FALSE(en_passant_is_real(board, stale));
  EXPECT_FALSE(is_legal_move(board, stale));
  static MoveEntry moves[MAX_MOVES];
  const int count = generate_legal_moves(board, moves);
  for (int i = 0; i < count; ++i) EXPECT_NE(move_kind(moves[i].move), MoveKind::EnPassant);
  EXPECT_GT(count, 20);
  // The board as the two moves left it, for the fixture to take them back.
  board = played;
}

}  // namespace
