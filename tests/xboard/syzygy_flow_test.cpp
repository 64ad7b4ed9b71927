// The endgame tables through the xboard front end and the real binary:
// "egtpath syzygy PATH" loads them and tells the user what it found (an
// error when no table can be probed), the engine's thinking on a won ending
// shows the tables' score and probes, the options reach the search, and other kinds of
// tables are ignored.  Skipped without the tablebase library or the tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "search/syzygy.h"
#include "support/engine_process.h"
#include "support/program_run.h"
#include "support/thinking_lines.h"

namespace {

const std::string TABLES = WELKOR_SYZYGY_TEST_PATH;
const std::string KQVK = "4k3/8/8/8/8/8/8/4KQ2 w - - 0 1";
const std::string KRVK = "8/8/3k4/8/8/8/8/R3K3 w - - 0 1";
const std::string LOADED = "telluser found 70 tablebases (35 WDL, 35 DTZ), up to 4 pieces";

bool usable() { return syzygy_supported() && std::filesystem::exists(std::filesystem::path(TABLES) / "KQvK.rtbw"); }

// The engine's move from `fen` at a small depth: the last thinking line's
// score and probes, and the move.
struct Think {
  std::optional<long> score;
  unsigned long long tbhits = 0;
  std::string move;
};

Think think_on(EngineProcess& engine, const std::string& fen) {
  engine.send("force\nsetboard " + fen + "\npost\nsd 5\ngo\n");
  Think think;
  for (const std::string& line : engine.read_until("move ")) {
    if (const std::optional<ThinkingLine> read = read_thinking_line(line)) {
      think.score = read->score;
      think.tbhits = read->tbhits;
    }
    if (line.rfind("move ", 0) == 0) think.move = line.substr(5);
  }
  return think;
}

// A table win: the tables' score (or a mate) and probes counted.
bool table_win(const Think& think) {
  return think.score.has_value() && *think.score >= SYZYGY_WIN_BOUND && think.tbhits > 0;
}
// The search's own score, no probe.
bool no_tables(const Think& think) {
  return think.score.has_value() && *think.score < SYZYGY_WIN_BOUND && think.tbhits == 0;
}

// The lines a command gives before the pong that follows it.
std::vector<std::string> replies(EngineProcess& engine, const std::string& command, int ping) {
  std::vector<std::string> lines = engine.command_through_pong(command, ping);
  if (!lines.empty()) lines.pop_back();
  return lines;
}

}  // namespace

// Loaded, the won endings are thought of with the tables' score in both
// searches; unloaded, the score is the search's own again.
TEST(XboardSyzygy, EgtpathLoadsTablesAndThinkingShowsTheirScore) {
  if (!usable()) GTEST_SKIP() << "no tablebase library or no tables in " << TABLES;
  EngineProcess engine;
  ASSERT_TRUE(engine.handshake());
  int ping = 0;
  EXPECT_TRUE(no_tables(think_on(engine, KQVK)));
  EXPECT_EQ(replies(engine, "egtpath syzygy " + TABLES, ++ping), std::vector<std::string>{LOADED});
  for (const char* extended : {"0", "1"}) {
    SCOPED_TRACE(std::string("extended ") + extended);
    EXPECT_EQ(replies(engine, std::string("option Extended search=") + extended, ++ping), std::vector<std::string>{});
    for (const std::string& fen : {KQVK, KRVK}) {
      SCOPED_TRACE(fen);
      const Think think = think_on(engine, fen);
      EXPECT_TRUE(table_win(think)) << think.score.value_or(0) << " " << think.tbhits;
      EXPECT_FALSE(think.move.empty());
    }
  }
  // A path with no table (as xboard's default /EGT/Syzygy on most machines)
  // keeps the tables loaded.
  ScratchDir empty;
  EXPECT_EQ(replies(engine, "egtpath syzygy " + empty.path.string(), ++ping),
            std::vector<std::string>{"tellusererror found 0 tablebases (0 WDL, 0 DTZ), up to 0 pieces; the tables of " +
                                     TABLES + " stay loaded"});
  EXPECT_TRUE(table_win(think_on(engine, KRVK)));
  EXPECT_EQ(replies(engine, "egtpath syzygy", ++ping), std::vector<std::string>{"tellusererror no tablebases loaded"});
  EXPECT_TRUE(no_tables(think_on(engine, KQVK)));
  engine.send("quit\n");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// SyzygyProbeLimit=0 keeps the ending out of the tables, 4 lets it in; bad
// values are errors; another kind of tables is ignored without a word.
TEST(XboardSyzygy, OptionsReachTheSearch) {
  if (!usable()) GTEST_SKIP() << "no tablebase library or no tables in " << TABLES;
  EngineProcess engine;
  ASSERT_TRUE(engine.handshake());
  int ping = 0;
  EXPECT_EQ(replies(engine, "egtpath scorpio " + TABLES, ++ping), std::vector<std::string>{});
  EXPECT_TRUE(no_tables(think_on(engine, KQVK)));
  EXPECT_EQ(replies(engine, "egtpath syzygy " + TABLES, ++ping), std::vector<std::string>{LOADED});
  EXPECT_EQ(replies(engine, "option SyzygyProbeLimit=0", ++ping), std::vector<std::string>{});
  EXPECT_TRUE(no_tables(think_on(engine, KQVK)));
  EXPECT_EQ(replies(engine, "option SyzygyProbeLimit=4", ++ping), std::vector<std::string>{});
  EXPECT_EQ(replies(engine, "option SyzygyProbeDepth=3", ++ping), std::vector<std::string>{});
  EXPECT_EQ(replies(engine, "option Syzygy50MoveRule=0", ++ping), std::vector<std::string>{});
  EXPECT_TRUE(table_win(think_on(engine, KQVK)));
  EXPECT_EQ(replies(engine, "option SyzygyProbeDepth=deep", ++ping),
            std::vector<std::string>{"Error (bad argument): option SyzygyProbeDepth=deep"});
  EXPECT_EQ(replies(engine, "option Syzygy50MoveRule=2", ++ping),
            std::vector<std::string>{"Error (bad argument): option Syzygy50MoveRule=2"});
  engine.send("quit\n");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// A folder without tables and one whose only table is no table: an error
// for the user, and the engine plays on without tables.
TEST(XboardSyzygy, PathWithoutTablesIsAnErrorAndPlayGoesOn) {
  if (!syzygy_supported()) GTEST_SKIP() << "no tablebase library";
  ScratchDir empty;
  ScratchDir bad;
  std::ofstream(bad.path / "KRvK.rtbz") << "cut";
  const struct {
    std::string path;
    std::string told;
  } cases[] = {
      {empty.path.string(), "tellusererror found 0 tablebases (0 WDL, 0 DTZ), up to 0 pieces"},
      {bad.path.string(),
       "tellusererror found 0 tablebases (0 WDL, 0 DTZ), up to 0 pieces; not a table or cut "
       "short, its folder left out: " +
           (bad.path / "KRvK.rtbz").string()},
  };
  EngineProcess engine;
  ASSERT_TRUE(engine.handshake());
  int ping = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(replies(engine, "egtpath syzygy " + c.path, ++ping), std::vector<std::string>{c.told});
    const Think think = think_on(engine, KQVK);
    EXPECT_TRUE(no_tables(think));
    EXPECT_FALSE(think.move.empty());
  }
  engine.send("quit\n");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// "egtpath" during an analysis: the analysis starts again on the tables,
// its lines now with the tables' score and probes.
TEST(XboardSyzygy, EgtpathDuringAnAnalysisRestartsIt) {
  if (!usable()) GTEST_SKIP() << "no tablebase library or no tables in " << TABLES;
  EngineProcess engine;
  ASSERT_TRUE(engine.handshake());
  engine.send("force\nsetboard " + KQVK + "\npost\nanalyze\n");
  const std::vector<std::string> first = engine.read_until("4 ");
  ASSERT_FALSE(first.empty());
  const std::optional<ThinkingLine> before = read_thinking_line(first.back());
  ASSERT_TRUE(before.has_value()) << first.back();
  EXPECT_EQ(before->tbhits, 0u);
  engine.send("egtpath syzygy " + TABLES + "\n");
  static_cast<void>(engine.read_until(LOADED));
  const std::vector<std::string> after = engine.read_until("2 ");
  ASSERT_FALSE(after.empty());
  const std::optional<ThinkingLine> restarted = read_thinking_line(after.back());
  ASSERT_TRUE(restarted.has_value()) << after.back();
  EXPECT_GE(restarted->score, SYZYGY_WIN_BOUND);
  EXPECT_GT(restarted->tbhits, 0u);
  engine.send("exit\nquit\n");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// The command line's tables stay when xboard then sends a path that has
// none (its default configuration names /EGT/Syzygy); a path none of whose
// folders exists is noted, not shown to the user as an error, while one
// with an existing folder among them still is.
TEST(XboardSyzygy, CommandLineTablesStayAfterAnEmptyEgtpath) {
  if (!usable()) GTEST_SKIP() << "no tablebase library or no tables in " << TABLES;
  ScratchDir here;
  const std::string missing = (here.path / "EGT" / "Syzygy").string();
  const ProgramRun run = run_program(WELKOR_BIN, {"--syzygy", TABLES}, here.path,
                                     "xboard\nprotover 2\negtpath syzygy " + missing + "\nquit\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("\n# found 0 tablebases (0 WDL, 0 DTZ), up to 0 pieces; not a folder: " + missing +
                         "; the tables of " + TABLES + " stay loaded\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("tellusererror"), std::string::npos) << run.out;
}

TEST(XboardSyzygy, OnlyAPathWithAnExistingFolderIsAnError) {
  if (!syzygy_supported()) GTEST_SKIP() << "no tablebase library";
  ScratchDir here;
  const std::string missing = (here.path / "EGT" / "Syzygy").string();
  const std::string also_missing = (here.path / "none").string();
  const std::string existing = here.path.string();
  const struct {
    std::string path;
    std::string told;
  } cases[] = {
      {missing, "# found 0 tablebases (0 WDL, 0 DTZ), up to 0 pieces; not a folder: " + missing},
      {missing + ":" + also_missing, "# found 0 tablebases (0 WDL, 0 DTZ), up to 0 pieces; not a folder: " + missing +
                                         "; not a folder: " + also_missing},
      {missing + ":" + existing,
       "tellusererror found 0 tablebases (0 WDL, 0 DTZ), up to 0 pieces; not a folder: " + missing},
  };
  EngineProcess engine;
  ASSERT_TRUE(engine.handshake());
  int ping = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(replies(engine, "egtpath syzygy " + c.path, ++ping), std::vector<std::string>{c.told});
  }
  engine.send("quit\n");
  EXPECT_EQ(engine.wait_exit(), 0);
}
