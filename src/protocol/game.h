// Game moves and the engine's turn.
#pragma once

#include "board/types.h"

extern bool left_book;

// Plays a move into the game; false (and nothing happens) for 0.
bool apply_game_move(Move move);
// Plays the engine's move: a book move, or a timed search on the engine thread.
void engine_turn();
