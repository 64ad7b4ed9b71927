// Several lines and the root's exclusions in xboard's analysis mode,
// through the real engine binary: "option MultiPV=N" shows N thinking lines
// per depth, best first; "exclude MOVE" takes the move out of the analysis
// and "include all" puts every move back; after "exclude all" the moves
// included alone are analysed; a new position has every move back; bad
// words and illegal moves get an error line and change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/chess_oracle.h"
#include "support/engine_process.h"
#include "support/thinking_lines.h"

namespace {

// Line 1 mates at once (Re8#), line 2 wins the queen (Bxa5), every other
// move leaves White a piece down.
const std::string KNOWN_ORDER = "6k1/5ppp/8/q7/8/8/3B1PPP/4R1K1 w - - 0 1";
constexpr long MATE_IN_ONE = 100001;

// The thinking lines of the first depth of at least `depth` that the
// analysis shows, read until the next depth begins; a move line fails.
std::vector<ThinkingLine> depth_lines(EngineProcess& engine, unsigned depth) {
  std::vector<ThinkingLine> lines;
  for (std::optional<std::string> line = engine.read_line(); line; line = engine.read_line()) {
    EXPECT_NE(line->rfind("move ", 0), 0u) << *line;
    const std::optional<ThinkingLine> thinking = read_thinking_line(*line);
    if (!thinking || thinking->depth < depth || thinking->pv.empty()) continue;
    if (!lines.empty() && thinking->depth != lines.front().depth) return lines;
    lines.push_back(*thinking);
  }
  ADD_FAILURE() << "the analysis ended";
  return lines;
}

std::vector<std::string> firsts(const std::vector<ThinkingLine>& lines) {
  std::vector<std::string> moves;
  for (const ThinkingLine& line : lines) moves.push_back(line.pv.front());
  return moves;
}

// Sends the text and "ping N"; the lines before "pong N" that are no
// thinking lines.
std::vector<std::string> replies(EngineProcess& engine, const std::string& text, int number) {
  engine.send(text + "ping " + std::to_string(number) + "\n");
  std::vector<std::string> lines = engine.read_until("pong " + std::to_string(number));
  EXPECT_FALSE(lines.empty());
  if (!lines.empty()) lines.pop_back();
  std::erase_if(lines, [](const std::string& line) { return read_thinking_line(line) || is_book_complaint(line); });
  return lines;
}

struct Analysis {
  Analysis() {
    EXPECT_TRUE(engine.handshake());
    EXPECT_TRUE(
        replies(engine, "new\nforce\noption MultiPV=3\nsetboard " + KNOWN_ORDER + "\npost\nanalyze\n", 1).empty());
  }
  EngineProcess engine;
};

TEST(XboardMultiPv, ThreeLinesPerDepthBestFirst) {
  Analysis a;
  const std::vector<ThinkingLine> lines = depth_lines(a.engine, 6);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(firsts(lines)[0], "e1e8");
  EXPECT_EQ(lines[0].score, MATE_IN_ONE);
  EXPECT_EQ(firsts(lines)[1], "d2a5");
  EXPECT_GT(lines[1].score, 500);
  EXPECT_LT(lines[2].score, lines[1].score - 500);
  // Every line is a legal line of the position.
  for (const ThinkingLine& line : lines) {
    GameState game;
    EXPECT_TRUE(kit::replay_legal(game, KNOWN_ORDER, line.pv));
  }
  a.engine.send("exit\nquit\n");
  EXPECT_EQ(a.engine.wait_exit(), 0);
}

TEST(XboardMultiPv, ExcludeAndIncludeChangeTheAnalysedMoves) {
  Analysis a;
  EXPECT_EQ(firsts(depth_lines(a.engine, 5)).front(), "e1e8");
  // The best move out: the second is the best, and the mate is in no line.
  EXPECT_TRUE(replies(a.engine, "exclude e1e8\n", 2).empty());
  std::vector<std::string> moves = firsts(depth_lines(a.engine, 5));
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves.front(), "d2a5");
  EXPECT_EQ(std::find(moves.begin(), moves.end(), "e1e8"), moves.end());
  // Every move back.
  EXPECT_TRUE(replies(a.engine, "include all\n", 3).empty());
  EXPECT_EQ(firsts(depth_lines(a.engine, 5)).front(), "e1e8");
  // Nothing left, then one move: that move alone, one line per depth.
  EXPECT_TRUE(replies(a.engine, "exclude all\ninclude g2g3\n", 4).empty());
  std::vector<ThinkingLine> only = depth_lines(a.engine, 5);
  EXPECT_EQ(firsts(only), std::vector<std::string>{"g2g3"});
  // Two moves in: two lines.
  EXPECT_TRUE(replies(a.engine, "include d2a5\n", 5).empty());
  moves = firsts(depth_lines(a.engine, 5));
  std::sort(moves.begin(), moves.end());
  EXPECT_EQ(moves, (std::vector<std::string>{"d2a5", "g2g3"}));
  // A new position has every move back: the same position set up again.
  EXPECT_TRUE(replies(a.engine, "setboard " + KNOWN_ORDER + "\n", 6).empty());
  EXPECT_EQ(depth_lines(a.engine, 5).size(), 3u);
  a.engine.send("exit\nquit\n");
  EXPECT_EQ(a.engine.wait_exit(), 0);
}

TEST(XboardMultiPv, BadWordsAndValuesChangeNothing) {
  Analysis a;
  EXPECT_TRUE(replies(a.engine, "exclude all\ninclude g2g3\n", 2).empty());
  EXPECT_EQ(firsts(depth_lines(a.engine, 4)), std::vector<std::string>{"g2g3"});
  struct Case {
    const char* command;
    const char* reply;
  };
  const std::vector<Case> cases = {
      {"exclude e9e9", "Error (bad argument): exclude e9e9"},
      {"include e9e9", "Error (bad argument): include e9e9"},
      {"exclude", "Error (bad argument): exclude"},
      {"exclude nonsense", "Error (bad argument): exclude nonsense"},
      // No pawn on e2: never "Illegal move", which would take the GUI's move back.
      {"exclude e2e4", "Error (illegal move): exclude e2e4"},
      {"include g1g3", "Error (illegal move): include g1g3"},
      {"option MultiPV=0", "Error (bad argument): option MultiPV=0"},
      {"option MultiPV=9999", "Error (bad argument): option MultiPV=9999"},
      {"option MultiPV=x", "Error (bad argument): option MultiPV=x"},
  };
  int ping = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(replies(a.engine, std::string(c.command) + "\n", ping++), std::vector<std::string>{c.reply});
  }
  // Still the one move, with one line.
  EXPECT_EQ(firsts(depth_lines(a.engine, 4)), std::vector<std::string>{"g2g3"});
  EXPECT_TRUE(replies(a.engine, "include all\n", ping++).empty());
  EXPECT_EQ(depth_lines(a.engine, 4).size(), 3u);
  a.engine.send("exit\nquit\n");
  EXPECT_EQ(a.engine.wait_exit(), 0);
}

}  // namespace
