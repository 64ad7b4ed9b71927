// The extended search's move-ordering statistics: butterfly history by side
// and from-to pair, capture history by moving piece, target and captured
// kind, continuation history by the previous move's piece and target and the
// current move's, and counter-moves by the previous move's piece and target.
//
// Every counter is a 16-bit number kept within +-HISTORY_MAX by the gravity
// update: a bonus is scaled down by how close the counter already is to the
// bound, so that old results fade as new ones come in.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "board/types.h"

constexpr int HISTORY_MAX = 16384;
constexpr int PIECE_CODES = 13;
constexpr int CAPTURED_KINDS = 6;

// One continuation table: the counters of every (piece, target) that follows
// a given (piece, target).
using PieceToHistory = std::int16_t[PIECE_CODES][64];

struct ExtHistory {
  std::int16_t butterfly[2][4096];
  std::int16_t capture[PIECE_CODES][64][CAPTURED_KINDS];
  PieceToHistory continuation[PIECE_CODES][64];
  Move counter[PIECE_CODES][64];
};

// Adds `bonus` (negative for a malus) to a counter with the gravity rule.
inline void history_update(std::int16_t& entry, int bonus) {
  const int clamped = bonus > HISTORY_MAX ? HISTORY_MAX : (bonus < -HISTORY_MAX ? -HISTORY_MAX : bonus);
  entry = static_cast<std::int16_t>(entry + clamped - entry * std::abs(clamped) / HISTORY_MAX);
}

// The bonus of a move that caused a cutoff at `depth`.
constexpr int history_bonus(int depth) { return depth * 170 - 120 < 1800 ? depth * 170 - 120 : 1800; }
