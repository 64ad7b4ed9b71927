// One game: its board and the moves played since it was set up.
//
// The board holds the position, the side to move, the key history and the
// GUI's view of the position; each move keeps what takes it back: the board's
// undo record, the side that played it, and the key history as it stood
// before it (the history may since have been compacted, so a take-back lays
// it anew from the moves' records).  A game is a value: copy it to keep it,
// assign the copy to put it back.
#pragma once

#include <cstdint>
#include <vector>

#include "board/makemove.h"
#include "board/types.h"

// A move of the game and what takes it back.
struct GameMove {
  Move move;
  UndoRecord undo;
  KeyRecord from{};            // the key history record of the position it was played from
  int history_depth = 0;       // the key history's depth when the move came (before any compaction)
  std::uint32_t side = WHITE;  // the side that played it
  bool left_book = false;      // after it: the engine's last move so far came from its book
};

struct GameState {
  Board board;
  std::vector<GameMove> moves;          // in the order they were played
  std::uint32_t first_move_number = 1;  // the move number of the set-up position (its FEN's sixth field)
  bool left_book = false;               // the engine's last move so far came from its book (a setup keeps it)
};
