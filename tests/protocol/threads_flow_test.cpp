// The engine binary searching on several threads: the "cores" command and
// the Threads option take a count and refuse or clamp bad ones, and searches
// started and stopped hundreds of times on 2 and 4 threads (a move now, an
// analysis left, a UCI stop) always end with a legal move and leave the
// engine answering.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "chess_oracle.h"
#include "engine_process.h"

namespace {

const std::string MIDDLE_GAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ -";
const std::string ENDGAME = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -";
// The longest a reply below may take in a sanitizer build on a busy machine.
constexpr int REPLY_TIMEOUT_MS = 45000;

::testing::AssertionResult legal_move(const std::string& fen, const std::string& move) {
  GameState game;
  return kit::replay_legal(game, fen, {move});
}

TEST(ThreadsFlow, CoresTakesACountAndRefusesBadOnes) {
  EngineProcess engine;
  ASSERT_TRUE(engine.handshake());
  const struct {
    const char* command;
    std::string reply;  // empty: none
  } cases[] = {
      {"cores 2", ""},
      {"cores 4", ""},
      {"cores 1000", ""},  // as many as the engine can use
      {"cores 0", "Error (bad argument): cores 0"},
      {"cores -2", "Error (bad argument): cores -2"},
      {"cores many", "Error (bad argument): cores many"},
      {"cores 3 4", "Error (bad argument): cores 3 4"},
      {"cores", "Error (missing argument): cores"},
      {"cores 99999999999999999999999", ""},  // saturates, then clamped
      {"cores 2", ""},
  };
  int ping = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ++ping;
    EXPECT_EQ(engine.command_through_pong(c.command, ping), reply_then_pong(c.reply, ping));
  }
  // The engine plays with the count set last.
  engine.send("setboard " + ENDGAME + "\nsd 6\ngo\n");
  const std::optional<std::string> line = engine.read_line(REPLY_TIMEOUT_MS);
  ASSERT_TRUE(line.has_value());
  ASSERT_EQ(line->rfind("move ", 0), 0u) << *line;
  EXPECT_TRUE(legal_move(ENDGAME, line->substr(5)));
  engine.send("quit\n");
  EXPECT_EQ(engine.wait_exit(), 0);
  EXPECT_EQ(engine.error_output(), "");
}

TEST(ThreadsFlow, XboardSearchesStartedAndStoppedManyTimes) {
  // Each round: a think on the engine's move ended at once by "?" (the move
  // must be legal), then an analysis left by "exit" (the pong must come).
  for (const int threads : {2, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    EngineProcess engine;
    ASSERT_TRUE(engine.handshake());
    engine.send("cores " + std::to_string(threads) + "\nlevel 40 60 0\npost\n");
    for (int round = 0; round < 120; ++round) {
      const std::string& fen = round % 2 == 0 ? MIDDLE_GAME : ENDGAME;
      engine.send("new\nforce\nsetboard " + fen + "\ntime 360000\notim 360000\ngo\n?\n");
      std::optional<std::string> move;
      while (!move) {
        const std::optional<std::string> line = engine.read_line(REPLY_TIMEOUT_MS);
        ASSERT_TRUE(line.has_value()) << "no move in round " << round;
        if (line->rfind("move ", 0) == 0) move = line->substr(5);
      }
      EXPECT_TRUE(legal_move(fen, *move)) << "round " << round;
      engine.send("force\nsetboard " + fen + "\nanalyze\n" + (round % 3 == 0 ? ".\n" : "") + "exit\nping " +
                  std::to_string(round) + "\n");
      const std::vector<std::string> lines = engine.read_until("pong " + std::to_string(round), REPLY_TIMEOUT_MS);
      ASSERT_FALSE(lines.empty());
      ASSERT_EQ(lines.back(), "pong " + std::to_string(round));
      for (const std::string& line : lines) EXPECT_NE(line.rfind("move ", 0), 0u) << "a move while analysing";
    }
    engine.send("quit\n");
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(engine.error_output(), "");
  }
}

TEST(ThreadsFlow, UciSearchesStartedAndStoppedManyTimes) {
  for (const int threads : {2, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    EngineProcess engine;
    engine.send("uci\nsetoption name Threads value " + std::to_string(threads) + "\nisready\n");
    ASSERT_EQ(engine.read_until("readyok", REPLY_TIMEOUT_MS).back(), "readyok");
    for (int round = 0; round < 150; ++round) {
      const std::string& fen = round % 2 == 0 ? MIDDLE_GAME : ENDGAME;
      // Stopped at once, or after the engine has surely begun ("isready" is
      // answered while it searches).
      engine.send("position fen " + fen + "\ngo infinite\n" + (round % 2 == 0 ? "isready\n" : "") + "stop\n");
      const std::vector<std::string> lines = engine.read_until("bestmove", REPLY_TIMEOUT_MS);
      ASSERT_FALSE(lines.empty());
      ASSERT_EQ(lines.back().rfind("bestmove ", 0), 0u) << "no bestmove in round " << round;
      const std::string best = lines.back().substr(9, lines.back().find(' ', 9) - 9);
      EXPECT_TRUE(legal_move(fen, best)) << "round " << round;
    }
    // A depth-limited search reports every depth and ends by itself.
    engine.send("position fen " + MIDDLE_GAME + "\ngo depth 6\n");
    const std::vector<std::string> lines = engine.read_until("bestmove", REPLY_TIMEOUT_MS);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u);
    bool depth_six = false;
    for (const std::string& line : lines) depth_six = depth_six || line.rfind("info depth 6 ", 0) == 0;
    EXPECT_TRUE(depth_six);
    engine.send("quit\n");
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(engine.error_output(), "");
  }
}

}  // namespace
