// Facts about the position that several layers ask for, and its
// consistency: every redundant field against the mailbox.
//
// The position keeps the same facts several times over (mailbox, piece and
// colour sets, occupancy and its three rotations, incremental key, material
// count), so that each question is answered by the cheapest field.  The
// check below rebuilds what it can from the mailbox and the king squares and
// compares.  The key holds the keys of the castling rights lost since the
// game was set up, which the position alone does not know: given the rights
// of the setup the key is checked exactly, without them it must match one of
// the rights the flags no longer hold.  Debug builds assert it around every
// change of the position.
#pragma once

#include <cstdint>

#include "board/types.h"

// The rights the game was set up with are not known.
constexpr std::uint16_t UNKNOWN_SETUP_RIGHTS = 0xFFFF;

// Names the first broken invariant of `pos` with `side` to move, or returns
// nullptr when all hold.  `setup_rights` holds the castling rights that the
// setup granted (bits WhiteShort, WhiteLong, BlackShort, BlackLong), or
// UNKNOWN_SETUP_RIGHTS.
[[nodiscard]] const char* position_fault(const Position& pos, unsigned side,
                                         std::uint16_t setup_rights = UNKNOWN_SETUP_RIGHTS);
// True when every invariant of `pos` with `side` to move holds.
[[nodiscard]] bool position_is_ok(const Position& pos, unsigned side,
                                  std::uint16_t setup_rights = UNKNOWN_SETUP_RIGHTS);

// True when `square` (0..63) can be the en-passant square with `side` to
// move: on the sixth rank with White to move (third with Black),
// empty together with the square the pawn came from, and the pawn that
// passed it standing just beyond it.
[[nodiscard]] bool en_passant_target_valid(const Position& p, unsigned side, unsigned square);
