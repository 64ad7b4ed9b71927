// Piece-square tables: symmetry, transit entries and selection by material.
#include "board/psq.h"

#include <gtest/gtest.h>

#include "board/tables.h"

namespace {

class PsqTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { build_tables(); }
};

struct PhaseCase {
  int units;
  PieceSquareTable king, pawn, knight, bishop, rook, queen;
};

TEST_F(PsqTablesTest, PhaseSelectionAtTheBandBoundaries) {
  const PieceSquareTable ko = KING_TABLE_OPENING.data(), km = KING_TABLE_MIDDLE.data(), ke = KING_TABLE_ENDING.data(),
                         kl = KING_TABLE_LATE_ENDING.data();
  const PieceSquareTable po = PAWN_TABLE_OPENING.data(), pm = PAWN_TABLE_MIDDLE.data(), pe = PAWN_TABLE_ENDING.data(),
                         pl = PAWN_TABLE_LATE_ENDING.data();
  const PieceSquareTable no = KNIGHT_TABLE_OPENING.data(), nl = KNIGHT_TABLE_LATE.data();
  const PieceSquareTable bo = BISHOP_TABLE_OPENING.data(), bl = BISHOP_TABLE_LATE.data();
  const PieceSquareTable ro = ROOK_TABLE_OPENING.data(), rl = ROOK_TABLE_LATE.data();
  const PieceSquareTable qo = QUEEN_TABLE_OPENING.data(), ql = QUEEN_TABLE_LATE.data();
  const PhaseCase cases[] = {
      {255, ko, po, no, bo, ro, qo},  // many promotions: the opening tables
      {200, ko, po, no, bo, ro, qo}, {128, ko, po, no, bo, ro, qo}, {127, ko, po, no, bo, ro, qo},
      {78, ko, po, no, bo, ro, qo},  // start position
      {71, ko, po, no, bo, ro, qo},  {70, km, pm, nl, bl, rl, ql},  {63, km, pm, nl, bl, rl, ql},
      {62, km, pe, nl, bl, rl, ql},  {60, km, pe, nl, bl, rl, ql},  // queens traded
      {47, km, pe, nl, bl, rl, ql},  {46, ke, pe, nl, bl, rl, ql},  {15, ke, pe, nl, bl, rl, ql},
      {14, kl, pl, nl, bl, rl, ql},  {0, kl, pl, nl, bl, rl, ql},
  };
  for (const PhaseCase& c : cases) {
    EXPECT_EQ(PHASE_TABLES[KIND_KING][c.units], c.king) << "u = " << c.units;
    EXPECT_EQ(PHASE_TABLES[KIND_PAWN][c.units], c.pawn) << "u = " << c.units;
    EXPECT_EQ(PHASE_TABLES[KIND_KNIGHT][c.units], c.knight) << "u = " << c.units;
    EXPECT_EQ(PHASE_TABLES[KIND_BISHOP][c.units], c.bishop) << "u = " << c.units;
    EXPECT_EQ(PHASE_TABLES[KIND_ROOK][c.units], c.rook) << "u = " << c.units;
    EXPECT_EQ(PHASE_TABLES[KIND_QUEEN][c.units], c.queen) << "u = " << c.units;
  }
  // Every entry of every kind is filled.
  for (int kind = 0; kind < 6; ++kind)
    for (int u = 0; u < PHASE_ENTRIES; ++u) EXPECT_NE(PHASE_TABLES[kind][u], nullptr) << kind << " " << u;
}

TEST_F(PsqTablesTest, PiecePhaseTablesFollowThePieceCodes) {
  EXPECT_EQ(PIECE_PHASE_TABLES[EMPTY], nullptr);
  const int kind_of_code[13] = {-1,        KIND_PAWN, KIND_PAWN,  KIND_KNIGHT, KIND_KNIGHT, KIND_BISHOP, KIND_BISHOP,
                                KIND_ROOK, KIND_ROOK, KIND_QUEEN, KIND_QUEEN,  KIND_KING,   KIND_KING};
  for (int code = 1; code < 13; ++code)
    for (int u : {0, 14, 46, 62, 70, 78, 255})
      EXPECT_EQ(PIECE_PHASE_TABLES[code][u], PHASE_TABLES[kind_of_code[code]][u]) << code << " " << u;
}

TEST_F(PsqTablesTest, KingTransitEntriesCopyTheDestinations) {
  for (const KingTable* t : {&KING_TABLE_OPENING, &KING_TABLE_MIDDLE, &KING_TABLE_ENDING, &KING_TABLE_LATE_ENDING}) {
    EXPECT_EQ((*t)[TRANSIT_WHITE_LONG], (*t)[C1]);
    EXPECT_EQ((*t)[TRANSIT_WHITE_SHORT], (*t)[G1]);
    EXPECT_EQ((*t)[TRANSIT_BLACK_LONG], (*t)[C8]);
    EXPECT_EQ((*t)[TRANSIT_BLACK_SHORT], (*t)[G8]);
  }
  // Through the phase arrays, as the evaluation reads them.
  for (int u : {0, 20, 50, 90}) {
    const PieceSquareTable k = PHASE_TABLES[KIND_KING][u];
    EXPECT_EQ(k[65], k[G1]) << u;
    EXPECT_EQ(k[66], k[C8]) << u;
  }
}

TEST_F(PsqTablesTest, TablesAreSymmetricBetweenTheWings) {
  const SquareTable* symmetric[] = {&PAWN_TABLE_MIDDLE,    &PAWN_TABLE_ENDING,  &PAWN_TABLE_LATE_ENDING,
                                    &KNIGHT_TABLE_OPENING, &KNIGHT_TABLE_LATE,  &BISHOP_TABLE_OPENING,
                                    &BISHOP_TABLE_LATE,    &ROOK_TABLE_OPENING, &ROOK_TABLE_LATE,
                                    &QUEEN_TABLE_OPENING,  &QUEEN_TABLE_LATE};
  for (const SquareTable* t : symmetric)
    for (int s = 0; s < 64; ++s) EXPECT_EQ((*t)[s], (*t)[s ^ 7]) << s;
  for (const KingTable* t : {&KING_TABLE_OPENING, &KING_TABLE_MIDDLE, &KING_TABLE_ENDING, &KING_TABLE_LATE_ENDING})
    for (int s = 0; s < 64; ++s) {
      EXPECT_EQ((*t)[s], (*t)[s ^ 7]) << s;
      EXPECT_EQ((*t)[s], (*t)[s ^ 56]) << s;  // ranks 8..5 mirror ranks 1..4
    }
  // The one exception: the opening pawn table prefers c3 to f3, and those
  // two squares are the only ones that differ from their mirror images.
  for (int s = 0; s < 64; ++s)
    if (s != C3 && s != F3) {
      EXPECT_EQ(PAWN_TABLE_OPENING[s], PAWN_TABLE_OPENING[s ^ 7]) << s;
    }
  EXPECT_GT(PAWN_TABLE_OPENING[C3], PAWN_TABLE_OPENING[F3]);
}

}  // namespace
