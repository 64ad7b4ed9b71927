// Texts of the search log: the FEN of the position and the principal
// variation read back from the transposition table.
#pragma once

constexpr int PV_BUFFER_SIZE = 1024;
extern char pv_buffer[PV_BUFFER_SIZE];

// Writes the FEN text of the current position (four fields), NUL-terminated.
void fen_text(char* buffer);
// Writes at most n moves of the principal variation, NUL-terminated.
void pv_text(char* buffer, unsigned n);
