// The engine thread and its hand-over with the main thread: one mutex, one
// condition variable and a state that says whether a search is running.
#include "engine/engine_thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "engine/log.h"
#include "search/ext_search.h"
#include "search/threads.h"

EngineThread::~EngineThread() {
  quit();
  for (int& fd : done_pipe_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void EngineThread::run() {
  std::unique_lock<std::mutex> lock(state_mutex_);
  for (;;) {
    state_changed_.wait(lock, [this] { return state_ != State::Idle; });
    if (state_ == State::Quit) return;
    const SearchLimits limits = next_limits_;
    SearchObserver& observer = *next_observer_;
    lock.unlock();
    threads_.search(*worker_, limits, observer);
    lock.lock();
    if (state_ == State::Searching) state_ = State::Idle;
    state_changed_.notify_all();
    if (done_pipe_[1] >= 0) {
      const char done = 'd';
      static_cast<void>(write(done_pipe_[1], &done, 1));
    }
  }
}

bool EngineThread::wait_until_idle(bool limited, std::uint32_t ms) {
  std::unique_lock<std::mutex> lock(state_mutex_);
  const auto idle = [this] { return state_ != State::Searching; };
  if (!limited) {
    state_changed_.wait(lock, idle);
    return true;
  }
  return state_changed_.wait_for(lock, std::chrono::milliseconds(ms), idle);
}

bool EngineThread::start() {
  if (!worker_) worker_ = std::make_unique<SearchWorker>();
  if (done_pipe_[0] < 0 && pipe(done_pipe_) == 0) {
    for (int fd : done_pipe_) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    state_ = State::Idle;
  }
  try {
    thread_ = std::thread(&EngineThread::run, this);
  } catch (const std::system_error&) {
    // Without its engine thread the engine cannot play at all.
    log_line("-M: the engine thread could not be started");
    return false;
  }
  return true;
}

void EngineThread::search(const Board& board, const SearchLimits& limits, SearchObserver& observer) {
  std::lock_guard<std::mutex> lock(state_mutex_);
  worker_->board = board;
  worker_->signals.clear();
  next_limits_ = limits;
  next_observer_ = &observer;
  ++searches_;
  state_ = State::Searching;
  state_changed_.notify_all();
}

bool EngineThread::wait(std::uint32_t ms) { return wait_until_idle(true, ms); }

bool EngineThread::is_idle() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return state_ != State::Searching;
}

void EngineThread::wait_idle() { static_cast<void>(wait_until_idle(false, 0)); }

void EngineThread::stop() {
  if (!worker_) return;
  worker_->signals.finish_iteration.store(true);
  worker_->signals.stop.store(true);
  // The helpers stop together with the main worker, not after it.
  threads_.stop_helpers();
  wait_idle();
}

void EngineThread::quit() {
  stop();
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    state_ = State::Quit;
  }
  state_changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void EngineThread::clear_history() {
  if (worker_) {
    worker_->history.clear();
    ext_clear_history(*worker_);
  }
  threads_.clear_history();
}

void EngineThread::reset_worker() {
  if (!worker_) return;
  worker_->history.clear();
  ext_clear_history(*worker_);
  worker_->reset_stack();
  threads_.reset();
}

int EngineThread::set_threads(int count) {
  const int available = hardware_threads();
  return threads_.set_count(count < available ? count : available);
}

void EngineThread::drain_done() {
  char bytes[64];
  if (done_pipe_[0] < 0) return;
  while (read(done_pipe_[0], bytes, sizeof bytes) > 0) {
  }
}

SearchStatus EngineThread::status() const {
  const SearchProgress& progress = worker_->progress;
  return SearchStatus{
      progress.depth.load(std::memory_order_relaxed), progress.root_index.load(std::memory_order_relaxed),
      progress.root_count.load(std::memory_order_relaxed), progress.move.load(std::memory_order_relaxed),
      progress.nodes.load(std::memory_order_relaxed) + threads_.helper_nodes()};
}

ThinkClock think_clock_start(const ThinkPlan& plan) {
  const auto now = std::chrono::steady_clock::now();
  const std::uint32_t limit = plan.limit_ms > plan.iteration_ms ? plan.limit_ms : plan.iteration_ms;
  return ThinkClock{now + std::chrono::milliseconds(limit),
                    now + std::chrono::milliseconds(plan.iteration_ms),
                    false,
                    false,
                    plan.extra_on_fail_low,
                    plan.extra_ms,
                    now + std::chrono::milliseconds(std::min(plan.hold_ms, limit))};
}

int think_clock_step(EngineThread& engine, ThinkClock& clock) {
  SearchSignals& signals = engine.signals();
  const auto now = std::chrono::steady_clock::now();
  if (!clock.last_iteration_due && now >= clock.last_iteration && clock.last_iteration < clock.deadline) {
    clock.last_iteration_due = true;
    signals.no_new_iteration.store(true);
  }
  if (now >= clock.deadline) {
    if (clock.extra_time) return -1;
    signals.finish_iteration.store(true);
    if (!clock.extra_on_fail_low || !signals.failing_low.load()) return -1;
    log_line("-M: FL - Extra time");
    clock.extra_time = true;
    clock.deadline = now + std::chrono::milliseconds(clock.extra_ms);
  }
  if (engine.is_idle()) {
    if (now >= clock.hold_until) return -1;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(clock.hold_until - now).count()) + 1;
  }
  const auto next =
      clock.last_iteration_due || clock.last_iteration >= clock.deadline ? clock.deadline : clock.last_iteration;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) + 1;
}

void run_think_clock(EngineThread& engine, ThinkClock& clock) {
  for (int ms = think_clock_step(engine, clock); ms >= 0; ms = think_clock_step(engine, clock))
    static_cast<void>(engine.wait(static_cast<std::uint32_t>(ms)));
}

void end_thinking(EngineThread& engine, const ThinkPlan& plan) {
  ThinkPlan now = plan;
  now.iteration_ms = 0;
  now.limit_ms = 0;
  now.hold_ms = 0;
  ThinkClock clock = think_clock_start(now);
  run_think_clock(engine, clock);
  engine.stop();
}
