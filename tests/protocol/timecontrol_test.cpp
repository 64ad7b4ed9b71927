// The thinking budget from "level" and "time", the "test" budget, the book
// exit bonus and the fail-low extra time: unsigned 32-bit arithmetic.
#include "protocol/timecontrol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "protocol/input.h"

namespace {

struct BudgetCase {
  int moves;
  int increment_seconds;
  int own_centiseconds;
  std::uint32_t budget_ms;
};

TEST(TimeControl, BudgetFromLevelAndTime) {
  const BudgetCase cases[] = {
      {40, 0, 30000, 7470},   // (29900 / 40) x 10
      {0, 12, 6000, 13470},   // 0 moves means 40; 12000 + (5900 / 40) x 10
      {40, 0, 150, 30},       // no reserve below two seconds
      {40, 0, 199, 40},       // 199 / 40 = 4
      {40, 0, 200, 20},       // the reserve starts at 200: 100 / 40 = 2
      {40, 3, 3000, 3720},    // the increment is added
      {40, 3, 150, 1350},     // ... but a tenth of a short clock stays in hand
      {0, 2, 250, 1500},      // ... and the reserve of a longer one
      {0, 1, 100, 900},       // 1 s + 1 s: 1020 would be more than the clock
      {0, 1, 3, 0},           // 30 ms left: at least 50 ms stay in hand
      {1, 0, 30000, 299000},  // one move per period: the whole clock less the reserve
      {30, 0, 39, 10},        // 39 / 30 = 1
      {40, 0, 0, 0},          // no time left, no budget
      {40, 0, -500, 0},       // a clock below zero: the smallest budget
      {40, 2, -1, 2000},      // ... which is the increment
      {40, 0, INT32_MAX, 536870880},
  };
  for (const BudgetCase& c : cases) {
    set_level(c.moves, c.increment_seconds);
    set_own_time(c.own_centiseconds);
    EXPECT_EQ(move_budget_ms, c.budget_ms) << c.moves << " " << c.increment_seconds << " " << c.own_centiseconds;
  }
}

TEST(TimeControl, LevelDefaultsAndIncrement) {
  set_level(0, 12);
  EXPECT_EQ(moves_per_control, 40u);
  EXPECT_EQ(increment_ms, 12000u);
  set_level(-3, -1);
  EXPECT_EQ(moves_per_control, 40u);
  EXPECT_EQ(increment_ms, 0u);
  set_level(25, 0);
  EXPECT_EQ(moves_per_control, 25u);
  EXPECT_EQ(increment_ms, 0u);
}

TEST(TimeControl, TestBudgetIsPracticallyUnlimited) {
  set_level(40, 0);
  set_test_budget();
  EXPECT_EQ(move_budget_ms, 1030864170u);
  set_level(40, 5);
  set_test_budget();
  EXPECT_EQ(move_budget_ms, 1030869170u);
  set_level(7, 0);
  set_test_budget();
  EXPECT_EQ(move_budget_ms, (4123456689u / 7u) * 10u);
}

TEST(TimeControl, BookExitBonus) {
  struct Case {
    int moves;
    std::uint32_t budget;
    std::uint32_t bonus;
  };
  const Case cases[] = {
      {40, 7470, 22410},  // three times the budget
      {20, 7470, 14940},  // min(22410, 14940)
      {30, 1000, 3000},   // both rules agree at 30
      {5, 7470, 3735},    // below 10 periods the bonus is a cut
      {40, 0, 0},
  };
  set_own_time(INT32_MAX);  // a clock that caps nothing here
  for (const Case& c : cases) {
    set_level(c.moves, 0);
    move_budget_ms = c.budget;
    apply_book_exit_bonus();
    EXPECT_EQ(move_budget_ms, c.bonus) << c.moves << " " << c.budget;
  }
}

TEST(TimeControl, FailLowExtraTime) {
  set_level(40, 0);
  set_own_time(INT32_MAX);  // a clock that caps nothing here
  move_budget_ms = 2000;
  EXPECT_FALSE(extra_time_due(true));
  EXPECT_EQ(fail_low_extra_ms(true), 0u);
  move_budget_ms = 2001;
  EXPECT_TRUE(extra_time_due(true));
  EXPECT_EQ(extra_time_ms(), 40020u);
  EXPECT_EQ(fail_low_extra_ms(true), 40020u);
  EXPECT_FALSE(extra_time_due(false));
  EXPECT_EQ(fail_low_extra_ms(false), 0u);
  // The product does not wrap: it is capped by the clock, then by the
  // largest wait there is.
  move_budget_ms = 0x80000000u;
  EXPECT_EQ(extra_time_ms(), UINT32_MAX);
  EXPECT_EQ(fail_low_extra_ms(true), UINT32_MAX);
  EXPECT_EQ(fail_low_extra_ms(false), 0u);
}

// Every extra grant stays inside the clock: the budget, the fail-low time and
// the one-second reserve together never exceed the own time left, and the
// first move out of the book takes at most a third of it.
TEST(TimeControl, ExtraTimeAndBookBonusStayInsideTheClock) {
  struct Case {
    const char* what;
    int moves;
    int increment_seconds;
    int own_centiseconds;
    std::uint32_t budget_ms;
    std::uint32_t extra_ms;
    std::uint32_t bonus_budget_ms;
  };
  const Case cases[] = {
      // 1 minute + 2 s at 10 s left: the budget is 2000 + (900 / 40) x 10;
      // the extra time was 40 x 2220 / 2 = 44400 ms, now half of what is left.
      {"1+2 at 10 s", 0, 2, 1000, 2220, (10000 - 2220 - 1000) / 2, 10000 / 3},
      // 1 minute + 2 s at 50 s left.
      {"1+2 at 50 s", 0, 2, 5000, 3220, (50000 - 3220 - 1000) / 2, 9660},
      // 40 moves in 5 minutes, full clock: only the cap differs from before.
      {"40/5 at 5 min", 40, 0, 30000, 7470, (300000 - 7470 - 1000) / 2, 22410},
      // 40/5 with 30 s left: a budget under 2 s gets no extra time.
      {"40/5 at 30 s", 40, 0, 3000, 720, 0, 2160},
      // 1 minute + 2 s at 3 s left: nothing is left after budget and reserve.
      {"1+2 at 3 s", 0, 2, 300, 2000, 0, 1000},
      // Two seconds left: the budget keeps the reserve in hand, and at that
      // no extra time is due.
      {"1+2 at 2 s", 0, 2, 200, 1000, 0, 666},
  };
  for (const Case& c : cases) {
    set_level(c.moves, c.increment_seconds);
    set_own_time(c.own_centiseconds);
    ASSERT_EQ(move_budget_ms, c.budget_ms) << c.what;
    move_budget_ms = c.budget_ms;
    EXPECT_EQ(fail_low_extra_ms(true), c.extra_ms) << c.what;
    EXPECT_EQ(fail_low_extra_ms(false), 0u) << c.what;
    if (c.extra_ms > 0) {
      EXPECT_LE(std::uint64_t{move_budget_ms} + fail_low_extra_ms(true) + 1000, own_clock_ms) << c.what;
    }
    apply_book_exit_bonus();
    EXPECT_EQ(move_budget_ms, c.bonus_budget_ms) << c.what;
    EXPECT_LE(move_budget_ms, own_clock_ms / 3) << c.what;
  }
}

TEST(TimeControl, LevelLinesReadWhole) {
  struct Case {
    const char* text;
    bool has_moves;
    int moves;
    bool has_increment;
    std::uint32_t increment_ms;
  };
  const Case cases[] = {
      {" 40 5 0\n", true, 40, true, 0},     {" 40 5:30 0\n", true, 40, true, 0},
      {" 0 0:20 1\n", true, 0, true, 1000}, {" 0 2 12\n", true, 0, true, 12000},
      {" 0 1 0.5\n", true, 0, true, 500},   {" 0 1 2.125\n", true, 0, true, 2125},
      {" 40 5\n", true, 40, false, 0},      {" 40\n", true, 40, false, 0},
      {" x 5 0\n", false, 0, false, 0},     {"\n", false, 0, false, 0},
      {" 40 5 -3\n", true, 40, true, 0},    {" 40 5 99999999999\n", true, 40, true, UINT32_MAX},
  };
  for (const Case& c : cases) {
    const LevelFields f = parse_level_fields(c.text);
    EXPECT_EQ(f.has_moves, c.has_moves) << c.text;
    if (c.has_moves) {
      EXPECT_EQ(f.moves, c.moves) << c.text;
    }
    EXPECT_EQ(f.has_increment, c.has_increment) << c.text;
    if (c.has_increment) {
      EXPECT_EQ(f.increment_ms, c.increment_ms) << c.text;
    }
  }
}

TEST(TimeControl, MinuteSecondLevelKeepsItsIncrementInTheBudget) {
  const LevelFields f = parse_level_fields(" 0 0:20 1\n");
  ASSERT_TRUE(f.has_moves && f.has_increment);
  set_level_ms(f.moves, f.increment_ms);
  set_own_time(2000);
  EXPECT_EQ(move_budget_ms, 1000u + (1900u / 40u) * 10u);
}

}  // namespace
