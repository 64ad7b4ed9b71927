// Clock handling: "level" and "time" become the thinking budget of the
// engine's next move.  All arithmetic is unsigned 32-bit, divisions truncating.
// "st" replaces the clock by a fixed time per move until the next "level" or
// "new".  Until a "time" command gives the clock (at start and after each
// "new"), the clock is the level's base time at the first move of a period,
// at every move: 5 minutes for 40 moves when no level came either.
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

extern std::uint32_t moves_per_control;
// True under the moves-left rule; false (the standard rule) at start.
extern bool moves_left_rule;
extern std::uint32_t increment_ms;
extern std::uint32_t move_budget_ms;
// The own clock as the last "time" gave it, in milliseconds.
extern std::uint64_t own_clock_ms;
// The fixed time per move of "st" in milliseconds; 0 while the clock rules.
extern std::uint32_t fixed_move_ms;

// Moves per period (0, or anything below 1, means 40) and the increment; a
// level ends any fixed time per move.
void set_level(int moves, int increment_seconds);
void set_level_ms(int moves, std::uint32_t increment);
// The level's base time in milliseconds: the clock of every move while no
// "time" has given one.
void set_level_base_ms(std::uint32_t base);
// "new": the level's base time is the clock again until the next "time".
void use_level_clock();
// The own remaining time in centiseconds; a negative time counts as none.
// On a running clock the budget keeps the one-second reserve in hand (under
// two seconds, a tenth of the clock and at least 50 ms), whatever the increment.
void set_own_time(int centiseconds);
void set_test_budget();
// "st": every move gets `seconds` (at least 1; clamped to what the budget
// holds), less a 50 ms margin for the engine to answer, whatever the clock
// says; no book bonus and no extra time.
void set_fixed_move_time(std::uint32_t seconds);
// A fixed time per move of `ms` milliseconds (at least 1), kept exactly: no
// margin, no book bonus and no extra time, until the next level.
void set_fixed_move_time_ms(std::uint32_t ms);
// Ends a fixed time per move: the budget comes from the last clock again.
void clear_fixed_move_time();
// Chooses the clock rule (true: moves left) for the budgets from the next
// "time" or move number on.
void set_moves_left_rule(bool on);
// The game's move number of the engine's next move (1 for the first move
// of the game; a move number counts a move of each side).  Under the
// moves-left rule the budget is computed again from the clock the last
// "time" gave (a fixed time per move stays); the standard rule reads no
// move number.
void set_move_number(std::uint32_t number);
// The moves left to the next time control, this move included, by the
// game's move number (the moves-left rule divides the clock by them, or by
// 10 when fewer are left).
[[nodiscard]] std::uint32_t moves_left();
// The think of the engine's move under the moves-left rule on a running
// clock: no iteration starts after half the budget, and the one under way
// may complete until twice the budget, never past half of what the clock
// keeps after the budget and the one-second reserve, nor into the rule's
// own reserve.  Under the standard rule or a fixed time per move both are
// the budget.
[[nodiscard]] std::uint32_t iteration_limit_ms();
[[nodiscard]] std::uint32_t move_limit_ms();
// Raises the budget of the first search after the book: three times the
// budget, at most a tenth of the period's budgets, at most a third of the clock
// (under the moves-left rule, never less than the budget itself).
void apply_book_exit_bonus();
// True when a fail low may have extra time: the search is failing low, the
// budget exceeds two seconds and no fixed time per move is set.
[[nodiscard]] bool extra_time_due(bool failing_low);
// The extra wait for a fail low: (moves per period x budget) / 2, at most
// half of the own clock left after the budget and the one-second reserve.
[[nodiscard]] std::uint32_t extra_time_ms();
// Extra wait granted for a fail low, or 0 when none is due.
std::uint32_t fail_low_extra_ms(bool failing_low);
