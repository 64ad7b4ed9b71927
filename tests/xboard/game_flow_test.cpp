// Whole game flows through the real engine binary: moves answered or
// applied by mode, the xboard colour idioms, mates, stalemate and repetition
// announced, illegal input refused, the log of a short game in order.  Every
// move the engine prints is checked by an independent legal-move lister.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/chess_oracle.h"
#include "support/engine_process.h"
#include "support/thinking_lines.h"

namespace {

// Plays `moves` from `fen` into a game of its own; each must be legal by the
// independent lister.
::testing::AssertionResult replay_legal(const std::string& fen, const std::vector<std::string>& moves) {
  GameState game;
  return kit::replay_legal(game, fen, moves);
}

bool is_move_line(const std::string& line) { return line.rfind("move ", 0) == 0; }

// The output is the lines `first`, then one move line whose move is legal
// after the moves `before` from the start position.
::testing::AssertionResult lines_then_legal_move(const std::vector<std::string>& lines,
                                                 const std::vector<std::string>& first,
                                                 std::vector<std::string> before) {
  std::string shown;
  for (const std::string& line : lines) shown += "[" + line + "]";
  if (lines.size() != first.size() + 1 || !std::equal(first.begin(), first.end(), lines.begin()) ||
      !is_move_line(lines.back()))
    return ::testing::AssertionFailure() << "expected " << first.size() << " lines and a move line, got " << shown;
  before.push_back(lines.back().substr(5));
  return replay_legal(START_POSITION_FEN, before);
}

// Reads an optionally signed decimal number at `at`; advances past it.
bool skip_number(const std::string& text, std::size_t& at) {
  if (at < text.size() && text[at] == '-') ++at;
  const std::size_t first = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  return at > first;
}

bool skip_text(const std::string& text, std::size_t& at, const std::string& expected) {
  if (text.compare(at, expected.size(), expected) != 0) return false;
  at += expected.size();
  return true;
}

// "-E: DEPTH:\tSCORE\tPV"
bool is_iteration_line(const std::string& line) {
  std::size_t at = 0;
  return skip_text(line, at, "-E: ") && skip_number(line, at) && skip_text(line, at, ":\t") && skip_number(line, at) &&
         skip_text(line, at, "\t");
}

// "move MOVE\tscore: SCORE" with a coordinate move
bool is_move_log_line(const std::string& line) {
  std::size_t at = 0;
  if (!skip_text(line, at, "move ") || line.size() < at + 4) return false;
  for (int i = 0; i < 4; ++i, ++at)
    if (!(i % 2 == 0 ? line[at] >= 'a' && line[at] <= 'h' : line[at] >= '1' && line[at] <= '8')) return false;
  if (at < line.size() && std::string("qnrb").find(line[at]) != std::string::npos) ++at;
  return skip_text(line, at, "\tscore: ") && skip_number(line, at) && at == line.size();
}

TEST(GameFlow, NewThenWhiteMoveIsAnswered) {
  EngineProcess engine;
  const std::vector<std::string> lines = paced_session_lines(engine, "new\ntime 1000\notim 1000\ne2e4\n");
  EXPECT_TRUE(lines_then_legal_move(lines, {}, {"e2e4"}));
}

TEST(GameFlow, ForceAppliesMovesAndGoPlaysTheSideToMove) {
  EngineProcess engine;
  // Applied, not answered; then "go" plays Black and the engine answers
  // White's next move.  The reply is chosen by the independent lister.
  ASSERT_TRUE(engine.handshake());
  engine.send("new\nforce\ne2e4\ne7e5\ng1f3\nbenchmark\ntime 1000\notim 1000\ngo\n");
  std::vector<std::string> lines = engine.read_until("move ");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Define __STAT");
  const std::string first = lines.back().substr(5);
  std::vector<std::string> game = {"e2e4", "e7e5", "g1f3", first};
  GameState mirror;
  ASSERT_TRUE(kit::replay_legal(mirror, START_POSITION_FEN, game));
  const std::string reply = kit::oracle_legal_texts(mirror).front();
  game.push_back(reply);
  engine.send("time 1000\notim 1000\n" + reply + "\n");
  lines = engine.read_until("move ");
  ASSERT_FALSE(lines.empty());
  ASSERT_TRUE(is_move_line(lines.back())) << lines.back();
  game.push_back(lines.back().substr(5));
  EXPECT_TRUE(replay_legal(START_POSITION_FEN, game));
  engine.send("quit\n");
  engine.read_to_end();
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(GameFlow, XboardColourIdioms) {
  const struct {
    const char* input;
    std::vector<std::string> before;
  } cases[] = {
      // The engine plays White.
      {"new\nrandom\nlevel 40 5 0\npost\nhard\neasy\nforce\ncomputer\nblack\ntime 1000\notim 1000\nwhite\ngo\n", {}},
      // The engine plays Black.
      {"new\nforce\ncomputer\ntime 1000\notim 1000\nd2d4\nblack\ngo\n", {"d2d4"}},
  };
  for (const auto& c : cases) {
    EngineProcess engine;
    // The GUI's "post" shows the search's thinking before the move.
    std::vector<std::string> lines;
    for (const std::string& line : paced_session_lines(engine, c.input))
      if (!read_thinking_line(line)) lines.push_back(line);
    EXPECT_TRUE(lines_then_legal_move(lines, {}, c.before)) << c.input;
  }
}

TEST(GameFlow, WhiteAndBlackChangeOnlyTheSideToMove) {
  // "white" after a white move: the engine moves for White again.
  EngineProcess engine;
  const std::vector<std::string> lines =
      paced_session_lines(engine, "new\nforce\ng1f3\nwhite\ntime 1000\notim 1000\ngo\n");
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_TRUE(is_move_line(lines[0])) << lines[0];
  GameState game;
  ASSERT_TRUE(kit::replay_legal(game, START_POSITION_FEN, {"g1f3"}));
  game.board.side_to_move = WHITE;
  const std::vector<std::string> legal = kit::oracle_legal_texts(game);
  EXPECT_TRUE(std::binary_search(legal.begin(), legal.end(), lines[0].substr(5))) << lines[0];
}

TEST(GameFlow, WordsThatBeginWithACommandAreNoCommand) {
  EngineProcess engine;
  // "newgame" is not "new", "forced" not "force", "gone" not "go": the game
  // goes on in force mode until the "go".
  const std::vector<std::string> lines =
      paced_session_lines(engine, "new\nforce\ne2e4\nnewgame\nforced\nbenchmark\ntime 1000\notim 1000\ngone\ngo\n");
  EXPECT_TRUE(lines_then_legal_move(lines,
                                    {"Error (unknown command): newgame", "Error (unknown command): forced",
                                     "Define __STAT", "Error (unknown command): gone"},
                                    {"e2e4"}));
}

TEST(GameFlow, EngineMatesInOne) {
  const struct {
    const char* fen;
    const char* move;
    const char* result;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", "move a1a8", "1-0 {Welkor mates 1}"},
      {"r5k1/8/8/8/8/8/5PPP/6K1 b - -", "move a8a1", "0-1 {Welkor mates 1}"},
  };
  for (const auto& c : cases) {
    EngineProcess engine;
    const std::vector<std::string> lines =
        paced_session_lines(engine, std::string("setboard ") + c.fen + "\ntime 100000\notim 100000\ngo\n");
    EXPECT_EQ(lines, (std::vector<std::string>{c.move, c.result})) << c.fen;
  }
}

TEST(GameFlow, MatedOrStalematedEnginePrintsOnlyTheResult) {
  const struct {
    const char* fen;
    const char* result;
  } cases[] = {
      {"6k1/8/8/8/8/8/5PPP/r5K1 w - -", "0-1 {Welkor mated 0}"},
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - -", "1-0 {Welkor mated 0}"},
      {"7k/5Q2/6K1/8/8/8/8/8 b - -", "1/2-1/2 {Draw by stalemate (1)}"},
  };
  for (const auto& c : cases) {
    EngineProcess engine;
    const std::vector<std::string> lines =
        paced_session_lines(engine, std::string("setboard ") + c.fen + "\ntime 1000\notim 1000\ngo\n");
    EXPECT_EQ(lines, (std::vector<std::string>{c.result})) << c.fen;
  }
}

TEST(GameFlow, ThirdRepetitionIsClaimed) {
  // White's king has one legal move in each position: Kh1-h2-h1.
  const std::string fen = "6r1/8/8/8/7p/7P/5k2/7K w - -";
  const std::string cycle = "h1h2\ng8g7\nh2h1\ng7g8\n";
  {
    // Second occurrence after the engine's move: no claim.
    EngineProcess engine;
    const std::vector<std::string> lines =
        paced_session_lines(engine, "setboard " + fen + "\nforce\n" + cycle + "time 1000\notim 1000\ngo\nbenchmark\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"move h1h2", "Define __STAT"}));
  }
  {
    EngineProcess engine;
    const std::vector<std::string> lines = paced_session_lines(
        engine, "setboard " + fen + "\nforce\n" + cycle + cycle + "time 1000\notim 1000\ngo\nbenchmark\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"move h1h2", "1/2-1/2 {Draw by ...(3)}", "Define __STAT"}));
  }
}

// The claim comes in the same write as the move it goes with: xboard then
// reads both before it can pass the move on and read the opponent's reply,
// so the claim is judged on the position it is about.
TEST(GameFlow, TheClaimLeavesInTheMovesWrite) {
  const std::string fen = "6r1/8/8/8/7p/7P/5k2/7K w - -";
  const std::string cycle = "h1h2\ng8g7\nh2h1\ng7g8\n";
  EngineProcess engine;
  ASSERT_TRUE(engine.handshake());
  engine.send("setboard " + fen + "\nforce\n" + cycle + cycle + "time 1000\notim 1000\ngo\n");
  std::string chunk;
  for (int reads = 0; reads < 100 && chunk.find("move ") == std::string::npos; ++reads) chunk = engine.read_chunk();
  EXPECT_NE(chunk.find("move h1h2\n1/2-1/2 {Draw by ...(3)}\n"), std::string::npos) << chunk;
  engine.send("quit\n");
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(GameFlow, IllegalMovesAreRefusedAndChangeNothing) {
  EngineProcess engine;
  const std::vector<std::string> refused = {"e2e5", "e7e5", "e1g1", "a1a3", "b1b3", "e2e4q", "h2h1", "d1d8"};
  std::string input = "new\nforce\n";
  for (const std::string& token : refused) input += token + "\n";
  input += "e2e4\n";
  for (const char* token : {"e2e4", "e4e5", "d8d1"}) input += std::string(token) + "\n";
  input += "time 1000\notim 1000\ngo\n";
  const std::vector<std::string> lines = paced_session_lines(engine, input);
  std::vector<std::string> expected;
  for (const std::string& token : refused) expected.push_back("Illegal move: " + token);
  for (const char* token : {"e2e4", "e4e5", "d8d1"}) expected.push_back(std::string("Illegal move: ") + token);
  EXPECT_TRUE(lines_then_legal_move(lines, expected, {"e2e4"}));
}

TEST(GameFlow, ColourChangeLeavesNoEnPassantBehind) {
  EngineProcess engine;
  const std::vector<std::string> lines =
      paced_session_lines(engine, "new\nforce\ne2e4\nwhite\nd2e3\nsetboard 4k3/8/8/8/4P3/8/3P4/4K3 w - e3\nd2e3\n");
  EXPECT_EQ(lines, (std::vector<std::string>{"Illegal move: d2e3", "Illegal move: d2e3"}));
}

TEST(GameFlow, IllegalMoveWhileAwaitingIsNotAnswered) {
  EngineProcess engine;
  const std::vector<std::string> lines = paced_session_lines(engine, "new\ntime 1000\notim 1000\ne7e5\ne2e4\n");
  EXPECT_TRUE(lines_then_legal_move(lines, {"Illegal move: e7e5"}, {"e2e4"}));
}

TEST(GameFlow, RefusedSetboardKeepsTheGame) {
  for (const char* text : {"", "garbage", "8/8/8/8/8/8/8/8 w - -", "4k3/8/8/8/8/8/8/4K2q b - -"}) {
    EngineProcess engine;
    const std::vector<std::string> lines =
        paced_session_lines(engine, std::string("new\nforce\ne2e4\nsetboard ") + text + "\ntime 1000\notim 1000\ngo\n");
    // The GUI is told, and the next "go" plays on the kept game.
    EXPECT_TRUE(lines_then_legal_move(lines, {"tellusererror Illegal position"}, {"e2e4"})) << text;
    const std::vector<std::string> log = engine.log_lines();
    EXPECT_NE(std::find(log.begin(), log.end(), "-M: tellusererror Illegal position"), log.end()) << text;
  }
}

TEST(GameFlow, RepeatedRootIsSearched) {
  // The root has occurred once before: a twofold repetition is no draw, and
  // the mate must still be found rather than a move played unsearched.
  EngineProcess engine;
  const std::vector<std::string> lines =
      paced_session_lines(engine,
                          "protover 2\nforce\nsetboard 6k1/5ppp/8/8/8/8/q4PPP/1R4K1 w - - 0 1\ng1h1\ng8h8\nh1g1\nh8g8\n"
                          "level 40 1 0\ntime 6000\notim 6000\ngo\n");
  EXPECT_EQ(lines, (std::vector<std::string>{"move b1b8", "1-0 {Welkor mates 1}"}));
}

TEST(GameFlow, TimeWithoutOtimLeavesTheNextCommand) {
  const struct {
    const char* input;
    std::vector<std::string> before;
  } cases[] = {
      {"new\ntime 3000\ngo\n", {}},
      {"new\nforce\ntime 3000\ne2e4\ngo\n", {"e2e4"}},
      {"new\ntime 3000\notim 2000\ngo\n", {}},
      {"new\ntime 3000 go\n", {}},
  };
  for (const auto& c : cases) {
    EngineProcess engine;
    EXPECT_TRUE(lines_then_legal_move(paced_session_lines(engine, c.input), {}, c.before)) << c.input;
    const std::vector<std::string> log = engine.log_lines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "::cmd:: otim"), 0) << c.input;
  }
}

TEST(GameFlow, GoBeforeNewPlaysFromTheStartPosition) {
  EngineProcess engine;
  EXPECT_TRUE(lines_then_legal_move(paced_session_lines(engine, "accepted setboard\ngo\n"), {}, {}));
}

TEST(GameFlow, ClockBelowZeroStillGetsAMove) {
  EngineProcess engine;
  EXPECT_TRUE(lines_then_legal_move(paced_session_lines(engine, "new\ntime -500\notim 100\ne2e4\n"), {}, {"e2e4"}));
}

TEST(GameFlow, LongGameKeepsItsKeyHistory) {
  // 1200 plies of knight moves, far beyond the key history's 1024 records,
  // on a board where no move is irreversible; the engine searches the root
  // (drawn by the fifty-move rule, but searched all the same), moves, and
  // claims the draw the fifty-move rule gives.
  const std::string fen = "n3k3/8/8/8/8/8/8/N3K2N w - - 0 1";
  std::string input = "setboard " + fen + "\nforce\n";
  const char* cycle[4] = {"h1g3", "a8b6", "g3h1", "b6a8"};
  for (int i = 0; i < 1200; ++i) input += std::string(cycle[i % 4]) + "\n";
  input += "time 1000\notim 1000\ngo\n";
  EngineProcess engine;
  const std::vector<std::string> lines = paced_session_lines(engine, input);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_TRUE(is_move_line(lines[0])) << lines[0];
  EXPECT_EQ(lines[1], "1/2-1/2 {Draw by ...(3)}");
  EXPECT_TRUE(replay_legal(fen, {lines[0].substr(5)}));
}

// A root that the fifty-move rule has drawn is searched: the engine plays a
// searched move (here the pawn move that ends the count), not an unsearched one.
TEST(GameFlow, RootDrawnByRuleIsSearched) {
  std::string input = "new\nforce\n";
  const char* cycle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int i = 0; i < 120; ++i) input += std::string(cycle[i % 4]) + "\n";
  input += "time 1000\notim 1000\ngo\n";
  EngineProcess engine;
  const std::vector<std::string> lines = paced_session_lines(engine, input);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_TRUE(is_move_line(lines[0])) << lines[0];
  EXPECT_TRUE(replay_legal(START_POSITION_FEN, {lines[0].substr(5)}));
  int iterations = 0;
  for (const std::string& line : engine.log_lines()) iterations += is_iteration_line(line) ? 1 : 0;
  EXPECT_GE(iterations, 1);
}

TEST(GameFlow, QuitWhileIdle) {
  for (const char* input : {"", "new\n", "new\nforce\ne2e4\n"}) {
    EngineProcess engine;
    EXPECT_EQ(paced_session_lines(engine, input), std::vector<std::string>{}) << input;
  }
}

// A short game: for each engine move the log holds the opponent's move and
// its key, the search's FEN line, its iteration lines, the key after the
// engine's move and the move with its score, in this order.
TEST(GameFlow, LogOfAShortGame) {
  EngineProcess engine;
  ASSERT_TRUE(engine.handshake());
  engine.send("new\n");
  std::vector<std::string> game;
  std::vector<std::string> keys;
  GameState mirror;
  for (int move = 0; move < 3; ++move) {
    // White's move: the first the independent lister offers.
    ASSERT_TRUE(kit::replay_legal(mirror, START_POSITION_FEN, game));
    const std::string white = kit::oracle_legal_texts(mirror).front();
    game.push_back(white);
    ASSERT_TRUE(kit::replay_legal(mirror, START_POSITION_FEN, game));
    keys.push_back(kit::key_line(mirror.board.position));
    // A budget of 1.92 s, which leaves the first iteration time even in a
    // sanitizer build on a loaded machine, and stays below the 2 s from
    // which a fail low may add time.
    engine.send("time 7800\notim 7800\n" + white + "\n");
    const std::vector<std::string> lines = engine.read_until("move ");
    ASSERT_FALSE(lines.empty());
    ASSERT_TRUE(is_move_line(lines.back())) << lines.back();
    game.push_back(lines.back().substr(5));
    ASSERT_TRUE(kit::replay_legal(mirror, START_POSITION_FEN, game));
    keys.push_back(kit::key_line(mirror.board.position));
  }
  engine.send("quit\n");
  engine.read_to_end();
  ASSERT_EQ(engine.wait_exit(), 0);

  const std::vector<std::string> log = engine.log_lines();
  std::size_t at = 0;
  auto next = [&](const std::string& prefix) -> std::string {
    while (at < log.size() && log[at].rfind(prefix, 0) != 0) ++at;
    return at < log.size() ? log[at++] : std::string("<missing " + prefix + ">");
  };
  EXPECT_EQ(next("::cmd:: new"), "::cmd:: new");
  for (int move = 0; move < 3; ++move) {
    const std::string& white = game[2 * move];
    const std::string& black = game[2 * move + 1];
    EXPECT_EQ(next("::cmd:: time"), "::cmd:: time");
    EXPECT_EQ(log[at], "::cmd:: " + white);
    EXPECT_EQ(log[at + 1], keys[2 * move]);
    EXPECT_EQ(log[at + 2].rfind("-FEN:\t", 0), 0u) << log[at + 2];
    at += 3;
    int iterations = 0;
    while (at < log.size() && log[at].rfind("-***HT: ", 0) != 0 && log[at] != std::string(117, '*')) {
      const std::string& line = log[at++];
      if (is_iteration_line(line)) {
        ++iterations;
      } else {
        EXPECT_TRUE(line.rfind("-E: ", 0) == 0 || line.rfind("--- MATE: ", 0) == 0 || line.rfind("FAIL LOW ", 0) == 0 ||
                    line == "-M: FL - Extra time")
            << "unexpected line in a search: " << line;
      }
    }
    EXPECT_GE(iterations, 1);
    // The table's verdict on the root, then the key and the move.
    ASSERT_LT(at + 2, log.size());
    EXPECT_TRUE(log[at].rfind("-***HT: ", 0) == 0 || log[at] == std::string(117, '*')) << log[at];
    EXPECT_EQ(log[at + 1], keys[2 * move + 1]);
    EXPECT_TRUE(is_move_log_line(log[at + 2])) << log[at + 2];
    EXPECT_EQ(log[at + 2].substr(5, black.size() + 1), black + "\t");
    at += 3;
  }
}

TEST(GameFlow, BookMovesArePlayedWithoutSearch) {
  if (!std::filesystem::exists(built_book_path())) GTEST_SKIP() << "no opening book built beside " << WELKOR_BIN;
  EngineProcess engine(true);
  const std::vector<std::string> lines = paced_session_lines(engine, "new\ngo\ntest\n");
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_TRUE(is_move_line(lines[0])) << lines[0];
  ASSERT_TRUE(is_move_line(lines[1])) << lines[1];
  EXPECT_TRUE(replay_legal(START_POSITION_FEN, {lines[0].substr(5)}));
  EXPECT_TRUE(replay_legal(START_POSITION_FEN, {lines[1].substr(5)}));
  int book_lines = 0;
  for (const std::string& line : engine.log_lines()) {
    EXPECT_EQ(line.rfind("-FEN:", 0), std::string::npos) << "a search ran: " << line;
    EXPECT_EQ(line.rfind("-\ttellusererror BOOK ERROR!", 0), std::string::npos) << line;
    if (line.rfind("-M: move(book): ", 0) == 0) ++book_lines;
  }
  EXPECT_EQ(book_lines, 2);
}

}  // namespace
