// The cheap king-capture test that perft uses at its last ply must answer
// exactly what the generators answer by returning nullptr, in every position
// of the reference trees (castlings just made, checks, pins, en passant).
#include <gtest/gtest.h>

#include <vector>

#include "movegen/perft.h"
#include "movegen_support.h"

namespace {

using namespace movegen_test;

// Walks the tree below the current position and compares, after every
// pseudo-legal move, the test with the full and the capture generator.
// Returns the number of positions compared.
long compare_tree(GameState& game, int depth) {
  Board& board = game.board;
  long compared = 0;
  const std::vector<MoveEntry> list = generate(board, GEN_ALL);
  for (const MoveEntry& e : list) {
    // One fault is enough: the walk stops at the first.
    if (::testing::Test::HasFailure()) break;
    kit::play(game, e.move);
    const Board before = board;
    const bool attacks = side_to_move_attacks_king(board);
    bool refused_all = false;
    bool refused_captures = false;
    generate(board, GEN_CAPTURES, nullptr, &refused_captures);
    // A refusing generator leaves the board as it found it.
    if (refused_captures) kit::expect_same_board(before, board, "refused captures after " + entry_text(e));
    const std::vector<MoveEntry> child = generate(board, GEN_ALL, nullptr, &refused_all);
    EXPECT_EQ(attacks, refused_all) << "after " << entry_text(e);
    EXPECT_EQ(attacks, refused_captures) << "after " << entry_text(e);
    ++compared;
    if (!refused_all && depth > 1) compared += compare_tree(game, depth - 1);
    kit::take_back(game);
  }
  return compared;
}

using KingCaptureTest = MovegenTest;

TEST_F(KingCaptureTest, AgreesWithTheGeneratorsInEveryReferenceTree) {
  long compared = 0;
  long refused = 0;
  for (const PerftCase& c : read_perft_file()) {
    SCOPED_TRACE(c.fen);
    set_up(c.fen);
    compared += compare_tree(game, 2);
    // The same walk counts the refusals at the first ply.
    for (const MoveEntry& e : generate(board, GEN_ALL)) {
      play(e.move);
      refused += side_to_move_attacks_king(board);
      take_back();
    }
  }
  // The trees hold many illegal pseudo-moves, so both answers were met.
  EXPECT_GT(compared, 10000);
  EXPECT_GT(refused, 10);
}

// Kings next to each other, a castling through an attacked square, a pawn
// attacking an empty square of a castled king's set: the cases where the
// test looks at more than one square or at the own king's steps.
TEST_F(KingCaptureTest, CastlingTransitSetsAndAdjacentKings) {
  const char* const fens[] = {
      "4k3/8/8/8/8/8/8/4K2R w K - 0 1",         "4k3/8/8/8/8/8/5p2/4K2R w K - 0 1",
      "4k3/8/8/8/8/8/6p1/4K2R w K - 0 1",       "4k3/8/8/8/8/5n2/8/4K2R w K - 0 1",
      "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1",         "1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1",
      "8/8/8/3k4/8/3K4/8/8 w - - 0 1",          "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
      "r3k2r/8/8/8/8/8/6B1/R3K2R b KQkq - 0 1",
  };
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    set_up(fen);
    EXPECT_GT(compare_tree(game, 2), 0);
  }
}

// perft at depth 1 and 2 counts what the generator-only walk counts.
TEST_F(KingCaptureTest, PerftLastPlyMatchesGeneratorLegality) {
  for (const PerftCase& c : read_perft_file()) {
    SCOPED_TRACE(c.fen);
    set_up(c.fen);
    std::uint64_t legal1 = 0;
    std::uint64_t legal2 = 0;
    for (const MoveEntry& e : generate(board, GEN_ALL)) {
      if (!legal_by_generator(game, e.move)) continue;
      ++legal1;
      play(e.move);
      for (const MoveEntry& r : generate(board, GEN_ALL)) legal2 += legal_by_generator(game, r.move);
      take_back();
    }
    EXPECT_EQ(perft(board, 1), legal1);
    EXPECT_EQ(perft(board, 2), legal2);
  }
}

}  // namespace
