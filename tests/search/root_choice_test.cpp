// A search restricted to some root moves: its answer and every line it
// reports start with one of them, it neither reads nor writes the table's
// entry for its root (whose value holds for every move), and a restriction
// that names no move of the position leaves the search free.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "board/notation.h"
#include "movegen/legal.h"
#include "search/search.h"
#include "search/search_helpers.h"
#include "search/tt.h"

namespace {

// The first moves of the lines a search reports.
struct FirstMoves : SearchObserver {
  void iteration_done(const IterationReport& report) override { add(report); }
  void best_move_changed(const IterationReport& report, bool) override { add(report); }
  void add(const IterationReport& report) { firsts.push_back(std::string(report.pv).substr(0, 4)); }
  std::vector<std::string> firsts;
};

std::string text_of(Move move) {
  char text[6];
  move_to_text(text, move);
  return text;
}

std::optional<HashEntry> root_entry(const Board& board) {
  const HashEntry* e = tt_find(board.position.key, board.side_to_move);
  if (e == nullptr) return std::nullopt;
  return *e;
}

bool same_entry(const std::optional<HashEntry>& a, const std::optional<HashEntry>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::memcmp(&*a, &*b, sizeof(HashEntry)) == 0;
}

TEST(RootChoices, TheSearchChoosesAmongThemAlone) {
  struct Case {
    const char* fen;
    std::vector<std::string> choices;
    const char* expected_answer;  // nullptr: any of the choices
  };
  const std::vector<Case> cases = {
      // The quiet start: two poor pawn moves only.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"a2a3", "h2h4"}, nullptr},
      // Mate in two by 1.Kb6 only: without it the rook moves are left.
      {"k7/8/2K5/8/8/8/8/7R w - - 0 1", {"h1g1", "h1h2"}, nullptr},
      // With it among them, it is found.
      {"k7/8/2K5/8/8/8/8/7R w - - 0 1", {"h1g1", "c6b6"}, "c6b6"},
      // A single choice is the answer.
      {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", {"f3g1"}, "f3g1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    tt_clear();
    GameState game;
    ASSERT_TRUE(kit::read_game(game, c.fen));
    // Fill the table for the root first: a search of every move.
    auto free_worker = kit::worker_for(game.board);
    static_cast<void>(kit::search_to_depth(*free_worker, 4));
    const std::optional<HashEntry> before = root_entry(game.board);
    ASSERT_TRUE(before.has_value());

    SearchLimits limits;
    limits.depth = 6;
    for (const std::string& text : c.choices) {
      const Move move = parse_coordinate_move(game.board, text.c_str());
      ASSERT_TRUE(move != 0 && is_legal_move(game.board, move)) << text;
      limits.root_choices[static_cast<std::size_t>(limits.root_choice_count++)] = move;
    }
    auto worker = kit::worker_for(game.board);
    FirstMoves reports;
    worker->signals.clear();
    const std::string answer = text_of(iterative_deepening(*worker, limits, reports));
    EXPECT_NE(std::find(c.choices.begin(), c.choices.end(), answer), c.choices.end()) << answer;
    if (c.expected_answer != nullptr) {
      EXPECT_EQ(answer, c.expected_answer);
    }
    ASSERT_FALSE(reports.firsts.empty());
    for (const std::string& first : reports.firsts)
      EXPECT_NE(std::find(c.choices.begin(), c.choices.end(), first), c.choices.end()) << first;
    EXPECT_TRUE(same_entry(before, root_entry(game.board)));
    // The next search of every move knows nothing of the restriction.
    EXPECT_EQ(worker->root_choice_count, 0);
  }
}

TEST(RootChoices, NoMoveOfThePositionLeavesTheSearchFree) {
  tt_clear();
  GameState game;
  ASSERT_TRUE(kit::read_game(game, "k7/8/2K5/8/8/8/8/7R w - - 0 1"));
  SearchLimits limits;
  limits.depth = 6;
  // A black move in a position where White moves.
  GameState black;
  ASSERT_TRUE(kit::read_game(black, "k7/8/2K5/8/8/8/8/7R b - - 0 1"));
  limits.root_choices[0] = parse_coordinate_move(black.board, "a8a7");
  ASSERT_NE(limits.root_choices[0], 0);
  limits.root_choice_count = 1;
  auto worker = kit::worker_for(game.board);
  FirstMoves reports;
  worker->signals.clear();
  EXPECT_EQ(text_of(iterative_deepening(*worker, limits, reports)), "c6b6");
}

}  // namespace
