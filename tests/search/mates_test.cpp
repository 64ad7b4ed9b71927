// Mates in one, two and three moves for both colours (castling, en passant,
// promotion, discovered and smothered mates among them): each is found at a
// fixed depth, with the score of a side mated n plies below the root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/notation.h"
#include "search/search.h"
#include "search/search_helpers.h"
#include "search/tt.h"

namespace {

TEST(MatesTest, EveryFixtureMateIsFoundWithItsScore) {
  kit::prepare();
  const std::vector<kit::MateCase> cases = kit::read_mate_cases();
  ASSERT_GE(cases.size(), 20u);
  int white = 0, black = 0;
  for (const kit::MateCase& c : cases) {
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
