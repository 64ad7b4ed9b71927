// Colour symmetry of the evaluation over the perft and test-suite positions.
//
// Every position is set up from its text, and so is its colour-swapped twin.
// Two twins are used:
//  - the mirror (ranks flipped, colours and side swapped): equal scores,
//    except for the one table that is not symmetric between the wings (rank 3
//    of the opening pawn table, c3 against f3), whose share is worked out
//    square by square;
//  - the board turned by 180 degrees with colours and side swapped: this is
//    the symmetry black pieces read the tables with, so scores are equal with
//    no exception.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_helpers.h"
#include "board/psq.h"
#include "board/tables.h"
#include "eval/eval.h"
#include "eval/suite_positions.h"

namespace {

using eval_fixture::Fen;
using eval_fixture::mirrored;
using eval_fixture::other_side;
using eval_fixture::read_positions;
using eval_fixture::swap_case;

// Board turned by 180 degrees, colours swapped.  Castling rights do not
// survive the turn (the kings leave their home squares).
Fen turned(const Fen& f) {
  std::string placement(f.placement.rbegin(), f.placement.rend());
  std::string ep = f.ep;
  if (ep != "-") {
    ep[0] = static_cast<char>('a' + 'h' - ep[0]);
    ep[1] = static_cast<char>('1' + '8' - ep[1]);
  }
  return {swap_case(placement), other_side(f.side), "-", ep};
}

// White's view of the part of the score that the mirror does not preserve:
// for each pawn, its table entry minus the entry of the same square seen
// from the other wing.
int wing_asymmetry(const Position& position) {
  const PieceSquareTable t = PHASE_TABLES[KIND_PAWN][position.material_units];
  int sum = 0;
  for (int s = 0; s < 64; ++s) {
    if (position.board[s] == WHITE_PAWN) sum += t[s] - t[s ^ 7];
    if (position.board[s] == BLACK_PAWN) sum += t[s ^ 56] - t[s ^ 63];
  }
  return sum;
}

// A file of the test data.  A parametrised test shows it by its stem
// ("wac"), which CTest then uses as the last part of the test's name.
struct DataFile {
  const char* name;
};

void PrintTo(const DataFile& file, std::ostream* out) {
  const std::string name = file.name;
  *out << name.substr(0, name.find('.'));
}

class EvalMirrorTest : public ::testing::TestWithParam<DataFile> {
 protected:
  void SetUp() override { kit::prepare(); }

  // The score of a position text, read the engine's way, from the view of
  // its side to move.
  static ::testing::AssertionResult score_of(const Fen& f, int& score, int* terms = nullptr) {
    GameState game;
    if (!kit::read_game(game, f.text())) return ::testing::AssertionFailure() << "refused: " << f.text();
    score = evaluate(game.board.position, game.board.side_to_move);
    if (terms != nullptr) *terms = evaluation_terms(game.board.position, ALL_TERMS);
    return ::testing::AssertionSuccess();
  }
  static constexpr EvalTerms ALL_TERMS{true, true, true};
};

TEST_P(EvalMirrorTest, TwinsScoreAlike) {
  const std::vector<Fen> positions = read_positions(GetParam().name);
  ASSERT_GT(positions.size(), 20u);
  int scored = 0, corrected = 0, terms_scored = 0;
  GameState game;
  for (const Fen& f : positions) {
    ASSERT_TRUE(kit::read_game(game, f.text())) << f.text();
    const int score = evaluate(game.board.position, game.board.side_to_move);
    const int sign = game.board.side_to_move == WHITE ? 1 : -1;
    // The extended terms keep no wing asymmetry: a twin's terms are the
    // negation of the original's, from White's view.
    const int terms = evaluation_terms(game.board.position, ALL_TERMS);
    terms_scored += terms != 0;
    const int asymmetry = wing_asymmetry(game.board.position);
    scored += score != 0;
    corrected += asymmetry != 0;

    const Fen m = mirrored(f);
    int mirrored_score = 0;
    int mirrored_terms = 0;
    ASSERT_TRUE(score_of(m, mirrored_score, &mirrored_terms));
    EXPECT_EQ(score, mirrored_score + sign * asymmetry) << f.text() << "  mirrored: " << m.text();
    EXPECT_EQ(terms, -mirrored_terms) << f.text() << "  mirrored: " << m.text();

    const Fen t = turned(f);
    int turned_score = 0;
    int turned_terms = 0;
    ASSERT_TRUE(score_of(t, turned_score, &turned_terms));
    EXPECT_EQ(score, turned_score) << f.text() << "  turned: " << t.text();
    EXPECT_EQ(terms, -turned_terms) << f.text() << "  turned: " << t.text();
  }
  // The oracle must have had something to compare.
  EXPECT_GT(scored, static_cast<int>(positions.size()) / 2);
  EXPECT_GT(terms_scored, static_cast<int>(positions.size()) / 2);
  RecordProperty("positions", static_cast<int>(positions.size()));
  RecordProperty("with_wing_asymmetry", corrected);
}

INSTANTIATE_TEST_SUITE_P(DataFiles, EvalMirrorTest,
                         ::testing::Values(DataFile{"perft.epd"}, DataFile{"wac.epd"}, DataFile{"bk.epd"}));

// The twins themselves, on a position with castling rights and an
// en-passant square.
TEST(EvalMirrorTwins, TextsOfTheTwins) {
  const Fen f{"r3k2r/pp1n1ppp/8/2pP4/8/2N5/PP3PPP/R3K2R", "w", "Kq", "c6"};
  EXPECT_EQ(mirrored(f).text(), "r3k2r/pp3ppp/2n5/8/2Pp4/8/PP1N1PPP/R3K2R b Qk c3");
  EXPECT_EQ(turned(f).text(), "r2k3r/ppp3pp/5n2/8/4pP2/8/PPP1N1PP/R2K3R b - f3");
}

}  // namespace
