// Material: what each piece is worth, in centipawns for the evaluation and
// the exchange evaluator, and in units for the position's material count.
//
// Both tables are indexed by piece code (0 = empty, 11/12 = the kings).  The
// king's centipawn value only orders captures; its units keep an 8-bit
// count of a position with kings from reading as bare kings.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int PAWN_VALUE = 100;
constexpr int KNIGHT_VALUE = 310;
constexpr int BISHOP_VALUE = 315;
constexpr int ROOK_VALUE = 500;
constexpr int QUEEN_VALUE = 920;
constexpr int KING_VALUE = 1000;

inline constexpr std::int16_t PieceValue[13] = {
    0,          PAWN_VALUE, PAWN_VALUE,  KNIGHT_VALUE, KNIGHT_VALUE, BISHOP_VALUE, BISHOP_VALUE,
    ROOK_VALUE, ROOK_VALUE, QUEEN_VALUE, QUEEN_VALUE,  KING_VALUE,   KING_VALUE};

// Material weight per piece code in pawn units.
inline constexpr std::uint8_t PieceUnits[13] = {100, 1, 1, 3, 3, 3, 3, 5, 5, 9, 9, 150, 200};

// Below this many units without pawns neither side can mate.
constexpr std::uint8_t DRAWN_UNITS_LIMIT = 4;

// True when too little material is left to mate: under 4 units, no pawns.
inline bool too_little_material(const Position& p) {
  return p.material_units < DRAWN_UNITS_LIMIT && (p.sets[WHITE_PAWN] | p.sets[BLACK_PAWN]) == 0;
}

static_assert(PieceValue[WHITE_KNIGHT] == 310 && PieceValue[BLACK_QUEEN] == 920 && PieceValue[BLACK_KING] == 1000);
