// Zobrist keys: 13 x 64 fixed 64-bit values, generated at compile time from a
// fixed seed, so they are identical in every build and every run.
//
// Row 0 holds the en-passant keys by square; four of its entries double as
// the castling-right keys (g1, c1, g8, c8 can never be en-passant squares).
// Rows 1..10 are the pieces by code, row 11 the white king, row 12 the black
// king.  There is no side-to-move key.
#pragma once

#include <array>
#include <cstdint>

#include "board/types.h"

namespace zobrist_detail {
constexpr std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
}  // namespace zobrist_detail

inline constexpr auto ZobristKeys = [] {
  std::array<std::array<std::uint64_t, 64>, 13> keys{};
  std::uint64_t state = 0x57656C6B6F72ull;
  for (auto& row : keys)
    for (auto& key : row) key = zobrist_detail::splitmix64(state);
  return keys;
}();

// Keys XORed when a castling right is lost.
constexpr std::uint64_t castle_right_key(std::uint16_t right) {
  switch (right) {
    case WhiteShort:
      return ZobristKeys[0][G1];
    case WhiteLong:
      return ZobristKeys[0][C1];
    case BlackShort:
      return ZobristKeys[0][G8];
    default:
      return ZobristKeys[0][C8];
  }
}
