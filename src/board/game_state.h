// One game: its board and the moves played since it was set up.
//
// The board holds the position, the side to move, the key history and the
// GUI's view of the position; each move keeps the record that takes it back.
// A game is a value: copy it to keep it, assign the copy to put it back.
#pragma once

#include <vector>

#include "board/makemove.h"
#include "board/types.h"

// A move of the game and the record that takes it back.
struct GameMove {
  Move move;
  UndoRecord undo;
};

struct GameState {
  Board board;
  std::vector<GameMove> moves;  // in the order they were played
};
