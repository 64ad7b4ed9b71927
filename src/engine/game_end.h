// How a game stands around the engine's move, as a value: going on, or over
// by a mate (of the engine or by it), a stalemate or a draw by rule.  The
// front ends turn it into their protocol's result text.
#pragma once

#include <cstdint>

#include "board/types.h"

enum class GameEnd : std::uint8_t {
  None,        // the game goes on
  Mated,       // the engine, to move, has no move and stands in check
  Mates,       // the engine's move mates
  Stalemate,   // the engine, to move, has no move and stands in no check
  DrawByRule,  // after the engine's move: a repetition, fifty moves or too little material
};

struct GameOutcome {
  GameEnd end = GameEnd::None;
  // The side to move when the game ended (the mated side after a mate).
  unsigned side_to_move = WHITE;
};

// The game when the engine, to move on `board`, has no legal move.
[[nodiscard]] GameOutcome outcome_without_move(Board& board);
// The game after the engine's move on `board` (the opponent to move): a
// mate, a draw by rule (the position seen twice before counts), or going on.
[[nodiscard]] GameOutcome outcome_after_move(Board& board);
