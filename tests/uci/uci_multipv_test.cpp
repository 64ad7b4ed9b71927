// MultiPV through the real engine binary in UCI mode: every completed
// iteration of an analysis shows "info multipv K ..." for K = 1..N, best
// first, one line per legal move when there are fewer; bestmove is line 1's
// move; a go on the game's clock, and MultiPV 1, show the single line as
// always; out-of-range values are clamped as every spin option is.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/chess_oracle.h"
#include "support/engine_process.h"

namespace {

// Line 1 mates at once (Re8#), line 2 wins the queen (Bxa5), every other
// move leaves White a piece down.
const std::string KNOWN_ORDER = "6k1/5ppp/8/q7/8/8/3B1PPP/4R1K1 w - - 0 1";
// Three legal moves only.
const std::string THREE_MOVES = "k7/8/8/8/8/8/8/K7 w - - 0 1";

struct Info {
  int multipv = 0;  // 0: no multipv field
  int depth = 0;
  std::string kind;
  long score = 0;
  std::vector<std::string> pv;
};

std::optional<Info> read_info(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  if (!(in >> word) || word != "info") return std::nullopt;
  Info info;
  while (in >> word) {
    if (word == "string") return std::nullopt;
    if (word == "multipv") in >> info.multipv;
    if (word == "depth") in >> info.depth;
    if (word == "score") in >> info.kind >> info.score;
    if (word == "pv")
      while (in >> word) info.pv.push_back(word);
  }
  return info.depth > 0 ? std::optional<Info>(info) : std::nullopt;
}

// What one go printed: its info lines by depth in order, its info strings
// and its bestmove.
struct Go {
  std::map<int, std::vector<Info>> by_depth;
  std::vector<std::string> strings;
  std::string best;
};

Go read_go(EngineProcess& engine) {
  Go go;
  for (std::optional<std::string> line = engine.read_line(); line; line = engine.read_line()) {
    if (line->rfind("bestmove ", 0) == 0) {
      std::istringstream in(*line);
      std::string word;
      in >> word >> go.best;
      return go;
    }
    if (line->rfind("info string ", 0) == 0) go.strings.push_back(line->substr(12));
    if (const std::optional<Info> info = read_info(*line)) go.by_depth[info->depth].push_back(*info);
  }
  ADD_FAILURE() << "no bestmove";
  return go;
}

struct Uci {
  explicit Uci(bool with_book = false) : engine(with_book) {
    engine.send("uci\n");
    engine.read_until("uciok");
  }
  Go go(const std::string& commands) {
    engine.send(commands);
    return read_go(engine);
  }
  EngineProcess engine;
};

// Every depth shows lines 1..count in order, best first, from distinct
// legal moves (after `fen`); bestmove is the last depth's line 1.
void check_lines(const Go& go, const std::string& fen, std::size_t count) {
  ASSERT_FALSE(go.by_depth.empty());
  GameState game;
  ASSERT_TRUE(kit::start(game, fen));
  const std::vector<std::string> legal = kit::oracle_legal_texts(game);
  for (const auto& [depth, lines] : go.by_depth) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    ASSERT_EQ(lines.size(), count);
    std::vector<std::string> firsts;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      EXPECT_EQ(lines[k].multipv, static_cast<int>(k + 1));
      ASSERT_FALSE(lines[k].pv.empty());
      const std::string& first = lines[k].pv.front();
      EXPECT_TRUE(std::binary_search(legal.begin(), legal.end(), first)) << first;
      EXPECT_EQ(std::find(firsts.begin(), firsts.end(), first), firsts.end()) << first;
      firsts.push_back(first);
    }
  }
  EXPECT_EQ(go.best, go.by_depth.rbegin()->second.front().pv.front());
}

// A score on one scale, mates beyond every centipawn score.
long ordered(const Info& info) {
  if (info.kind != "mate") return info.score;
  return info.score > 0 ? 1000000 - info.score : -1000000 - info.score;
}

TEST(UciMultiPv, TheThreeBestMovesComeInTheirOrder) {
  struct Case {
    const char* name;
    const char* setup;
  };
  const std::vector<Case> cases = {
      {"plain", ""},
      {"extended", "setoption name Extended Search value true\n"},
      {"extended on two threads", "setoption name Extended Search value true\nsetoption name Threads value 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Uci uci;
    const Go go =
        uci.go(std::string(c.setup) + "setoption name MultiPV value 3\nposition fen " + KNOWN_ORDER + "\ngo depth 6\n");
    check_lines(go, KNOWN_ORDER, 3);
    const std::vector<Info>& last = go.by_depth.rbegin()->second;
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0].pv.front(), "e1e8");
    EXPECT_EQ(last[0].kind + " " + std::to_string(last[0].score), "mate 1");
    EXPECT_EQ(last[1].pv.front(), "d2a5");
    EXPECT_EQ(last[1].kind, "cp");
    EXPECT_GT(last[1].score, 500);
    EXPECT_LT(ordered(last[2]), last[1].score - 500);
    EXPECT_EQ(go.best, "e1e8");
    uci.engine.send("quit\n");
    EXPECT_EQ(uci.engine.wait_exit(), 0);
    EXPECT_EQ(uci.engine.error_output(), "");
    // The log names the lines after the best by their place.
    const std::string log = uci.engine.log();
    for (const char* line : {"-E: 6:\t", "-E: 6 line 2:\t", "-E: 6 line 3:\t"})
      EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.find("-E: 6 line 4:"), std::string::npos);
  }
}

TEST(UciMultiPv, MoreLinesThanLegalMovesGiveOneLinePerMove) {
  Uci uci;
  check_lines(uci.go("setoption name MultiPV value 8\nposition fen " + THREE_MOVES + "\ngo depth 5\n"), THREE_MOVES, 3);
  // 9999 is clamped to the most lines, 256: every one of the start's 20.
  check_lines(uci.go("setoption name MultiPV value 9999\nposition startpos\ngo depth 3\n"), START_POSITION_FEN, 20);
}

TEST(UciMultiPv, OneLineAndTheClockShowTheSingleLineForm) {
  struct Case {
    const char* name;
    const char* commands;
  };
  const std::vector<Case> cases = {
      // 0 is clamped to 1.
      {"MultiPV 0",
       "setoption name MultiPV value 0\nposition fen "
       "6k1/5ppp/8/q7/8/8/3B1PPP/4R1K1 w - - 0 1"
       "\ngo depth 5\n"},
      // A go on the game's clock plays with one line.
      {"clock",
       "setoption name MultiPV value 3\nposition fen "
       "6k1/5ppp/8/q7/8/8/3B1PPP/4R1K1 w - - 0 1"
       "\ngo wtime 2000 btime 2000 winc 0 binc 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Uci uci;
    const Go go = uci.go(c.commands);
    ASSERT_FALSE(go.by_depth.empty());
    for (const auto& [depth, lines] : go.by_depth)
      for (const Info& info : lines) EXPECT_EQ(info.multipv, 0) << "depth " << depth;
    EXPECT_EQ(go.best, "e1e8");
  }
}

TEST(UciMultiPv, SearchmovesAndTheBookWithSeveralLines) {
  // The book is not asked for an analysis of several lines.
  Uci uci(true);
  const Go go = uci.go("setoption name MultiPV value 3\nposition startpos\ngo depth 4 searchmoves a2a3 h2h4\n");
  check_lines(go, START_POSITION_FEN, 2);
  for (const auto& [depth, lines] : go.by_depth)
    for (const Info& info : lines) EXPECT_TRUE(info.pv.front() == "a2a3" || info.pv.front() == "h2h4");
  const Go free = uci.go("position startpos\ngo depth 4\n");
  for (const std::string& text : free.strings) EXPECT_EQ(text.find("book move"), std::string::npos) << text;
  check_lines(free, START_POSITION_FEN, 3);
}

TEST(UciMultiPv, StopAfterAnInfiniteAnalysisAnswersWithLineOne) {
  Uci uci;
  uci.engine.send("setoption name MultiPV value 2\nposition fen " + KNOWN_ORDER + "\ngo infinite\n");
  // Wait for a few complete depths, then stop.
  int seen = 0;
  for (std::optional<std::string> line = uci.engine.read_line(); line && seen < 8; line = uci.engine.read_line())
    if (const std::optional<Info> info = read_info(*line); info && info->multipv != 0) ++seen;
  const Go go = uci.go("stop\n");
  EXPECT_EQ(go.best, "e1e8");
}

}  // namespace
