// What a search tells its observer, and the texts of its reports: the
// principal variation read back from the transposition table (the
// position's FEN comes from board/fen.h).  Every search reports through the
// functions below, so that each of its lines carries the same numbers and
// its answer is always the first move of its last line.
#pragma once

constexpr int PV_BUFFER_SIZE = 1024;

#include <cstdint>

#include "board/types.h"

struct SearchWorker;

// Writes at most n moves of the principal variation from the worker's board,
// NUL-terminated, and leaves the board as it found it.
void pv_text(SearchWorker& worker, char* buffer, unsigned n);
// Writes `move`, which must be legal on the worker's board, and after it at
// most n - 1 moves of the table's line from the position it leads to;
// leaves the board as it found it.
void pv_text_after(SearchWorker& worker, char* buffer, Move move, unsigned n);

// Milliseconds since the worker's search began.
[[nodiscard]] std::uint64_t search_elapsed_ms(const SearchWorker& worker);
// Nodes of the worker's search so far, its helpers' as they last published
// them included.
[[nodiscard]] std::uint64_t search_nodes(const SearchWorker& worker);
// Tells the observer that root move m, with value v, became the best of the
// pass of the iteration under way (a lower bound when it failed high); the
// line after m comes from the table.
void report_new_best(SearchWorker& worker, Move move, std::int16_t value, bool lower_bound);
// Tells the observer that the iteration under way completed with value v:
// its line is the table's (the line after the root move first in the list,
// for a search restricted to some root moves).
void report_iteration(SearchWorker& worker, std::int16_t value);
// Tells the observer the line of the search's answer, root_moves()[0] once
// the search is over, found by an iteration of `depth`; nothing when the
// root has no legal move.
void report_answer(SearchWorker& worker, unsigned depth);
