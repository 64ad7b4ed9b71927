// Texts of the search log: the principal variation read back from the
// transposition table (the position's FEN comes from board/fen.h).
#pragma once

constexpr int PV_BUFFER_SIZE = 1024;

#include "board/types.h"

struct SearchWorker;

// Writes at most n moves of the principal variation from the worker's board,
// NUL-terminated, and leaves the board as it found it.
void pv_text(SearchWorker& worker, char* buffer, unsigned n);
// Writes `move`, which must be legal on the worker's board, and after it at
// most n - 1 moves of the table's line from the position it leads to;
// leaves the board as it found it.
void pv_text_after(SearchWorker& worker, char* buffer, Move move, unsigned n);
