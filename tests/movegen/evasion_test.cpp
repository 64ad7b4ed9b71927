// The check-evasion generator: exact lists for each kind of check, the
// narrowing of the checking line, and pseudo-legal answers left to the
// king test of the next ply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movegen_support.h"

namespace {

using namespace movegen_test;
using List = std::vector<std::string>;

struct EvasionCase {
  const char* name;
  const char* fen;         // the position before the checking move
  const char* move;        // the checking move, "e2e4/kind"
  List expected;           // "king capture" entries hold the exchange score as "X"
  const char* line_after;  // check_line after the call, as square names
};

const EvasionCase CASES[] = {
    {"double check: king moves only",
     "r3k2r/ppp2ppp/8/8/4N3/8/PPP2PPP/R3R1K1 w kq - 0 1",
     "e4f6/0",
     {"e8e7/0/-30000", "e8d7/0/-30000", "e8f8/0/-30000", "e8d8/0/-30000"},
     ""},
    {"knight check: the pawn takes it, then king moves, no interposition",
     "r3k2r/ppp2ppp/8/1N6/8/8/PPP2PPP/R3K2R w KQkq - 0 1",
     "b5d6/0",
     {"c7d6/1/-9290", "e8e7/0/-30000", "e8d7/0/-30000", "e8f8/0/-30000", "e8d8/0/-30000"},
     ""},
    {"pawn check after a double push: en passant from both sides, the king takes",
     "8/8/8/5k2/3p1p2/8/4P3/4K3 w - - 0 1",
     "e2e4/0",
     {"f4e3/2/-9500", "d4e3/2/-9500", "f5e4/1/X", "f5g4/0/-30000", "f5g5/0/-30000", "f5e5/0/-30000", "f5g6/0/-30000",
      "f5f6/0/-30000", "f5e6/0/-30000"},
     ""},
    {"rook check on the file: interpositions by knight and rook, king off the line",
     "r6k/8/8/8/R7/2N5/3P4/4K3 b - - 0 1",
     "a8e8/0",
     {"c3e2/0/-30310", "c3e4/0/-30310", "a4e4/0/-30500", "e1f1/0/-30000", "e1d1/0/-30000", "e1f2/0/-30000"},
     "e2 e3 e4 e5 e6 e7"},
    {"rook check along the eighth rank: four promotion interpositions",
     "K7/4P3/8/7r/8/8/8/7k b - - 0 1",
     "h5h8/0",
     {"e7e8/4/-9401", "e7e8/5/-30005", "e7e8/6/-30025", "e7e8/7/-30050", "a8b7/0/-30000", "a8a7/0/-30000"},
     "b8 c8 d8 e8 f8 g8"},
    {"bishop check: the rook takes by value, knight, pawn and double-push interpositions",
     "4k3/8/1b6/8/8/8/1PP5/RN2K3 b - - 0 1",
     "b6a5/0",
     {"b1d2/0/-30310", "b1c3/0/-30310", "a1a5/1/-9685", "b2b4/0/-30000", "c2c3/0/-30000", "e1f1/0/-30000",
      "e1d1/0/-30000", "e1f2/0/-30000", "e1e2/0/-30000"},
     "b4 c3 d2"},
    {"a pinned knight still takes the checker",
     "4k3/8/8/8/1b5r/8/3N4/4K3 b - - 0 1",
     "h4e4/0",
     {"d2e4/1/-9310", "e1f1/0/-30000", "e1d1/0/-30000", "e1f2/0/-30000"},
     "e2 e3"},
};

using Evasions = MovegenTest;

TEST_F(Evasions, ExactListsAndNarrowedLines) {
  for (const EvasionCase& c : CASES) {
    SCOPED_TRACE(c.name);
    Move move = 0;
    ASSERT_TRUE(set_up_and_play(c.fen, c.move, &move)) << c.move;
    CheckInfo info{};
    ASSERT_NE(detect_check(board, info, move), 0);
    bool refused = true;
    const List got = list_text(generate(board, GEN_EVASIONS, &info, &refused));
    EXPECT_FALSE(refused);
    List expected = c.expected;
    for (std::string& e : expected) {
      if (e.back() != 'X') continue;
      // A king capture, scored by exchange evaluation.
      const unsigned from = 8 * ('8' - e[1]) + (e[0] - 'a'), to = 8 * ('8' - e[3]) + (e[2] - 'a');
      e.pop_back();
      e += std::to_string(exchange_on(board, static_cast<Piece>(12 - board.side_to_move), static_cast<Square>(from),
                                      static_cast<Square>(to)));
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(info.check_line, squares(c.line_after));
    take_back();
  }
}

int legal_moves_count(GameState& game, const std::vector<MoveEntry>& list) {
  int n = 0;
  for (const MoveEntry& e : list) n += legal_by_generator(game, e.move);
  return n;
}

TEST_F(Evasions, PseudoLegalAnswersAreRefutedOneTurnLater) {
  // The pinned knight's capture is listed, and the opponent's generator
  // refuses the position after it.
  Move move = 0;
  ASSERT_TRUE(set_up_and_play("4k3/8/8/8/1b5r/8/3N4/4K3 b - - 0 1", "h4e4/0", &move));
  CheckInfo info{};
  detect_check(board, info, move);
  const std::vector<MoveEntry> list = generate(board, GEN_EVASIONS, &info);
  const MoveEntry* pinned = find_entry(list, "d2e4/1");
  ASSERT_NE(pinned, nullptr);
  EXPECT_FALSE(legal_by_generator(game, pinned->move));
  const MoveEntry* step = find_entry(list, "e1d1/0");
  ASSERT_NE(step, nullptr);
  EXPECT_TRUE(legal_by_generator(game, step->move));
  take_back();
  // King steps onto attacked squares are listed, and refused later: the
  // rook checks along the first rank and still covers f1 behind the king,
  // the bishop on c5 covers f2, the knight on c3 covers e2; only d2 is safe.
  ASSERT_TRUE(set_up_and_play("r3k3/8/8/2b5/8/2n5/8/4K3 b - - 0 1", "a8a1/0", &move));
  detect_check(board, info, move);
  const std::vector<MoveEntry> steps = generate(board, GEN_EVASIONS, &info);
  EXPECT_EQ(list_text(steps), (List{"e1f1/0/-30000", "e1f2/0/-30000", "e1e2/0/-30000", "e1d2/0/-30000"}));
  EXPECT_EQ(legal_moves_count(game, steps), 1);
  EXPECT_TRUE(legal_by_generator(game, steps.back().move));
  take_back();
}

TEST_F(Evasions, TheLineIsNarrowedEvenWhenTheListIsRefused) {
  Move move = 0;
  CheckInfo info{};
  // The pinned black rook has left the long diagonal with check: the white
  // bishop can take the king, and the line is narrowed all the same.
  ASSERT_TRUE(set_up_and_play("7k/6r1/8/8/8/8/8/B3K3 b - - 0 1", "g7e7/0", &move));
  detect_check(board, info, move);
  bool refused = false;
  generate(board, GEN_EVASIONS, &info, &refused);
  EXPECT_TRUE(refused);
  EXPECT_EQ(info.check_line, squares("e2 e3 e4 e5 e6"));
  take_back();
}

}  // namespace
