// The thinking budget from the level and the clock, the "test" budget, the
// book exit bonus and the fail-low extra time: unsigned 32-bit arithmetic;
// the moves-left rule of the extended search beside the standard rule.
#include "engine/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace {

// A level as xboard gives it: moves per period and the increment in seconds.
void set_level_seconds(ClockState& clock, int moves, int increment_seconds) {
  set_level(clock, moves, increment_seconds > 0 ? static_cast<std::uint32_t>(increment_seconds) * 1000u : 0);
}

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
  ClockState clock;
  for (const BudgetCase& c : cases) {
    set_level_seconds(clock, c.moves, c.increment_seconds);
    set_own_time(clock, c.own_centiseconds);
    EXPECT_EQ(clock_budget_ms(clock), c.budget_ms)
        << c.moves << " " << c.increment_seconds << " " << c.own_centiseconds;
  }
}

TEST(TimeControl, LevelDefaultsAndIncrement) {
  ClockState clock;
  set_level_seconds(clock, 0, 12);
  EXPECT_EQ(moves_per_period(clock), 40u);
  EXPECT_EQ(clock.increment_ms, 12000u);
  set_level_seconds(clock, -3, -1);
  EXPECT_EQ(moves_per_period(clock), 40u);
  EXPECT_EQ(clock.increment_ms, 0u);
  set_level_seconds(clock, 25, 0);
  EXPECT_EQ(moves_per_period(clock), 25u);
  EXPECT_EQ(clock.increment_ms, 0u);
}

TEST(TimeControl, TestBudgetIsPracticallyUnlimited) {
  ClockState clock;
  set_level_seconds(clock, 40, 0);
  set_test_clock(clock);
  EXPECT_EQ(clock_budget_ms(clock), 1030864170u);
  set_level_seconds(clock, 40, 5);
  set_test_clock(clock);
  EXPECT_EQ(clock_budget_ms(clock), 1030869170u);
  set_level_seconds(clock, 7, 0);
  set_test_clock(clock);
  EXPECT_EQ(clock_budget_ms(clock), (4123456689u / 7u) * 10u);
  // The next clock given ends it.
  set_own_time(clock, 30000);
  EXPECT_EQ(clock_budget_ms(clock), (29900u / 7u) * 10u);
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
  ClockState clock;
  set_own_time(clock, INT32_MAX);  // a clock that caps nothing here
  for (const Case& c : cases) {
    set_level_seconds(clock, c.moves, 0);
    EXPECT_EQ(book_exit_budget(clock, c.budget), c.bonus) << c.moves << " " << c.budget;
  }
}

TEST(TimeControl, FailLowExtraTime) {
  ClockState clock;
  set_level_seconds(clock, 40, 0);
  set_own_time(clock, INT32_MAX);  // a clock that caps nothing here
  EXPECT_FALSE(extra_time_due(clock, 2000, true));
  EXPECT_EQ(fail_low_extra_ms(clock, 2000, true), 0u);
  EXPECT_TRUE(extra_time_due(clock, 2001, true));
  EXPECT_EQ(extra_time_ms(clock, 2001), 40020u);
  EXPECT_EQ(fail_low_extra_ms(clock, 2001, true), 40020u);
  EXPECT_FALSE(extra_time_due(clock, 2001, false));
  EXPECT_EQ(fail_low_extra_ms(clock, 2001, false), 0u);
  // The product does not wrap: it is capped by the clock, then by the
  // largest wait there is.
  EXPECT_EQ(extra_time_ms(clock, 0x80000000u), UINT32_MAX);
  EXPECT_EQ(fail_low_extra_ms(clock, 0x80000000u, true), UINT32_MAX);
  EXPECT_EQ(fail_low_extra_ms(clock, 0x80000000u, false), 0u);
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
  ClockState clock;
  for (const Case& c : cases) {
    set_level_seconds(clock, c.moves, c.increment_seconds);
    set_own_time(clock, c.own_centiseconds);
    const std::uint32_t budget = clock_budget_ms(clock);
    ASSERT_EQ(budget, c.budget_ms) << c.what;
    EXPECT_EQ(fail_low_extra_ms(clock, budget, true), c.extra_ms) << c.what;
    EXPECT_EQ(fail_low_extra_ms(clock, budget, false), 0u) << c.what;
    if (c.extra_ms > 0) {
      EXPECT_LE(std::uint64_t{budget} + fail_low_extra_ms(clock, budget, true) + 1000, own_clock_ms(clock)) << c.what;
    }
    const std::uint32_t bonus = book_exit_budget(clock, budget);
    EXPECT_EQ(bonus, c.bonus_budget_ms) << c.what;
    EXPECT_LE(bonus, own_clock_ms(clock) / 3) << c.what;
  }
}

// Until a "time" command gives the clock, every move is budgeted as the
// first move of a period on a clock showing the level's base time.
TEST(TimeControl, TheLevelsBaseTimeIsTheClockUntilTimeComes) {
  ClockState clock;
  clock.level_base_ms = 300000;
  set_level_seconds(clock, 40, 0);
  use_level_clock(clock);
  for (const std::uint32_t number : {1u, 20u, 40u}) {
    clock.move_number = number;
    EXPECT_EQ(clock_budget_ms(clock), 7470u) << number;  // (29900 / 40) x 10
  }
  // The moves-left rule shares the base time among the whole period, at
  // every move number, and thinks to the budget.
  clock.rule = ClockRule::MovesLeft;
  for (const std::uint32_t number : {1u, 39u, 40u}) {
    clock.move_number = number;
    const std::uint32_t budget = clock_budget_ms(clock);
    EXPECT_EQ(budget, 285000u / 40u) << number;
    EXPECT_EQ(iteration_limit_ms(clock, budget), budget) << number;
    EXPECT_EQ(move_limit_ms(clock, budget), budget) << number;
  }
  clock.rule = ClockRule::Standard;
  // A level sets its base time and increment on the clock at once.
  clock.level_base_ms = 120000;
  set_level_seconds(clock, 0, 12);
  EXPECT_EQ(clock_budget_ms(clock), 12000u + (11900u / 40u) * 10u);
  // "time" gives the clock; "new" puts the base time back.
  set_own_time(clock, 1000);
  clock.move_number = 3;
  EXPECT_EQ(clock_budget_ms(clock), 10000u - 1000u);  // the increment capped, a second in hand
  use_level_clock(clock);
  EXPECT_EQ(clock_budget_ms(clock), 12000u + (11900u / 40u) * 10u);
  // A fixed time per move stays fixed, and its end gives the base time again.
  set_fixed_move_seconds(clock, 2);
  clock.move_number = 4;
  EXPECT_EQ(clock_budget_ms(clock), 1950u);
  clock.fixed_move_ms = 0;
  EXPECT_EQ(clock_budget_ms(clock), 12000u + (11900u / 40u) * 10u);
}

// The whole think: the book bonus on the clock's budget, then the overhead,
// and the limits and the extra time from what is left; a fixed time per
// move keeps its time.
TEST(TimeControl, PlanTakesBonusThenOverhead) {
  const struct {
    const char* what;
    ClockRule rule;
    std::uint32_t fixed_ms;
    bool book_exit;
    std::optional<std::uint32_t> overhead;
    std::uint32_t budget;
    std::uint32_t iteration;
    std::uint32_t limit;
    bool extra_due;
  } cases[] = {
      {"clock", ClockRule::Standard, 0, false, std::nullopt, 7470, 7470, 7470, true},
      {"after the book", ClockRule::Standard, 0, true, std::nullopt, 22410, 22410, 22410, true},
      {"after the book, less the overhead", ClockRule::Standard, 0, true, 410, 22000, 22000, 22000, true},
      {"no time left for the overhead", ClockRule::Standard, 0, false, 9000, 1, 1, 1, false},
      {"moves left, after the book", ClockRule::MovesLeft, 0, true, 375, 21000, 10500, 42000, true},
      {"fixed time", ClockRule::MovesLeft, 1000, true, 375, 1000, 1000, 1000, false},
  };
  for (const auto& c : cases) {
    ClockState clock;
    clock.rule = c.rule;
    set_level_seconds(clock, 40, 0);
    set_own_time(clock, 30000);
    clock.fixed_move_ms = c.fixed_ms;
    clock.book_exit = c.book_exit;
    clock.overhead_ms = c.overhead;
    const ThinkPlan plan = plan_think(clock);
    EXPECT_EQ(plan.budget_ms, c.budget) << c.what;
    EXPECT_EQ(plan.iteration_ms, c.iteration) << c.what;
    EXPECT_EQ(plan.limit_ms, c.limit) << c.what;
    EXPECT_EQ(plan.extra_on_fail_low, c.extra_due) << c.what;
    EXPECT_EQ(plan.extra_ms, extra_time_ms(clock, c.budget)) << c.what;
  }
}

// The moves-left rule for one test.
class MovesLeftRule : public ::testing::Test {
 protected:
  void SetUp() override { clock.rule = ClockRule::MovesLeft; }
  ClockState clock;
};

TEST_F(MovesLeftRule, BudgetCountsTheMovesLeftToTheTimeControl) {
  struct Case {
    const char* what;
    int moves;
    int increment_seconds;
    int own_centiseconds;
    std::uint32_t move_number;
    std::uint32_t moves_left;
    std::uint32_t budget_ms;
  };
  const Case cases[] = {
      // 40 moves in 5 minutes: a reserve of 15 s (a twentieth), 285 s shared.
      {"40/5 move 1", 40, 0, 30000, 1, 40, 7125},
      {"40/5 move 21", 40, 0, 30000, 21, 20, 14250},
      {"40/5 move 31", 40, 0, 30000, 31, 10, 28500},  // ten moves left: a tenth
      {"40/5 move 40", 40, 0, 30000, 40, 1, 28500},   // the last move before the control: still a tenth
      {"40/5 move 41", 40, 0, 30000, 41, 40, 7125},   // a new period
      {"40/5 move 80", 40, 0, 30000, 80, 1, 28500},
      {"40/5 move 79 at 20 s", 40, 0, 2000, 79, 2, 1900},  // the reserve is 1 s at least
      // A period shorter than ten moves is shared among its moves.
      {"5 moves in 1 minute, move 5", 5, 0, 6000, 5, 1, 57000 / 5},
      {"one move a minute", 1, 0, 6000, 7, 1, 57000},
      // A clock for the whole game counts 30 moves; the increment is added.
      {"1+2 at 60 s", 0, 2, 6000, 17, 30, 2000 + 57000 / 30},
      {"1+2 at 2 s", 0, 2, 200, 50, 30, 1000},                 // never into the reserve
      {"sudden death at 1.5 s", 0, 0, 150, 5, 30, 1350 / 30},  // a tenth in hand
      {"30 ms left", 0, 3, 3, 9, 30, 0},                       // at least 50 ms in hand
      {"no time", 40, 0, 0, 3, 38, 0},
      {"a clock below zero", 40, 2, -40, 3, 38, 0},
      {"the largest clock", 1, 0, INT32_MAX, 1, 1, UINT32_MAX},
  };
  for (const Case& c : cases) {
    set_level_seconds(clock, c.moves, c.increment_seconds);
    set_own_time(clock, c.own_centiseconds);
    clock.move_number = c.move_number;
    EXPECT_EQ(moves_left(clock), c.moves_left) << c.what;
    EXPECT_EQ(clock_budget_ms(clock), c.budget_ms) << c.what;
    // The move number is read again whenever it comes, the clock kept.
    clock.move_number = 1;
    clock.move_number = c.move_number;
    EXPECT_EQ(clock_budget_ms(clock), c.budget_ms) << c.what << " again";
  }
}

TEST_F(MovesLeftRule, FixedTimeAndTheStandardRuleKeepTheirBudgets) {
  // "st" is a fixed time whatever the move number.
  set_level_seconds(clock, 40, 0);
  set_own_time(clock, 30000);
  set_fixed_move_seconds(clock, 5);
  clock.move_number = 40;
  EXPECT_EQ(clock_budget_ms(clock), 4950u);
  clock.fixed_move_ms = 0;
  EXPECT_EQ(clock_budget_ms(clock), 28500u);  // the clock again, at move 40
  // The standard rule reads no move number: (299 s / 40) at every move.
  clock.rule = ClockRule::Standard;
  set_own_time(clock, 30000);
  for (const std::uint32_t number : {1u, 20u, 40u}) {
    clock.move_number = number;
    EXPECT_EQ(clock_budget_ms(clock), 7470u) << number;
  }
}

TEST_F(MovesLeftRule, BookBonusAndExtraTimeCountTheMovesLeft) {
  set_level_seconds(clock, 40, 0);
  set_own_time(clock, 30000);
  // Move 1: three times 7125 (under a tenth of 40 budgets and a third of the clock).
  EXPECT_EQ(fail_low_extra_ms(clock, 7125, true), 40u * 7125u / 2u);
  EXPECT_EQ(book_exit_budget(clock, 7125), 21375u);
  // Move 38, three moves left, shared as ten: a tenth of ten budgets is
  // the budget, which stays; the extra time is half of what is left after
  // it and the second in reserve.
  clock.move_number = 38;
  const std::uint32_t budget = clock_budget_ms(clock);
  ASSERT_EQ(budget, 28500u);
  EXPECT_EQ(fail_low_extra_ms(clock, budget, true), (300000u - 28500u - 1000u) / 2u);
  EXPECT_EQ(book_exit_budget(clock, budget), 28500u);
}

TEST_F(MovesLeftRule, ThinkStopsStartingIterationsAtHalfTheBudget) {
  const struct {
    const char* what;
    int moves;
    int increment_seconds;
    int own_centiseconds;
    std::uint32_t move_number;
    std::uint32_t budget_ms;
    std::uint32_t limit_ms;
  } cases[] = {
      // A clock for the whole game: twice the budget (10 s + 0.1 s below,
      // whose increment only the millisecond level takes).
      {"1+2 at 60 s", 0, 2, 6000, 17, 3900, 7800},
      // The last move of a period: a tenth of the usable clock, twice that
      // at most.
      {"40/5 move 40", 40, 0, 30000, 40, 28500, 57000},
      // One move a period: the whole usable clock, never more.
      {"1/5 move 3", 1, 0, 30000, 3, 285000, 285000},
      // Twice the budget only while half of the clock after it and the
      // one-second reserve allows.
      {"1/1 move 3 at 3 s", 1, 0, 300, 3, 2000, 2000},
      {"40/5 move 39 at 3 s", 40, 0, 300, 39, 200, 400},
      {"2/1 move 2 at 3 s", 2, 0, 300, 2, 1000, 1000 + (3000 - 1000 - 1000) / 2},
      {"sudden death at 1.5 s", 0, 0, 150, 5, 45, 90},
      {"no time", 40, 0, 0, 3, 0, 0},
  };
  for (const auto& c : cases) {
    set_level_seconds(clock, c.moves, c.increment_seconds);
    set_own_time(clock, c.own_centiseconds);
    clock.move_number = c.move_number;
    const std::uint32_t budget = clock_budget_ms(clock);
    ASSERT_EQ(budget, c.budget_ms) << c.what;
    EXPECT_EQ(iteration_limit_ms(clock, budget), c.budget_ms / 2) << c.what;
    EXPECT_EQ(move_limit_ms(clock, budget), c.limit_ms) << c.what;
  }
  set_level(clock, 0, 100);
  set_own_time(clock, 1000);
  const std::uint32_t budget = clock_budget_ms(clock);
  ASSERT_EQ(budget, 100u + 9000u / 30u);
  EXPECT_EQ(iteration_limit_ms(clock, budget), 200u);
  EXPECT_EQ(move_limit_ms(clock, budget), 800u);
}

// 40 moves in 10 s with the extended search's rule, the engine counting the
// period from the game's first move: three periods played move by move,
// each move taking its budget and 10 ms more (the engine's stop, the GUI's
// latency), the clock added when the GUI's period ends.  After an opening of
// 8 or 20 plies given in force mode, a GUI that counts only the moves played
// on the clock ends its periods 8 or 20 plies later than the engine
// assumes; one that counts every move ends them when the engine does.
// Either way the clock keeps more than a second, and no move may take more
// than a fifth of it.
TEST_F(MovesLeftRule, FortyMovesInTenSecondsKeepASecondWhereverThePeriodEnds) {
  constexpr std::int64_t BASE_MS = 10000;
  constexpr std::int64_t LATENCY_MS = 10;
  for (const int opening_plies : {0, 8, 20}) {
    for (const bool gui_counts_clock_moves : {false, true}) {
      SCOPED_TRACE("opening " + std::to_string(opening_plies) + " plies, the GUI counting " +
                   (gui_counts_clock_moves ? "the moves on the clock" : "every move"));
      set_level_seconds(clock, 40, 0);
      std::int64_t left = BASE_MS;
      std::int64_t lowest = left;
      const auto first_move = static_cast<std::uint32_t>(opening_plies / 2 + 1);
      for (std::uint32_t played = 0; played < 120; ++played) {
        const std::uint32_t number = first_move + played;
        set_own_time(clock, static_cast<int>(left / 10));
        clock.move_number = number;
        const std::uint32_t budget = clock_budget_ms(clock);
        EXPECT_LE(std::int64_t{move_limit_ms(clock, budget)}, left / 5) << "move " << number;
        left -= budget + LATENCY_MS;
        lowest = std::min(lowest, left);
        const std::uint32_t counted = gui_counts_clock_moves ? played + 1 : number;
        if (counted % 40 == 0) left += BASE_MS;
      }
      EXPECT_GT(lowest, 1000);
    }
  }
}

TEST_F(MovesLeftRule, FixedTimeAndTheStandardRuleThinkToTheBudget) {
  set_level_seconds(clock, 40, 0);
  set_own_time(clock, 30000);
  set_fixed_move_seconds(clock, 5);
  EXPECT_EQ(iteration_limit_ms(clock, clock_budget_ms(clock)), 4950u);
  EXPECT_EQ(move_limit_ms(clock, clock_budget_ms(clock)), 4950u);
  clock.fixed_move_ms = 0;
  clock.rule = ClockRule::Standard;
  set_own_time(clock, 30000);
  EXPECT_EQ(iteration_limit_ms(clock, clock_budget_ms(clock)), 7470u);
  EXPECT_EQ(move_limit_ms(clock, clock_budget_ms(clock)), 7470u);
}

}  // namespace
