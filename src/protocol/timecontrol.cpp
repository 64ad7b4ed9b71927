// Time control: the thinking budget of the engine's next move.
#include "protocol/timecontrol.h"

#include <cstdint>

constexpr std::uint32_t DEFAULT_MOVES_PER_CONTROL = 40;
// Own time (centiseconds) from which one second is held in reserve.
constexpr std::uint32_t RESERVE_FROM = 200;
constexpr std::uint32_t RESERVE = 100;
// The "test" clock: in effect no limit but the depth.
constexpr std::uint32_t TEST_CLOCK = 4123456689u;
constexpr std::uint32_t EXTRA_TIME_THRESHOLD_MS = 2000;
constexpr std::uint64_t RESERVE_MS = 1000;
constexpr std::uint64_t CLOCK_MARGIN_MS = 50;
// Kept back from a fixed time per move: the search's stop and the move's output.
constexpr std::uint32_t FIXED_TIME_MARGIN_MS = 50;
// The moves-left rule: the moves a clock without periods is divided by, and
// the reserve as a part of the clock.
constexpr std::uint32_t SUDDEN_DEATH_MOVES = 30;
constexpr std::uint64_t RESERVE_PARTS = 20;
// The fewest moves the moves-left rule shares the clock among: the GUI may
// count the moves of a period from another move than the game's first (only
// those played on the clock, say, after an opening given in force mode), so
// that its control can come up to ten moves later than the game's move
// number says.
constexpr std::uint32_t SAFE_SHARE_MOVES = 10;
// The clock until a "time" command gives one: xboard's own default level,
// 40 moves in 5 minutes.
constexpr std::uint32_t DEFAULT_BASE_MS = 300000;

std::uint32_t moves_per_control = DEFAULT_MOVES_PER_CONTROL;
bool moves_left_rule = false;
std::uint32_t increment_ms = 0;
std::uint32_t move_budget_ms = 0;
std::uint64_t own_clock_ms = 0;
std::uint32_t fixed_move_ms = 0;

namespace {

// The moves of a period as the level gave them (0: none), and the move
// number of the engine's next move.
std::uint32_t level_moves = 0;
std::uint32_t move_number = 1;
// The level's base time, and whether a "time" command has given the clock
// since the game began (until then the clock is the base time).
std::uint32_t level_base_ms = DEFAULT_BASE_MS;
bool clock_given = false;
// The clock less its reserve, as the moves-left rule last shared it.
std::uint64_t usable_ms = 0;

// The moves the moves-left rule shares the usable clock among: those left to
// the control, but never fewer than SAFE_SHARE_MOVES (or a whole period when
// it is shorter), because the GUI's period may end later than the game's
// move number says.  The base time of a level, with no clock given, is
// shared among a whole period.
std::uint32_t share_divisor() {
  const std::uint32_t period = level_moves == 0 ? SUDDEN_DEATH_MOVES : level_moves;
  const std::uint32_t left = clock_given ? moves_left() : period;
  const std::uint32_t floor = period < SAFE_SHARE_MOVES ? period : SAFE_SHARE_MOVES;
  return left > floor ? left : floor;
}

// True when the think of the engine's move follows the moves-left rule's
// plan (on a running clock that a "time" command gave, no fixed time per
// move).
bool planned_think() { return moves_left_rule && fixed_move_ms == 0 && clock_given; }

// The divisor of the budget; never 0.
std::uint32_t periods() {
  if (moves_left_rule) return share_divisor();
  return moves_per_control != 0 ? moves_per_control : DEFAULT_MOVES_PER_CONTROL;
}

// The longest a fail low may add: half of what the own clock keeps after this
// move's budget and the one-second reserve, so that a long think never eats
// the time of the moves still to come.
std::uint64_t extra_time_cap() {
  const std::uint64_t committed = std::uint64_t{move_budget_ms} + RESERVE_MS;
  return own_clock_ms > committed ? (own_clock_ms - committed) / 2 : 0;
}

// The budget from the own clock in centiseconds by the moves-left rule: the
// increment and the clock less its reserve shared among the moves left,
// never more than the clock less its reserve.
void budget_by_moves_left(std::uint32_t own) {
  own_clock_ms = std::uint64_t{own} * 10;
  const std::uint64_t share = own_clock_ms / RESERVE_PARTS;
  const std::uint64_t tenth = own_clock_ms / 10;
  const std::uint64_t reserve = own >= RESERVE_FROM ? (share > RESERVE_MS ? share : RESERVE_MS)
                                                    : (tenth > CLOCK_MARGIN_MS ? tenth : CLOCK_MARGIN_MS);
  const std::uint64_t usable = own_clock_ms > reserve ? own_clock_ms - reserve : 0;
  usable_ms = usable;
  std::uint64_t budget = increment_ms + usable / share_divisor();
  if (budget > usable) budget = usable;
  move_budget_ms = budget < UINT32_MAX ? static_cast<std::uint32_t>(budget) : UINT32_MAX;
}

// The budget from the own clock in centiseconds, by the level.
void budget_from_clock(std::uint32_t own) {
  if (moves_left_rule) {
    budget_by_moves_left(own);
    return;
  }
  const std::uint32_t usable = own < RESERVE_FROM ? own : own - RESERVE;
  move_budget_ms = increment_ms + (usable / periods()) * 10;
  own_clock_ms = std::uint64_t{own} * 10;
  // An increment as large as what is left on the clock must not make the
  // budget outlast the clock: the reserve stays in hand, and on a clock
  // under two seconds a tenth of it (at least 50 ms).
  if (own > 0) {
    const std::uint64_t tenth = own_clock_ms / 10 > CLOCK_MARGIN_MS ? own_clock_ms / 10 : CLOCK_MARGIN_MS;
    const std::uint64_t margin = own >= RESERVE_FROM ? RESERVE_MS : tenth;
    const std::uint64_t cap = own_clock_ms > margin ? own_clock_ms - margin : 0;
    if (move_budget_ms > cap) move_budget_ms = static_cast<std::uint32_t>(cap);
  }
}

// Puts the level's base time on the clock while no "time" has given one.
void clock_from_level_base() {
  if (clock_given || fixed_move_ms != 0) return;
  budget_from_clock(level_base_ms / 10);
}

}  // namespace

void set_level_ms(int moves, std::uint32_t increment) {
  moves_per_control = moves > 0 ? static_cast<std::uint32_t>(moves) : DEFAULT_MOVES_PER_CONTROL;
  level_moves = moves > 0 ? static_cast<std::uint32_t>(moves) : 0;
  increment_ms = increment;
  clear_fixed_move_time();
  clock_from_level_base();
}

void set_level(int moves, int increment_seconds) {
  set_level_ms(moves, increment_seconds > 0 ? static_cast<std::uint32_t>(increment_seconds) * 1000u : 0);
}

void set_level_base_ms(std::uint32_t base) {
  level_base_ms = base;
  clock_from_level_base();
}

void use_level_clock() {
  clock_given = false;
  clock_from_level_base();
}

void set_own_time(int centiseconds) {
  clock_given = true;
  budget_from_clock(centiseconds > 0 ? static_cast<std::uint32_t>(centiseconds) : 0);
  if (fixed_move_ms != 0) move_budget_ms = fixed_move_ms;
}

void set_moves_left_rule(bool on) { moves_left_rule = on; }

void set_move_number(std::uint32_t number) {
  move_number = number < 1 ? 1 : number;
  if (!clock_given)
    clock_from_level_base();
  else if (moves_left_rule && fixed_move_ms == 0)
    budget_from_clock(static_cast<std::uint32_t>(own_clock_ms / 10));
}

std::uint32_t moves_left() {
  if (level_moves == 0) return SUDDEN_DEATH_MOVES;
  return level_moves - (move_number - 1) % level_moves;
}

void set_test_budget() {
  clock_given = true;
  move_budget_ms = increment_ms + (TEST_CLOCK / periods()) * 10;
  own_clock_ms = std::uint64_t{TEST_CLOCK} * 10;
}

void set_fixed_move_time(std::uint32_t seconds) {
  const std::uint64_t ms = std::uint64_t{seconds < 1 ? 1 : seconds} * 1000 - FIXED_TIME_MARGIN_MS;
  fixed_move_ms = ms < UINT32_MAX ? static_cast<std::uint32_t>(ms) : UINT32_MAX;
  move_budget_ms = fixed_move_ms;
}

void set_fixed_move_time_ms(std::uint32_t ms) {
  fixed_move_ms = ms < 1 ? 1 : ms;
  move_budget_ms = fixed_move_ms;
}

void clear_fixed_move_time() {
  if (fixed_move_ms == 0) return;
  fixed_move_ms = 0;
  if (clock_given)
    budget_from_clock(static_cast<std::uint32_t>(own_clock_ms / 10));
  else
    clock_from_level_base();
}

void apply_book_exit_bonus() {
  // A fixed time per move has no bonus.
  if (fixed_move_ms != 0) return;
  const std::uint32_t tripled = 3 * move_budget_ms;
  const std::uint32_t scaled = (periods() * move_budget_ms) / 10;
  std::uint32_t bonus = tripled < scaled ? tripled : scaled;
  if (moves_left_rule && bonus < move_budget_ms) bonus = move_budget_ms;
  // The first move out of the book never takes more than a third of the clock.
  const std::uint64_t third = own_clock_ms / 3;
  move_budget_ms = bonus < third ? bonus : static_cast<std::uint32_t>(third);
}

std::uint32_t iteration_limit_ms() { return planned_think() ? move_budget_ms / 2 : move_budget_ms; }

std::uint32_t move_limit_ms() {
  if (!planned_think()) return move_budget_ms;
  const std::uint64_t cap = extra_time_cap();
  const std::uint64_t more = move_budget_ms < cap ? move_budget_ms : cap;
  std::uint64_t limit = move_budget_ms + more;
  if (limit > usable_ms) limit = usable_ms > move_budget_ms ? usable_ms : move_budget_ms;
  return limit < UINT32_MAX ? static_cast<std::uint32_t>(limit) : UINT32_MAX;
}

bool extra_time_due(bool failing_low) {
  return failing_low && move_budget_ms > EXTRA_TIME_THRESHOLD_MS && fixed_move_ms == 0;
}

std::uint32_t extra_time_ms() {
  const std::uint64_t extra = (std::uint64_t{periods()} * move_budget_ms) / 2;
  const std::uint64_t cap = extra_time_cap();
  const std::uint64_t granted = extra < cap ? extra : cap;
  return granted < UINT32_MAX ? static_cast<std::uint32_t>(granted) : UINT32_MAX;
}

std::uint32_t fail_low_extra_ms(bool failing_low) { return extra_time_due(failing_low) ? extra_time_ms() : 0; }
