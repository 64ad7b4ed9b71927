// Searches of several lines, both searches and on one or two threads: every
// completed iteration reports its lines best first, each from another root
// move (line k leaves out the moves of the lines before it) and all of the
// same depth, as many as asked or as the root has legal moves; line k's
// value is the value of a search without the moves of the lines before it;
// the answer is line 1's move; a restriction of the root still holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "board/notation.h"
#include "movegen/legal.h"
#include "search/ext_search.h"
#include "search/search.h"
#include "search/search_helpers.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {

// Line 1 mates at once (Re8#), line 2 wins the queen (Bxa5), every other
// move leaves White a piece down.
const std::string KNOWN_ORDER = "6k1/5ppp/8/q7/8/8/3B1PPP/4R1K1 w - - 0 1";
// Three legal moves only.
const std::string THREE_MOVES = "k7/8/8/8/8/8/8/K7 w - - 0 1";
const std::string MIDDLE_GAME = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";

struct Line {
  unsigned place;
  int score;
  std::string first;
};

// The lines reported, by depth; new bests within an iteration counted.
struct LinesSeen : SearchObserver {
  void iteration_done(const IterationReport& report) override {
    const std::string pv = report.pv;
    by_depth[report.depth].push_back(Line{report.line, report.score, pv.substr(0, pv.find(' '))});
  }
  void best_move_changed(const IterationReport&, bool) override { ++new_bests; }
  std::map<unsigned, std::vector<Line>> by_depth;
  int new_bests = 0;
};

std::string text_of(Move move) {
  char text[6];
  move_to_text(text, move);
  return text;
}

std::vector<std::string> legal_texts(GameState& game) {
  MoveEntry moves[MAX_MOVES];
  const int count = generate_legal_moves(game.board, moves);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(text_of(moves[i].move));
  return texts;
}

SearchSettings settings_of(bool extended) { return extended ? kit::extended_settings() : SearchSettings{}; }

// Searches the game's position for `lines` lines to `depth` on `threads`
// threads; returns the answer.
std::string search_lines(GameState& game, const SearchLimits& base, int lines, int threads, LinesSeen& seen) {
  auto worker = kit::worker_for(game.board);
  SearchLimits limits = base;
  limits.lines = lines;
  worker->signals.clear();
  SearchThreads pool;
  EXPECT_EQ(pool.set_count(threads), threads);
  return text_of(pool.search(*worker, limits, seen));
}

// Every depth holds `expected` lines, places 1 to `expected` in order,
// best first, each from another legal move; the answer is the deepest line 1.
void check_lines(const LinesSeen& seen, const std::vector<std::string>& legal, std::size_t expected,
                 const std::string& answer) {
  ASSERT_FALSE(seen.by_depth.empty());
  EXPECT_EQ(seen.new_bests, 0);
  for (const auto& [depth, lines] : seen.by_depth) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    ASSERT_EQ(lines.size(), expected);
    std::vector<std::string> firsts;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      EXPECT_EQ(lines[k].place, k + 1);
      if (k > 0) {
        EXPECT_LE(lines[k].score, lines[k - 1].score);
      }
      EXPECT_NE(std::find(legal.begin(), legal.end(), lines[k].first), legal.end()) << lines[k].first;
      EXPECT_EQ(std::find(firsts.begin(), firsts.end(), lines[k].first), firsts.end()) << lines[k].first;
      firsts.push_back(lines[k].first);
    }
  }
  EXPECT_EQ(answer, seen.by_depth.rbegin()->second.front().first);
}

// Searches every case for each search on `threads` threads and checks its lines.
void check_every_case(int threads) {
  struct Case {
    std::string fen;
    int lines;
    unsigned depth;
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {KNOWN_ORDER, 3, 6, 3},
      {MIDDLE_GAME, 4, 6, 4},
      // More lines than legal moves: one line per legal move.
      {THREE_MOVES, 8, 5, 3},
      // Every legal move of the start.
      {START_POSITION_FEN, MAX_SEARCH_LINES, 3, 20},
  };
  for (const bool extended : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.fen + (extended ? " extended" : " plain") + " threads " + std::to_string(threads));
      tt_clear();
      GameState game;
      ASSERT_TRUE(kit::read_game(game, c.fen));
      SearchLimits limits{c.depth, 0};
      limits.settings = settings_of(extended);
      LinesSeen seen;
      const std::string answer = search_lines(game, limits, c.lines, threads, seen);
      check_lines(seen, legal_texts(game), c.expected, answer);
      if (c.fen == KNOWN_ORDER) {
        // The mate, the queen, then a piece down: scores far apart.
        const std::vector<Line>& last = seen.by_depth.rbegin()->second;
        EXPECT_EQ(last[0].first, "e1e8");
        EXPECT_GE(last[0].score, (extended ? EXT_MATE_BOUND : TT_MATE_BOUND));
        EXPECT_EQ(last[1].first, "d2a5");
        EXPECT_GT(last[1].score, 500);
        EXPECT_LT(last[2].score, last[1].score - 500);
      }
    }
}

TEST(SearchLines, EveryIterationShowsTheBestMovesBestFirst) { check_every_case(1); }

// The helpers search the same lines beside the main worker, which alone reports.
TEST(SearchLines, SeveralThreadsShowTheLinesAsOneDoes) { check_every_case(2); }

// Line k is the best of the root without the moves of lines 1 to k-1: a
// search restricted to the other moves finds its move and, for the plain
// search whose values are exact at the root, its value.
TEST(SearchLines, LineKIsTheBestWithoutTheLinesBeforeIt) {
  for (const std::string& fen : {KNOWN_ORDER, MIDDLE_GAME})
    for (const bool extended : {false, true}) {
      SCOPED_TRACE(fen + (extended ? " extended" : " plain"));
      tt_clear();
      GameState game;
      ASSERT_TRUE(kit::read_game(game, fen));
      SearchLimits limits{5, 0};
      limits.settings = settings_of(extended);
      LinesSeen seen;
      static_cast<void>(search_lines(game, limits, 3, 1, seen));
      const std::vector<Line>& lines = seen.by_depth.rbegin()->second;
      ASSERT_EQ(lines.size(), 3u);
      const std::vector<std::string> legal = legal_texts(game);
      for (std::size_t k = 1; k < lines.size(); ++k) {
        SCOPED_TRACE("line " + std::to_string(k + 1));
        // The moves after the lines before it.
        SearchLimits rest{seen.by_depth.rbegin()->first, 0};
        rest.settings = limits.settings;
        for (const std::string& text : legal) {
          bool earlier = false;
          for (std::size_t j = 0; j < k; ++j) earlier = earlier || lines[j].first == text;
          if (!earlier)
            rest.root_choices[static_cast<std::size_t>(rest.root_choice_count++)] =
                parse_coordinate_move(game.board, text.c_str());
        }
        tt_clear();
        auto worker = kit::worker_for(game.board);
        worker->signals.clear();
        SearchObserver quiet;
        const Move best = iterative_deepening(*worker, rest, quiet);
        const int score = worker->root_moves()[0].score;
        if (!extended) {
          EXPECT_EQ(text_of(best), lines[k].first);
          EXPECT_EQ(score, lines[k].score);
        } else {
          // The extended search's windows and pruning depend on the table's
          // contents: the restricted search finds line k's move or one of
          // nearly its value, and the same move's value may move a little
          // more with what the table holds.
          const int apart = std::abs(score - lines[k].score);
          EXPECT_TRUE(text_of(best) == lines[k].first || apart <= 40)
              << text_of(best) << " " << score << " vs " << lines[k].first << " " << lines[k].score;
          EXPECT_LE(apart, 100) << text_of(best) << " vs " << lines[k].first;
        }
      }
    }
}

TEST(SearchLines, ARestrictedRootShowsItsMovesOnly) {
  const std::vector<std::string> choices = {"a2a3", "h2h4", "g1f3"};
  for (const bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "extended" : "plain");
    tt_clear();
    GameState game;
    ASSERT_TRUE(kit::read_game(game, START_POSITION_FEN));
    SearchLimits limits{5, 0};
    limits.settings = settings_of(extended);
    for (const std::string& text : choices)
      limits.root_choices[static_cast<std::size_t>(limits.root_choice_count++)] =
          parse_coordinate_move(game.board, text.c_str());
    LinesSeen seen;
    const std::string answer = search_lines(game, limits, 5, 1, seen);
    check_lines(seen, choices, choices.size(), answer);
    EXPECT_EQ(answer, "g1f3");
  }
}

TEST(SearchLines, ARootWithoutMovesIsMateOrStalemateAsForOneLine) {
  struct Case {
    const char* fen;
    Move answer;
  };
  const std::vector<Case> cases = {{"6rk/5Npp/8/8/8/8/8/6K1 b - - 0 1", MOVE_MATED},
                                   {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", MOVE_STALEMATE}};
  for (const bool extended : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.fen) + (extended ? " extended" : " plain"));
      tt_clear();
      GameState game;
      ASSERT_TRUE(kit::read_game(game, c.fen));
      SearchLimits limits{4, 0};
      limits.settings = settings_of(extended);
      limits.lines = 3;
      auto worker = kit::worker_for(game.board);
      worker->signals.clear();
      SearchObserver quiet;
      EXPECT_EQ(iterative_deepening(*worker, limits, quiet), c.answer);
    }
}

}  // namespace
