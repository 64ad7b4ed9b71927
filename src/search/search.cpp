// The search interface: a worker's records, and the one entry that runs the
// search its settings choose, the plain one (search/plain.h) or the extended
// one (search/ext_search.h).
#include "search/search.h"

#include "search/ext_search.h"
#include "search/plain.h"
#include "search/stack.h"
#include "search/syzygy_root.h"

SearchWorker::SearchWorker() { reset_stack(); }

void SearchWorker::reset_stack() {
  current_ply = ply_stack;
  reset_ply_records(ply_stack);
}

Move iterative_deepening(SearchWorker& w, const SearchLimits& limits, SearchObserver& observer) {
  if (!limits.syzygy_ranked && SyzygyLargest.load(std::memory_order_relaxed) != 0)
    return syzygy_iterative_deepening(w, limits, observer);
  return limits.settings.extended ? ext_iterative_deepening(w, limits, observer)
                                  : plain_iterative_deepening(w, limits, observer);
}

int keep_root_choices(const SearchLimits& limits, MoveEntry* moves, int count) {
  if (limits.root_choice_count <= 0 || limits.root_choice_count > MAX_ROOT_CHOICES) return count;
  int kept = 0;
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < limits.root_choice_count; ++k)
      if (moves[i].move == limits.root_choices[k]) {
        moves[kept++] = moves[i];
        break;
      }
  return kept == 0 ? count : kept;
}
