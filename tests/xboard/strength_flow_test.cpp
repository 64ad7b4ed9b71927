// Strength levels in xboard mode, through the real engine binary: the
// options are offered in the handshake and set by "option"; a bad value is
// answered with an error line, an Elo out of range plays as the end it is
// clamped to; every level above the lowest two mates in one and takes a
// hanging queen; a forced move comes at once and "?" ends the pacing's wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "board/fen.h"
#include "engine/strength.h"
#include "support/engine_process.h"
#include "support/thinking_lines.h"

namespace {

// What the engine's move printed: its thinking lines and its move.
struct Turn {
  std::vector<ThinkingLine> thinking;
  std::string move;
};

Turn read_turn(EngineProcess& engine) {
  Turn turn;
  for (std::optional<std::string> line = engine.read_line(); line; line = engine.read_line()) {
    if (line->rfind("move ", 0) == 0) {
      turn.move = line->substr(5);
      return turn;
    }
    if (const std::optional<ThinkingLine> thinking = read_thinking_line(*line)) turn.thinking.push_back(*thinking);
  }
  ADD_FAILURE() << "no move";
  return turn;
}

// The lines before "pong N" that are neither thinking lines nor the result
// of a game the engine's move ended.
std::vector<std::string> replies(EngineProcess& engine, const std::string& text, int number) {
  engine.send(text + "ping " + std::to_string(number) + "\n");
  std::vector<std::string> lines = engine.read_until("pong " + std::to_string(number));
  EXPECT_FALSE(lines.empty());
  if (!lines.empty()) lines.pop_back();
  std::erase_if(lines, [](const std::string& line) {
    return read_thinking_line(line) || is_book_complaint(line) || line.rfind("1-0 {", 0) == 0 ||
           line.rfind("1/2-1/2 {", 0) == 0;
  });
  return lines;
}

// The most thinking lines of one depth, and the deepest.
std::size_t most_lines(const Turn& turn) {
  std::size_t most = 0;
  for (const ThinkingLine& line : turn.thinking)
    most = std::max<std::size_t>(most, std::count_if(turn.thinking.begin(), turn.thinking.end(),
                                                     [&line](const ThinkingLine& l) { return l.depth == line.depth; }));
  return most;
}

unsigned deepest(const Turn& turn) {
  unsigned depth = 0;
  for (const ThinkingLine& line : turn.thinking) depth = std::max(depth, line.depth);
  return depth;
}

}  // namespace

TEST(XboardStrength, OptionsAreSetBadValuesRefusedAndEloClamped) {
  EngineProcess engine;
  ASSERT_TRUE(engine.handshake());  // the handshake offers both options
  EXPECT_EQ(replies(engine, "option Limit strength=2\n", 1),
            std::vector<std::string>{"Error (bad argument): option Limit strength=2"});
  EXPECT_EQ(replies(engine, "option Elo=strong\n", 2),
            std::vector<std::string>{"Error (bad argument): option Elo=strong"});
  EXPECT_TRUE(replies(engine, "new\nforce\npost\nst 1\noption Limit strength=1\n", 3).empty());
  struct Case {
    const char* elo;
    const StrengthLevel& row;
  };
  const Case cases[] = {{"-40", StrengthLevels.front()},
                        {"1000", StrengthLevels.front()},
                        {"99999", StrengthLevels.back()},
                        {"2600", StrengthLevels.back()}};
  int ping = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elo);
    EXPECT_TRUE(replies(engine, std::string("option Elo=") + c.elo + "\nsetboard " + START_POSITION_FEN + "\n", ping++)
                    .empty());
    engine.send("go\n");
    const Turn turn = read_turn(engine);
    EXPECT_EQ(most_lines(turn), static_cast<std::size_t>(c.row.lines));
    if (c.row.depth < DEEPEST_ITERATION) {
      EXPECT_EQ(deepest(turn), c.row.depth);
    }
    EXPECT_TRUE(replies(engine, "force\n", ping++).empty());
  }
}

TEST(XboardStrength, EveryGuardedLevelMatesInOneAndTakesAHangingQueen) {
  struct Solve {
    const char* fen;
    const char* move;
  };
  const Solve solves[] = {{"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8"},
                          {"rnb1kbnr/pppp1ppp/8/6q1/3PP3/8/PPP2PPP/RNBQKBNR w KQkq - 1 3", "c1g5"}};
  EngineProcess engine;
  ASSERT_TRUE(engine.handshake());
  int ping = 1;
  EXPECT_TRUE(replies(engine, "option Limit strength=1\n", ping++).empty());
  for (const StrengthLevel& row : StrengthLevels) {
    if (!row.guarded) continue;
    for (const Solve& solve : solves) {
      SCOPED_TRACE(std::to_string(row.elo) + " " + solve.fen);
      // A new game each time: the mate ends the one before.
      EXPECT_TRUE(replies(engine,
                          "new\nforce\nst 1\noption Elo=" + std::to_string(row.elo) + "\nsetboard " + solve.fen + "\n",
                          ping++)
                      .empty());
      engine.send("go\n");
      EXPECT_EQ(read_turn(engine).move, solve.move);
    }
  }
}

TEST(XboardStrength, AForcedMoveComesAtOnceAndMoveNowEndsTheWait) {
  EngineProcess engine;
  ASSERT_TRUE(engine.handshake());
  // Ten minutes a move: a wait of its share would outlast the read's
  // time-out (a hang guard only).
  EXPECT_TRUE(replies(engine,
                      "new\nforce\npost\nst 600\noption Limit strength=1\noption Elo=1800\nsetboard "
                      "k7/8/8/8/8/8/1q6/K7 w - - 0 1\n",
                      1)
                  .empty());
  engine.send("go\n");
  EXPECT_EQ(read_turn(engine).move, "a1b2");
  EXPECT_TRUE(replies(engine, "force\nsetboard " + std::string(START_POSITION_FEN) + "\n", 2).empty());
  engine.send("go\n");
  std::optional<std::string> line;
  for (line = engine.read_line(); line && !read_thinking_line(*line); line = engine.read_line()) {
  }
  ASSERT_TRUE(line.has_value());
  engine.send("?\n");
  EXPECT_FALSE(read_turn(engine).move.empty());
  engine.send("quit\n");
  EXPECT_EQ(engine.wait_exit(), 0);
}
