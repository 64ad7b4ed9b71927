// Attack tests on a position, by table lookups on the occupancy.
//
// These are the plain "is this square attacked" questions: setup uses them to
// refuse a position whose side not to move stands in check, the search to
// tell mate from stalemate at a set-up root.  They are not on the hot path of
// move generation, which finds illegal moves by a capturable king instead.
#pragma once

#include "board/types.h"

// True when a piece of `by_side` attacks `square` (0..63) on the position.
[[nodiscard]] bool square_attacked(const Position& p, unsigned square, unsigned by_side);
// True when the king of `side` is attacked.  A king on a castling transit
// square is looked at on its real destination square.
[[nodiscard]] bool king_in_check(const Position& p, unsigned side);
