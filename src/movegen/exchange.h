// Static exchange evaluation for move ordering.
#pragma once

#include <cstdint>

#include "board/material.h"
#include "board/types.h"

constexpr int EXCHANGE_BASE = 9500;
constexpr int PROMOTION_BONUS = 800;

// Scores a capture (or a promotion push) of `piece` from `from` to `to` after
// the exchanges on `to`, shaped as a move-list score.  The slider sets are
// working copies of all rooks and queens / bishops and queens.
std::int16_t exchange_score(Piece piece, Square from, Square to, Bitboard straight_sliders, Bitboard diagonal_sliders);
