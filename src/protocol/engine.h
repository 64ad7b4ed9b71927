// The engine thread, its modes and the three events it shares with the main
// thread.  The main thread starts and stops every search through
// start_engine, stop_engine and end_thinking; the engine thread only searches.
//
// start_signal    automatic reset  main -> engine: act on engine_mode
// stopped_signal  manual reset     set exactly while the engine thread idles
// started_signal  automatic reset  engine -> main: the start was taken up
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

enum class EngineMode : int { Force = 0, Think = 1, Ponder = 2, AwaitMove = 3, Quit = 4 };

extern std::atomic<EngineMode> engine_mode;
extern std::atomic<bool> stop_requested;
extern std::atomic<unsigned> max_depth;
extern std::atomic<bool> failing_low;

// An event: set, reset, and waits with or without a limit.  An automatic
// event is reset when it releases a waiter; a manual one stays set.
struct Event {
  std::mutex mutex;
  std::condition_variable changed;
  bool is_set = false;
  bool manual_reset = false;
};

extern Event start_signal;
extern Event stopped_signal;
extern Event started_signal;

// Puts an event into its initial state: not set, with the given reset kind.
void event_create(Event& event, bool manual_reset);
void event_set(Event& event);
void event_reset(Event& event);
void event_wait(Event& event);
// Waits at most `ms` milliseconds on the steady clock; true if the event was set.
bool event_wait_for(Event& event, std::uint32_t ms);

// Creates stopped_signal and started_signal and puts the search stack at its base.
void create_events();
// Starts the engine thread (start_signal must exist: see create_start_signal).
void start_engine_thread();
void create_start_signal();
// Waits for the engine thread to end (after EngineMode::Quit).
void join_engine_thread();
// Asks a running search to stop and waits until the engine thread is idle.
void stop_engine();
// Releases the engine thread into the mode set by the caller.
void start_engine(unsigned depth_limit);
// Ends the search of the engine's move, with extra time for a fail low.
void end_thinking();
// Waits until the engine thread sits in its idle wait.  Call it before
// setting a new mode when the engine thread may still be on its way back
// from a search (right after the start_engine that follows the search).
void wait_engine_idle();
// Waits at most `ms` milliseconds for the engine thread to go idle; true if it did.
bool wait_engine_stopped(std::uint32_t ms);

void engine_thread_main();
void engine_idle();
void engine_think();
