// welkor-tool review run as a player runs it: games with a known blunder
// marked and the better move named, a game ending in mate with the mate at
// its end, the same review however many processes share it, the written
// PGN read by pgn-extract with its evaluations intact, the pictures parsed
// as XML, and bad input (no PGN, an illegal move, an unknown piece letter,
// an unterminated comment, a large file) told game by game while every good
// game is still reviewed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_helpers.h"
#include "support/program_run.h"
#include "tools/pgn.h"

namespace {

const std::string PGN_EXTRACT = "/usr/games/pgn-extract";

// Three games with one blunder each: a mate allowed (and given), a queen
// hung, a mate in one missed with the queen lost after it.
const std::string FIXTURES = R"([Event "Fixtures"]
[Site "here"]
[Date "2027.01.02"]
[Round "1"]
[White "Alice"]
[Black "Bob"]
[Result "1-0"]

1. e4 e5 2. Qh5 Nc6 3. Bc4 {an input comment} Nf6 4. Qxf7# 1-0

[Event "Fixtures"]
[Round "2"]
[White "Bob"]
[Black "Alice"]
[Result "1-0"]

1. e4 e5 2. Nf3 Qg5 3. Nxg5 1-0

[Event "Fixtures"]
[Round "3"]
[White "Carol"]
[Black "Bob"]
[Result "0-1"]
[SetUp "1"]
[FEN "6k1/5ppp/8/8/8/1q6/5PPP/3R2K1 w - - 0 30"]

30. h3 Qxd1+ 31. Kh2 0-1
)";

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

std::vector<PgnGame> read_games(const std::string& text) {
  std::vector<PgnGame> games;
  PgnReader reader(text);
  for (PgnGame game; reader.next(game);) games.push_back(game);
  return games;
}

// The [%eval] values of a text, in their order (a line may break inside
// the command).
std::vector<std::string> evals_of(const std::string& text) {
  std::vector<std::string> evals;
  const std::regex eval(R"(\[%eval\s+([^\]\s]+)\s*\])");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), eval); it != std::sregex_iterator(); ++it)
    evals.push_back((*it)[1]);
  return evals;
}

std::string all_comments(const PgnMove& move) {
  std::string text;
  for (const std::string& c : move.comments) text += c + " ";
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

bool has_nag(const PgnMove& move, int nag) {
  for (int n : move.nags)
    if (n == nag) return true;
  return false;
}

class ReviewTest : public ::testing::Test {
 protected:
  ProgramRun review(std::vector<std::string> args) {
    args.insert(args.begin(), "review");
    return run_program(WELKOR_TOOL_BIN, args, dir.path);
  }
  ScratchDir dir;
};

TEST_F(ReviewTest, MarksTheBlundersNamesTheBetterMoveAndShowsTheMate) {
  write_file(dir.path / "games.pgn", FIXTURES);
  const ProgramRun run = review({"games.pgn", "--depth", "6", "--out", "out.pgn"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<PgnGame> games = read_games(read_file(dir.path / "out.pgn"));
  ASSERT_EQ(games.size(), 3u);
  for (const PgnGame& g : games) {
    ASSERT_EQ(g.fault, "");
    // Every move carries its evaluation.
    for (const PgnMove& m : g.main.moves) EXPECT_NE(all_comments(m).find("[%eval "), std::string::npos) << m.san;
  }

  // Game 1: 3...Nf6 allows the mate: a blunder after which White mates in
  // one; the line shown instead starts with another move; the game ends
  // with the mate on the board.
  const PgnGame& mate = games[0];
  ASSERT_EQ(mate.main.moves.size(), 7u);
  const PgnMove& nf6 = mate.main.moves[5];
  EXPECT_EQ(nf6.san, "Nf6");
  EXPECT_TRUE(has_nag(nf6, 4));
  EXPECT_NE(all_comments(nf6).find("[%eval #1] Blunder."), std::string::npos) << all_comments(nf6);
  ASSERT_FALSE(nf6.variations.empty());
  const std::string better = nf6.variations[0].moves.at(0).san;
  EXPECT_NE(better, "Nf6");
  EXPECT_NE(all_comments(nf6).find(better + " was best."), std::string::npos);
  EXPECT_EQ(nf6.variations[0].moves.at(0).comments.at(0).find("[%eval #"), std::string::npos)
      << "the better move leaves no mate";
  EXPECT_NE(all_comments(mate.main.moves[4]).find("an input comment"), std::string::npos) << "input comments are kept";
  EXPECT_NE(all_comments(mate.main.moves[6]).find("[%eval #+0] Checkmate."), std::string::npos);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(has_nag(mate.main.moves[i], 4)) << i;
  EXPECT_FALSE(has_nag(mate.main.moves[6], 4));

  // Game 2: 2...Qg5 hangs the queen to the knight, which takes it.
  const PgnGame& queen = games[1];
  ASSERT_EQ(queen.main.moves.size(), 5u);
  EXPECT_TRUE(has_nag(queen.main.moves[3], 4));
  EXPECT_NE(all_comments(queen.main.moves[3]).find("was best."), std::string::npos);
  EXPECT_TRUE(queen.main.moves[4].nags.empty()) << "the capture is the best move";

  // Game 3: 30.h3 misses the one mate, Rd8#, and loses the rook to a check.
  const PgnGame& missed = games[2];
  ASSERT_EQ(missed.main.moves.size(), 3u);
  EXPECT_TRUE(has_nag(missed.main.moves[0], 4));
  EXPECT_NE(all_comments(missed.main.moves[0]).find("Rd8# was best."), std::string::npos)
      << all_comments(missed.main.moves[0]);
  ASSERT_FALSE(missed.main.moves[0].variations.empty());
  EXPECT_EQ(missed.main.moves[0].variations[0].moves.at(0).san, "Rd8#");
  EXPECT_NE(missed.main.moves[0].variations[0].moves.at(0).comments.at(0).find("[%eval #1]"), std::string::npos);
  const std::string written = read_file(dir.path / "out.pgn");
  EXPECT_NE(written.find("[FEN \"6k1/5ppp/8/8/8/1q6/5PPP/3R2K1 w - - 0 30\"]"), std::string::npos);
  EXPECT_NE(written.find("30. h3 $4"), std::string::npos) << written;
  EXPECT_NE(written.find("(30. Rd8#"), std::string::npos) << written;

  // The summary counts them: per game, then per player.
  EXPECT_NE(run.out.find("game 1: Alice - Bob 1-0"), std::string::npos) << run.out;
  const std::regex bob(R"(\nBob +3 +7 +\d+ +\d+ +\d+ +1\n)");
  EXPECT_TRUE(std::regex_search(run.out, bob)) << run.out;
  EXPECT_NE(games[0].main.comments.at(0).find("Black average centipawn loss"), std::string::npos);
  // Without a terminal, one progress line per game.
  for (const char* line : {"review: game 1/3 done", "review: game 2/3 done", "review: game 3/3 done"})
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
}

// Each process clears its table for each game: at a depth limit the review
// is the same whether one process or three share the games.
TEST_F(ReviewTest, TheReviewDoesNotDependOnTheProcessesThatShareIt) {
  write_file(dir.path / "games.pgn", FIXTURES + "\n" + FIXTURES);
  const ProgramRun one = review({"games.pgn", "--depth", "5", "--out", "one.pgn"});
  const ProgramRun three = review({"games.pgn", "--depth", "5", "--threads", "3", "--out", "three.pgn"});
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(three.status, 0) << three.err;
  const std::string a = read_file(dir.path / "one.pgn");
  EXPECT_EQ(read_games(a).size(), 6u);
  EXPECT_EQ(a, read_file(dir.path / "three.pgn"));
  EXPECT_EQ(one.out, three.out);
}

// A reviewed file reviewed again comes out the same: the earlier review's
// comments, lines and summary give way to the new ones.  Without --out the
// games go to standard output and the summary to standard error.
TEST_F(ReviewTest, AReviewReviewedAgainComesOutTheSame) {
  write_file(dir.path / "games.pgn", FIXTURES);
  const ProgramRun first = review({"games.pgn", "--depth", "5"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(read_games(first.out).size(), 3u);
  EXPECT_NE(first.err.find("game 3: Carol - Bob 0-1"), std::string::npos) << first.err;
  write_file(dir.path / "reviewed.pgn", first.out);
  const ProgramRun second = review({"reviewed.pgn", "--depth", "5"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
}

// pgn-extract reads the review without a complaint, and what it writes
// carries the same evaluations in the same order.
TEST_F(ReviewTest, PgnExtractReadsTheReviewAndKeepsItsEvaluations) {
  if (!std::filesystem::exists(PGN_EXTRACT)) GTEST_SKIP() << "pgn-extract is not installed (Debian: pgn-extract)";
  write_file(dir.path / "games.pgn", FIXTURES);
  const ProgramRun run = review({"games.pgn", "--depth", "4", "--out", "out.pgn"});
  ASSERT_EQ(run.status, 0) << run.err;
  const ProgramRun extract = run_program(PGN_EXTRACT, {"out.pgn", "-o", "again.pgn"}, dir.path);
  ASSERT_EQ(extract.status, 0) << extract.err;
  EXPECT_NE(extract.err.find("3 games matched out of 3."), std::string::npos) << extract.err;
  for (const char* complaint : {"Failed", "rror", "Missing", "nknown", "llegal", "nrecognized", "Line number"})
    EXPECT_EQ(extract.err.find(complaint), std::string::npos) << extract.err;
  const std::vector<std::string> before = evals_of(read_file(dir.path / "out.pgn"));
  const std::vector<std::string> after = evals_of(read_file(dir.path / "again.pgn"));
  EXPECT_GT(before.size(), 15u);
  EXPECT_EQ(before, after);
}

// PyChess loads every reviewed game with the loader its GUI uses for a
// pasted game: all the moves, the evaluations of the moves (PyChess reads
// no mate on the board, "#+0") and the variations.
TEST_F(ReviewTest, PyChessLoadsEveryReviewedGame) {
  if (run_program("/usr/bin/python3", {"-c", "import pychess"}, dir.path).status != 0)
    GTEST_SKIP() << "PyChess is not installed (Debian: pychess)";
  write_file(dir.path / "games.pgn", FIXTURES);
  const ProgramRun run = review({"games.pgn", "--depth", "4", "--out", "out.pgn"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string load = R"PY(
import re, sys
from io import StringIO
from pychess.Savers import pgn
text = open(sys.argv[1]).read()
for i, g in enumerate(g for g in re.split(r"\n(?=\[Event )", text) if g.strip()):
    model = pgn.load(StringIO(g)).loadToModel(None)
    print(i + 1, model.tags["White"], model.tags["Black"], model.ply - model.lowply, len(model.scores),
          len(model.variations) - 1)
)PY";
  write_file(dir.path / "load.py", load);
  const ProgramRun loaded = run_program("/usr/bin/python3", {"load.py", "out.pgn"}, dir.path);
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  // Game, players, plies, evaluations read, variations (one per blunder at least).
  const std::regex games(R"(^1 Alice Bob 7 6 [1-9]\d*\n2 Bob Alice 5 5 [1-9]\d*\n3 Carol Bob 3 3 [1-9]\d*\n$)");
  EXPECT_TRUE(std::regex_match(loaded.out, games)) << loaded.out << loaded.err;
}

// A picture per game: well-formed SVG with a point per position, a dot per
// marked move and the players and result in its title.
TEST_F(ReviewTest, WritesAPicturePerGameThatParsesAsSvg) {
  write_file(dir.path / "games.pgn", FIXTURES);
  const ProgramRun run = review({"games.pgn", "--depth", "4", "--out", "out.pgn", "--graph", "pictures"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string check = R"(
import sys, xml.etree.ElementTree as ET
ns = '{http://www.w3.org/2000/svg}'
for path in sys.argv[1:]:
    root = ET.parse(path).getroot()
    assert root.tag == ns + 'svg', root.tag
    points = root.find(ns + 'polyline').get('points').split()
    dots = [g for g in root.iter(ns + 'g') if g.find(ns + 'title') is not None and g.find(ns + 'circle') is not None]
    print(path.split('/')[-1], len(points), len(dots), root.find(ns + 'title').text)
)";
  write_file(dir.path / "check.py", check);
  const ProgramRun parsed = run_program("/usr/bin/python3",
                                        {"check.py", "pictures/game-001-Alice-Bob.svg",
                                         "pictures/game-002-Bob-Alice.svg", "pictures/game-003-Carol-Bob.svg"},
                                        dir.path);
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  // Positions: the start and one after each move; dots: the marked moves.
  EXPECT_NE(parsed.out.find("game-001-Alice-Bob.svg 8 "), std::string::npos) << parsed.out;
  EXPECT_NE(parsed.out.find("Alice - Bob  1-0  (Fixtures)"), std::string::npos) << parsed.out;
  EXPECT_NE(parsed.out.find("game-002-Bob-Alice.svg 6 "), std::string::npos) << parsed.out;
  EXPECT_NE(parsed.out.find("game-003-Carol-Bob.svg 4 "), std::string::npos) << parsed.out;
  const std::regex at_least_one_dot(R"(game-003-Carol-Bob.svg 4 [1-9])");
  EXPECT_TRUE(std::regex_search(parsed.out, at_least_one_dot)) << parsed.out;
}

// Player names in Latin-1 (the PGN standard's character set) and in UTF-8,
// and characters XML reserves: the picture is still well-formed UTF-8 XML
// with the names in its title.
TEST_F(ReviewTest, APictureTitleTakesLatin1AndUtf8Names) {
  write_file(dir.path / "names.pgn",
             "[White \"R\xe9ti & <Co>\"]\n[Black \"Nimzowitsch \xc3\xb6\"]\n[Result \"*\"]\n\n1. Nf3 d5 *\n");
  const ProgramRun run = review({"names.pgn", "--depth", "2", "--out", "out.pgn", "--graph", "pictures"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path / "pictures"))
    files.push_back(entry.path().string());
  ASSERT_EQ(files.size(), 1u);
  write_file(dir.path / "title.py",
             "import sys, xml.etree.ElementTree as ET\n"
             "root = ET.parse(sys.argv[1]).getroot()\n"
             "sys.stdout.buffer.write(root.find('{http://www.w3.org/2000/svg}title').text.encode('utf-8'))\n");
  const ProgramRun parsed = run_program("/usr/bin/python3", {"title.py", files[0]}, dir.path);
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out, "R\xc3\xa9ti & <Co> - Nimzowitsch \xc3\xb6  *");
}

// Bad games among good ones: each told with its game and move number, the
// good ones all reviewed, the bad ones reviewed up to their fault.
TEST_F(ReviewTest, TellsEachBadGameAndStillReviewsEveryGoodOne) {
  const std::string text = R"([Event "good 1"]

1. d4 d5 2. c4 *

[Event "illegal"]

1. e4 e5 2. Ke3 Nc6 *

[Event "good 2"]

1. e4 c5 *

[Event "piece letter"]

1. e4 e5 2. Nf3 Zc6 3. Bb5 *

[Event "comment"]

1. c4 e5 {a comment that never ends
2. Nc3 Nf6

[Event "good 3"]

1. Nf3 d5 *
)";
  write_file(dir.path / "bad.pgn", text);
  const ProgramRun run = review({"bad.pgn", "--depth", "2", "--out", "out.pgn"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(
      run.err.find("game 2 (line 5, ? - ?): 2.Ke3 (line 7) is not legal here; the review of this game stops there"),
      std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("game 4 (line 13, ? - ?): 2...Zc6 (line 15) has an unknown piece letter 'Z'"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("game 5 (line 17, ? - ?): line 19: a comment that does not end"), std::string::npos)
      << run.err;
  const std::vector<PgnGame> games = read_games(read_file(dir.path / "out.pgn"));
  ASSERT_EQ(games.size(), 6u);
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"good 1", 3}, {"illegal", 2}, {"good 2", 2}, {"piece letter", 3}, {"comment", 2}, {"good 3", 2}};
  for (std::size_t i = 0; i < games.size(); ++i) {
    EXPECT_EQ(pgn_tag(games[i], "Event"), expected[i].first);
    EXPECT_EQ(games[i].main.moves.size(), expected[i].second) << expected[i].first;
  }
  EXPECT_NE(all_comments(games[1].main.moves.back()).find("The review stops here: 2.Ke3"), std::string::npos);
}

TEST_F(ReviewTest, AFileThatIsNotPgnIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"prose", "Dear player,\nhere are my games.\n",
       "is not a PGN file: 1.Dear (line 1) has an unknown piece letter 'D'"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "is not a PGN file: line 1: the byte 0x89"},
      {"empty", "", "holds no game"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.path / "in.pgn", c.text);
    const ProgramRun run = review({"in.pgn", "--depth", "2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  const ProgramRun missing = review({"no-such-file.pgn", "--depth", "2"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read no-such-file.pgn"), std::string::npos);
}

TEST_F(ReviewTest, RefusesOptionsItCannotHonour) {
  write_file(dir.path / "games.pgn", FIXTURES);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"games.pgn", "--multipv", "257"}, "--multipv needs a number of lines from 1 to 256"},
      {{"games.pgn", "--multipv", "0"}, "--multipv needs a number of lines from 1"},
      {{"games.pgn", "--depth", "3", "--nodes", "1000"}, "give one of --time-ms, --depth and --nodes"},
      {{"games.pgn", "--depth", "x"}, "--depth needs a number from 2 to 63"},
      {{"games.pgn", "--depth", "1"}, "--depth needs a number from 2 to 63"},
      {{"games.pgn", "--threads", "0"}, "--threads needs a number"},
      {{"games.pgn", "--extended=nothing"}, "'nothing' names no part"},
      {{"--depth", "3"}, "usage: welkor-tool review"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = review(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  const ProgramRun one_line = review({"games.pgn", "--multipv", "1", "--nodes", "2000", "--out", "out.pgn"});
  EXPECT_EQ(one_line.status, 0) << one_line.err;
  EXPECT_EQ(read_games(read_file(dir.path / "out.pgn")).size(), 3u);
  // A time limit, with two games at a time, each on two search threads.
  const ProgramRun timed =
      review({"games.pgn", "--time-ms", "20", "--threads", "4", "--extended", "--out", "timed.pgn"});
  EXPECT_EQ(timed.status, 0) << timed.err;
  const std::vector<PgnGame> games = read_games(read_file(dir.path / "timed.pgn"));
  ASSERT_EQ(games.size(), 3u);
  for (const PgnGame& g : games)
    for (const PgnMove& m : g.main.moves) EXPECT_NE(all_comments(m).find("[%eval "), std::string::npos) << m.san;
  EXPECT_NE(games[0].main.comments.at(0).find("20 ms a position, the extended search"), std::string::npos);
}

// With several lines, a marked move shows the engine's best moves as
// variations, best first, each with its evaluation; the summaries count the
// moves played that were among them, which with a line per legal move are
// all of them.
TEST_F(ReviewTest, SeveralLinesShowTheBestMovesAndCountThePlayedOnes) {
  write_file(dir.path / "games.pgn", FIXTURES);
  const ProgramRun run = review({"games.pgn", "--depth", "6", "--multipv", "3", "--out", "out.pgn"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<PgnGame> games = read_games(read_file(dir.path / "out.pgn"));
  ASSERT_EQ(games.size(), 3u);
  // The eval of a variation's first move as a number from White's side.
  auto eval_of = [](const PgnLine& v) {
    const std::vector<std::string> evals = evals_of(v.moves.at(0).comments.at(0));
    EXPECT_EQ(evals.size(), 1u);
    const std::string& e = evals.at(0);
    if (e[0] == '#') return e[1] == '-' ? -1000.0 : 1000.0;
    return std::stod(e);
  };
  struct Marked {
    std::size_t game, ply;
    const char* played;
    const char* best;
  };
  const Marked marked[] = {{0, 5, "Nf6", nullptr}, {1, 3, "Qg5", nullptr}, {2, 0, "h3", "Rd8#"}};
  for (const Marked& m : marked) {
    const PgnMove& move = games[m.game].main.moves.at(m.ply);
    SCOPED_TRACE(move.san);
    EXPECT_EQ(move.san, m.played);
    EXPECT_TRUE(has_nag(move, 4));
    ASSERT_EQ(move.variations.size(), 3u);
    const bool white = m.game == 2;
    std::vector<std::string> firsts;
    for (std::size_t k = 0; k < move.variations.size(); ++k) {
      const std::string first = move.variations[k].moves.at(0).san;
      EXPECT_NE(first, m.played);
      EXPECT_EQ(std::find(firsts.begin(), firsts.end(), first), firsts.end()) << first;
      firsts.push_back(first);
      // Best first for the side to move.
      if (k > 0) {
        const double before = eval_of(move.variations[k - 1]), now = eval_of(move.variations[k]);
        EXPECT_TRUE(white ? now <= before : now >= before) << before << " then " << now;
      }
    }
    EXPECT_NE(all_comments(move).find(firsts[0] + " was best."), std::string::npos) << all_comments(move);
    if (m.best != nullptr) {
      EXPECT_EQ(firsts[0], m.best);
    }
  }
  for (const PgnGame& g : games)
    EXPECT_TRUE(std::regex_search(g.main.comments.at(0), std::regex(R"(\d+ of \d+\s+moves among the engine's 3 best)")))
        << g.main.comments.at(0);
  EXPECT_NE(games[0].main.comments.at(0).find("(depth 6 a position, 3 lines)"), std::string::npos);
  // 2...Qg5 hangs the queen: Black's other move, 1...e5, is one of the best at most.
  EXPECT_TRUE(
      std::regex_search(run.out, std::regex(R"(game 2: .*Black .*, [01] of 2 moves among the engine's 3 best)")))
      << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\nBob +3 +7 +\d+ +\d+ +\d+ +1 +\d\n)"))) << run.out;

  // A line for every legal move: every move played is among them.
  const ProgramRun all = review({"games.pgn", "--depth", "3", "--multipv", "256", "--out", "all.pgn"});
  ASSERT_EQ(all.status, 0) << all.err;
  for (const char* line : {"game 1: Alice - Bob 1-0, 7 plies: White .*, 4 of 4 moves among the engine's 256 best; "
                           "Black .*, 3 of 3 moves",
                           "game 3: Carol - Bob 0-1, 3 plies: White .*, 2 of 2 moves among the engine's 256 best; "
                           "Black .*, 1 of 1 moves"})
    EXPECT_TRUE(std::regex_search(all.out, std::regex(line))) << line << "\n" << all.out;
}

// A file of about ten megabytes: thousands of games, a bad one among every
// few hundred, long comments and variations.  Every good game is reviewed.
TEST_F(ReviewTest, ReviewsEveryGoodGameOfALargeFile) {
  const std::string padding(2000, 'x');
  std::string text;
  int good = 0;
  int bad = 0;
  for (int i = 0; text.size() < 10'000'000; ++i) {
    text += "[Event \"large\"]\n[Round \"" + std::to_string(i + 1) + "\"]\n[White \"W" + std::to_string(i % 7) +
            "\"]\n[Black \"B" + std::to_string(i % 5) + "\"]\n\n";
    if (i % 300 == 299) {
      text += "1. e4 e5 2. Qxe5 *\n\n";  // the queen cannot get there
      ++bad;
      continue;
    }
    text += "{" + padding + "} 1. e4 (1. d4 {" + padding + "} d5) e5 {" + padding + "} 2. Nf3 *\n\n";
    ++good;
  }
  write_file(dir.path / "large.pgn", text);
  const ProgramRun run = review({"large.pgn", "--depth", "2", "--threads", "2", "--out", "out.pgn"});
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
  int stopped = 0;
  for (std::size_t at = 0; (at = run.err.find("2.Qxe5 (line", at)) != std::string::npos; ++at) ++stopped;
  EXPECT_EQ(stopped, bad);
  int summaries = 0;
  for (std::size_t at = 0; (at = run.out.find("\ngame ", at)) != std::string::npos; ++at) ++summaries;
  EXPECT_EQ(summaries + (run.out.rfind("game 1:", 0) == 0 ? 1 : 0), good + bad);
  const std::vector<PgnGame> games = read_games(read_file(dir.path / "out.pgn"));
  ASSERT_EQ(games.size(), static_cast<std::size_t>(good + bad));
  EXPECT_EQ(pgn_tag(games.back(), "Round"), std::to_string(good + bad));
  EXPECT_EQ(games[0].main.moves.size(), 3u);
  EXPECT_EQ(games[0].main.moves[0].variations.size(), 1u) << "the input's variation is kept";
}

}  // namespace
