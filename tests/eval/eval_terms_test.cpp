// The evaluation terms of the extended search, summed by hand on small
// positions, one term at a time; and their place in the evaluation.
#include <gtest/gtest.h>

#include <string>

#include "board/board_helpers.h"
#include "eval/eval.h"

namespace {

constexpr EvalTerms MOBILITY{true, false, false};
constexpr EvalTerms PASSERS{false, true, false};
constexpr EvalTerms KING_ATTACK{false, false, true};
constexpr EvalTerms ALL{true, true, true};

struct Case {
  const char* what;
  const char* fen;
  EvalTerms terms;
  int white_view;
};

TEST(EvalTerms, HandSummedPositions) {
  const Case cases[] = {
      // Knight d4: 8 squares, 4 beyond the usual count, 4 each (phase 1; the
      // pawn a7 keeps the board from a bare-material draw).
      {"knight's mobility", "4k3/p7/8/8/3N4/8/8/4K3 w - - 0 1", MOBILITY, 16},
      // A black pawn on d7 guards c6 and e6: 6 squares, 2 beyond.
      {"squares guarded by enemy pawns", "4k3/3p4/8/8/3N4/8/8/4K3 w - - 0 1", MOBILITY, 8},
      // Rook a1: a2..a8 (7) and b1..d1 (3), e1 holds the own king: 10
      // squares, 4 beyond; middle 2 * 4 = 8, end 4 * 4 = 16, blended by
      // phase 2: (8 * 2 + 16 * 22) / 24 = 15.
      {"rook's mobility blended by phase", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", MOBILITY, 15},
      // e5, four steps, free path: middle 12 + 10, end 32 + 10 and the
      // kings: stop e6, black king a8 four squares away, white king e1
      // five: 2 * 4 * (4 - 5) = -8; phase 0 takes the end: 34.
      {"free passer and the kings", "k7/8/8/4P3/8/8/8/4K3 w - - 0 1", PASSERS, 34},
      // The same pawn blocked by a black knight on e7: no free path; the
      // knight makes phase 1: middle 12, end 32 - 8 = 24, (12 + 24*23)/24 = 23.
      {"blocked passer", "k7/4n3/8/4P3/8/8/8/4K3 w - - 0 1", PASSERS, 23},
      // Queen g4 (g7 in the zone) and knight h6 (g8, f7): weights 5 + 2,
      // 7 * 7 * 3 / 2 = 73, phase 5 of 24: 15.
      {"queen and knight at the king", "6k1/5ppp/7N/8/6Q1/8/8/6K1 b - - 0 1", KING_ATTACK, 15},
      {"the queen alone", "6k1/5ppp/8/8/6Q1/8/8/6K1 w - - 0 1", KING_ATTACK, 0},
      {"no queen, no attack", "6k1/5ppp/7N/8/6R1/8/8/6K1 b - - 0 1", KING_ATTACK, 0},
      // Colours swapped: the same from Black's side.
      {"black's queen and knight", "6k1/8/8/8/6q1/7n/5PPP/6K1 w - - 0 1", KING_ATTACK, -15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.fen);
    GameState game;
    ASSERT_TRUE(kit::read_game(game, c.fen));
    const Position& p = game.board.position;
    EXPECT_EQ(evaluation_terms(p, c.terms), c.white_view);
    // Added to the evaluation from the side to move's view.
    EXPECT_EQ(evaluate(p, WHITE, c.terms) - evaluate(p, WHITE), c.white_view);
    EXPECT_EQ(evaluate(p, BLACK, c.terms) - evaluate(p, BLACK), -c.white_view);
  }
}

TEST(EvalTerms, NoTermsIsThePlainEvaluationAndBareKingsStayDrawn) {
  for (const char* fen : {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
                          "8/5k2/8/3N4/8/8/2K5/8 w - - 0 1", "8/8/4k3/8/8/3K4/8/8 b - - 0 1"}) {
    SCOPED_TRACE(fen);
    GameState game;
    ASSERT_TRUE(kit::read_game(game, fen));
    const Position& p = game.board.position;
    EXPECT_EQ(evaluation_terms(p, EvalTerms{}), 0);
    for (const unsigned side : {WHITE, BLACK}) EXPECT_EQ(evaluate(p, side, EvalTerms{}), evaluate(p, side));
    if (too_little_material(p)) {
      for (const unsigned side : {WHITE, BLACK}) EXPECT_EQ(evaluate(p, side, ALL), 0);
    }
  }
}

}  // namespace
