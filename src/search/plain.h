// The plain search, the engine's default: iterative deepening over
// fail-soft alpha-beta with a capture search of at most nine levels, the
// table, killers, history and internal deepening; it prunes by alpha-beta
// alone.  Its nodes are the bench signature and never change.
#pragma once

#include <cstdint>

#include "search/search.h"

// Searches the worker's board within the limits with the plain search,
// reporting to the observer; the answer is left in root_moves()[0] and
// returned.
Move plain_iterative_deepening(SearchWorker& worker, const SearchLimits& limits, SearchObserver& observer);
// The same search for several lines (limits.lines > 1): every iteration
// searches the root once per line, each time without the moves of the lines
// before it, and reports the lines best first once all of them are done.
Move plain_lines_deepening(SearchWorker& worker, const SearchLimits& limits, SearchObserver& observer);
// One iteration's pass over the root list at the worker's iteration depth;
// the best move goes to the front of the list (the root record's list_begin).
std::int16_t root_search(SearchWorker& worker, std::int16_t alpha, std::int16_t beta);
// The node at the worker's current record with `depth` plies to go.
std::int16_t alpha_beta(SearchWorker& worker, int depth, std::int16_t alpha, std::int16_t beta);
// The capture search at `level`, from 0 down to QS_LAST_LEVEL.
std::int16_t quiescence(SearchWorker& worker, int level, std::int16_t alpha, std::int16_t beta);
