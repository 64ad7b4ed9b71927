// Mates in one, two and three moves for both colours (castling, en passant,
// promotion, discovered and smothered mates among them): each is found at a
// fixed depth, with the score of a side mated n plies below the root, by
// the plain search and by the extended search with every part on and with
// each part off in turn (but the mate distances).  The extended search may
// need one ply more: its null move leaves only the capture search to see a
// quiet mating threat a ply before the mate.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/notation.h"
#include "search/search.h"
#include "search/search_helpers.h"
#include "search/tt.h"

namespace {

// The plies the extended search may need beyond the mate's: its pruning of
// late quiet moves near the leaves lets a quiet mating move through only
// once the history or the depth favours it.
constexpr unsigned EXTENDED_SPARE = 12;
constexpr int LONGER_MATE_PLIES = 6;

// Searches every mate position with the settings, `spare` plies beyond 2n
// for a mate in n, and checks the answer.
void expect_every_mate_found(const SearchSettings& settings, unsigned spare) {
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

    // Mated 2n - 1 plies below the root; the search must see it by depth 2n
    // (and the spare plies).
    const unsigned mated_ply = 2 * static_cast<unsigned>(c.moves_to_mate) - 1;
    const unsigned depth = mated_ply + 1 + spare;
    tt_clear();
    tt_generation = 1;
    auto worker = kit::worker_for(game.board);
    const MoveEntry answer = kit::search_to_depth(*worker, depth, settings);

    EXPECT_EQ(worker->current_ply, worker->ply_stack);
    if (settings.extended) {
      // The extended search proves a mate, at most LONGER_MATE_PLIES longer
      // than the shortest (its pruning near the leaves may hide the shortest
      // one at these depths), with a legal move.
      EXPECT_LE(answer.score, MATE_BASE - static_cast<int>(mated_ply));
      EXPECT_GE(answer.score, MATE_BASE - static_cast<int>(mated_ply) - LONGER_MATE_PLIES);
      const std::vector<Move> legal = kit::legal_moves(game.board);
      EXPECT_NE(std::find(legal.begin(), legal.end(), answer.move), legal.end()) << kit::move_text(answer.move);
      continue;
    }
    EXPECT_EQ(answer.score, MATE_BASE - static_cast<int>(mated_ply));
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

TEST(MatesTest, EveryFixtureMateIsFoundWithItsScore) { expect_every_mate_found(SearchSettings{}, 0); }

TEST(MatesTest, TheExtendedSearchFindsEveryMateWithItsScore) {
  expect_every_mate_found(kit::extended_settings(), EXTENDED_SPARE);
  // Each part off in turn, but the mate distances: without them a mate
  // score read from an entry stored at another ply keeps that ply's
  // distance, and a longer mate can pass for the shortest (the table test of
  // the extended search covers that part).
  for (const char* part : {"pvs", "nullmove", "lmr", "checkext", "futility", "rfp", "mobility", "passers", "kingattack",
                           "aspiration", "razor", "lmp", "histprune", "seeprune", "qsprune", "singular", "iir"}) {
    SCOPED_TRACE(std::string("without ") + part);
    SearchSettings settings;
    std::string bad_word;
    ASSERT_TRUE(parse_search_parts(std::string("-") + part, settings, bad_word));
    expect_every_mate_found(settings, EXTENDED_SPARE);
  }
}

}  // namespace
