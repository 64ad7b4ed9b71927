// Attack and mask tables: chosen cases and brute-force cross-checks.
#include "board/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

namespace {

Bitboard bit(int s) { return Bitboard{1} << (63 - s); }

Bitboard bits(std::initializer_list<int> squares) {
  Bitboard b = 0;
  for (int s : squares) b |= bit(s);
  return b;
}

// A position holding only an occupancy and its three rotations: all that
// the slider lookups read.
Position with_occupancy(Bitboard occupied) {
  Position p{};
  p.occupied = occupied;
  p.rot_files = rotate_files(occupied);
  p.rot_diag_a1h8 = rotate_a1h8(occupied);
  p.rot_diag_a8h1 = rotate_a8h1(occupied);
  return p;
}

bool on_board(int file, int row) { return file >= 0 && file < 8 && row >= 0 && row < 8; }

// Walks one ray square by square, stopping after the first occupied square.
Bitboard ray(int s, int df, int dr, Bitboard occupied) {
  Bitboard b = 0;
  for (int f = file_of(s) + df, r = row_of(s) + dr; on_board(f, r); f += df, r += dr) {
    b |= bit(8 * r + f);
    if (occupied & bit(8 * r + f)) break;
  }
  return b;
}

// Direction steps (file, row); row grows towards rank 1.
constexpr int EAST[2] = {1, 0}, WEST[2] = {-1, 0}, NORTH[2] = {0, -1}, SOUTH[2] = {0, 1};
constexpr int NORTH_EAST[2] = {1, -1}, SOUTH_WEST[2] = {-1, 1}, NORTH_WEST[2] = {-1, -1}, SOUTH_EAST[2] = {1, 1};

Bitboard rays(int s, Bitboard occupied, const int (&a)[2], const int (&b)[2]) {
  return ray(s, a[0], a[1], occupied) | ray(s, b[0], b[1], occupied);
}

// Squares at the given offsets, clipped at the edges.
Bitboard offsets(int s, std::initializer_list<std::pair<int, int>> deltas) {
  Bitboard b = 0;
  for (auto [df, dr] : deltas)
    if (on_board(file_of(s) + df, row_of(s) + dr)) b |= bit(8 * (row_of(s) + dr) + file_of(s) + df);
  return b;
}

// Squares on the given files (those on the board) whose row satisfies a predicate.
template <typename RowTest>
Bitboard squares_where(int first_file, int last_file, RowTest row_test) {
  Bitboard b = 0;
  for (int f = first_file; f <= last_file; ++f)
    for (int r = 0; r < 8; ++r)
      if (f >= 0 && f < 8 && row_test(r)) b |= bit(8 * r + f);
  return b;
}

// The sizes of two tables' sets on chosen squares (corners, edges, centre).
struct SquareCounts {
  int square, first, second;
};

void expect_set_sizes(const Bitboard* first, const Bitboard* second, std::initializer_list<SquareCounts> counts) {
  for (const SquareCounts& c : counts) {
    EXPECT_EQ(popcount(first[c.square]), c.first) << c.square;
    EXPECT_EQ(popcount(second[c.square]), c.second) << c.square;
  }
}

class TablesTest : public ::testing::Test {
 protected:
  void SetUp() override { build_tables(); }
};

TEST_F(TablesTest, SliderLookupsOnChosenOccupancies) {
  struct Case {
    const char* what;
    Bitboard occupied;
    Bitboard (*lookup)(const Position&, unsigned);
    int square;
    Bitboard expected;
  };
  const Case cases[] = {
      {"rook a1, first rank empty", bits({A1}), rank_attacks, A1, bits({B1, C1, D1, E1, F1, G1, H1})},
      {"rook a1, piece on d1", bits({A1, D1}), rank_attacks, A1, bits({B1, C1, D1})},
      {"rook h8, pieces on g8 and a8", bits({H8, G8, A8}), rank_attacks, H8, bits({G8})},
      {"rook d5 between c5 and g5", bits({D5, C5, G5, A5}), rank_attacks, D5, bits({C5, E5, F5, G5})},
      {"rank ignores other ranks", bits({D5, D4, D6, C4, E6}), rank_attacks, D5, bits({A5, B5, C5, E5, F5, G5, H5})},
      {"file e4 with e6 and e2", bits({E4, E6, E2}), file_attacks, E4, bits({E5, E6, E3, E2})},
      {"file a8, empty file", bits({A8}), file_attacks, A8, bits({A7, A6, A5, A4, A3, A2, A1})},
      {"file h1 blocked on h2", bits({H1, H2, H8}), file_attacks, H1, bits({H2})},
      {"a1-h8 from a1, empty", bits({A1}), diag_a1h8_attacks, A1, bits({B2, C3, D4, E5, F6, G7, H8})},
      {"a1-h8 from h8, empty", bits({H8}), diag_a1h8_attacks, H8, bits({A1, B2, C3, D4, E5, F6, G7})},
      {"a1-h8 from a8, short diagonal", bits({A8}), diag_a1h8_attacks, A8, 0},
      {"a1-h8 from h1, short diagonal", bits({H1}), diag_a1h8_attacks, H1, 0},
      {"a8-h1 from a8, empty", bits({A8}), diag_a8h1_attacks, A8, bits({B7, C6, D5, E4, F3, G2, H1})},
      {"a8-h1 from h1, empty", bits({H1}), diag_a8h1_attacks, H1, bits({A8, B7, C6, D5, E4, F3, G2})},
      {"a8-h1 from a1, short diagonal", bits({A1}), diag_a8h1_attacks, A1, 0},
      {"a8-h1 from h8, short diagonal", bits({H8}), diag_a8h1_attacks, H8, 0},
      {"a1-h8 from d4, c3 and f6 occupied", bits({D4, C3, F6, G7}), diag_a1h8_attacks, D4, bits({C3, E5, F6})},
      {"a8-h1 from d4, b6 and e3 occupied", bits({D4, B6, E3}), diag_a8h1_attacks, D4, bits({C5, B6, E3})},
      {"a1-h8 on a short diagonal b8-a7", bits({A7, B8}), diag_a1h8_attacks, A7, bits({B8})},
      {"a1-h8 on the short diagonal g1-h2", bits({G1, H2}), diag_a1h8_attacks, G1, bits({H2})},
      {"a8-h1 on the short diagonal a2-b1", bits({A2, B1}), diag_a8h1_attacks, B1, bits({A2})},
      {"queen d4 hemmed in", bits({D4, C3, C4, C5, D3, D5, E3, E4, E5}), queen_attacks, D4,
       bits({C3, C4, C5, D3, D5, E3, E4, E5})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.lookup(with_occupancy(c.occupied), c.square), c.expected) << c.what;
  }
}

TEST_F(TablesTest, RotatedLookupsEqualRayWalksOnRandomOccupancies) {
  std::mt19937_64 rng(20240611);
  for (int trial = 0; trial < 3000; ++trial) {
    // Mix dense and sparse boards: AND/OR of random words.
    Bitboard occupied = rng();
    if (trial % 3 == 0) occupied &= rng();
    if (trial % 3 == 1) occupied &= rng() & rng();
    if (trial % 7 == 0) occupied |= rng();
    const Position p = with_occupancy(occupied);
    for (int s = 0; s < 64; ++s) {
      ASSERT_EQ(rank_attacks(p, s), rays(s, occupied, EAST, WEST)) << "square " << s << " occupancy " << occupied;
      ASSERT_EQ(file_attacks(p, s), rays(s, occupied, NORTH, SOUTH)) << "square " << s << " occupancy " << occupied;
      ASSERT_EQ(diag_a1h8_attacks(p, s), rays(s, occupied, NORTH_EAST, SOUTH_WEST))
          << "square " << s << " occupancy " << occupied;
      ASSERT_EQ(diag_a8h1_attacks(p, s), rays(s, occupied, NORTH_WEST, SOUTH_EAST))
          << "square " << s << " occupancy " << occupied;
    }
  }
}

TEST_F(TablesTest, RotationsAreBitPermutationsWithTheDocumentedLayout) {
  struct Case {
    Bitboard (*rotate)(Bitboard);
    int square;
    int result_bit;
  };
  const Case cases[] = {
      // Files: file f is byte f, rank k its bit k - 1.
      {rotate_files, A1, 0},
      {rotate_files, A8, 7},
      {rotate_files, B1, 8},
      {rotate_files, E4, 35},
      {rotate_files, H8, 63},
      // a1-h8 packing: position 0 = a8, 1-2 = a7 b8, 28-35 = a1..h8, 63 = h1 (bit 63 - position).
      {rotate_a1h8, A8, 63},
      {rotate_a1h8, A7, 62},
      {rotate_a1h8, B8, 61},
      {rotate_a1h8, A6, 60},
      {rotate_a1h8, C8, 58},
      {rotate_a1h8, A1, 63 - 28},
      {rotate_a1h8, H8, 63 - 35},
      {rotate_a1h8, H1, 0},
      // a8-h1 packing: position 0 = h8, 1-2 = g8 h7, 28-35 = a8..h1, 63 = a1.
      {rotate_a8h1, H8, 63},
      {rotate_a8h1, G8, 62},
      {rotate_a8h1, H7, 61},
      {rotate_a8h1, A8, 63 - 28},
      {rotate_a8h1, D5, 63 - 31},
      {rotate_a8h1, H1, 63 - 35},
      {rotate_a8h1, A1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rotate(bit(c.square)), Bitboard{1} << c.result_bit) << "square " << c.square;

  // Each rotation maps the 64 squares onto 64 distinct bits, and the table
  // entries are the rotations of the single squares.
  for (auto rotate : {rotate_files, rotate_a1h8, rotate_a8h1}) {
    Bitboard seen = 0;
    for (int s = 0; s < 64; ++s) {
      const Bitboard r = rotate(bit(s));
      ASSERT_EQ(popcount(r), 1);
      ASSERT_FALSE(seen & r);
      seen |= r;
    }
    EXPECT_EQ(seen, ~Bitboard{0});
  }
  for (int s = 0; s < 64; ++s) {
    EXPECT_EQ(RotBitFiles[s], rotate_files(bit(s)));
    EXPECT_EQ(RotBitA1H8[s], rotate_a1h8(bit(s)));
    EXPECT_EQ(RotBitA8H1[s], rotate_a8h1(bit(s)));
  }
  // A rotation of a set is the union of the rotations of its squares.
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    const Bitboard b = rng() & rng();
    Bitboard files = 0, a1h8 = 0, a8h1 = 0;
    for (int s = 0; s < 64; ++s)
      if (b & bit(s)) files |= RotBitFiles[s], a1h8 |= RotBitA1H8[s], a8h1 |= RotBitA8H1[s];
    EXPECT_EQ(rotate_files(b), files);
    EXPECT_EQ(rotate_a1h8(b), a1h8);
    EXPECT_EQ(rotate_a8h1(b), a8h1);
  }
}

// A square's shift brings its whole diagonal down to the low bits of the
// rotated set, and its mask keeps exactly that diagonal: a square t shows
// inside the mask after the shift if and only if it shares the diagonal.
TEST_F(TablesTest, DiagonalShiftsAndMasksSelectExactlyTheSquaresDiagonal) {
  for (int s = 0; s < 64; ++s) {
    for (int t = 0; t < 64; ++t) {
      const bool same_a1h8 = file_of(t) + row_of(t) == file_of(s) + row_of(s);
      const bool same_a8h1 = file_of(t) - row_of(t) == file_of(s) - row_of(s);
      EXPECT_EQ(((RotBitA1H8[t] >> DiagA1H8Shift[s]) & DiagA1H8Mask[s]) != 0, same_a1h8) << s << " " << t;
      EXPECT_EQ(((RotBitA8H1[t] >> DiagA8H1Shift[s]) & DiagA8H1Mask[s]) != 0, same_a8h1) << s << " " << t;
    }
    // The mask is as wide as the diagonal is long: no bit beyond it.
    int a1h8_length = 0, a8h1_length = 0;
    for (int t = 0; t < 64; ++t) {
      a1h8_length += file_of(t) + row_of(t) == file_of(s) + row_of(s);
      a8h1_length += file_of(t) - row_of(t) == file_of(s) - row_of(s);
    }
    EXPECT_EQ(DiagA1H8Mask[s], (1 << a1h8_length) - 1) << s;
    EXPECT_EQ(DiagA8H1Mask[s], (1 << a8h1_length) - 1) << s;
  }
}

TEST_F(TablesTest, DiagonalEntriesBeyondTheMaskStayEmpty) {
  for (int s = 0; s < 64; ++s) {
    for (int o = DiagA1H8Mask[s] + 1; o < 256; ++o) ASSERT_EQ(DiagA1H8Attacks[s][o], 0u) << s;
    for (int o = DiagA8H1Mask[s] + 1; o < 256; ++o) ASSERT_EQ(DiagA8H1Attacks[s][o], 0u) << s;
  }
}

TEST_F(TablesTest, KingAndKnightStepsMatchBruteForce) {
  for (int s = 0; s < 64; ++s) {
    EXPECT_EQ(KingAttacks[s], offsets(s, {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}})) << s;
    EXPECT_EQ(KnightAttacks[s], offsets(s, {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}}))
        << s;
  }
  // Squares with the king's and the knight's counts.
  expect_set_sizes(KingAttacks, KnightAttacks,
                   {{A8, 3, 2}, {H1, 3, 2}, {A4, 5, 4}, {B7, 8, 4}, {D4, 8, 8}, {G1, 5, 3}});
}

TEST_F(TablesTest, TransitSquares) {
  struct Case {
    int transit, destination;
    Bitboard path;
  };
  const Case cases[] = {
      {TRANSIT_WHITE_LONG, C1, bits({C1, D1, E1})},
      {TRANSIT_WHITE_SHORT, G1, bits({E1, F1, G1})},
      {TRANSIT_BLACK_LONG, C8, bits({C8, D8, E8})},
      {TRANSIT_BLACK_SHORT, G8, bits({E8, F8, G8})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KingAttacks[c.transit], KingAttacks[c.destination]) << c.transit;
    EXPECT_EQ(SquareBit[c.transit], c.path) << c.transit;
  }
  for (int s = 0; s < 64; ++s) EXPECT_EQ(SquareBit[s], bit(s));
  EXPECT_EQ(SquareBit[A8], Bitboard{1} << 63);
  EXPECT_EQ(SquareBit[H1], Bitboard{1});
}

TEST_F(TablesTest, RankMasksAreTheRows) {
  for (int row = 0; row < 8; ++row) EXPECT_EQ(RankMask[row], squares_where(0, 7, [row](int r) { return r == row; }));
  EXPECT_EQ(RankMask[0], bits({A8, B8, C8, D8, E8, F8, G8, H8}));
}

TEST_F(TablesTest, ReachOnAnEmptyBoard) {
  const Bitboard none = 0;
  for (int s = 0; s < 64; ++s) {
    const Bitboard rook = rays(s, none, EAST, WEST) | rays(s, none, NORTH, SOUTH);
    const Bitboard bishop = rays(s, none, NORTH_EAST, SOUTH_WEST) | rays(s, none, NORTH_WEST, SOUTH_EAST);
    EXPECT_EQ(RookReach[s], rook) << s;
    EXPECT_EQ(BishopReach[s], bishop) << s;
    EXPECT_EQ(QueenReach[s], rook | bishop) << s;
    EXPECT_EQ(popcount(RookReach[s]), 14) << s;
  }
  // Squares with the queen's and the bishop's counts.
  expect_set_sizes(QueenReach, BishopReach,
                   {{D4, 27, 13}, {E5, 27, 13}, {A1, 21, 7}, {H8, 21, 7}, {B2, 23, 9}, {A4, 21, 7}});
}

TEST_F(TablesTest, EnPassantRotatedPairs) {
  for (int t = 0; t < 64; ++t) {
    int victim = -1;
    if (row_of(t) == 2) victim = t + 8;  // Black pawn on rank 5 taken by White
    if (row_of(t) == 5) victim = t - 8;  // White pawn on rank 4 taken by Black
    const Bitboard pair = victim < 0 ? 0 : bit(t) | bit(victim);
    EXPECT_EQ(EpRotFiles[t], rotate_files(pair)) << t;
    EXPECT_EQ(EpRotA1H8[t], rotate_a1h8(pair)) << t;
    EXPECT_EQ(EpRotA8H1[t], rotate_a8h1(pair)) << t;
  }
  // Toggling the pair after an en-passant capture e5xd6 matches the rotation
  // of the new occupancy (the capturing pawn left e5 separately).
  const Bitboard before = bits({E5, D5, E1, E8});
  const Bitboard after = bits({D6, E1, E8});
  EXPECT_EQ(rotate_files(before) ^ RotBitFiles[E5] ^ EpRotFiles[D6], rotate_files(after));
  EXPECT_EQ(rotate_a1h8(before) ^ RotBitA1H8[E5] ^ EpRotA1H8[D6], rotate_a1h8(after));
  EXPECT_EQ(rotate_a8h1(before) ^ RotBitA8H1[E5] ^ EpRotA8H1[D6], rotate_a8h1(after));
}

TEST_F(TablesTest, BuildingAgainChangesNothing) {
  std::vector<Bitboard> first(std::begin(RankAttacks[0]), std::end(RankAttacks[63]));
  std::vector<Bitboard> first_diag(std::begin(DiagA8H1Attacks[0]), std::end(DiagA8H1Attacks[63]));
  Bitboard king[68], square[68], rotated[64];
  std::memcpy(king, KingAttacks, sizeof king);
  std::memcpy(square, SquareBit, sizeof square);
  std::memcpy(rotated, RotBitA8H1, sizeof rotated);
  build_tables();
  build_tables();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), &RankAttacks[0][0]));
  EXPECT_TRUE(std::equal(first_diag.begin(), first_diag.end(), &DiagA8H1Attacks[0][0]));
  EXPECT_EQ(std::memcmp(king, KingAttacks, sizeof king), 0);
  EXPECT_EQ(std::memcmp(square, SquareBit, sizeof square), 0);
  EXPECT_EQ(std::memcmp(rotated, RotBitA8H1, sizeof rotated), 0);
}

}  // namespace
