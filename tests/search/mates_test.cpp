// Mates in one, two and three moves for both colours (castling, en passant,
// promotion, discovered and smothered mates among them): each is found at a
// fixed depth, with the score of a side mated n plies below the root.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/notation.h"
#include "search/search.h"
#include "search/search_helpers.h"
#include "search/tt.h"

namespace {

struct MateCase {
  std::string fen;
  int moves_to_mate = 0;
  std::vector<std::string> mating_moves;  // every first move that mates that fast
};

// Reads lines "FEN; mate N; moves m1 m2 ..." ('#' starts a comment line).
std::vector<MateCase> read_mate_cases() {
  std::ifstream in(std::string(WELKOR_TEST_DATA) + "/search_mates.txt");
  std::vector<MateCase> cases;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t a = line.find(';');
    const std::size_t b = line.find(';', a + 1);
    if (a == std::string::npos || b == std::string::npos) {
      ADD_FAILURE() << "malformed line: " << line;
      continue;
    }
    MateCase c;
    c.fen = line.substr(0, a);
    std::istringstream mate(line.substr(a + 1, b - a - 1));
    std::string word;
    mate >> word >> c.moves_to_mate;
    std::istringstream moves(line.substr(b + 1));
    moves >> word;
    for (std::string m; moves >> m;) c.mating_moves.push_back(m);
    cases.push_back(c);
  }
  return cases;
}

TEST(MatesTest, EveryFixtureMateIsFoundWithItsScore) {
  kit::prepare();
  const std::vector<MateCase> cases = read_mate_cases();
  ASSERT_GE(cases.size(), 20u);
  int white = 0, black = 0;
  for (const MateCase& c : cases) {
    SCOPED_TRACE(c.fen);
    ASSERT_TRUE(c.moves_to_mate >= 1 && c.moves_to_mate <= 3);
    ASSERT_FALSE(c.mating_moves.empty());
    GameState game;
    ASSERT_TRUE(kit::read_game(game, c.fen));
    (game.board.side_to_move == WHITE ? white : black) += 1;

    // Mated 2n - 1 plies below the root; the search must see it by depth 2n.
    const unsigned depth = 2 * static_cast<unsigned>(c.moves_to_mate);
    tt_clear();
    tt_generation = 1;
    auto worker = kit::worker_for(game.board);
    const MoveEntry answer = kit::search_to_depth(*worker, depth);

    EXPECT_EQ(worker->current_ply, worker->ply_stack);
    EXPECT_EQ(answer.score, MATE_BASE - static_cast<int>(depth - 1));
    EXPECT_LE(worker->iteration_depth, depth) << "the mate line did not end the search";
    char text[8];
    move_to_text(text, answer.move);
    bool listed = false;
    for (const std::string& m : c.mating_moves) listed = listed || m == text;
    EXPECT_TRUE(listed) << "played " << text;
  }
  EXPECT_GE(white, 8);
  EXPECT_GE(black, 8);
}

}  // namespace
