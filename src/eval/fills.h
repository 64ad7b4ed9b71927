// Set-wise shifts and fills of bitboards, shared by the evaluations.  Square
// s is bit 63 - s, so bit 8k + 7 - f is file f on rank k + 1: rank 8 is the
// top byte and file a the top bit of each byte.
#pragma once

#include "board/tables.h"
#include "board/types.h"

constexpr Bitboard FILE_A = 0x8080808080808080ULL;
constexpr Bitboard FILE_H = 0x0101010101010101ULL;
// The squares beside a set's squares on the same rank.
constexpr Bitboard beside(Bitboard b) { return ((b >> 1) & ~FILE_A) | ((b << 1) & ~FILE_H); }
// A set and every square above (north) or below (south) it on its files.
constexpr Bitboard north_fill(Bitboard b) {
  b |= b << 8;
  b |= b << 16;
  return b | b << 32;
}
constexpr Bitboard south_fill(Bitboard b) {
  b |= b >> 8;
  b |= b >> 16;
  return b | b >> 32;
}
// The whole files of a set's squares.
constexpr Bitboard file_fill(Bitboard b) { return north_fill(b) | south_fill(b); }
static_assert(file_fill(square_bit(E4)) == FILE_A >> 4 && beside(FILE_A >> 4) == (FILE_A >> 3 | FILE_A >> 5));

// The squares strictly ahead of (or behind) a set's pieces on their files,
// seen from the side that moves towards rank 8 (White) or rank 1.
template <int SIDE>
constexpr Bitboard ahead_of(Bitboard b) {
  return SIDE == WHITE ? north_fill(b) << 8 : south_fill(b) >> 8;
}
template <int SIDE>
constexpr Bitboard behind(Bitboard b) {
  return SIDE == WHITE ? south_fill(b) >> 8 : north_fill(b) << 8;
}
