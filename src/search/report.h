// Texts of the search log: the principal variation read back from the
// transposition table (the position's FEN comes from board/fen.h).
#pragma once

constexpr int PV_BUFFER_SIZE = 1024;
extern char pv_buffer[PV_BUFFER_SIZE];

// Writes at most n moves of the principal variation, NUL-terminated.
void pv_text(char* buffer, unsigned n);
