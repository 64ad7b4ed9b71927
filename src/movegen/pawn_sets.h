// Pawn geometry shared by the generators, exchange evaluation and check
// detection, as compile-time sets.
//
// Square s is bit 63 - s, so file a is the top bit of every byte and file h
// the bottom bit; a White pawn moves towards lower square numbers (bit left
// shifts), a Black pawn towards higher ones.
#pragma once

#include <array>

#include "board/types.h"

inline constexpr Bitboard FILE_A_SET = 0x8080808080808080ull;
inline constexpr Bitboard FILE_H_SET = 0x0101010101010101ull;

namespace pawn_sets_detail {
// The squares a pawn of `side` on `s` captures on.
constexpr Bitboard capture_squares(int side, int s) {
  const int file = file_of(static_cast<unsigned>(s));
  const int ahead = side == WHITE ? s - 8 : s + 8;
  Bitboard b = 0;
  if (ahead < 0 || ahead > 63) return 0;
  if (file > 0) b |= square_bit(static_cast<unsigned>(ahead - 1));
  if (file < 7) b |= square_bit(static_cast<unsigned>(ahead + 1));
  return b;
}
}  // namespace pawn_sets_detail

// [side][s]: the squares a pawn of that side standing on s captures on.
// Read the other way round, PawnCaptures[side ^ 1][s] holds the squares from
// which a pawn of `side` captures on s.
inline constexpr auto PawnCaptures = [] {
  std::array<std::array<Bitboard, 64>, 2> t{};
  for (int side = 0; side < 2; ++side)
    for (int s = 0; s < 64; ++s) t[side][s] = pawn_sets_detail::capture_squares(side, s);
  return t;
}();

static_assert(PawnCaptures[WHITE][E4] == (square_bit(D5) | square_bit(F5)));
static_assert(PawnCaptures[BLACK][A5] == square_bit(B4));
static_assert(PawnCaptures[BLACK][E5] == (square_bit(D4) | square_bit(F4)));
static_assert(PawnCaptures[WHITE][H2] == square_bit(G3));
