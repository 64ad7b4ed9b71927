// Setting a game up from FEN or EPD text.
#pragma once

#include "board/fen.h"
#include "board/game_state.h"

// Replaces the game with the position of a FEN/EPD text and no moves.
// Returns false when the text is not accepted; the game is then left as it
// was.  An EPD move operation that cannot be read refuses the text with a
// warning line.
[[nodiscard]] bool set_position(GameState& game, const char* text);
// A position the engine can play from: both kings on the board and the side
// not to move out of check.
[[nodiscard]] bool position_playable(Board& board);
