// Attack and mask tables, built once by build_tables() at the handshake.
//
// Sliding attacks come from the rotated occupancy sets of the position: the
// occupancy byte of a square's rank, file or diagonal indexes a 64 x 256
// table.  The diagonal sets pack their 64 squares diagonal after diagonal
// (see Position), and DiagXShift/DiagXMask bring a square's diagonal down to
// the low bits.
#pragma once

#include <array>
#include <cstdint>

#include "board/types.h"

// En-passant victim offset from the to-square, by side (Black -8, White +8).
inline constexpr std::int8_t EpCaptureOffset[2] = {-8, 8};

inline constexpr char PieceLetters[] = ".PpNnBbRrQqKk";

namespace tables_detail {
// The a1-h8 diagonals (equal row + file) are packed in the order
// row + file = 0..14; the a8-h1 ones (equal file - row) in the order 7..-7.
constexpr int a1h8_index(int s) { return row_of(s) + file_of(s); }
constexpr int a8h1_index(int s) { return 7 - (file_of(s) - row_of(s)); }
// Length of the n-th diagonal of either packing (n = 0..14).
constexpr int diagonal_length(int n) { return n <= 7 ? n + 1 : 15 - n; }
// Packed position of the first square of the n-th diagonal.
constexpr int diagonal_start(int n) {
  int p = 0;
  for (int e = 0; e < n; ++e) p += diagonal_length(e);
  return p;
}
constexpr std::uint8_t diagonal_shift(int n) {
  return static_cast<std::uint8_t>(63 - (diagonal_start(n) + diagonal_length(n) - 1));
}
constexpr std::uint8_t diagonal_mask(int n) { return static_cast<std::uint8_t>((1u << diagonal_length(n)) - 1); }
}  // namespace tables_detail

inline constexpr auto DiagA1H8Shift = [] {
  std::array<std::uint8_t, 64> t{};
  for (int s = 0; s < 64; ++s) t[s] = tables_detail::diagonal_shift(tables_detail::a1h8_index(s));
  return t;
}();

inline constexpr auto DiagA8H1Shift = [] {
  std::array<std::uint8_t, 64> t{};
  for (int s = 0; s < 64; ++s) t[s] = tables_detail::diagonal_shift(tables_detail::a8h1_index(s));
  return t;
}();

inline constexpr auto DiagA1H8Mask = [] {
  std::array<std::uint8_t, 64> t{};
  for (int s = 0; s < 64; ++s) t[s] = tables_detail::diagonal_mask(tables_detail::a1h8_index(s));
  return t;
}();

inline constexpr auto DiagA8H1Mask = [] {
  std::array<std::uint8_t, 64> t{};
  for (int s = 0; s < 64; ++s) t[s] = tables_detail::diagonal_mask(tables_detail::a8h1_index(s));
  return t;
}();

static_assert(DiagA1H8Shift[A8] == 63 && DiagA1H8Shift[B8] == 61 && DiagA1H8Shift[A1] == 28 && DiagA1H8Shift[H1] == 0);
static_assert(DiagA8H1Shift[A8] == 28 && DiagA8H1Shift[B8] == 36 && DiagA8H1Shift[H8] == 63 && DiagA8H1Shift[A1] == 0);
static_assert(DiagA1H8Mask[A1] == 255 && DiagA8H1Mask[B8] == 127 && DiagA8H1Mask[A1] == 1);

// Tables built at start-up.
extern Bitboard KingAttacks[68];  // 64..67 equal c1, g1, c8, g8
extern Bitboard KnightAttacks[64];
extern Bitboard RankAttacks[64][256];
extern Bitboard FileAttacks[64][256];
extern Bitboard DiagA1H8Attacks[64][256];
extern Bitboard DiagA8H1Attacks[64][256];
extern Bitboard SquareBit[68];  // 64..67 are the three-square transit sets
extern Bitboard RotBitFiles[64];
extern Bitboard RotBitA1H8[64];
extern Bitboard RotBitA8H1[64];
extern Bitboard EpRotFiles[64];
extern Bitboard EpRotA1H8[64];
extern Bitboard EpRotA8H1[64];
extern Bitboard QueenReach[64];
extern Bitboard RookReach[64];
extern Bitboard BishopReach[64];
extern Bitboard RankMask[8];  // by row, 0 = rank 8

// Builds every table above, then the evaluation phase tables.
void build_tables();

// Rotations of an occupancy set into the three rotated layouts.
Bitboard rotate_files(Bitboard b);
Bitboard rotate_a1h8(Bitboard b);
Bitboard rotate_a8h1(Bitboard b);

// Sliding attacks on the occupancy of a position.
inline Bitboard rank_attacks(const Position& p, unsigned s) {
  return RankAttacks[s][(p.occupied >> (8 * (7 - row_of(s)))) & 255];
}
inline Bitboard file_attacks(const Position& p, unsigned s) {
  return FileAttacks[s][(p.rot_files >> (8 * file_of(s))) & 255];
}
inline Bitboard diag_a1h8_attacks(const Position& p, unsigned s) {
  return DiagA1H8Attacks[s][(p.rot_diag_a1h8 >> DiagA1H8Shift[s]) & DiagA1H8Mask[s]];
}
inline Bitboard diag_a8h1_attacks(const Position& p, unsigned s) {
  return DiagA8H1Attacks[s][(p.rot_diag_a8h1 >> DiagA8H1Shift[s]) & DiagA8H1Mask[s]];
}
inline Bitboard straight_attacks(const Position& p, unsigned s) { return rank_attacks(p, s) | file_attacks(p, s); }
inline Bitboard diagonal_attacks(const Position& p, unsigned s) {
  return diag_a8h1_attacks(p, s) | diag_a1h8_attacks(p, s);
}
inline Bitboard queen_attacks(const Position& p, unsigned s) { return straight_attacks(p, s) | diagonal_attacks(p, s); }

// Lowest set bit as a square (the highest square number of the set).
inline Square lowest_square(Bitboard b) { return static_cast<Square>(63 - __builtin_ctzll(b)); }
inline int popcount(Bitboard b) { return __builtin_popcountll(b); }
