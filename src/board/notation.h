// Move notation: coordinate text both ways, standard algebraic notation read.
#pragma once

#include "board/types.h"

// Writes the coordinate text of a move (buffer of 6 bytes) and returns a
// pointer to its terminating NUL.
char* move_to_text(char* buffer, Move move);

// Reads a coordinate token against the board's snapshot (the GUI's view); 0
// when not a move.
[[nodiscard]] Move parse_coordinate_move(const Board& board, const char* text);
// Reads a coordinate token against the board's position; 0 when not a move.
[[nodiscard]] Move parse_coordinate_move_live(const Board& board, const char* text);
// Accepts or refuses a candidate move of the board while SAN is resolved.
using SanMoveFilter = bool (*)(Board& board, Move move);
// Reads a SAN move for the side to move of the board's position; 0 when not
// recognised.  With a filter, a piece letter names the one piece whose move
// the filter accepts (a legality test there lets a pinned piece drop out).
[[nodiscard]] Move parse_san_move(Board& board, const char* text, SanMoveFilter filter = nullptr);
