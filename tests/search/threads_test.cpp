// Searches on several threads: one thread is the plain search, node for
// node; helpers leave the main worker the only one to report and answer,
// with a legal move, and stop with it; a move the table offers for the root
// is taken only when it is a move of the root.
#include "search/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "board/notation.h"
#include "movegen/legal.h"
#include "search/search_helpers.h"
#include "search/tt.h"

namespace {

const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "k7/8/2K5/8/8/8/8/7R w - - 0 1",                                  // mate in two
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",                                 // stalemate
    "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",  // mated
};

// Counts the reports and keeps the last iteration's.
struct Reports : SearchObserver {
  void iteration_done(const IterationReport& report) override {
    ++iterations;
    last_depth = report.depth;
    last_nodes = report.nodes;
  }
  int iterations = 0;
  unsigned last_depth = 0;
  std::uint64_t last_nodes = 0;
};

// True when `move` is the search's proper answer on `board`: a legal move,
// or the mate or stalemate word when there is none.
bool proper_answer(Board board, Move move) {
  MoveEntry legal[MAX_MOVES];
  const int count = generate_legal_moves(board, legal);
  if (count == 0) return move == MOVE_MATED || move == MOVE_STALEMATE;
  return is_legal_move(board, move);
}

TEST(SearchThreads, OneThreadIsThePlainSearch) {
  for (const char* fen : POSITIONS) {
    SCOPED_TRACE(fen);
    GameState game;
    ASSERT_TRUE(kit::read_game(game, fen));
    tt_clear();
    auto plain = kit::worker_for(game.board);
    Reports plain_reports;
    const Move plain_answer = iterative_deepening(*plain, SearchLimits{5, 0}, plain_reports);

    tt_clear();
    SearchThreads threads;
    EXPECT_EQ(threads.set_count(1), 1);
    auto main = kit::worker_for(game.board);
    Reports reports;
    EXPECT_EQ(threads.search(*main, SearchLimits{5, 0}, reports), plain_answer);
    EXPECT_EQ(main->nodes, plain->nodes);
    EXPECT_EQ(reports.last_nodes, plain_reports.last_nodes);
    EXPECT_EQ(threads.helper_nodes(), 0u);
  }
}

TEST(SearchThreads, CountsAreClamped) {
  SearchThreads threads;
  for (const auto& [asked, set] : std::vector<std::pair<int, int>>{{1, 1},
                                                                   {4, 4},
                                                                   {2, 2},
                                                                   {0, 1},
                                                                   {-5, 1},
                                                                   {MAX_SEARCH_THREADS, MAX_SEARCH_THREADS},
                                                                   {MAX_SEARCH_THREADS + 1, MAX_SEARCH_THREADS},
                                                                   {1 << 30, MAX_SEARCH_THREADS},
                                                                   {3, 3}})
    EXPECT_EQ(threads.set_count(asked), set) << asked;
  EXPECT_EQ(threads.count(), 3);
}

// Searches every position to `depth` with each thread count and the
// settings, and checks what every search with helpers must leave: a proper
// answer from the main worker, its reports alone, the helpers gone.
void expect_proper_searches(std::initializer_list<int> counts, unsigned depth, const SearchSettings& settings) {
  for (const int count : counts) {
    SearchThreads threads;
    ASSERT_EQ(threads.set_count(count), count);
    for (const char* fen : POSITIONS) {
      SCOPED_TRACE(std::string(fen) + " threads " + std::to_string(count));
      GameState game;
      ASSERT_TRUE(kit::read_game(game, fen));
      tt_clear();
      auto main = kit::worker_for(game.board);
      Reports reports;
      SearchLimits limits{depth, 0};
      limits.settings = settings;
      const Move answer = threads.search(*main, limits, reports);
      EXPECT_TRUE(proper_answer(game.board, answer));
      EXPECT_EQ(answer, main->root_moves()[0].move);
      // The main worker's iterations are reported, the helpers' are not: at
      // most one report per depth (the plain search begins at depth 2, the
      // extended one at depth 1).
      EXPECT_GE(reports.iterations, 1);
      EXPECT_LE(reports.iterations, static_cast<int>(depth) - (settings.extended ? 0 : 1));
      EXPECT_LE(reports.last_depth, depth);
      // The helpers are gone: the main worker is free for the next search.
      EXPECT_TRUE(main->helpers.empty());
      EXPECT_EQ(main->current_ply, main->ply_stack);
      // The extended search's shared entries count mate scores from their
      // nodes: the mate in two stays a mate, of its length or (when the
      // pruning near the leaves met a longer one first, as it may on several
      // threads) one move longer.
      if (settings.extended && std::string(fen) == POSITIONS[3]) {
        EXPECT_LE(main->root_moves()[0].score, MATE_BASE - 3);
        EXPECT_GE(main->root_moves()[0].score, MATE_BASE - 5);
      }
    }
  }
}

TEST(SearchThreads, HelpersLeaveOneReportingSearchWithAProperAnswer) {
  expect_proper_searches({2, 4}, 6, SearchSettings{});
}

TEST(SearchThreads, TheExtendedSearchOnHelpersGivesAProperAnswer) {
  // The helpers search with the main worker's settings, deeper than the
  // plain search above.
  expect_proper_searches({2, 3}, 8, kit::extended_settings());
}

TEST(SearchThreads, AStoppedSearchStopsItsHelpersToo) {
  // An endless search stopped from another thread at once, a little later
  // and much later, hundreds of times: every search returns with a proper
  // answer and leaves no helper running (the next search would race with it).
  SearchThreads threads;
  ASSERT_EQ(threads.set_count(3), 3);
  GameState game;
  ASSERT_TRUE(kit::read_game(game, POSITIONS[1]));
  tt_clear();
  auto main = kit::worker_for(game.board);
  for (int i = 0; i < 300; ++i) {
    main->board = game.board;
    main->signals.clear();
    std::thread stopper([&main, i] {
      if (i % 3 == 1) std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (i % 3 == 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      main->signals.stop.store(true);
    });
    SearchObserver quiet;
    const Move answer = threads.search(*main, SearchLimits{}, quiet);
    stopper.join();
    // A search stopped before its first root move has no answer yet.
    if (answer != 0) {
      EXPECT_TRUE(proper_answer(game.board, answer)) << i;
    }
    ASSERT_EQ(main->current_ply, main->ply_stack);
  }
}

TEST(SearchThreads, HelpersCountInTheReportedNodes) {
  // Searching a deep enough iteration, the helpers publish their nodes: the
  // last report counts more than the main worker's own.
  SearchThreads threads;
  ASSERT_EQ(threads.set_count(2), 2);
  GameState game;
  ASSERT_TRUE(kit::read_game(game, POSITIONS[1]));
  tt_clear();
  auto main = kit::worker_for(game.board);
  Reports reports;
  threads.search(*main, SearchLimits{7, 0}, reports);
  EXPECT_GT(reports.last_nodes, main->nodes);
  EXPECT_GT(threads.helper_nodes(), 0u);
}

TEST(RootTableMove, OnlyAMoveOfTheRootIsTaken) {
  // The table's entry for the root is deeper than the search may go, so no
  // iteration runs and the entry's move would be the answer as it stands.
  struct Case {
    const char* fen;
    const char* table_move;  // "#" the mate word, "=" the stalemate word
    bool taken;
  };
  const std::vector<Case> cases = {
      {POSITIONS[0], "g1f3", true},
      {POSITIONS[0], "e2e5", false},  // no such move
      {POSITIONS[0], "e7e5", false},  // the other side's
      {POSITIONS[0], "#", false},     // mate word with moves on the board
      {POSITIONS[4], "=", true},      // stalemate word in stalemate
      {POSITIONS[4], "h8g8", false},  // the king's step into check
      {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1d1", true},
      {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1f2", false},  // into the rook's line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.table_move);
    GameState game;
    ASSERT_TRUE(kit::read_game(game, c.fen));
    const Move move = std::string(c.table_move) == "#"   ? MOVE_MATED
                      : std::string(c.table_move) == "=" ? MOVE_STALEMATE
                                                         : parse_coordinate_move(game.board, c.table_move);
    ASSERT_NE(move, 0);
    tt_clear();
    tt_store_result(game.board.position.key, game.board.side_to_move, 10, 25, BOUND_EXACT, move);
    auto worker = kit::worker_for(game.board);
    const Move answer = kit::search_to_depth(*worker, 4).move;
    EXPECT_TRUE(proper_answer(game.board, answer));
    if (c.taken) {
      EXPECT_EQ(answer, move);
    }
  }
}

}  // namespace
