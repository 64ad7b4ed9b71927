// Game moves and the engine's turn.
//
// The game position is the global Position between game moves.  Legality of
// a move comes from movegen/legal.h; its tests run on the main thread while
// the engine thread is idle, with the search stack at its base record.
#pragma once

#include <vector>

#include "board/makemove.h"
#include "board/types.h"
#include "movegen/legal.h"

// What the engine does with the game: watch (Force), answer the next move
// (AwaitMove), think about its own (Think).
enum class EngineMode : int { Force = 0, Think = 1, Ponder = 2, AwaitMove = 3, Quit = 4 };
extern EngineMode engine_mode;

extern bool left_book;

// A move of the game and the record that takes it back.
struct GameMove {
  Move move;
  UndoRecord undo;
};
// The moves played since the game was set up, in order.
extern std::vector<GameMove> game_moves;

// Plays a move into the game; false (and nothing happens) for 0.
bool apply_game_move(Move move);
// Plays the engine's move: a book move, or a timed search on the engine thread.
void engine_turn();

// Removes an en-passant square that the side to move cannot use: one left
// behind when the GUI changed the side to move, or one a set-up text placed
// on the wrong rank or without the pawn that passed it.
void drop_stale_en_passant();
// Keeps room on the KeyHistory for a game move and a full search above it:
// when the stack runs high, the records that repetition and the fifty-move
// rule can still reach are moved down to its bottom.
void keep_key_history_room();
