// The UCI front end through the real engine binary: a first token "uci"
// selects the protocol; the handshake, options, positions, every form of
// "go" with the rule that ends it checked on what the engine reports, the
// bestmove (exactly one per go, always legal by the kit's own move lister),
// pondering, bad input and the log.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "search/syzygy.h"
#include "support/chess_oracle.h"
#include "support/engine_process.h"

namespace {

const std::string START = START_POSITION_FEN;
// White mates in one (Qh5xf7) after 1.e4 e5 2.Bc4 Nc6 3.Qh5 Nf6.
const std::string MATE_IN_ONE = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";
// White mates in two, and only by 1.Kb6 Kb8 2.Rh8#: the king must come first.
const std::string MATE_IN_TWO = "k7/8/2K5/8/8/8/8/7R w - - 0 1";
// Black is stalemated; Black is checkmated.
const std::string STALEMATE = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
const std::string CHECKMATED = "6rk/5Npp/8/8/8/8/8/6K1 b - - 0 1";
// A quiet middle game out of the book, White to move.
const std::string MIDDLE_GAME = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";

// One "info" line's numbers and words.
struct Info {
  int depth = -1;
  int seldepth = -1;
  std::string score_kind;  // "cp" or "mate"
  long score = 0;
  bool lower_bound = false;
  long long nodes = -1;
  long long time = -1;
  int hashfull = -1;
  std::vector<std::string> pv;
};

std::optional<Info> read_info(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  if (!(in >> word) || word != "info") return std::nullopt;
  Info info;
  bool any = false;
  while (in >> word) {
    if (word == "depth") {
      in >> info.depth;
      any = true;
    } else if (word == "seldepth") {
      in >> info.seldepth;
    } else if (word == "score") {
      in >> info.score_kind >> info.score;
    } else if (word == "lowerbound") {
      info.lower_bound = true;
    } else if (word == "nodes") {
      in >> info.nodes;
    } else if (word == "time") {
      in >> info.time;
    } else if (word == "hashfull") {
      in >> info.hashfull;
    } else if (word == "pv") {
      while (in >> word) info.pv.push_back(word);
    } else if (word == "string") {
      return std::nullopt;
    }
  }
  if (!any) return std::nullopt;
  return info;
}

// What one go printed: its info lines, other lines, and the bestmove.
struct GoResult {
  std::vector<Info> infos;
  std::vector<std::string> strings;  // "info string" texts
  std::string best;
  std::string ponder;
  bool complete = false;
};

GoResult read_go(EngineProcess& engine) {
  GoResult result;
  for (std::optional<std::string> line = engine.read_line(); line; line = engine.read_line()) {
    if (line->rfind("bestmove ", 0) == 0) {
      std::istringstream in(*line);
      std::string word;
      in >> word >> result.best;
      if (in >> word && word == "ponder") in >> result.ponder;
      result.complete = true;
      return result;
    }
    if (line->rfind("info string ", 0) == 0) {
      result.strings.push_back(line->substr(12));
      continue;
    }
    if (std::optional<Info> info = read_info(*line)) {
      result.infos.push_back(*info);
      continue;
    }
    ADD_FAILURE() << "unexpected line during a search: " << *line;
  }
  return result;
}

// Reads info lines until one reports a mate in `moves`; false at a
// bestmove or the end of the output.
bool read_until_mate(EngineProcess& engine, long moves) {
  for (std::optional<std::string> line = engine.read_line(); line; line = engine.read_line()) {
    if (line->rfind("bestmove", 0) == 0) return false;
    const std::optional<Info> info = read_info(*line);
    if (info && info->score_kind == "mate" && info->score == moves) return true;
  }
  return false;
}

// No info string tells of a refused position or move.
bool nothing_refused(const GoResult& go) {
  for (const std::string& text : go.strings)
    if (text.find("unchanged") != std::string::npos) return false;
  return true;
}

// The engine started in UCI mode: the identification through "uciok".
struct UciEngine {
  explicit UciEngine(bool with_book = false) : engine(with_book) {
    engine.send("uci\n");
    identity = engine.read_until("uciok");
    if (const std::string threads = test_threads(); !threads.empty())
      engine.send("setoption name Threads value " + threads + "\n");
  }
  // "isready", answered "readyok"; the lines before it.
  std::vector<std::string> sync() {
    engine.send("isready\n");
    return engine.read_until("readyok");
  }
  EngineProcess engine;
  std::vector<std::string> identity;
};

// True when `best` is a legal move after `moves` from `fen`, by the kit's
// lister; `ponder` (when given) a legal reply to it.
::testing::AssertionResult legal_answer(const std::string& fen, std::vector<std::string> moves, const GoResult& go) {
  if (!go.complete) return ::testing::AssertionFailure() << "no bestmove";
  GameState game;
  moves.push_back(go.best);
  if (::testing::AssertionResult legal = kit::replay_legal(game, fen, moves); !legal) return legal;
  if (go.ponder.empty()) return ::testing::AssertionSuccess();
  moves.push_back(go.ponder);
  GameState after;
  return kit::replay_legal(after, fen, moves);
}

std::string position_command(const std::string& fen, const std::vector<std::string>& moves) {
  std::string text = fen == START ? "position startpos" : "position fen " + fen;
  if (!moves.empty()) text += " moves";
  for (const std::string& move : moves) text += " " + move;
  return text + "\n";
}

TEST(Uci, HandshakeNamesTheEngineAndItsOptions) {
  UciEngine uci;
  std::vector<std::string> expected = {"id name Welkor " WELKOR_VERSION,
                                       "id author the Welkor developers",
                                       "option name Hash type spin default 64 min 1 max 65536",
                                       "option name Clear Hash type button",
                                       "option name OwnBook type check default true",
                                       "option name Book File type string default <empty>",
                                       "option name Book Variety type spin default 50 min 0 max 100",
                                       "option name Ponder type check default false",
                                       "option name Move Overhead type spin default 0 min 0 max 5000",
                                       "option name Threads type spin default 1 min 1 max 64",
                                       "option name Extended Search type check default false",
                                       "option name Log type check default true",
                                       "option name UCI_Chess960 type check default false",
                                       "option name MultiPV type spin default 1 min 1 max 256",
                                       "option name UCI_LimitStrength type check default false",
                                       "option name UCI_Elo type spin default 2600 min 1000 max 2600"};
  // The endgame tables' options come only with the tablebase library.
  if (syzygy_supported())
    expected.insert(expected.end(), {"option name SyzygyPath type string default <empty>",
                                     "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
                                     "option name Syzygy50MoveRule type check default true",
                                     "option name SyzygyProbeLimit type spin default 7 min 0 max 7"});
  expected.push_back("uciok");
  EXPECT_EQ(uci.identity, expected);
  EXPECT_EQ(uci.sync(), std::vector<std::string>{"readyok"});
  // "uci" again repeats the identification; debug and register are read quietly.
  uci.engine.send("debug on\nregister later\nuci\n");
  EXPECT_EQ(uci.engine.read_until("uciok"), expected);
  uci.engine.send("quit\n");
  EXPECT_EQ(uci.engine.wait_exit(), 0);
  EXPECT_EQ(uci.engine.error_output(), "");
}

// Each go form, with its stopping rule checked on the reports.
TEST(Uci, GoFormsStopByTheirOwnRule) {
  struct Case {
    const char* name;
    std::string fen;
    std::string go;
  };
  const std::vector<Case> cases = {
      {"depth", MIDDLE_GAME, "go depth 5"},
      {"nodes", MIDDLE_GAME, "go nodes 30000"},
      {"mate", MATE_IN_TWO, "go mate 2"},
      {"movetime", MIDDLE_GAME, "go movetime 300"},
      {"clock", MIDDLE_GAME, "go wtime 3000 btime 3000 winc 100 binc 100 movestogo 20"},
      {"clock without movestogo", MIDDLE_GAME, "go wtime 2000 btime 2000"},
      {"bare depth for Black", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "go depth 3"},
  };
  UciEngine uci;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uci.engine.send("ucinewgame\n" + position_command(c.fen, {}) + c.go + "\n");
    const GoResult go = read_go(uci.engine);
    ASSERT_TRUE(legal_answer(c.fen, {}, go));
    ASSERT_FALSE(go.infos.empty());
    const Info& last = go.infos.back();
    for (const Info& info : go.infos) {
      EXPECT_GE(info.seldepth, 1);
      EXPECT_GE(info.hashfull, 0);
      EXPECT_LE(info.hashfull, 1000);
      EXPECT_FALSE(info.pv.empty());
    }
    const std::string name = c.name;
    if (name == "depth") {
      EXPECT_EQ(last.depth, 5);
      for (const Info& info : go.infos) EXPECT_LE(info.depth, 5);
    } else if (name == "nodes") {
      for (const Info& info : go.infos) EXPECT_LE(info.nodes, 30000);
    } else if (name == "mate") {
      EXPECT_EQ(last.score_kind, "mate");
      EXPECT_EQ(last.score, 2);
      EXPECT_EQ(go.best, "c6b6");
    } else if (name == "bare depth for Black") {
      EXPECT_EQ(last.depth, 3);
    }
  }
  uci.engine.send("quit\n");
  EXPECT_EQ(uci.engine.wait_exit(), 0);
}

// A node-limited search is deterministic: the same position and limit after
// ucinewgame give the same reports and the same move as in a fresh engine.
TEST(Uci, NodeLimitedSearchRepeatsExactly) {
  UciEngine uci;
  std::vector<GoResult> runs;
  for (int run = 0; run < 2; ++run) {
    uci.engine.send("ucinewgame\n" + position_command(MIDDLE_GAME, {"f1c4"}) + "go nodes 50000\n");
    runs.push_back(read_go(uci.engine));
    // Another game in between leaves its killers, history and table behind.
    uci.engine.send("ucinewgame\n" + position_command(MIDDLE_GAME, {"d2d4"}) + "go depth 5\n");
    ASSERT_TRUE(read_go(uci.engine).complete);
  }
  ASSERT_TRUE(legal_answer(MIDDLE_GAME, {"f1c4"}, runs[0]));
  ASSERT_EQ(runs[0].infos.size(), runs[1].infos.size());
  for (std::size_t i = 0; i < runs[0].infos.size(); ++i) {
    EXPECT_EQ(runs[0].infos[i].nodes, runs[1].infos[i].nodes);
    EXPECT_EQ(runs[0].infos[i].pv, runs[1].infos[i].pv);
  }
  EXPECT_EQ(runs[0].best, runs[1].best);
}

// "go infinite" and "go ponder" keep their bestmove for "stop" or
// "ponderhit", even when the search has ended by itself (a mate in one ends
// it at once); "isready" is answered at once meanwhile.
TEST(Uci, InfiniteAndPonderHoldTheBestmove) {
  struct Case {
    const char* go;
    const char* release;
  };
  const std::vector<Case> cases = {{"go infinite", "stop"},
                                   {"go ponder", "stop"},
                                   {"go ponder wtime 60000 btime 60000", "ponderhit"},
                                   {"go ponder infinite", "stop"}};
  UciEngine uci;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.go);
    uci.engine.send("ucinewgame\n" + position_command(MATE_IN_ONE, {}) + c.go + "\n");
    // The mate is reported; the search is over but no bestmove comes.
    ASSERT_TRUE(read_until_mate(uci.engine, 1));
    for (const std::string& line : uci.sync()) EXPECT_EQ(line.rfind("bestmove", 0), std::string::npos) << line;
    uci.engine.send(std::string(c.release) + "\n");
    const GoResult go = read_go(uci.engine);
    ASSERT_TRUE(legal_answer(MATE_IN_ONE, {}, go));
    EXPECT_EQ(go.best, "h5f7");
    // Exactly one bestmove: another stop prints nothing.
    uci.engine.send("stop\n");
    EXPECT_EQ(uci.sync(), std::vector<std::string>{"readyok"});
  }
}

// "stop" ends a long search at once with a legal move; "isready" during it
// is answered while it runs.
TEST(Uci, StopAndIsreadyDuringALongSearch) {
  for (const char* go_line : {"go infinite", "go ponder wtime 600000 btime 600000", "go depth 60"}) {
    SCOPED_TRACE(go_line);
    UciEngine uci;
    uci.engine.send(position_command(MIDDLE_GAME, {"f1c4"}) + go_line + "\n");
    const std::vector<std::string> before = uci.engine.read_until("info depth 4");
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.back().rfind("info depth 4", 0), 0u);
    for (const std::string& line : uci.sync()) EXPECT_EQ(line.rfind("bestmove", 0), std::string::npos) << line;
    uci.engine.send("stop\n");
    const GoResult go = read_go(uci.engine);
    EXPECT_TRUE(legal_answer(MIDDLE_GAME, {"f1c4"}, go));
    uci.engine.send("quit\n");
    EXPECT_EQ(uci.engine.wait_exit(), 0);
  }
}

// "ponderhit" turns the ponder search into the engine's own: it ends by the
// clock given with the go, without a stop.
TEST(Uci, PonderhitEndsByTheClock) {
  UciEngine uci;
  uci.engine.send(position_command(MIDDLE_GAME, {"f1c4"}) + "go ponder wtime 2000 btime 2000 movestogo 10\n");
  const std::vector<std::string> before = uci.engine.read_until("info depth 3");
  ASSERT_FALSE(before.empty());
  uci.engine.send("ponderhit\n");
  const GoResult go = read_go(uci.engine);
  EXPECT_TRUE(legal_answer(MIDDLE_GAME, {"f1c4"}, go));
}

// A position without a legal move answers "bestmove 0000".
TEST(Uci, NoLegalMoveAnswersNullMove) {
  UciEngine uci;
  for (const std::string& fen : {STALEMATE, CHECKMATED}) {
    uci.engine.send(position_command(fen, {}) + "go depth 4\n");
    const GoResult go = read_go(uci.engine);
    EXPECT_EQ(go.best, "0000");
    // Held by infinite until stop.
    uci.engine.send("go infinite\n");
    for (const std::string& line : uci.sync()) EXPECT_EQ(line.rfind("bestmove", 0), std::string::npos) << line;
    uci.engine.send("stop\n");
    EXPECT_EQ(read_go(uci.engine).best, "0000");
  }
}

// A refused position is told in an info string and leaves the previous one
// whole: the next go answers for it.
TEST(Uci, BadPositionKeepsThePreviousOne) {
  const std::vector<std::string> bad = {
      "position startpos moves e2e4 e7e5 e1e3",                                 // an illegal move
      "position startpos moves e2e4 e7e5 g1f3 zz",                              // no move at all
      "position startpos moves e2e4 e2e4",                                      // a move of the wrong side
      "position fen 8/8/8 w - - 0 1",                                           // a broken FEN
      "position fen 8/8/8/8/8/8/8/K7 w - - 0 1",                                // a king missing
      "position fen 4k3/8/8/8/8/8/4Q3/4K3 w - - 0 1",                           // the side not to move in check
      "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",  // no side to move
      "position",                                                               // nothing
      "position fen",                                                           // an empty FEN
      "position somewhere moves e2e4",                                          // neither startpos nor fen
  };
  UciEngine uci;
  for (const std::string& line : bad) {
    SCOPED_TRACE(line);
    uci.engine.send("position startpos moves e2e4\n");
    uci.engine.send(line + "\ngo depth 3\n");
    const GoResult go = read_go(uci.engine);
    EXPECT_FALSE(nothing_refused(go));
    EXPECT_TRUE(legal_answer(START, {"e2e4"}, go));
  }
}

// "searchmoves": every line and the bestmove start with a move named; words
// that are no legal move are told and skipped, and with none left the search
// takes every move.
TEST(Uci, SearchmovesRestrictTheRoot) {
  UciEngine uci;
  uci.engine.send(position_command(START, {"e2e4"}) + "go depth 5 searchmoves a7a6 h7h5 e2e4\n");
  const GoResult go = read_go(uci.engine);
  ASSERT_TRUE(legal_answer(START, {"e2e4"}, go));
  const std::vector<std::string> choices = {"a7a6", "h7h5"};
  EXPECT_NE(std::find(choices.begin(), choices.end(), go.best), choices.end()) << go.best;
  ASSERT_FALSE(go.infos.empty());
  EXPECT_EQ(go.infos.back().depth, 5);
  for (const Info& info : go.infos) {
    ASSERT_FALSE(info.pv.empty());
    EXPECT_NE(std::find(choices.begin(), choices.end(), info.pv.front()), choices.end()) << info.pv.front();
  }
  EXPECT_EQ(std::count(go.strings.begin(), go.strings.end(), "searchmoves: e2e4 is not a legal move, skipped"), 1);
  // Nothing legal named: every move.
  uci.engine.send("go depth 3 searchmoves e2e4 zz\n");
  const GoResult free = read_go(uci.engine);
  EXPECT_TRUE(legal_answer(START, {"e2e4"}, free));
  EXPECT_EQ(free.strings.size(), 3u);
}

// "go" before any position searches the start position; a bare go and an
// empty searchmoves list still answer.
TEST(Uci, GoBeforeAnyPositionPlaysFromTheStart) {
  UciEngine uci;
  uci.engine.send("go depth 3\n");
  EXPECT_TRUE(legal_answer(START, {}, read_go(uci.engine)));
}

// The book: a move from Welkor.book while the game follows it, none with
// OwnBook off.
TEST(Uci, OwnBookPlaysTheBookWhileTheGameFollowsIt) {
  const std::filesystem::path book = std::filesystem::path(WELKOR_BIN).parent_path() / "Welkor.book";
  if (!std::filesystem::exists(book)) GTEST_SKIP() << "no opening book built beside " << WELKOR_BIN;
  UciEngine uci(true);
  std::vector<std::string> moves;
  for (int ply = 0; ply < 4; ++ply) {
    uci.engine.send(position_command(START, moves) + "go wtime 60000 btime 60000\n");
    const GoResult go = read_go(uci.engine);
    ASSERT_TRUE(legal_answer(START, moves, go));
    ASSERT_EQ(go.strings, std::vector<std::string>{"book move " + go.best}) << "ply " << ply;
    EXPECT_TRUE(go.infos.empty());
    moves.push_back(go.best);
  }
  // An analysis of the position replaces its book entry in the table; the
  // game still follows the book, and the book still answers.
  uci.engine.send(position_command(START, moves) + "go infinite\n");
  uci.engine.read_until("info depth 4");
  uci.engine.send("stop\n");
  ASSERT_TRUE(read_go(uci.engine).complete);
  uci.engine.send("go wtime 60000 btime 60000\n");
  const GoResult again = read_go(uci.engine);
  ASSERT_TRUE(legal_answer(START, moves, again));
  EXPECT_EQ(again.strings, std::vector<std::string>{"book move " + again.best});
  uci.engine.send("setoption name ownbook value false\nucinewgame\n" + position_command(START, {}) + "go depth 3\n");
  const GoResult searched = read_go(uci.engine);
  EXPECT_TRUE(searched.strings.empty());
  EXPECT_FALSE(searched.infos.empty());
  EXPECT_TRUE(legal_answer(START, {}, searched));
}

// Options: names in any case, clamped numbers, unknown names and bad
// values told in an info string.
TEST(Uci, OptionsAreReadForgivingly) {
  struct Case {
    std::string line;
    bool told;
  };
  // More threads than the process may run at once are clamped and told.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int cpus = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
  const std::vector<Case> cases = {
      {"setoption name Hash value 1", false},
      {"setoption name hash value 0", false},
      {"setoption name HASH value 2", false},
      {"setoption name Hash value lots", true},
      {"setoption name Clear Hash", false},
      {"setoption name clear hash", false},
      {"setoption name OwnBook value FALSE", false},
      {"setoption name OwnBook value maybe", true},
      {"setoption name Ponder value true", false},
      {"setoption name Move Overhead value 100000", false},
      {"setoption name Move  Overhead value -5", false},
      {"setoption name Threads value 2", cpus < 2},
      {"setoption name threads value 0", false},         // clamped to 1
      {"setoption name Threads value 1000", cpus < 64},  // clamped to 64
      {"setoption name Threads value -3", false},
      {"setoption name Threads value two", true},
      {"setoption name Threads value 2", cpus < 2},
      {"setoption name NoSuchOption value 3", true},
      {"setoption", true},
  };
  UciEngine uci;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    uci.engine.send(c.line + "\n");
    const std::vector<std::string> lines = uci.sync();
    EXPECT_EQ(lines.size(), c.told ? 2u : 1u);
    if (c.told) {
      EXPECT_EQ(lines.front().rfind("info string ", 0), 0u);
    }
  }
  // The engine plays on with the options as set.
  uci.engine.send(position_command(MIDDLE_GAME, {}) + "go depth 3\n");
  EXPECT_TRUE(legal_answer(MIDDLE_GAME, {}, read_go(uci.engine)));
}

// Junk, unknown words, an over-long line and a whole long game: nothing
// breaks, the long line is dropped whole and told, the long game is played.
TEST(Uci, BadInputNeverBreaksTheEngine) {
  UciEngine uci;
  std::string junk = "\x01\x02\xff\xfe junk \x7f\x00 more\n";
  junk[9] = '\0';
  uci.engine.send(junk);
  uci.engine.send("xyzzy plugh\n\n   \n");
  // Unknown words before a command are skipped: this is an "isready".
  uci.engine.send("joho isready\n");
  EXPECT_EQ(uci.engine.read_until("readyok").size(), 1u);
  uci.engine.send("position startpos moves " + std::string(70000, 'e') + "\n");
  std::vector<std::string> lines = uci.sync();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("info string line longer than", 0), 0u);
  // 300 plies of knight moves: a line of some 1500 characters.
  std::vector<std::string> moves;
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int ply = 0; ply < 300; ++ply) moves.push_back(cycle[ply % 4]);
  uci.engine.send(position_command(START, moves) + "go depth 3\n");
  const GoResult go = read_go(uci.engine);
  EXPECT_TRUE(nothing_refused(go));
  EXPECT_TRUE(legal_answer(START, moves, go));
  // The end of the input ends the engine, also during a search.
  uci.engine.send(position_command(MIDDLE_GAME, {}) + "go infinite\n");
  uci.engine.read_until("info depth 2");
  uci.engine.close_input();
  EXPECT_EQ(uci.engine.wait_exit(), 0);
  EXPECT_EQ(uci.engine.error_output(), "");
}

// The log records the commands received and the searches, as for xboard.
TEST(Uci, LogRecordsCommandsAndSearches) {
  UciEngine uci;
  uci.engine.send("position startpos moves e2e4\ngo depth 3\n");
  const GoResult go = read_go(uci.engine);
  ASSERT_TRUE(legal_answer(START, {"e2e4"}, go));
  uci.engine.send("quit\n");
  ASSERT_EQ(uci.engine.wait_exit(), 0);
  const std::vector<std::string> log = uci.engine.log_lines();
  const auto has = [&](const std::string& prefix) {
    for (const std::string& line : log)
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("::cmd:: uci"));
  EXPECT_TRUE(has("::cmd:: position startpos moves e2e4"));
  EXPECT_TRUE(has("::cmd:: go depth 3"));
  EXPECT_TRUE(has("-FEN:\trnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b"));
  EXPECT_TRUE(has("-E: 3:"));
  EXPECT_TRUE(has("move " + go.best));
  EXPECT_TRUE(has("::cmd:: quit"));
}

}  // namespace
