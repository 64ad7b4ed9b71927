// Strength levels through the real engine binary in UCI mode: the options
// and their clamping, the guards of every level above the lowest two in
// both searches and with several seeds (a mate in one, a hanging queen), a
// forced move answered without the pacing's wait, a stop that ends the wait,
// the thinking lines of the limited search within its level's budget, and
// full strength restored exactly when the limit is switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/strength.h"
#include "support/engine_process.h"

namespace {

struct Info {
  int multipv = 0;
  int depth = 0;
  std::uint64_t nodes = 0;
  std::string line;  // the whole line
};

std::optional<Info> read_info(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  if (!(in >> word) || word != "info") return std::nullopt;
  Info info;
  info.line = line;
  while (in >> word) {
    if (word == "string") return std::nullopt;
    if (word == "multipv") in >> info.multipv;
    if (word == "depth") in >> info.depth;
    if (word == "nodes") in >> info.nodes;
    if (word == "pv") break;
  }
  return info.depth > 0 ? std::optional<Info>(info) : std::nullopt;
}

struct Go {
  std::vector<Info> infos;
  std::string best;
};

struct Uci {
  explicit Uci(const std::vector<std::string>& arguments = {}) : engine(false, WELKOR_BIN, arguments) {
    engine.send("uci\n");
    options = engine.read_until("uciok");
  }
  Go go(const std::string& commands) {
    engine.send(commands);
    Go go;
    for (std::optional<std::string> line = engine.read_line(); line; line = engine.read_line()) {
      if (line->rfind("bestmove ", 0) == 0) {
        std::istringstream in(*line);
        std::string word;
        in >> word >> go.best;
        return go;
      }
      if (const std::optional<Info> info = read_info(*line)) go.infos.push_back(*info);
    }
    ADD_FAILURE() << "no bestmove";
    return go;
  }
  EngineProcess engine;
  std::vector<std::string> options;
};

std::string level_commands(int elo) {
  return "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value " + std::to_string(elo) + "\n";
}

int deepest(const Go& go) {
  int depth = 0;
  for (const Info& info : go.infos) depth = std::max(depth, info.depth);
  return depth;
}

int most_lines(const Go& go) {
  int lines = 0;
  for (const Info& info : go.infos) lines = std::max(lines, std::max(info.multipv, 1));
  return lines;
}

// Every thinking line after the first iteration (which every search
// completes, whatever its budget) lies within the level's node budget.
void expect_within_budget(const Go& go, const StrengthLevel& row) {
  ASSERT_FALSE(go.infos.empty());
  const int first = go.infos.front().depth;
  for (const Info& info : go.infos)
    if (info.depth > first) {
      EXPECT_LE(info.nodes, row.nodes) << info.line;
    }
}

// Two mates in one (Rd8#, Qxf7#) and two queens en prise (Rxd5, Bxg5), each
// the one move that holds the level's guards.
struct Solve {
  const char* fen;
  const char* move;
};
constexpr Solve SOLVES[] = {
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8"},
    {"r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "f3f7"},
    {"4k3/8/8/3q4/8/8/6P1/3RK3 w - - 0 1", "d1d5"},
    {"rnb1kbnr/pppp1ppp/8/6q1/3PP3/8/PPP2PPP/RNBQKBNR w KQkq - 1 3", "c1g5"},
};

}  // namespace

TEST(UciStrength, OptionsAreListedAndEloIsClampedToTheLevels) {
  Uci uci;
  EXPECT_NE(std::find(uci.options.begin(), uci.options.end(), "option name UCI_LimitStrength type check default false"),
            uci.options.end());
  EXPECT_NE(
      std::find(uci.options.begin(), uci.options.end(), "option name UCI_Elo type spin default 2600 min 1000 max 2600"),
      uci.options.end());
  // The level shows in its search: the lowest row's depth cap and lines, the
  // top row's lines; a figure out of range plays as the end it is clamped to.
  const StrengthLevel& low = StrengthLevels.front();
  const StrengthLevel& top = StrengthLevels.back();
  struct Case {
    int elo;
    const StrengthLevel& row;
  };
  const Case cases[] = {{-500, low}, {1000, low}, {999999, top}, {2600, top}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elo);
    const Go go = uci.go(level_commands(c.elo) + "position startpos\ngo depth 30\n");
    EXPECT_EQ(most_lines(go), c.row.lines);
    if (c.row.depth < DEEPEST_ITERATION) {
      EXPECT_EQ(deepest(go), static_cast<int>(c.row.depth));
    }
    expect_within_budget(go, c.row);
  }
}

// One test per guarded level, so that each has the test's whole time limit
// in the slow builds (the top levels search a million nodes a move).
class UciStrengthLevel : public ::testing::TestWithParam<int> {};

TEST_P(UciStrengthLevel, TakesAMateInOneAndAHangingQueen) {
  const StrengthLevel& row = StrengthLevels[static_cast<std::size_t>(GetParam())];
  ASSERT_TRUE(row.guarded);
  // Each position in each search once, from a fresh engine whose seed
  // differs from one case to the next: the guards hold whatever the draw.
  int case_number = 0;
  for (const char* search : {"false", "true"}) {
    for (const Solve& solve : SOLVES) {
      const int seed = 1 + case_number++ % 3;
      SCOPED_TRACE(std::string("extended ") + search + ", seed " + std::to_string(seed) + ", " + solve.fen);
      Uci uci({"--book-seed", std::to_string(seed)});
      uci.engine.send(std::string("setoption name Extended Search value ") + search + "\n");
      const Go go = uci.go(level_commands(row.elo) + "position fen " + solve.fen + "\ngo depth 30\n");
      EXPECT_EQ(go.best, solve.move);
      // The thinking lines are the limited search's.
      ASSERT_FALSE(go.infos.empty());
      EXPECT_LE(most_lines(go), row.lines);
      expect_within_budget(go, row);
    }
  }
}

// Every row but the two lowest.
INSTANTIATE_TEST_SUITE_P(Guarded, UciStrengthLevel, ::testing::Range(2, STRENGTH_LEVEL_COUNT),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return "Elo" + std::to_string(StrengthLevels[static_cast<std::size_t>(param.param)].elo);
                         });

TEST(UciStrength, AForcedMoveIsPlayedAtOnceAndStopEndsThePacing) {
  Uci uci;
  // Ten minutes a move: a limited engine that waited its share would miss
  // the read's time-out (a hang guard only).
  const Go forced = uci.go(level_commands(1600) + "position fen k7/8/8/8/8/8/1q6/K7 w - - 0 1\ngo movetime 600000\n");
  EXPECT_EQ(forced.best, "a1b2");
  // Any other position waits for its share of the ten minutes until stop.
  uci.engine.send("position startpos\ngo movetime 600000\n");
  const std::vector<std::string> thinking = uci.engine.read_until("info multipv 1 depth");
  ASSERT_FALSE(thinking.empty());
  ASSERT_EQ(thinking.back().rfind("info multipv 1 depth", 0), 0u);
  const Go stopped = uci.go("stop\n");
  EXPECT_FALSE(stopped.best.empty());
  uci.engine.send("quit\n");
  EXPECT_EQ(uci.engine.wait_exit(), 0);
}

TEST(UciStrength, SwitchingTheLimitOffRestoresFullStrengthExactly) {
  for (const char* search : {"false", "true"}) {
    SCOPED_TRACE(std::string("extended ") + search);
    const std::string setup = std::string("setoption name Extended Search value ") + search + "\n";
    const std::string full = "ucinewgame\nposition startpos moves e2e4 e7e5\ngo depth 7\n";
    Uci fresh;
    const Go expected = fresh.go(setup + full);
    Uci limited;
    const Go weak = limited.go(setup + level_commands(1200) + "position startpos moves e2e4 e7e5\ngo depth 7\n");
    ASSERT_FALSE(weak.best.empty());
    const Go restored = limited.go("setoption name UCI_LimitStrength value false\n" + full);
    ASSERT_EQ(restored.infos.size(), expected.infos.size());
    for (std::size_t i = 0; i < expected.infos.size(); ++i) {
      // The same depth, score, nodes and line; the time and speed may differ.
      const auto cut = [](const std::string& line) {
        std::istringstream in(line);
        std::string word, kept;
        while (in >> word) {
          if (word == "time" || word == "nps") {
            in >> word;
            continue;
          }
          kept += word + " ";
        }
        return kept;
      };
      EXPECT_EQ(cut(restored.infos[i].line), cut(expected.infos[i].line));
    }
    EXPECT_EQ(restored.best, expected.best);
  }
}
