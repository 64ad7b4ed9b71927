// Facts about the global position that several layers ask for.
#pragma once

#include "board/types.h"

// True when `square` (0..63) can be the en-passant square with the current
// side to move: on the sixth rank with White to move (third with Black),
// empty together with the square the pawn came from, and the pawn that
// passed it standing just beyond it.
[[nodiscard]] bool en_passant_target_valid(unsigned square);
