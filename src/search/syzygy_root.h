// The root of a search within the endgame tables: the root moves are ranked
// by the DTZ tables and the search chooses among the best class only (the
// quickest wins, every draw, or the slowest losses); its lines show the
// tables' score unless the search has found a mate, and every report counts
// the probes of the search.
#pragma once

#include "search/search.h"

// Searches as iterative_deepening does, with the root ranked by the tables
// when they cover it (not for a search of several lines, which shows every
// class of moves) and the reports carrying the probes; only while tables
// are loaded.
Move syzygy_iterative_deepening(SearchWorker& worker, const SearchLimits& limits, SearchObserver& observer);
// Ranks the root moves of the board by the tables and writes the best class
// (within the limits' own root choices) to `out`'s root choices; false, with
// `out` untouched, when the tables do not cover the root.  `score` is the
// tables' score of the class and `probes` the probes made.
bool syzygy_root_choices(Board& board, const SearchLimits& limits, SearchLimits& out, int& score, int& probes);
