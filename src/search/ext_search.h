// The extended search: iterative deepening with aspiration windows over a
// principal-variation alpha-beta search and a capture search, with its own
// stack indexed by ply, its own move ordering statistics and its own
// pruning.  It shares with the plain search the board, the move generators,
// the exchange evaluation, the draw rules, the table's storage, the
// evaluation and the search interface (limits, signals, observer).
//
// Scores are ints; a mate in n plies from the root scores EXT_MATE - n, and
// mate scores go into the table counted from the node that stores them.
#pragma once

#include "search/search.h"
#include "search/tt.h"

constexpr int EXT_MAX_PLY = 128;
constexpr int EXT_MATE = 8100;
constexpr int EXT_MATE_BOUND = EXT_MATE - EXT_MAX_PLY - 1;
constexpr int EXT_INFINITE = 8150;
// Every score of the search fits the table's score field.
static_assert(EXT_INFINITE <= SCORE_BIAS);

struct ExtWorker;

// Searches the worker's board within the limits with the extended search,
// reporting to the observer; the answer is left in root_moves()[0] and
// returned.  The first iteration always completes, whatever the signals say.
Move ext_iterative_deepening(SearchWorker& worker, const SearchLimits& limits, SearchObserver& observer);
// Zeroes the extended search's statistics of the worker (a new game).
void ext_clear_history(SearchWorker& worker);
