// The strength levels' table and their choice of a line: the rows' order,
// the clamping of a level, the guards of every guarded row (a mate in one,
// no mated line, nothing far below the best) and the softmax draw, whose
// shares over evenly spread draws are the rows' weights.
#include "engine/strength.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "search/search.h"
#include "support/chess_oracle.h"

namespace {

// `count` draws spread evenly over the 64-bit range.
std::vector<std::uint64_t> even_draws(int count) {
  std::vector<std::uint64_t> draws;
  const std::uint64_t step = UINT64_MAX / static_cast<std::uint64_t>(count);
  for (int i = 0; i < count; ++i) draws.push_back(step / 2 + step * static_cast<std::uint64_t>(i));
  return draws;
}

// How often each line of `lines` is chosen over `draws`.
std::vector<int> choices(const std::vector<StrengthLine>& lines, const StrengthLevel& level,
                         const std::vector<std::uint64_t>& draws) {
  std::vector<int> counts(lines.size(), 0);
  for (const std::uint64_t draw : draws) {
    const StrengthLine line = strength_choose(lines, level, draw);
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].move == line.move) ++counts[i];
  }
  return counts;
}

}  // namespace

TEST(StrengthTable, RowsEveryStepFromTheBottomGrowStrongerInOrder) {
  ASSERT_EQ(StrengthLevels.front().elo, STRENGTH_ELO_MIN);
  ASSERT_EQ(StrengthLevels.back().elo, STRENGTH_ELO_MAX);
  for (std::size_t i = 0; i < StrengthLevels.size(); ++i) {
    const StrengthLevel& row = StrengthLevels[i];
    SCOPED_TRACE(row.elo);
    EXPECT_EQ(row.elo, STRENGTH_ELO_MIN + STRENGTH_ELO_STEP * static_cast<int>(i));
    EXPECT_GE(row.lines, 2);
    EXPECT_LE(row.lines, MAX_SEARCH_LINES);
    EXPECT_GT(row.spread, 0);
    EXPECT_GE(row.depth, FIRST_ITERATION);
    // The two lowest rows play without the guards, every other with them.
    EXPECT_EQ(row.guarded, i >= 2);
    if (i == 0) continue;
    const StrengthLevel& below = StrengthLevels[i - 1];
    EXPECT_GT(row.nodes, below.nodes);
    EXPECT_GE(row.depth, below.depth);
    EXPECT_LE(row.lines, below.lines);
    EXPECT_LT(row.spread, below.spread);
    if (below.guarded) {
      EXPECT_LT(row.margin, below.margin);
    }
  }
}

TEST(StrengthTable, LevelsAreClampedAndPlayByTheRowAtOrBelowThem) {
  struct Case {
    std::int64_t elo;
    int clamped;
    int row;
  };
  const Case cases[] = {{-100000, 1000, 0}, {0, 1000, 0},    {999, 1000, 0},      {1000, 1000, 0},
                        {1199, 1199, 0},    {1200, 1200, 1}, {1401, 1401, 2},     {2599, 2599, 7},
                        {2600, 2600, 8},    {2601, 2600, 8}, {1LL << 40, 2600, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elo);
    EXPECT_EQ(strength_clamp_elo(c.elo), c.clamped);
    EXPECT_EQ(strength_row(c.clamped), c.row);
    EXPECT_EQ(strength_level(c.clamped).elo, StrengthLevels[static_cast<std::size_t>(c.row)].elo);
  }
}

TEST(StrengthChoice, GuardedRowsTakeAMateInOneAndNeverALosingLine) {
  const std::vector<std::uint64_t> draws = even_draws(500);
  // A mate in one beside quiet moves that are nearly as good by the score's
  // difference to a mate in three.
  const std::vector<StrengthLine> mate = {{1, MATE_BASE - 1}, {2, MATE_BASE - 5}, {3, 40}};
  // The best takes a free queen; the rest are a pawn and a queen down, or
  // mated.
  const std::vector<StrengthLine> queen = {{1, 700}, {2, 690}, {3, -200}, {4, -MATE_BASE + 2}};
  // Every line but the first loses at once: the first is played.
  const std::vector<StrengthLine> only_one = {{1, -300}, {2, -MATE_BASE + 1}, {3, -MATE_BASE + 3}};
  for (const StrengthLevel& row : StrengthLevels) {
    if (!row.guarded) continue;
    SCOPED_TRACE(row.elo);
    EXPECT_EQ(choices(mate, row, draws), (std::vector<int>{500, 0, 0}));
    const std::vector<int> queen_counts = choices(queen, row, draws);
    EXPECT_EQ(queen_counts[0] + queen_counts[1], 500);
    EXPECT_EQ(choices(only_one, row, draws), (std::vector<int>{500, 0, 0}));
  }
}

TEST(StrengthChoice, DrawsFollowTheSoftmaxAndSpreadMoreAtLowerRows) {
  const std::vector<StrengthLine> lines = {{1, 50}, {2, 30}, {3, 10}, {4, -10}};
  constexpr int DRAWS = 4000;
  const std::vector<std::uint64_t> draws = even_draws(DRAWS);
  double best_share_below = 0;
  for (const StrengthLevel& row : StrengthLevels) {
    SCOPED_TRACE(row.elo);
    const std::vector<int> counts = choices(lines, row, draws);
    // Every line within the margin holds: the shares are the weights
    // exp(-(best - score) / spread), to within a draw or two.
    double total = 0;
    std::vector<double> weights;
    for (const StrengthLine& line : lines) {
      const bool holds = !row.guarded || line.score >= lines[0].score - row.margin;
      weights.push_back(holds ? std::exp(-(lines[0].score - line.score) / static_cast<double>(row.spread)) : 0);
      total += weights.back();
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_NEAR(counts[i], DRAWS * weights[i] / total, 2.0) << "line " << i + 1;
    const double best_share = counts[0] / static_cast<double>(DRAWS);
    EXPECT_GT(best_share, best_share_below);
    best_share_below = best_share;
  }
  // The lowest row plays every line now and then, the top one the best
  // nearly always.
  for (const int count : choices(lines, StrengthLevels.front(), draws)) EXPECT_GT(count, DRAWS / 10);
  EXPECT_GT(choices(lines, StrengthLevels.back(), draws)[0], DRAWS * 9 / 10);
}

TEST(StrengthChoice, AFreeQueenIsTakenByTheGuardedRowsUnlessTheLinesSeeItMated) {
  const std::vector<std::uint64_t> draws = even_draws(200);
  constexpr Move CAPTURE = 7;
  // The shallow lines rate a quiet move best and do not list the capture.
  const std::vector<StrengthLine> blind = {{1, 120}, {2, 110}};
  // The lines list the capture as mated.
  const std::vector<StrengthLine> trap = {{1, 20}, {CAPTURE, -MATE_BASE + 2}};
  // The lines find a mate: it goes first.
  const std::vector<StrengthLine> mate = {{1, MATE_BASE - 3}, {CAPTURE, 900}};
  for (const StrengthLevel& row : StrengthLevels) {
    SCOPED_TRACE(row.elo);
    for (const std::uint64_t draw : draws) {
      EXPECT_EQ(strength_choose(blind, row, draw, CAPTURE).move == CAPTURE, row.guarded);
      if (!row.guarded) continue;
      EXPECT_NE(strength_choose(trap, row, draw, CAPTURE).move, CAPTURE);
      EXPECT_EQ(strength_choose(mate, row, draw, CAPTURE).move, 1);
    }
  }
}

TEST(StrengthChoice, AFreeQueenIsACaptureOfAQueenNothingTakesBack) {
  struct Case {
    const char* fen;
    const char* capture;  // empty: none
  };
  const Case cases[] = {
      {"4k3/8/8/3q4/8/8/6P1/3RK3 w - - 0 1", "d1d5"},
      {"rnb1kbnr/pppp1ppp/8/6q1/3PP3/8/PPP2PPP/RNBQKBNR w KQkq - 1 3", "c1g5"},
      // Defended by the king, by a pawn; a rook is no queen.
      {"8/8/8/3qk3/8/8/6P1/3RK3 w - - 0 1", ""},
      {"4k3/8/4p3/3q4/8/8/6P1/3RK3 w - - 0 1", ""},
      {"4k3/8/8/3r4/8/8/6P1/3RK3 w - - 0 1", ""},
      // Black to move takes White's queen.
      {"4k3/8/8/3r4/8/8/3Q4/7K b - - 0 1", "d5d2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    GameState game;
    ASSERT_TRUE(kit::start(game, c.fen));
    const Position before = game.board.position;
    const Move move = strength_free_queen(game.board);
    // The board is as it was: every capture tried is taken back.
    EXPECT_EQ(game.board.position.key, before.key);
    EXPECT_EQ(game.board.position.occupied, before.occupied);
    EXPECT_EQ(std::memcmp(game.board.position.board, before.board, sizeof before.board), 0);
    char text[8] = "";
    if (move != 0) move_to_text(text, move);
    EXPECT_STREQ(text, c.capture);
  }
}
