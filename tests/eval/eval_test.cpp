// Static evaluation: hand-summed positions, one term at a time.
#include "eval/eval.h"

#include <gtest/gtest.h>

#include "board/psq.h"
#include "board/tables.h"
#include "eval/placement_fixture.h"

namespace {

using eval_fixture::place;

class EvalTest : public ::testing::Test {
 protected:
  void SetUp() override { build_tables(); }
};

// Tables of the bands used below (the band is given by material_units).
const SquareTable& PLE = PAWN_TABLE_LATE_ENDING;  // u 0..14
const KingTable& KLE = KING_TABLE_LATE_ENDING;    // u 0..14
const KingTable& KE = KING_TABLE_ENDING;          // u 15..46
const KingTable& KM = KING_TABLE_MIDDLE;          // u 47..70
const KingTable& KO = KING_TABLE_OPENING;         // u 71 and above
const SquareTable& NL = KNIGHT_TABLE_LATE;
const SquareTable& BL = BISHOP_TABLE_LATE;
const SquareTable& RL = ROOK_TABLE_LATE;

struct Case {
  const char* what;
  const char* placement;
  int white_view;  // expected score with White to move; Black to move sees its negation
};

TEST_F(EvalTest, HandSummedPositions) {
  const Case cases[] = {
      {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 0},
      {"bare kings", "4k3/8/8/8/8/8/8/4K3", 0},
      {"king and bishop against king (u = 3)", "4k3/8/8/8/8/8/8/2B1K3", 0},
      {"king and knight against king (u = 3)", "8/8/3k4/8/8/8/8/1N2K3", 0},
      {"king and rook against king (u = 5) is no draw", "4k3/8/8/8/8/8/8/R3K3", KLE[E1] - KLE[E8] + RL[A1] + 500 + 16},
      {"king and pawn against king: isolated passer on its second rank", "4k3/8/8/8/8/8/4P3/4K3",
       PLE[E2] + 100 - 20 + 8},
      {"doubled pawns: both lose 8, only the front one is passed, no rook bonus", "7k/8/8/8/8/4P3/4P3/4R2K",
       KLE[H1] - KLE[H8] + (PLE[E3] + 100 - 20 - 8 + 8 * 2) + (PLE[E2] + 100 - 20 - 8) + (RL[E1] + 500)},
      {"passer on e6 with a rook on e1 behind it, pieces between", "7k/8/4P3/4n3/8/4N3/8/4R2K",
       KLE[H1] - KLE[H8] + (PLE[E6] + 100 - 20 + 8 * 5 + 15) + (NL[E3] + 310) - (NL[63 - E5] + 310) + (RL[E1] + 500)},
      {"black passer on d3 with a rook on d8 behind it", "3r3k/8/8/8/8/3p4/8/7K",
       KLE[H1] - KLE[H8] - (PLE[63 - D3] + 100) + 20 - 8 * 5 - 15 - (RL[63 - D8] + 500)},
      {"black doubled pawns on b7 and b5", "7k/1p6/8/1p6/8/8/8/7K",
       -(PLE[63 - B7] + 100 - 20 - 8) - (PLE[63 - B5] + 100 - 20 - 8 + 8 * 3)},
      {"rook directly behind its passer", "4k3/8/8/8/8/8/P7/R3K3",
       KLE[E1] - KLE[E8] + (PLE[A2] + 100 - 20 + 8 + 15) + (RL[A1] + 500)},
      {"rook on a half-open file facing a black passer", "4k3/p7/8/8/8/8/8/R3K3",
       (RL[A1] + 500 + 8) - (PLE[63 - A7] + 100 - 20 + 8)},
      {"connected passers are not isolated", "4k3/8/8/8/8/8/3PP3/4K3", (PLE[D2] + 100 + 8) + (PLE[E2] + 100 + 8)},
      {"pawns that stop each other are not passed", "4k3/8/3p4/8/8/8/4P3/4K3",
       (PLE[E2] + 100 - 20) - (PLE[63 - D6] + 100 - 20)},
      {"a pawn on the file beside stops a passer", "4k3/8/8/3p4/4P3/8/8/4K3",
       (PLE[E4] + 100 - 20) - (PLE[63 - D5] + 100 - 20)},
      {"bishop pair on both colours", "4k3/8/8/8/8/8/8/2B1KB2", BL[C1] + BL[F1] + 2 * 315 + 12},
      {"two bishops on dark squares: no pair", "4k3/8/8/8/8/8/8/2B1K1B1", BL[C1] + BL[G1] + 2 * 315},
      {"black bishop pair", "2b1kb2/8/8/8/8/8/8/4K3", -(BL[63 - C8] + BL[63 - F8] + 2 * 315 + 12)},
      {"open file for White; Black's rook stands behind its own passer", "r3k3/p7/8/8/8/8/8/3RK3",
       (RL[D1] + 500 + 16) - (RL[63 - A8] + 500) - (PLE[63 - A7] + 100 - 20 + 8 + 15)},
      {"a rook behind its passer has no file bonus; Black's rook is on an open file", "3rk3/8/8/8/8/8/P7/R3K3",
       (RL[A1] + 500 + 15) + (PLE[A2] + 100 - 20 + 8) - (RL[63 - D8] + 500 + 16)},
      {"queens and knights, u = 27: ending king table", "1n2k3/8/8/3q4/8/5N2/8/3QK1N1",
       KE[E1] - KE[E8] + 2 * 310 + NL[F3] + NL[G1] - (310 + NL[63 - B8]) + QUEEN_TABLE_LATE[D1] -
           QUEEN_TABLE_LATE[63 - D5]},
      {"nine queens a side (u = 162) read the opening tables", "3qk3/8/qqqqqqqq/8/8/QQQQQQQQ/8/3Q2K1", KO[G1] - KO[E8]},
  };
  for (const Case& c : cases) {
    const Position position = place(c.placement);
    EXPECT_EQ(evaluate(position, WHITE), c.white_view) << c.what << " (White to move)";
    EXPECT_EQ(evaluate(position, BLACK), -c.white_view) << c.what << " (Black to move)";
  }
}

// The shelter terms are the only difference between u = 36 and u = 35 (the
// same band of tables), so setting the count on an unchanged board isolates them.
TEST_F(EvalTest, KingShelterTermsAppearFromThirtySixUnits) {
  const Case cases[] = {
      {"three pawns before a king on g1", "4k3/8/8/8/8/8/5PPP/6K1", 3 * 4 + 2},
      {"rook on f1 spoils the shelter", "4k3/8/8/8/8/8/5PPP/5RK1", 0},
      {"rook on h1 spoils the shelter", "4k3/8/8/8/8/8/5PPP/6KR", 0},
      {"rook on e1 does not", "4k3/8/8/8/8/8/5PPP/4R1K1", 3 * 4 + 2},
      {"f2 alone: no corner bonus", "4k3/8/8/8/8/8/5P2/6K1", 4},
      {"h2 alone: corner bonus", "4k3/8/8/8/8/8/7P/6K1", 4 + 2},
      {"g2 and h2: corner bonus once", "4k3/8/8/8/8/8/6PP/7K", 2 * 4 + 2},
      {"pawns on g3 do not shelter", "4k3/8/8/8/8/6P1/8/6K1", 0},
      {"queen side: king on c1", "4k3/8/8/8/8/8/PPP5/2K5", 3 * 4 + 2},
      {"queen side: king on b1 with a rook on d1", "4k3/8/8/8/8/8/PPP5/1K1R4", 3 * 4 + 2},
      {"queen side: rook on a1 spoils it", "4k3/8/8/8/8/8/PPP5/RK6", 0},
      {"queen side: c2 alone, no corner bonus", "4k3/8/8/8/8/8/2P5/2K5", 4},
      {"king on d1 is on neither wing", "4k3/8/8/8/8/8/PPPPPPPP/3K4", 0},
      {"king on e1 is on neither wing", "4k3/8/8/8/8/8/PPPPPPPP/4K3", 0},
      {"black pawn g7 before a king on g8", "6k1/6p1/8/8/8/8/8/4K3", -(4 + 2)},
      {"black king side, three pawns", "6k1/5ppp/8/8/8/8/8/4K3", -(3 * 4 + 2)},
      {"black rook on f8 spoils it", "5rk1/5ppp/8/8/8/8/8/4K3", 0},
      {"black queen side", "1k6/ppp5/8/8/8/8/8/4K3", -(3 * 4 + 2)},
      {"black rook on a8 spoils it", "rk6/ppp5/8/8/8/8/8/4K3", 0},
      {"black c7 alone: no corner bonus", "2k5/2p5/8/8/8/8/8/4K3", -4},
      {"black a7 alone: corner bonus", "2k5/p7/8/8/8/8/8/4K3", -(4 + 2)},
      {"black f7 alone: no corner bonus", "7k/5p2/8/8/8/8/8/4K3", -4},
      {"white a2 alone: corner bonus", "4k3/8/8/8/8/8/P7/1K6", 4 + 2},
      {"both kings sheltered", "1k6/ppp5/8/8/8/8/5PP1/6K1", 2 * 4 + 2 - (3 * 4 + 2)},
  };
  for (const Case& c : cases) {
    Position position = place(c.placement);
    position.material_units = 35;
    const int without = evaluate(position, WHITE);
    EXPECT_EQ(evaluate(position, BLACK), -without) << c.what << " (Black to move, u = 35)";
    position.material_units = 36;
    EXPECT_EQ(evaluate(position, WHITE) - without, c.white_view) << c.what;
    EXPECT_EQ(evaluate(position, BLACK) + without, -c.white_view) << c.what << " (Black to move)";
  }
}

TEST_F(EvalTest, ShelterInAPositionWithRealMaterial) {
  // u = 40; everything but the kings is mirrored, the black king is on neither wing.
  const Position sheltered = place("r2qk3/ppp2ppp/8/8/8/8/PPP2PPP/R2Q2K1");
  ASSERT_EQ(sheltered.material_units, 40);
  EXPECT_EQ(evaluate(sheltered, WHITE), KE[G1] - KE[E8] + 3 * 4 + 2);
  // With rooks on f1 and f8, u = 50: middle king table, the white shelter is spoilt.
  const Position spoilt = place("r2qkr2/ppp2ppp/8/8/8/8/PPP2PPP/R2Q1RK1");
  ASSERT_EQ(spoilt.material_units, 50);
  EXPECT_EQ(evaluate(spoilt, BLACK), -(KM[G1] - KM[E8]));
}

TEST_F(EvalTest, KingsOnTransitSquaresScoreAsOnTheirDestinations) {
  struct Transit {
    const char* placement;
    int colour, destination, transit;
  };
  const Transit cases[] = {
      {"r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R4RK1", WHITE, G1, TRANSIT_WHITE_SHORT},
      {"r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/2KR3R", WHITE, C1, TRANSIT_WHITE_LONG},
      {"2kr3r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R", BLACK, C8, TRANSIT_BLACK_LONG},
      {"r4rk1/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R", BLACK, G8, TRANSIT_BLACK_SHORT},
      {"5rk1/ppp2ppp/8/8/8/8/8/4K3", BLACK, G8, TRANSIT_BLACK_SHORT},  // u = 14
  };
  for (const Transit& c : cases) {
    for (int units : {-1, 10, 40, 60, 90}) {
      Position position = place(c.placement);
      if (units >= 0) position.material_units = static_cast<std::uint8_t>(units);
      position.king_square[c.colour] = static_cast<Square>(c.destination);
      const int on_destination = evaluate(position, WHITE);
      position.king_square[c.colour] = static_cast<Square>(c.transit);
      EXPECT_EQ(evaluate(position, WHITE), on_destination) << c.placement << " u " << units;
      EXPECT_EQ(evaluate(position, BLACK), -on_destination) << c.placement << " u " << units << " (Black to move)";
    }
  }
}

TEST_F(EvalTest, OvercrowdedBoardsSaturateInsteadOfWrapping) {
  // 62 white queens: far beyond any game, but a text can describe it.
  const Position position = place("QQQQQQQk/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQK");
  EXPECT_EQ(evaluate(position, WHITE), 32767);
  EXPECT_EQ(evaluate(position, BLACK), -32767);
}

}  // namespace
