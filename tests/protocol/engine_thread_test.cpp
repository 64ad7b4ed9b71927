// Engine control in the test process: the start and stop hand-over, the
// depth and node limits, a search that ends by itself, a stop that follows a
// start at once, what the observer hears and the fail-low extra-time line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "chess_oracle.h"
#include "protocol/engine.h"
#include "protocol/game.h"
#include "protocol/log.h"
#include "protocol/timecontrol.h"
#include "search/search.h"
#include "search/search_helpers.h"
#include "search/stack.h"
#include "search/tt.h"

namespace {

// Keeps what the search reports.
class Recorder : public SearchObserver {
 public:
  void search_started(const char* fen) override { fens.emplace_back(fen); }
  void iteration_done(const IterationReport& report) override {
    depths.push_back(report.depth);
    nodes.push_back(report.nodes);
    pvs.emplace_back(report.pv);
  }
  void search_done(bool from_table, std::int16_t) override { done += from_table ? 1 : 100; }
  std::vector<std::string> fens;
  std::vector<unsigned> depths;
  std::vector<std::uint64_t> nodes;
  std::vector<std::string> pvs;
  int done = 0;
};

// Runs `body` and ends the test process if it does not return within five
// minutes: only a lost hand-over comes near that.
template <typename Body>
void within_minutes(const char* what, Body body) {
  auto run = std::async(std::launch::async, body);
  if (run.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
    std::fprintf(stderr, "%s stalled: the two threads lost step\n", what);
    std::_Exit(1);
  }
  run.get();
}

// Starts the engine thread the way the handshake does.
void start_idle_engine() {
  protocol_test::prepare_engine();
  engine_mode = EngineMode::Force;
  engine_start_thread();
}

TEST(EngineThread, StopWhileIdleReturnsAtOnceAndQuitEndsTheThread) {
  within_minutes("stop and quit", [] {
    start_idle_engine();
    engine_stop();
    engine_stop();
    EXPECT_TRUE(engine_wait(0));
    engine_quit();
  });
}

TEST(EngineThread, SearchThatEndsByItselfLeavesTheAnswer) {
  start_idle_engine();
  protocol_test::setup("6k1/5ppp/8/8/8/8/8/R5K1 w - -");
  Recorder recorder;
  // A mate in one ends the search after its first iteration.
  engine_search(SearchLimits{}, recorder);
  engine_wait_idle();
  move_budget_ms = 0;
  engine_end_thinking();
  EXPECT_EQ(protocol_test::move_text(root_moves[0].move), "a1a8");
  EXPECT_EQ(root_moves[0].score, 8099);
  EXPECT_EQ(current_ply, ply_stack);
  EXPECT_EQ(recorder.fens, std::vector<std::string>{"6k1/5ppp/8/8/8/8/8/R5K1 w - -"});
  EXPECT_EQ(recorder.depths, std::vector<unsigned>{2});
  EXPECT_EQ(recorder.done, 1);
  engine_quit();
}

// The search runs every iteration up to its depth limit and reports each one
// in order, with the node count growing and the variation led by the answer.
TEST(EngineThread, DepthLimitAndIterationReports) {
  start_idle_engine();
  protocol_test::setup(START_POSITION_FEN);
  for (const unsigned depth : {1u, 2u, 5u}) {
    tt_clear();
    Recorder recorder;
    engine_search(SearchLimits{depth, 0}, recorder);
    engine_wait_idle();
    std::vector<unsigned> expected;
    for (unsigned d = 2; d <= depth; ++d) expected.push_back(d);
    EXPECT_EQ(recorder.depths, expected) << depth;
    for (std::size_t i = 1; i < recorder.nodes.size(); ++i) EXPECT_GT(recorder.nodes[i], recorder.nodes[i - 1]);
    if (!recorder.pvs.empty()) {
      EXPECT_EQ(recorder.pvs.back().substr(0, 5), protocol_test::move_text(root_moves[0].move) + " ");
    }
  }
  engine_quit();
}

// A node limit ends a deep search by itself, just past the limit, the same
// way on every run, with a legal answer.
TEST(EngineThread, NodeLimitEndsTheSearch) {
  start_idle_engine();
  std::uint64_t visited[2];
  Move answers[2];
  for (int run = 0; run < 2; ++run) {
    tt_clear();
    clear_history();
    reset_search_stack();
    protocol_test::setup("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    Recorder recorder;
    const std::uint64_t before = search_nodes;
    within_minutes("node limit", [&recorder] {
      engine_search(SearchLimits{DEEPEST_ITERATION, 20000}, recorder);
      engine_wait_idle();
    });
    visited[run] = search_nodes - before;
    answers[run] = root_moves[0].move;
    EXPECT_GE(visited[run], 20000u);
    EXPECT_LT(visited[run], 20000u + 200u);
    EXPECT_FALSE(recorder.depths.empty());
    EXPECT_TRUE(is_legal_move(answers[run]));
  }
  EXPECT_EQ(visited[0], visited[1]);
  EXPECT_EQ(answers[0], answers[1]);
  engine_quit();
}

TEST(EngineThread, BudgetRunsOutAndTheSearchIsStopped) {
  start_idle_engine();
  protocol_test::setup(START_POSITION_FEN);
  SearchObserver quiet;
  engine_search(SearchLimits{}, quiet);
  // Whether or not the search is still running, engine_end_thinking leaves
  // the engine idle with a legal move chosen.
  static_cast<void>(engine_wait(20));
  move_budget_ms = 20;
  engine_end_thinking();
  EXPECT_TRUE(engine_wait(0));
  // A search cut short before its first iteration may leave no move, never
  // an illegal one.
  EXPECT_TRUE(root_moves[0].move == 0 || is_legal_move(root_moves[0].move));
  EXPECT_EQ(current_ply, ply_stack);
  engine_quit();
}

// A stop that follows the start at once, before the engine thread has taken
// the search up, is never lost, and leaves the stack at its base.
TEST(EngineThread, StopRightAfterStartIsNeverLost) {
  start_idle_engine();
  protocol_test::setup(START_POSITION_FEN);
  SearchObserver quiet;
  within_minutes("start then stop", [&quiet] {
    for (int i = 0; i < 500; ++i) {
      engine_search(SearchLimits{}, quiet);
      engine_stop();
      EXPECT_EQ(current_ply, ply_stack);
    }
  });
  engine_quit();
}

// Engine turns back to back, as when the GUI answers at once: the next
// search must not start before the engine thread is back in its idle wait.
TEST(EngineThread, BackToBackTurnsKeepTheHandOverInStep) {
  start_idle_engine();
  protocol_test::setup("6k1/8/8/8/8/8/5PPP/r5K1 w - -");
  move_budget_ms = 60000;  // the mate ends every search by itself
  constexpr int TURNS = 400;
  testing::internal::CaptureStdout();
  auto turns = std::async(std::launch::async, [] {
    for (int i = 0; i < TURNS; ++i) engine_turn();
  });
  if (turns.wait_for(std::chrono::seconds(300)) != std::future_status::ready) {
    std::fprintf(stderr, "engine turns stalled: the two threads lost step\n");
    std::_Exit(1);
  }
  turns.get();
  const std::string output = testing::internal::GetCapturedStdout();
  std::string expected;
  for (int i = 0; i < TURNS; ++i) expected += "0-1 {Welkor mated 0}\n";
  EXPECT_EQ(output, expected);
  EXPECT_EQ(engine_mode, EngineMode::AwaitMove);
  engine_quit();
}

TEST(EngineThread, FailLowExtraTimeIsLogged) {
  const std::string log_path = test_support::temp_file_path("extratime");
  log_open(log_path.c_str());
  start_idle_engine();
  set_level(40, 0);
  const struct {
    std::uint32_t budget;
    bool failing;
    bool logged;
  } cases[] = {{2001, true, true}, {2000, true, false}, {30000, false, false}};
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    move_budget_ms = c.budget;
    search_signals.failing_low = c.failing;
    // The engine is idle: the extra wait ends at once.
    engine_end_thinking();
    if (c.logged) expected.push_back("-M: FL - Extra time");
  }
  search_signals.failing_low = false;
  engine_quit();
  EXPECT_EQ(test_support::take_log_lines(log_path), expected);
}

}  // namespace
