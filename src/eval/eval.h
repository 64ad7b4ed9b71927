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

// Terms the extended search may add to the evaluation above; with every term
// off the evaluation is the one above.  Each term is blended between its
// middle-game and endgame weights by the pieces left (knights and bishops
// count 1, rooks 2, queens 4, up to 24).
struct EvalTerms {
  bool mobility = false;     // squares the knights, bishops, rooks and queens reach, not
                             // held by own pieces or guarded by enemy pawns
  bool passers = false;      // passed pawns: more by rank, more with a free path, and
                             // in the endgame by the kings' distances to the stop square
  bool king_attack = false;  // knights, bishops, rooks and queens bearing on the enemy
                             // king's squares, two or more of them with a queen on board
  [[nodiscard]] bool any() const { return mobility || passers || king_attack; }
};

// The evaluation with `terms` added, from the point of view of
// `side_to_move`; a board with too little material to mate is still 0.
std::int16_t evaluate(const Position& p, unsigned side_to_move, const EvalTerms& terms);
// The terms alone, from White's point of view.
int evaluation_terms(const Position& p, const EvalTerms& terms);
