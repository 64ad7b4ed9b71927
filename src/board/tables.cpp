// The attack and mask tables, built once at start-up.
#include "board/tables.h"

#include "board/psq.h"

Bitboard KingAttacks[68];
Bitboard KnightAttacks[64];
Bitboard RankAttacks[64][256];
Bitboard FileAttacks[64][256];
Bitboard DiagA1H8Attacks[64][256];
Bitboard DiagA8H1Attacks[64][256];
Bitboard SquareBit[68];
Bitboard RotBitFiles[64];
Bitboard RotBitA1H8[64];
Bitboard RotBitA8H1[64];
Bitboard EpRotFiles[64];
Bitboard EpRotA1H8[64];
Bitboard EpRotA8H1[64];
Bitboard QueenReach[64];
Bitboard RookReach[64];
Bitboard BishopReach[64];
Bitboard RankMask[8];

namespace {

// Squares of the n-th diagonal of a packing, in packing order (rising file).
struct Diagonal {
  int length;
  int squares[8];
};

constexpr Diagonal a1h8_diagonal(int n) {
  Diagonal d{tables_detail::diagonal_length(n), {}};
  const int first_file = n <= 7 ? 0 : n - 7;
  for (int i = 0; i < d.length; ++i) {
    const int file = first_file + i;
    d.squares[i] = 8 * (n - file) + file;
  }
  return d;
}

constexpr Diagonal a8h1_diagonal(int n) {
  Diagonal d{tables_detail::diagonal_length(n), {}};
  const int difference = 7 - n;  // file - row
  const int first_file = difference >= 0 ? difference : 0;
  for (int i = 0; i < d.length; ++i) {
    const int file = first_file + i;
    d.squares[i] = 8 * (file - difference) + file;
  }
  return d;
}

// Result bit of each square in the three rotated layouts.
using Permutation = std::array<std::uint8_t, 64>;

constexpr Permutation FilesBit = [] {
  Permutation p{};
  for (int s = 0; s < 64; ++s) p[s] = static_cast<std::uint8_t>(8 * file_of(s) + 7 - row_of(s));
  return p;
}();

template <Diagonal (*DIAGONAL)(int)>
constexpr Permutation packed_bits() {
  Permutation p{};
  int position = 0;
  for (int n = 0; n < 15; ++n) {
    const Diagonal d = DIAGONAL(n);
    for (int i = 0; i < d.length; ++i) p[d.squares[i]] = static_cast<std::uint8_t>(63 - position++);
  }
  return p;
}

constexpr Permutation A1H8Bit = packed_bits<a1h8_diagonal>();
constexpr Permutation A8H1Bit = packed_bits<a8h1_diagonal>();

static_assert(A1H8Bit[A8] == 63 && A1H8Bit[A7] == 62 && A1H8Bit[B8] == 61 && A1H8Bit[A1] == 63 - 28 &&
              A1H8Bit[H8] == 63 - 35 && A1H8Bit[H1] == 0);
static_assert(A8H1Bit[H8] == 63 && A8H1Bit[G8] == 62 && A8H1Bit[H7] == 61 && A8H1Bit[A8] == 63 - 28 &&
              A8H1Bit[H1] == 63 - 35 && A8H1Bit[A1] == 0);
static_assert(FilesBit[A1] == 0 && FilesBit[A8] == 7 && FilesBit[H1] == 56 && FilesBit[H8] == 63);

Bitboard permute(Bitboard b, const Permutation& target) {
  Bitboard result = 0;
  while (b) {
    const int s = 63 - __builtin_ctzll(b);
    b &= b - 1;
    result |= Bitboard{1} << target[s];
  }
  return result;
}

// Adds the squares (file, row) + k * (df, dr) for k = 1.. while on the board.
Bitboard steps(int s, const int (*deltas)[2], int count) {
  Bitboard b = 0;
  for (int i = 0; i < count; ++i) {
    const int file = file_of(s) + deltas[i][0];
    const int row = row_of(s) + deltas[i][1];
    if (file >= 0 && file < 8 && row >= 0 && row < 8) b |= square_bit(8 * row + file);
  }
  return b;
}

// Walks a line of squares from index `from` in both directions, reading the
// occupancy of index i from bit `bit_of_index(i)` of the pattern and stopping
// after the first occupied square.
template <typename BitOfIndex>
Bitboard walk_line(const int* squares, int length, int from, unsigned pattern, BitOfIndex bit_of_index) {
  Bitboard b = 0;
  for (int i = from + 1; i < length; ++i) {
    b |= square_bit(squares[i]);
    if (pattern >> bit_of_index(i) & 1) break;
  }
  for (int i = from - 1; i >= 0; --i) {
    b |= square_bit(squares[i]);
    if (pattern >> bit_of_index(i) & 1) break;
  }
  return b;
}

template <Diagonal (*DIAGONAL)(int)>
void build_diagonal_attacks(Bitboard (&attacks)[64][256], const std::array<std::uint8_t, 64>& masks,
                            int (*index_of)(int)) {
  for (int s = 0; s < 64; ++s) {
    const Diagonal d = DIAGONAL(index_of(s));
    int from = 0;
    while (d.squares[from] != s) ++from;
    // A square's pattern bit is its distance from the diagonal's last square.
    const auto bit_of_index = [&d](int i) { return d.length - 1 - i; };
    for (unsigned o = 0; o <= masks[s]; ++o)
      attacks[s][o] = walk_line(d.squares, d.length, from, o | 1u << bit_of_index(from), bit_of_index);
    for (unsigned o = masks[s] + 1u; o < 256; ++o) attacks[s][o] = 0;
  }
}

int a1h8_index_of(int s) { return tables_detail::a1h8_index(s); }
int a8h1_index_of(int s) { return tables_detail::a8h1_index(s); }

}  // namespace

// Places each occupied square at its bit in the file-by-file layout.
Bitboard rotate_files(Bitboard b) { return permute(b, FilesBit); }
// Packs an occupancy set along the a1-h8 diagonals.
Bitboard rotate_a1h8(Bitboard b) { return permute(b, A1H8Bit); }
// Packs an occupancy set along the a8-h1 diagonals.
Bitboard rotate_a8h1(Bitboard b) { return permute(b, A8H1Bit); }

// Builds every attack and mask table, then the evaluation phase tables.
// Safe to call again: every entry is rewritten with the same value.
void build_tables() {
  // Step 1. King steps; a king on a transit square moves as from its destination.
  static constexpr int KING_STEPS[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (int s = 0; s < 64; ++s) KingAttacks[s] = steps(s, KING_STEPS, 8);
  for (int s = TRANSIT_WHITE_LONG; s <= TRANSIT_BLACK_SHORT; ++s) KingAttacks[s] = KingAttacks[real_king_square(s)];

  // Step 2. Knight jumps.
  static constexpr int KNIGHT_JUMPS[8][2] = {{-2, -1}, {-1, -2}, {1, -2}, {2, -1}, {2, 1}, {1, 2}, {-1, 2}, {-2, 1}};
  for (int s = 0; s < 64; ++s) KnightAttacks[s] = steps(s, KNIGHT_JUMPS, 8);

  // Step 3. Rank attacks: byte bit 7 - file is the square's file.
  // Step 4. File attacks: byte bit 7 - row is the square's row.
  for (int s = 0; s < 64; ++s) {
    int rank_squares[8], file_squares[8];
    for (int i = 0; i < 8; ++i) {
      rank_squares[i] = 8 * row_of(s) + i;
      file_squares[i] = 8 * i + file_of(s);
    }
    const auto seven_minus = [](int i) { return 7 - i; };
    for (unsigned o = 0; o < 256; ++o) {
      RankAttacks[s][o] = walk_line(rank_squares, 8, file_of(s), o | 1u << (7 - file_of(s)), seven_minus);
      FileAttacks[s][o] = walk_line(file_squares, 8, row_of(s), o | 1u << (7 - row_of(s)), seven_minus);
    }
  }

  // Step 5. Attacks along the a1-h8 diagonals.
  build_diagonal_attacks<a1h8_diagonal>(DiagA1H8Attacks, DiagA1H8Mask, a1h8_index_of);
  // Step 6. Attacks along the a8-h1 diagonals.
  build_diagonal_attacks<a8h1_diagonal>(DiagA8H1Attacks, DiagA8H1Mask, a8h1_index_of);

  // Step 7. Square bits; a transit square covers the king's path.
  for (int s = 0; s < 64; ++s) SquareBit[s] = square_bit(s);
  SquareBit[TRANSIT_WHITE_LONG] = square_bit(C1) | square_bit(D1) | square_bit(E1);
  SquareBit[TRANSIT_WHITE_SHORT] = square_bit(E1) | square_bit(F1) | square_bit(G1);
  SquareBit[TRANSIT_BLACK_LONG] = square_bit(C8) | square_bit(D8) | square_bit(E8);
  SquareBit[TRANSIT_BLACK_SHORT] = square_bit(E8) | square_bit(F8) | square_bit(G8);

  // Step 8. Rotated square bits.
  for (int s = 0; s < 64; ++s) {
    RotBitFiles[s] = rotate_files(SquareBit[s]);
    RotBitA1H8[s] = rotate_a1h8(SquareBit[s]);
    RotBitA8H1[s] = rotate_a8h1(SquareBit[s]);
  }

  // Step 9. Reach on an empty board: the lookups with only the square occupied.
  for (int s = 0; s < 64; ++s) {
    const int row = row_of(s), file = file_of(s);
    RookReach[s] =
        RankAttacks[s][(SquareBit[s] >> 8 * (7 - row)) & 255] | FileAttacks[s][(RotBitFiles[s] >> 8 * file) & 255];
    BishopReach[s] = DiagA1H8Attacks[s][(RotBitA1H8[s] >> DiagA1H8Shift[s]) & DiagA1H8Mask[s]] |
                     DiagA8H1Attacks[s][(RotBitA8H1[s] >> DiagA8H1Shift[s]) & DiagA8H1Mask[s]];
    QueenReach[s] = RookReach[s] | BishopReach[s];
  }

  // Step 10. Rows.
  for (int row = 0; row < 8; ++row) RankMask[row] = Bitboard{255} << 8 * (7 - row);

  // Step 11. En passant: the capturing pawn's target and the victim's square.
  for (int s = 0; s < 64; ++s) EpRotFiles[s] = EpRotA1H8[s] = EpRotA8H1[s] = 0;
  for (int t = A6; t <= H6; ++t) {
    EpRotFiles[t] = RotBitFiles[t] | RotBitFiles[t + 8];
    EpRotA1H8[t] = RotBitA1H8[t] | RotBitA1H8[t + 8];
    EpRotA8H1[t] = RotBitA8H1[t] | RotBitA8H1[t + 8];
  }
  for (int t = A3; t <= H3; ++t) {
    EpRotFiles[t] = RotBitFiles[t] | RotBitFiles[t - 8];
    EpRotA1H8[t] = RotBitA1H8[t] | RotBitA1H8[t - 8];
    EpRotA8H1[t] = RotBitA8H1[t] | RotBitA8H1[t - 8];
  }

  // Step 12. Piece-square tables by material.
  build_phase_tables();
}
