// Static evaluation: material, material-dependent piece-square tables, pawn
// structure, rooks on open files, the bishop pair and king shelter.
#pragma once

#include <cstdint>

#include "board/material.h"

constexpr int SHELTER_UNITS_MIN = 36;
constexpr int SHELTER_PAWN_BONUS = 4;
constexpr int SHELTER_EXTRA_BONUS = 2;
constexpr int ISOLATED_PAWN_PENALTY = 20;
constexpr int DOUBLED_PAWN_PENALTY = 8;
constexpr int PASSED_PAWN_STEP = 8;
constexpr int ROOK_BEHIND_PASSER_BONUS = 15;
constexpr int BISHOP_PAIR_BONUS = 12;
constexpr int ROOK_HALF_OPEN_BONUS = 8;
constexpr int ROOK_OPEN_BONUS = 16;

// Static value of a position from the point of view of `side_to_move`.
std::int16_t evaluate(const Position& p, unsigned side_to_move);
