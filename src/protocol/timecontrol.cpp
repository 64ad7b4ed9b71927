// Time control: the thinking budget of the engine's next move.
#include "protocol/timecontrol.h"

#include "protocol/engine.h"

constexpr std::uint32_t DEFAULT_MOVES_PER_CONTROL = 40;
// Own time (centiseconds) from which one second is held in reserve.
constexpr std::uint32_t RESERVE_FROM = 200;
constexpr std::uint32_t RESERVE = 100;
// The "test" clock: in effect no limit but the depth.
constexpr std::uint32_t TEST_CLOCK = 4123456689u;
constexpr std::uint32_t EXTRA_TIME_THRESHOLD_MS = 2000;

std::uint32_t moves_per_control = DEFAULT_MOVES_PER_CONTROL;
std::uint32_t increment_ms = 0;
std::uint32_t move_budget_ms = 0;

namespace {

// The divisor of the budget; never 0.
std::uint32_t periods() { return moves_per_control != 0 ? moves_per_control : DEFAULT_MOVES_PER_CONTROL; }

}  // namespace

void set_level_ms(int moves, std::uint32_t increment) {
  moves_per_control = moves > 0 ? static_cast<std::uint32_t>(moves) : DEFAULT_MOVES_PER_CONTROL;
  increment_ms = increment;
}

void set_level(int moves, int increment_seconds) {
  set_level_ms(moves, increment_seconds > 0 ? static_cast<std::uint32_t>(increment_seconds) * 1000u : 0);
}

void set_own_time(int centiseconds) {
  const std::uint32_t own = centiseconds > 0 ? static_cast<std::uint32_t>(centiseconds) : 0;
  const std::uint32_t usable = own < RESERVE_FROM ? own : own - RESERVE;
  move_budget_ms = increment_ms + (usable / periods()) * 10;
}

void set_test_budget() { move_budget_ms = increment_ms + (TEST_CLOCK / periods()) * 10; }

void apply_book_exit_bonus() {
  const std::uint32_t tripled = 3 * move_budget_ms;
  const std::uint32_t scaled = (periods() * move_budget_ms) / 10;
  move_budget_ms = tripled < scaled ? tripled : scaled;
}

bool extra_time_due() { return failing_low.load() && move_budget_ms > EXTRA_TIME_THRESHOLD_MS; }

std::uint32_t extra_time_ms() { return (periods() * move_budget_ms) / 2; }

std::uint32_t fail_low_extra_ms() { return extra_time_due() ? extra_time_ms() : 0; }
