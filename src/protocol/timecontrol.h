// Clock handling: "level" and "time" become the thinking budget of the
// engine's next move.  All arithmetic is unsigned 32-bit, divisions truncating.
#pragma once

#include <cstdint>

extern std::uint32_t moves_per_control;
extern std::uint32_t increment_ms;
extern std::uint32_t move_budget_ms;

void set_level(int moves, int increment_seconds);
void set_own_time(int centiseconds);
void set_test_budget();
void apply_book_exit_bonus();
// Extra wait granted for a fail low, or 0 when none is due.
std::uint32_t fail_low_extra_ms();
