// Searches on several threads.  Helper workers search the same root as the
// main worker, each on its own copy of the board with its own stack,
// killers and history, and fill the transposition table they all share; the
// main worker alone reports and gives the answer.  With one thread a search
// is the main worker's alone, exactly as without helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "search/search.h"

constexpr int MAX_SEARCH_THREADS = 64;

// The threads this process can run at once: the CPUs its affinity mask
// allows (so that "taskset -c 0" counts one), else the machine's hardware
// threads; at least 1.
[[nodiscard]] int hardware_threads();

class SearchThreads {
 public:
  SearchThreads() = default;
  SearchThreads(const SearchThreads&) = delete;
  SearchThreads& operator=(const SearchThreads&) = delete;

  // The threads a search uses, the main worker's included: `threads`
  // clamped to 1..MAX_SEARCH_THREADS.  Only while no search runs; a helper
  // that cannot be had (no memory) leaves fewer.  Returns the count set.
  int set_count(int threads);
  [[nodiscard]] int count() const { return static_cast<int>(helpers_.size()) + 1; }

  // Searches `main`'s board within the limits as iterative_deepening does,
  // with the helpers beside it on their own threads; they stop when the
  // main worker's search ends, before this returns.  A helper thread that
  // cannot be started leaves the search to the others.
  Move search(SearchWorker& main, const SearchLimits& limits, SearchObserver& observer);

  // Nodes the helpers have counted in the search under way (as they last
  // published them), or in the last search once it is over (exact).
  [[nodiscard]] std::uint64_t helper_nodes() const;
  // Tells every helper of the search under way to stop at once, beside the
  // main worker's own stop (set by the caller), so that none searches on
  // while the main worker ends its search.
  void stop_helpers();
  // Zeroes the helpers' history counters.
  void clear_history();
  // Clears the helpers' history and killers.
  void reset();

 private:
  std::vector<std::unique_ptr<SearchWorker>> helpers_;
  std::vector<SearchWorker*> helper_list_;
};
