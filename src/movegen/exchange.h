// Static exchange evaluation for move ordering.
#pragma once

#include <cstdint>

#include "board/material.h"
#include "board/types.h"

constexpr int EXCHANGE_BASE = 9500;
constexpr int PROMOTION_BONUS = 800;

// Scores a capture (or a promotion push) of `piece` of `mover_side` from
// `from` to `to` on `p` after
// the exchanges on `to`, shaped as a move-list score.  The slider sets are
// working copies of all rooks and queens / bishops and queens.
std::int16_t exchange_score(const Position& p, unsigned mover_side, Piece piece, Square from, Square to,
                            Bitboard straight_sliders, Bitboard diagonal_sliders);
