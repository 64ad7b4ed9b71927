// Piece-square tables: values, transit entries and selection by material.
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
  EXPECT_EQ(KING_TABLE_OPENING[TRANSIT_WHITE_SHORT], 12);
  EXPECT_EQ(KING_TABLE_OPENING[TRANSIT_WHITE_LONG], -4);
}

TEST_F(PsqTablesTest, EndingKingTablesFollowTheCentreRule) {
  const auto m = [](int x) { return x < 7 - x ? x : 7 - x; };
  for (int s = 0; s < 64; ++s) {
    const int d = m(file_of(s)) + m(row_of(s));
    EXPECT_EQ(KING_TABLE_ENDING[s], 2 * d - 8) << s;
    EXPECT_EQ(KING_TABLE_LATE_ENDING[s], 4 * d - 16) << s;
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
  // The one exception: rank 3 of the opening pawn table.
  const int rank3[8] = {0, -1, 1, 2, 2, -1, -1, 0};
  for (int f = 0; f < 8; ++f) EXPECT_EQ(PAWN_TABLE_OPENING[A3 + f], rank3[f]) << f;
  for (int s = 0; s < 64; ++s)
    if (row_of(s) != 5) {
      EXPECT_EQ(PAWN_TABLE_OPENING[s], PAWN_TABLE_OPENING[s ^ 7]) << s;
    }
}

TEST_F(PsqTablesTest, ChosenEntries) {
  struct Case {
    const char* what;
    int value, expected;
  };
  const Case cases[] = {
      // A black piece on s reads entry 63 - s.
      {"white pawn f3, opening", PAWN_TABLE_OPENING[F3], -1},
      {"white pawn c3, opening", PAWN_TABLE_OPENING[C3], 1},
      {"black pawn c6, opening", PAWN_TABLE_OPENING[63 - C6], -1},
      {"black pawn f6, opening", PAWN_TABLE_OPENING[63 - F6], 1},
      {"black knight b8 reads g1", KNIGHT_TABLE_OPENING[63 - B8], KNIGHT_TABLE_OPENING[G1]},
      {"knight g1, opening", KNIGHT_TABLE_OPENING[G1], -18},
      {"knight c3, opening", KNIGHT_TABLE_OPENING[C3], 10},
      {"knight c3, late", KNIGHT_TABLE_LATE[C3], 7},
      {"knight a1, late", KNIGHT_TABLE_LATE[A1], -15},
      {"pawn rank 8", PAWN_TABLE_ENDING[E8], 99},
      {"pawn e2, every table",
       PAWN_TABLE_OPENING[E2] + PAWN_TABLE_MIDDLE[E2] + PAWN_TABLE_ENDING[E2] + PAWN_TABLE_LATE_ENDING[E2], -36},
      {"pawn d7, middle", PAWN_TABLE_MIDDLE[D7], 33},
      {"pawn e4, ending", PAWN_TABLE_ENDING[E4], 20},
      {"pawn h7, late ending", PAWN_TABLE_LATE_ENDING[H7], 42},
      {"pawn g3, late ending", PAWN_TABLE_LATE_ENDING[G3], 3},
      {"bishop b2, opening", BISHOP_TABLE_OPENING[B2], 10},
      {"bishop g2, late", BISHOP_TABLE_LATE[G2], 5},
      {"bishop c1, opening", BISHOP_TABLE_OPENING[C1], -14},
      {"bishop a8, late", BISHOP_TABLE_LATE[A8], -2},
      {"rook d7, opening", ROOK_TABLE_OPENING[D7], 12},
      {"rook a1, opening", ROOK_TABLE_OPENING[A1], -10},
      {"rook h1, late", ROOK_TABLE_LATE[H1], -8},
      {"queen d1, opening", QUEEN_TABLE_OPENING[D1], 9},
      {"queen e1, late", QUEEN_TABLE_LATE[E1], 1},
      {"queen d5, late", QUEEN_TABLE_LATE[D5], 7},
      {"king g1, opening", KING_TABLE_OPENING[G1], 12},
      {"king e8, opening", KING_TABLE_OPENING[E8], -6},
      {"king d4, opening", KING_TABLE_OPENING[D4], -45},
      {"king b7, middle", KING_TABLE_MIDDLE[B7], -5},
      {"king c3, middle", KING_TABLE_MIDDLE[C3], -12},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.what;
}

}  // namespace
