// The engine thread and the events through which the main thread drives it.
#include "protocol/engine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "protocol/log.h"
#include "protocol/timecontrol.h"
#include "search/search.h"
#include "search/stack.h"

constexpr unsigned DEEPEST_ITERATION = 63;

std::atomic<EngineMode> engine_mode{EngineMode::AwaitMove};
std::atomic<bool> stop_requested{false};
std::atomic<unsigned> max_depth{DEEPEST_ITERATION};
std::atomic<bool> failing_low{false};

Event start_signal;
Event stopped_signal;
Event started_signal;

namespace {

std::thread engine_thread;

// The engine does not ponder; the mode is never entered.
void engine_ponder() { engine_idle(); }
void engine_quit() {}

using EngineHandler = void (*)();
constexpr EngineHandler ENGINE_HANDLERS[5] = {engine_idle, engine_think, engine_ponder, engine_idle, engine_quit};

}  // namespace

void event_create(Event& event, bool manual_reset) {
  std::lock_guard<std::mutex> lock(event.mutex);
  event.is_set = false;
  event.manual_reset = manual_reset;
}

void event_set(Event& event) {
  {
    std::lock_guard<std::mutex> lock(event.mutex);
    event.is_set = true;
  }
  event.changed.notify_all();
}

void event_reset(Event& event) {
  std::lock_guard<std::mutex> lock(event.mutex);
  event.is_set = false;
}

void event_wait(Event& event) {
  std::unique_lock<std::mutex> lock(event.mutex);
  event.changed.wait(lock, [&] { return event.is_set; });
  if (!event.manual_reset) event.is_set = false;
}

bool event_wait_for(Event& event, std::uint32_t ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock<std::mutex> lock(event.mutex);
  if (!event.changed.wait_until(lock, deadline, [&] { return event.is_set; })) return false;
  if (!event.manual_reset) event.is_set = false;
  return true;
}

void create_start_signal() { event_create(start_signal, false); }

void create_events() {
  event_create(stopped_signal, true);
  event_create(started_signal, false);
  current_ply = ply_stack;
}

void start_engine_thread() {
  try {
    engine_thread = std::thread(engine_thread_main);
  } catch (const std::system_error&) {
    // Without its engine thread the engine cannot play at all.
    log_line("-M: the engine thread could not be started");
    std::fputs("tellusererror Engine thread could not be started\n", stdout);
    std::exit(1);
  }
}

void join_engine_thread() {
  if (engine_thread.joinable()) engine_thread.join();
}

void stop_engine() {
  engine_mode = EngineMode::Force;
  stop_requested = true;
  event_wait(stopped_signal);
}

void start_engine(unsigned depth_limit) {
  const unsigned low_byte = depth_limit & 0xFF;
  max_depth = low_byte >= DEEPEST_ITERATION ? DEEPEST_ITERATION : low_byte;
  stop_requested = false;
  event_set(start_signal);
  event_wait(started_signal);
}

void end_thinking() {
  engine_mode = EngineMode::Force;
  if (extra_time_due()) {
    log_line("-M: FL - Extra time");
    event_wait_for(stopped_signal, extra_time_ms());
  }
  stop_requested = true;
  event_wait(stopped_signal);
}

void wait_engine_idle() { event_wait(stopped_signal); }

bool wait_engine_stopped(std::uint32_t ms) { return event_wait_for(stopped_signal, ms); }

void engine_thread_main() {
  do {
    ENGINE_HANDLERS[static_cast<int>(engine_mode.load())]();
  } while (engine_mode != EngineMode::Quit);
  event_set(started_signal);
}

void engine_idle() {
  event_set(stopped_signal);
  event_wait(start_signal);
  event_reset(stopped_signal);
}

void engine_think() {
  event_set(started_signal);
  iterative_deepening();
  engine_idle();
  event_set(started_signal);
}
