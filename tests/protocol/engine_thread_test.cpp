// The engine thread and its events in the test process: reset kinds, the
// start and stop hand-over, the depth limit, a search that ends by itself
// and the fail-low extra-time line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "chess_oracle.h"
#include "protocol/engine.h"
#include "protocol/game.h"
#include "protocol/log.h"
#include "protocol/timecontrol.h"
#include "search/search.h"
#include "search/search_helpers.h"
#include "search/tt.h"

namespace {

bool event_is_set(Event& event) {
  std::lock_guard<std::mutex> lock(event.mutex);
  return event.is_set;
}

TEST(Event, AutomaticResetReleasesOneWait) {
  Event event;
  event_create(event, false);
  EXPECT_FALSE(event_wait_for(event, 0));
  event_set(event);
  EXPECT_TRUE(event_wait_for(event, 0));
  EXPECT_FALSE(event_wait_for(event, 0));
  event_set(event);
  event_wait(event);
  EXPECT_FALSE(event_is_set(event));
}

TEST(Event, ManualResetStaysSetUntilReset) {
  Event event;
  event_create(event, true);
  event_set(event);
  EXPECT_TRUE(event_wait_for(event, 0));
  EXPECT_TRUE(event_wait_for(event, 0));
  event_wait(event);
  EXPECT_TRUE(event_is_set(event));
  event_reset(event);
  EXPECT_FALSE(event_wait_for(event, 1));
}

TEST(Event, WaitWithoutLimitIsReleasedByAnotherThread) {
  Event go;
  Event done;
  event_create(go, false);
  event_create(done, false);
  int answer = 0;
  std::thread other([&] {
    event_wait(go);
    answer = 42;
    event_set(done);
  });
  event_set(go);
  event_wait(done);
  EXPECT_EQ(answer, 42);
  other.join();
}

// Starts the engine thread the way the handshake does and waits until it idles.
void start_idle_engine() {
  protocol_test::prepare_engine();
  engine_mode = EngineMode::AwaitMove;
  create_start_signal();
  create_events();
  start_engine_thread();
  stop_engine();
  engine_mode = EngineMode::Force;
}

// Ends the engine thread the way "quit" does; `depth_limit` goes to start_engine.
void quit_engine(unsigned depth_limit) {
  stop_engine();
  engine_mode = EngineMode::Quit;
  start_engine(depth_limit);
  join_engine_thread();
}

TEST(EngineThread, StopWhileIdleReturnsAtOnceAndQuitEndsTheThread) {
  start_idle_engine();
  EXPECT_TRUE(event_is_set(stopped_signal));
  stop_engine();
  stop_engine();
  EXPECT_TRUE(stop_requested.load());
  EXPECT_EQ(engine_mode.load(), EngineMode::Force);
  quit_engine(10);
  EXPECT_EQ(max_depth.load(), 10u);
  EXPECT_FALSE(stop_requested.load());
}

TEST(EngineThread, DepthLimitIsTheLowByteCappedAt63) {
  const unsigned limits[][2] = {{64, 63}, {63, 63}, {10, 10}, {0x140, 63}, {0x10A, 10}, {1, 1}};
  for (const auto& limit : limits) {
    start_idle_engine();
    quit_engine(limit[0]);
    EXPECT_EQ(max_depth.load(), limit[1]) << limit[0];
  }
}

TEST(EngineThread, SearchThatEndsByItselfLeavesTheAnswer) {
  start_idle_engine();
  protocol_test::setup("6k1/5ppp/8/8/8/8/8/R5K1 w - -");
  engine_mode = EngineMode::Think;
  start_engine(64);
  EXPECT_EQ(max_depth.load(), 63u);
  // A mate in one ends the search after its first iterations.
  event_wait(stopped_signal);
  move_budget_ms = 0;
  end_thinking();
  EXPECT_EQ(protocol_test::move_text(root_moves[0].move), "a1a8");
  EXPECT_EQ(root_moves[0].score, 8099);
  EXPECT_EQ(current_ply, ply_stack);
  engine_mode = EngineMode::AwaitMove;
  start_engine(64);
  quit_engine(64);
}

TEST(EngineThread, BudgetRunsOutAndTheSearchIsStopped) {
  start_idle_engine();
  protocol_test::setup(START_POSITION_FEN);
  engine_mode = EngineMode::Think;
  start_engine(64);
  // Whether or not the search is still running, end_thinking leaves the
  // engine idle with a legal move chosen.
  wait_engine_stopped(20);
  move_budget_ms = 20;
  end_thinking();
  EXPECT_TRUE(event_is_set(stopped_signal));
  // A search cut short before its first iteration may leave no move, never
  // an illegal one.
  EXPECT_TRUE(root_moves[0].move == 0 || is_legal_move(root_moves[0].move));
  engine_mode = EngineMode::AwaitMove;
  start_engine(64);
  quit_engine(64);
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
  EXPECT_EQ(engine_mode.load(), EngineMode::AwaitMove);
  quit_engine(64);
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
    failing_low = c.failing;
    // The engine is idle: the extra wait ends at once.
    end_thinking();
    if (c.logged) expected.push_back("-M: FL - Extra time");
  }
  failing_low = false;
  quit_engine(64);
  EXPECT_EQ(test_support::take_log_lines(log_path), expected);
}

}  // namespace
