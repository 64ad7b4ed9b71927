// The clock of a game as a value, and the think it allows the engine's next
// move.  All arithmetic is unsigned 32-bit, divisions truncating.
//
// A ClockState holds what the GUI said about the clock: the level (moves
// per period, base time, increment), the own and the other side's time as
// the last "time"/"otim" (or UCI "go") gave them, a fixed time per move
// ("st", "movetime"), the game's move number of the engine's move, whether
// the engine's last move came from its book, and the clock rule.  The
// functions below compute the think from it and change nothing.
//
// Until a clock is given (at start and after each new game), the clock is
// the level's base time at the first move of a period, at every move: 5
// minutes for 40 moves when no level came either.
//
// Two clock rules.  The standard one divides the own clock less a one-second
// reserve by the moves of a whole period (40 when the level gives none).
// The moves-left rule, which goes with the extended search, divides it by
// the moves left to the next time control, counted from the move number of
// the engine's move (for a clock without periods, 30 moves), but never by
// fewer than 10 (or a whole period when it is shorter): the GUI may count
// the period from another move than the game's first, so its control can
// come later than the move number says.  It keeps a reserve of a twentieth
// of the clock, at least one second (on a clock under two seconds, a tenth,
// at least 50 ms), which no budget touches.
#pragma once

#include <cstdint>
#include <optional>

enum class ClockRule : std::uint8_t { Standard, MovesLeft };

// The clock until one is given: xboard's own default level, 40 moves in 5
// minutes.
constexpr std::uint32_t DEFAULT_LEVEL_BASE_MS = 300000;

struct ClockState {
  // The moves of a period as the level gave them (0: none; the standard
  // rule counts 40), the increment and the level's base time.
  std::uint32_t level_moves = 0;
  std::uint32_t increment_ms = 0;
  std::uint32_t level_base_ms = DEFAULT_LEVEL_BASE_MS;
  // Whether the own time has been given since the game began (until then
  // the clock is the base time), and the own and the other side's time in
  // centiseconds as last given.
  bool clock_given = false;
  std::uint32_t own_cs = 0;
  std::uint32_t other_cs = 0;
  // The "test" clock: in effect no limit but the depth.
  bool test_clock = false;
  // The game's move number of the engine's move (1 for the first move of
  // the game; a move number counts a move of each side).
  std::uint32_t move_number = 1;
  // The fixed time per move in milliseconds; 0 while the clock rules.
  std::uint32_t fixed_move_ms = 0;
  // The engine's last move came from its book: this think is the first
  // search after it.
  bool book_exit = false;
  // Taken off the budget of a clock (which stays at least 1 ms): the UCI
  // GUI's move overhead; none under xboard.
  std::optional<std::uint32_t> overhead_ms;
  ClockRule rule = ClockRule::Standard;
};

// The think of the engine's move: its budget, the time after which no
// iteration starts and the time at which the think ends (the budget unless
// the moves-left rule plans the think on a running clock), and for a fail
// low whether extra time is due and how much.
struct ThinkPlan {
  std::uint32_t budget_ms = 0;
  std::uint32_t iteration_ms = 0;
  std::uint32_t limit_ms = 0;
  bool extra_on_fail_low = false;
  std::uint32_t extra_ms = 0;
  // The least time the think takes even when its search ends sooner (at
  // most the limit); 0 but for a limited strength.
  std::uint32_t hold_ms = 0;
};

// Filling the value from the protocols' commands.
//
// Moves per period (0, or anything below 1: none) and the increment; a level
// ends any fixed time per move.
void set_level(ClockState& clock, int moves, std::uint32_t increment_ms);
// The own remaining time in centiseconds; a negative time counts as none.
void set_own_time(ClockState& clock, int centiseconds);
void set_other_time(ClockState& clock, int centiseconds);
// "new": the level's base time is the clock again until the next "time",
// and a fixed time per move ends.
void use_level_clock(ClockState& clock);
// "test": a clock so long that only the depth limits the search.
void set_test_clock(ClockState& clock);
// "st": every move gets `seconds` (at least 1; clamped to what the budget
// holds), less a 50 ms margin for the engine to answer, whatever the clock
// says; no book bonus and no extra time.
void set_fixed_move_seconds(ClockState& clock, std::uint32_t seconds);
// A fixed time per move of `ms` milliseconds (at least 1), kept exactly: no
// margin, no book bonus and no extra time, until the next level.
void set_fixed_move_ms(ClockState& clock, std::uint32_t ms);

// The moves of a period the standard rule divides by (40 when none given).
[[nodiscard]] std::uint32_t moves_per_period(const ClockState& clock);
// The moves left to the next time control, this move included, by the
// game's move number (the moves-left rule divides the clock by them, or by
// 10 when fewer are left).
[[nodiscard]] std::uint32_t moves_left(const ClockState& clock);
// The own clock in milliseconds the budget is computed from.
[[nodiscard]] std::uint64_t own_clock_ms(const ClockState& clock);
// The budget of the engine's move by the clock, before any book bonus or
// overhead.  On a running clock the budget keeps the one-second reserve in
// hand (under two seconds, a tenth of the clock and at least 50 ms),
// whatever the increment.
[[nodiscard]] std::uint32_t clock_budget_ms(const ClockState& clock);
// The budget of the first search after the book from the budget `budget_ms`:
// three times the budget, at most a tenth of the period's budgets, at most a
// third of the clock (under the moves-left rule, never less than the budget
// itself); a fixed time per move has none.
[[nodiscard]] std::uint32_t book_exit_budget(const ClockState& clock, std::uint32_t budget_ms);
// The think of the engine's move under the moves-left rule on a running
// clock with the budget `budget_ms`: no iteration starts after half the
// budget, and the one under way may complete until twice the budget, never
// past half of what the clock keeps after the budget and the one-second
// reserve, nor into the rule's own reserve.  Under the standard rule or a
// fixed time per move both are the budget.
[[nodiscard]] std::uint32_t iteration_limit_ms(const ClockState& clock, std::uint32_t budget_ms);
[[nodiscard]] std::uint32_t move_limit_ms(const ClockState& clock, std::uint32_t budget_ms);
// True when a fail low may have extra time: the search is failing low, the
// budget exceeds two seconds and no fixed time per move is set.
[[nodiscard]] bool extra_time_due(const ClockState& clock, std::uint32_t budget_ms, bool failing_low);
// The extra wait for a fail low: (moves per period x budget) / 2, at most
// half of the own clock left after the budget and the one-second reserve.
[[nodiscard]] std::uint32_t extra_time_ms(const ClockState& clock, std::uint32_t budget_ms);
// Extra wait granted for a fail low, or 0 when none is due.
[[nodiscard]] std::uint32_t fail_low_extra_ms(const ClockState& clock, std::uint32_t budget_ms, bool failing_low);
// The think of a budget of `budget_ms` on the clock: the limits and the
// extra time that go with it.
[[nodiscard]] ThinkPlan plan_for_budget(const ClockState& clock, std::uint32_t budget_ms);
// The whole think of the engine's move: the clock's budget, with the book
// bonus after a book move and less the overhead, and the limits and the
// extra time that go with it.
[[nodiscard]] ThinkPlan plan_think(const ClockState& clock);
