// The helpers of a search: one thread each for the length of a search.
#include "search/threads.h"

#include <sched.h>

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>

#include "search/ext_search.h"

int hardware_threads() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
    const int cpus = CPU_COUNT(&allowed);
    if (cpus > 0) return cpus;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

int SearchThreads::set_count(int threads) {
  const int wanted = threads < 1 ? 1 : (threads > MAX_SEARCH_THREADS ? MAX_SEARCH_THREADS : threads);
  helpers_.resize(std::min(helpers_.size(), static_cast<std::size_t>(wanted - 1)));
  while (count() < wanted) {
    try {
      helpers_.push_back(std::make_unique<SearchWorker>());
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  helper_list_.clear();
  for (const auto& helper : helpers_) helper_list_.push_back(helper.get());
  return count();
}

namespace {

// Passes the main worker's reports on, and starts the helpers once the main
// worker has read the table's entry for the root and is about to begin its
// iterations: helpers started sooner could fill that entry first and leave
// the main worker nothing to search and report.
class HelperStarter : public SearchObserver {
 public:
  HelperStarter(SearchObserver& shown, std::vector<SearchWorker*>& helpers, const SearchLimits& limits,
                std::vector<std::thread>& threads)
      : shown_(shown), helpers_(helpers), limits_(limits), threads_(threads) {}

  void search_started(const char* fen) override {
    for (SearchWorker* helper : helpers_) {
      try {
        threads_.emplace_back([helper, this] {
          SearchObserver nobody;
          iterative_deepening(*helper, limits_, nobody);
          helper->progress.nodes.store(helper->nodes - helper->first_node, std::memory_order_relaxed);
        });
      } catch (const std::system_error&) {
        break;
      }
    }
    shown_.search_started(fen);
  }
  void iteration_done(const IterationReport& report) override { shown_.iteration_done(report); }
  void best_move_changed(const IterationReport& report, bool lower_bound) override {
    shown_.best_move_changed(report, lower_bound);
  }
  void mate_found(std::int16_t score) override { shown_.mate_found(score); }
  void iteration_finished_on_request() override { shown_.iteration_finished_on_request(); }
  void answer_changed(bool failing_low) override { shown_.answer_changed(failing_low); }
  void answer_line(const IterationReport& report) override { shown_.answer_line(report); }
  void search_done(bool from_table, std::int16_t score) override { shown_.search_done(from_table, score); }

 private:
  SearchObserver& shown_;
  std::vector<SearchWorker*>& helpers_;
  const SearchLimits& limits_;
  std::vector<std::thread>& threads_;
};

}  // namespace

Move SearchThreads::search(SearchWorker& main, const SearchLimits& limits, SearchObserver& observer) {
  if (helpers_.empty()) return iterative_deepening(main, limits, observer);

  // Step 1. Every helper searches the main worker's root with the same
  // depth and root moves, without a node limit, and reports to nobody.
  SearchLimits helper_limits = limits;
  helper_limits.nodes = 0;
  for (SearchWorker* helper : helper_list_) {
    helper->board = main.board;
    helper->signals.clear();
    helper->progress.nodes.store(0, std::memory_order_relaxed);
  }

  // Step 2. The main worker searches and answers, the helpers beside it from
  // its first iteration on; then the helpers stop.  A helper whose thread
  // cannot be started stays out (the main worker counts only those that run).
  std::vector<std::thread> threads;
  threads.reserve(helpers_.size());
  HelperStarter starter(observer, helper_list_, helper_limits, threads);
  main.helpers = std::span<SearchWorker* const>(helper_list_.data(), helper_list_.size());
  const Move answer = iterative_deepening(main, limits, starter);
  for (SearchWorker* helper : helper_list_) helper->signals.stop.store(true);
  for (std::thread& thread : threads) thread.join();
  main.helpers = {};
  return answer;
}

std::uint64_t SearchThreads::helper_nodes() const {
  std::uint64_t nodes = 0;
  for (const SearchWorker* helper : helper_list_) nodes += helper->progress.nodes.load(std::memory_order_relaxed);
  return nodes;
}

void SearchThreads::stop_helpers() {
  for (SearchWorker* helper : helper_list_) helper->signals.stop.store(true, std::memory_order_relaxed);
}

void SearchThreads::clear_history() {
  for (SearchWorker* helper : helper_list_) {
    helper->history.clear();
    ext_clear_history(*helper);
  }
}

void SearchThreads::reset() {
  for (SearchWorker* helper : helper_list_) {
    helper->history.clear();
    ext_clear_history(*helper);
    helper->reset_stack();
  }
}
