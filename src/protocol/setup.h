// Setting the game up from FEN or EPD text.
#pragma once

#include "board/fen.h"

// Replaces the whole game state with the position of a FEN/EPD text.
// Returns false when the text is not accepted; the previous position is then
// kept.  With load_book the opening book is loaded for the start position.
[[nodiscard]] bool set_position(const char* text, bool load_book);
