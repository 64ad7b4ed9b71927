// Robustness of the search on positions far from the usual: random games
// searched at small depths, the largest material the board can hold, narrow
// endgames searched towards the deepest iteration and stopped from another
// thread, and games long enough to have compacted the key history.  After
// every search the stack is back at its base record, the position and its
// history are exactly as before, and the answer is a legal move (judged by
// the board tests' mailbox lister) or the result word the root calls for.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "board/attacks.h"
#include "board/board_helpers.h"
#include "board/fen.h"
#include "movegen/perft.h"
#include "protocol/game.h"
#include "protocol/setup.h"
#include "search/draw.h"
#include "search/report.h"
#include "search/search.h"
#include "search/search_helpers.h"
#include "search/stack.h"
#include "search/tt.h"

namespace {

using test_support::Rng;

// Everything a search must leave as it found it.
struct GameState {
  Position position;
  std::uint32_t side;
  KeyRecord* top;
  std::vector<KeyRecord> history;
  GameSnapshot snapshot;
};

GameState capture_state() {
  return GameState{position, side_to_move, history_top, std::vector<KeyRecord>(KeyHistory, history_top + 1),
                   game_snapshot};
}

void expect_state_kept(const GameState& before, const std::string& what) {
  board_test::expect_same_state(before.position, before.side, before.top, what.c_str());
  ASSERT_EQ(history_top, before.top) << what;
  for (std::size_t i = 0; i < before.history.size(); ++i) {
    EXPECT_EQ(KeyHistory[i].key, before.history[i].key) << what << " record " << i;
    // The top record's move is the last one made from the position: scratch.
    if (i + 1 < before.history.size()) {
      EXPECT_EQ(KeyHistory[i].move, before.history[i].move) << what << " record " << i;
    }
    EXPECT_EQ(KeyHistory[i].reversible_plies, before.history[i].reversible_plies) << what << " record " << i;
  }
  EXPECT_EQ(std::memcmp(&game_snapshot, &before.snapshot, sizeof(GameSnapshot)), 0) << what;
  EXPECT_EQ(current_ply, ply_stack) << what;
  EXPECT_TRUE(board_test::position_ok()) << what;
}

class RobustSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    board_test::prepare();
    reset_search_stack();
    clear_search_signals();
    search_signals.failing_low = false;
  }
  void TearDown() override {
    reset_search_stack();
    clear_search_signals();
  }

  static void set_up(const std::string& fen) { ASSERT_TRUE(set_position(fen.c_str(), false)) << fen; }

  static std::string fen_now() {
    char buffer[128];
    fen_write(buffer);
    return buffer;
  }

  // Searches to a fixed depth on this thread.
  static void search_to(unsigned depth) {
    SearchObserver quiet;
    clear_search_signals();
    iterative_deepening(SearchLimits{depth, 0}, quiet);
  }

  // Searches with the deepest limit until another thread raises the stop
  // flag after `ms` milliseconds (or the search ends by itself first).
  static void search_stopped_after(unsigned ms) {
    clear_search_signals();
    std::atomic<bool> done{false};
    std::thread timer([ms, &done] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      search_signals.stop = true;
    });
    SearchObserver quiet;
    iterative_deepening(SearchLimits{}, quiet);
    done = true;
    timer.join();
    clear_search_signals();
  }

  // Judges the search's answer.  A completed search leaves a legal move, or
  // the result word when the root has none.  A stopped search may leave
  // less: no move, or a generated move not yet refuted (the first of the
  // root list); the engine's turn checks the answer and falls back on the
  // legal moves.  Never anything else.
  static ::testing::AssertionResult answer_is_sound(bool completed) {
    current_ply = ply_stack;
    const Move answer = root_moves[0].move;
    const std::vector<Move> legal = board_test::legal_moves();
    const Move result_word = king_in_check(side_to_move) ? MOVE_MATED : MOVE_STALEMATE;
    if (legal.empty() && answer == result_word) return ::testing::AssertionSuccess();
    if (std::find(legal.begin(), legal.end(), answer) != legal.end()) return ::testing::AssertionSuccess();
    // A root drawn by rule is not searched; the answer then comes from the
    // table or is empty.
    if (answer == 0 && (!completed || draw_by_rule(1))) return ::testing::AssertionSuccess();
    if (!completed) {
      const std::vector<Move> generated = board_test::pseudo_moves();
      if (std::find(generated.begin(), generated.end(), answer) != generated.end())
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "answer " << board_test::move_text(answer) << " (" << std::hex << answer
                                         << ") in " << fen_now() << (completed ? " after a completed search" : "");
  }

  // Sets the position up, searches it until the stop after `ms` milliseconds
  // (or its own end) and judges the state and the answer.
  static void stopped_search_is_sound(const char* fen, unsigned ms, bool completed) {
    set_up(fen);
    const GameState before = capture_state();
    search_stopped_after(ms);
    expect_state_kept(before, fen);
    EXPECT_TRUE(answer_is_sound(completed)) << fen;
  }

  // Plays random legal moves into the game, as game moves; stops early when
  // the side to move has none.
  static void random_playout(Rng& rng, unsigned plies) {
    for (unsigned i = 0; i < plies; ++i) {
      current_ply = ply_stack;
      const std::vector<Move> legal = board_test::legal_moves();
      if (legal.empty()) return;
      ASSERT_TRUE(apply_game_move(legal[rng.below(static_cast<unsigned>(legal.size()))]));
    }
  }
};

TEST_F(RobustSearch, RandomGamesSearchedAtSmallDepths) {
  Rng rng(7);
  for (int game = 0; game < 24; ++game) {
    set_up(START_POSITION_FEN);
    random_playout(rng, rng.below(160));
    const GameState before = capture_state();
    const std::string what = "game " + std::to_string(game) + ": " + fen_now();
    search_to(game % 4 == 0 ? 4 : 3);
    expect_state_kept(before, what);
    EXPECT_TRUE(answer_is_sound(true)) << what;
  }
}

// Positions with far more material than a game can reach, all accepted by
// setup: the longest move lists (28 queens, 252 material units), rows of
// pawns about to promote, walls of minor pieces and rooks, a root without a
// legal move and the bare kings.
const char* const CROWDED[] = {
    "qqqqqqqq/q2k4/8/8/8/8/Q2K4/QQQQQQQQ w - -",
    "qqqqqqqq/q2k4/8/8/8/8/Q2K4/QQQQQQQQ b - -",
    "QQQQQQQQ/QQQQQQQQ/QQQQ4/8/8/8/8/k6K b - -",
    "qqqkqqqq/qqqqqqq1/8/8/8/8/1QQQQQQQ/QQQKQQQQ w - -",
    "qqqkqqqq/qqqqqqq1/8/8/8/8/1QQQQQQQ/QQQKQQQQ b - -",
    "7k/PPPPP3/8/8/8/8/ppppp3/7K w - -",
    "7k/PPPPP3/8/8/8/8/ppppp3/7K b - -",
    "3k4/P6P/8/8/8/8/p6p/3K4 b - -",
    "K7/RRRRRRR1/BBBBBBBB/NNNNNNNN/nnnnnnnn/bbbbbbbb/rrrrrrr1/k7 w - -",
    "7k/8/8/8/8/8/8/K7 w - -",
};

TEST_F(RobustSearch, CrowdedBoardsAtFixedDepthAndStopped) {
  for (const char* fen : CROWDED) {
    // The engine's generators and legality test count the root's legal
    // moves as the independent lister does.
    set_up(fen);
    current_ply = ply_stack;
    EXPECT_EQ(perft(1), board_test::legal_moves().size()) << fen;
    for (int run = 0; run < 2; ++run) {
      set_up(fen);
      const GameState before = capture_state();
      const std::string what = std::string(fen) + (run == 0 ? " depth 3" : " stopped");
      if (run == 0)
        search_to(3);
      else
        search_stopped_after(150);
      expect_state_kept(before, what);
      EXPECT_TRUE(answer_is_sound(run == 0)) << what;
    }
  }
}

// Narrow endgames: few moves per node, so the iterations run deep, towards
// the stack's last records.
const char* const NARROW[] = {
    "8/8/8/4k3/8/8/4P3/4K3 w - -",
    "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - -",
    "7k/8/8/8/8/8/8/K7 w - -",
    "8/8/1p6/1P6/8/8/8/k1K5 w - -",
    "8/6pk/6p1/6P1/6P1/8/8/6K1 b - -",
    "k7/p7/P7/8/8/8/8/7K w - -",
    "8/8/8/8/8/5k2/7p/7K w - -",
    "7K/8/k1P5/7p/8/8/8/8 w - -",
};

TEST_F(RobustSearch, NarrowEndgamesTowardsTheDeepestIteration) {
  for (const char* fen : NARROW) {
    stopped_search_is_sound(fen, 400, false);
  }
}

// Endgames whose search tree is so small that every iteration up to the
// deepest, 63, completes in well under a second: the whole stack in use.
const char* const DEEPEST[] = {
    "K7/P1k5/8/8/8/8/8/8 b - -",
    "7k/5K2/7P/8/8/8/8/8 w - -",
};

TEST_F(RobustSearch, EveryIterationUpToTheDeepest) {
  for (const char* fen : DEEPEST) {
    // The stop is only a guard against a search that never ends: these
    // searches take well under a second even in a sanitizer build.
    stopped_search_is_sound(fen, 300000, true);
    EXPECT_EQ(iteration_depth, 64u) << fen;
  }
}

TEST_F(RobustSearch, StopAtRandomMomentsOfRandomGames) {
  // The stop flag raised at any moment, from the very start of the search
  // to well into it.
  // A completed search right after the stopped one must not trip over
  // anything the stop left behind.
  Rng rng(99);
  for (int game = 0; game < 30; ++game) {
    set_up(START_POSITION_FEN);
    random_playout(rng, rng.below(120));
    const GameState before = capture_state();
    const std::string what = "game " + std::to_string(game) + ": " + fen_now();
    search_stopped_after(rng.below(60));
    expect_state_kept(before, what);
    EXPECT_TRUE(answer_is_sound(false)) << what;
    search_to(2);
    expect_state_kept(before, what + " searched again");
    EXPECT_TRUE(answer_is_sound(true)) << what << " searched again";
  }
}

TEST_F(RobustSearch, LongGameWithACompactedKeyHistory) {
  // More game moves than the key history holds: mostly quiet piece moves,
  // a pawn move or capture now and then, and searches between them.
  set_up(START_POSITION_FEN);
  Rng rng(5);
  int longest = 0;
  int length = 0;
  for (int ply = 0; ply < 1600; ++ply) {
    current_ply = ply_stack;
    const auto [quiet, other] = test_support::split_reversible(board_test::legal_moves());
    if (quiet.empty() && other.empty()) {
      set_up(START_POSITION_FEN);
      length = 0;
      continue;
    }
    const std::vector<Move>& pool = quiet.empty() || (!other.empty() && rng.below(100) < 2) ? other : quiet;
    ASSERT_TRUE(apply_game_move(pool[rng.below(static_cast<unsigned>(pool.size()))]));
    ASSERT_GE(history_top, KeyHistory);
    ASSERT_LT(history_top, KeyHistory + KEY_HISTORY_SIZE);
    longest = std::max(longest, ++length);
    if (ply % 150 == 149) {
      const GameState before = capture_state();
      search_to(4);
      expect_state_kept(before, "ply " + std::to_string(ply) + ": " + fen_now());
      EXPECT_TRUE(answer_is_sound(true)) << "ply " << ply;
    }
  }
  EXPECT_GT(longest, KEY_HISTORY_SIZE);
}

TEST_F(RobustSearch, KeyHistoryFullOfReversibleMoves) {
  // Only reversible moves: the fifty-move rule is reached early and the
  // history is compacted again and again; every search still ends balanced.
  set_up("r3k3/8/8/p1p1p1p1/P1P1P1P1/8/8/4K2R w - -");
  Rng rng(3);
  for (int ply = 0; ply < 1500; ++ply) {
    current_ply = ply_stack;
    const std::vector<Move> legal = board_test::legal_moves();
    ASSERT_FALSE(legal.empty()) << fen_now();
    std::vector<Move> quiet;
    for (Move m : legal)
      if (move_kind(m) == MoveKind::Quiet) quiet.push_back(m);
    if (quiet.empty()) quiet = legal;
    ASSERT_TRUE(apply_game_move(quiet[rng.below(static_cast<unsigned>(quiet.size()))]));
    ASSERT_LT(history_top, KeyHistory + KEY_HISTORY_SIZE);
    if (ply % 250 == 249) {
      EXPECT_TRUE(draw_by_rule(2)) << "ply " << ply;
      const GameState before = capture_state();
      search_to(5);
      expect_state_kept(before, "ply " + std::to_string(ply));
      EXPECT_TRUE(answer_is_sound(true)) << "ply " << ply;
    }
  }
}

}  // namespace
