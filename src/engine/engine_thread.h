// Engine control: the engine thread runs one search at a time, on its
// search worker's copy of the board it was given; the main thread starts
// it, waits for it and stops it through an EngineThread's calls and never
// touches the hand-over itself.  Each EngineThread owns its thread, its
// worker, its helpers and their hand-over: nothing of it is global.
//
// The thread is either idle (waiting for a search) or searching.  A search
// started with engine_search runs until it ends by itself (depth or node
// limit, mate) or is stopped; the search signals are cleared by the starter
// before the engine thread sees the search, so a stop sent at once is never
// lost.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/clock.h"
#include "search/search.h"
#include "search/threads.h"

// The clock of a think on the engine's own move: the budget, then, for a
// fail low, the extra time.
struct ThinkClock {
  std::chrono::steady_clock::time_point deadline{};
  // From here on no new iteration starts (the deadline, unless the clock
  // rule plans a think that may complete its iteration past it).
  std::chrono::steady_clock::time_point last_iteration{};
  bool extra_time = false;
  bool last_iteration_due = false;
  // What a fail low at the deadline may add.
  bool extra_on_fail_low = false;
  std::uint32_t extra_ms = 0;
  // The think lasts until here even when its search ends sooner (a
  // limited strength's pacing).
  std::chrono::steady_clock::time_point hold_until{};
};

// What the running search has done so far, readable at any time: the
// iteration, the root move under way and its place in the root list, the
// nodes of all its threads (counted in steps of a thousand or so) since the
// search began.
struct SearchStatus {
  unsigned depth;
  int root_index;  // from 0
  int root_count;
  Move move;  // 0 before the first root move
  std::uint64_t nodes;
};
class EngineThread {
 public:
  EngineThread() = default;
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;
  // Stops any search and ends the thread.
  ~EngineThread();

  // Starts the engine thread, idle, with its search worker.  False (and a
  // note in the log) when no thread can be made: the engine cannot play.
  [[nodiscard]] bool start();
  // Hands a search of `board` (copied into the worker) to the engine thread
  // and returns at once.  The engine must be idle (stop or a completed wait
  // first).
  void search(const Board& board, const SearchLimits& limits, SearchObserver& observer);
  // Waits at most `ms` milliseconds for the search to end; true if it has.
  [[nodiscard]] bool wait(std::uint32_t ms);
  // True when no search runs (the engine thread is idle or gone).
  [[nodiscard]] bool is_idle();
  // Waits for the search to end, however long it takes.
  void wait_idle();
  // Ends the search at once (keeping its answer) and waits until the engine
  // thread is idle; does nothing when it already is.
  void stop();
  // Stops any search and ends the engine thread.
  void quit();

  // Waiting for a search and for input together: the descriptor becomes
  // readable whenever a search has ended (poll it beside standard input);
  // drain_done empties it before the next wait.  -1 before the thread is
  // started.
  [[nodiscard]] int done_fd() const { return done_pipe_[0]; }
  void drain_done();
  [[nodiscard]] SearchStatus status() const;
  // The searches handed over so far (the last one's number).
  [[nodiscard]] std::uint64_t searches() const { return searches_; }
  // The worker of the last search: its answer and root list.  Read it only
  // while the engine is idle.
  [[nodiscard]] const SearchWorker& worker() const { return *worker_; }
  // The signals of the running search, for its clock.
  [[nodiscard]] SearchSignals& signals() { return worker_->signals; }
  // Zeroes the worker's history counters (a new game, a new game move).  The
  // engine must be idle.
  void clear_history();
  // Clears everything a search leaves in the worker for the next (history and
  // killers), so that a new game searches as a freshly started engine does.
  // The engine must be idle.
  void reset_worker();
  // Sets the threads a search uses (clamped to 1..MAX_SEARCH_THREADS and to
  // the threads the machine runs at once, hardware_threads(); fewer when the
  // memory for a helper cannot be had) and returns the count set.  The engine
  // must be idle.
  int set_threads(int count);
  [[nodiscard]] int threads() const { return threads_.count(); }
  // The nodes the helpers counted in the last search (exact once it is over).
  [[nodiscard]] std::uint64_t helper_nodes() const { return threads_.helper_nodes(); }

 private:
  enum class State : std::uint8_t { Idle, Searching, Quit };

  // Runs every search handed over, until asked to quit.
  void run();
  // Waits until the engine thread is idle, at most `ms` milliseconds when
  // `limited`; true if it is.
  bool wait_until_idle(bool limited, std::uint32_t ms);

  std::thread thread_;
  std::mutex state_mutex_;
  std::condition_variable state_changed_;
  State state_ = State::Idle;
  // A pipe that carries one byte for every search that ends, so that the
  // main thread can wait for the end of a search and for its input in one
  // poll.  Both ends are non-blocking: a full pipe (nobody reads it) drops
  // the byte.
  int done_pipe_[2] = {-1, -1};
  // The engine's one search worker; the engine thread owns it while a search
  // runs, the main thread while the engine is idle.
  std::unique_ptr<SearchWorker> worker_;
  // The helpers that search beside it (none with one thread).
  SearchThreads threads_;
  // The search the engine thread takes up next.
  SearchLimits next_limits_;
  SearchObserver* next_observer_ = nullptr;
  std::uint64_t searches_ = 0;
};

// A think clock that starts no iteration after the plan's iteration time
// and ends at its limit (at least the iteration time), both from now, with
// the plan's extra time for a fail low.
[[nodiscard]] ThinkClock think_clock_start(const ThinkPlan& plan);
// Advances a think on the engine's move.  At the budget the current
// iteration may complete, and a fail low gets its extra time ("-M: FL - Extra
// time" to the log).  Returns the milliseconds to wait (for input or the end
// of the search) before the next call, or -1 once the think is over: the
// search has ended or its time is spent, and the caller stops it and plays
// its answer.
[[nodiscard]] int think_clock_step(EngineThread& engine, ThinkClock& clock);
// Runs a think clock to its end, waiting for the search alone.
void run_think_clock(EngineThread& engine, ThinkClock& clock);
// Ends the search of the engine's move at once: the current iteration may
// complete, a fail low gets the extra time of `plan`, then the search is
// stopped.
void end_thinking(EngineThread& engine, const ThinkPlan& plan);
