// Texts of the search log: the principal variation read back from the
// transposition table (the position's FEN comes from board/fen.h).
#pragma once

constexpr int PV_BUFFER_SIZE = 1024;

struct SearchWorker;

// Writes at most n moves of the principal variation from the worker's board,
// NUL-terminated, and leaves the board as it found it.
void pv_text(SearchWorker& worker, char* buffer, unsigned n);
