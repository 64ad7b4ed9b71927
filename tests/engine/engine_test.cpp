// The engine's settings and what follows from them: the depth cap, the
// clock rule of the search settings, the limits of the engine's move.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(EngineSettings, DepthCapStaysInsideTheIterations) {
  const struct {
    std::uint64_t requested;
    unsigned cap;
  } cases[] = {
      {0, FIRST_ITERATION},
      {1, FIRST_ITERATION},
      {FIRST_ITERATION, FIRST_ITERATION},
      {10, 10},
      {63, 63},
      {64, DEEPEST_ITERATION},
      {UINT64_MAX, DEEPEST_ITERATION},
  };
  for (const auto& c : cases) EXPECT_EQ(depth_cap(c.requested), c.cap) << c.requested;
}

TEST(EngineSettings, OnlyTheExtendedSearchWithItsTimePartCountsTheMovesLeft) {
  for (const bool extended : {false, true}) {
    for (const bool clock : {false, true}) {
      SearchSettings settings;
      settings.extended = extended;
      settings.clock = clock;
      EXPECT_EQ(clock_rule(settings), extended && clock ? ClockRule::MovesLeft : ClockRule::Standard)
          << extended << " " << clock;
    }
  }
}

TEST(EngineSettings, MoveSearchLimitsCarryTheCapAndTheSettings) {
  EngineSettings settings;
  EXPECT_EQ(move_search_limits(settings).depth, DEEPEST_ITERATION);
  settings.depth_limit = 7;
  settings.search.extended = true;
  const SearchLimits limits = move_search_limits(settings);
  EXPECT_EQ(limits.depth, 7u);
  EXPECT_EQ(limits.nodes, 0u);
  EXPECT_TRUE(limits.settings.extended);
}

}  // namespace
