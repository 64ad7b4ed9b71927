// Where the engine finds its opening book, end to end: a book in the working
// directory, else the one installed beside the program (installed here into
// a temporary prefix with `cmake --install`).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/notation.h"
#include "board/types.h"
#include "book/book.h"
#include "engine_process.h"
#include "protocol/program_run.h"

namespace {

namespace fs = std::filesystem;

const std::string XBOARD_COMPLAINT = "tellusererror BOOK ERROR!";

std::string record(const std::vector<Move>& line) {
  std::string bytes(1, static_cast<char>(line.size()));
  for (const Move m : line) {
    bytes += static_cast<char>(m & 0xFF);
    bytes += static_cast<char>(m >> 8);
  }
  return bytes;
}

// The installed book the engine at `program` looks for.
fs::path installed_book_of(const fs::path& program) {
  return (fs::canonical(program).parent_path() / WELKOR_INSTALLED_BOOK).lexically_normal();
}

// The engine's log lines that tell of a book error.
std::vector<std::string> book_error_lines(const EngineProcess& engine) {
  std::vector<std::string> found;
  for (const std::string& line : engine.log_lines())
    if (line.find("BOOK ERROR!") != std::string::npos) found.push_back(line);
  return found;
}

// Starts a game under xboard and returns what the engine wrote in reply.
std::vector<std::string> new_game_xboard(EngineProcess& engine) {
  EXPECT_TRUE(engine.handshake());
  engine.send("new\nping 1\n");
  std::vector<std::string> lines = engine.read_until("pong 1");
  lines.pop_back();
  engine.send("quit\n");
  EXPECT_EQ(engine.wait_exit(), 0);
  return lines;
}

// The engine's first move of a game from the start position, with its log.
struct FirstMove {
  std::string move;
  std::vector<std::string> log;
};

FirstMove first_move(EngineProcess& engine) {
  const std::vector<std::string> lines = paced_session_lines(engine, "new\ngo\n");
  FirstMove first;
  if (!lines.empty() && lines.front().rfind("move ", 0) == 0) first.move = lines.front().substr(5);
  first.log = engine.log_lines();
  return first;
}

bool logged(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

TEST(BookFile, AnInstalledEngineFindsItsInstalledBook) {
  if (!fs::exists(built_book_path())) GTEST_SKIP() << "no opening book built beside " << WELKOR_BIN;
  // Step 1. Install into a fresh prefix.
  ScratchDir prefix;
  const ProgramRun install =
      run_program(WELKOR_CMAKE, {"--install", WELKOR_BUILD_DIR, "--prefix", prefix.path.string()}, prefix.path);
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  const fs::path bin = prefix.path / WELKOR_INSTALL_BINDIR;
  const fs::path installed_book = prefix.path / WELKOR_INSTALL_DATADIR / "welkor" / "Welkor.book";
  ASSERT_TRUE(fs::exists(bin / "welkor"));
  ASSERT_TRUE(fs::exists(bin / "welkor-tool"));
  ASSERT_TRUE(fs::exists(installed_book));
  EXPECT_EQ(installed_book_of(bin / "welkor"), installed_book);
  std::ifstream built(built_book_path(), std::ios::binary);
  std::ifstream copied(installed_book, std::ios::binary);
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(built), {}, std::istreambuf_iterator<char>(copied), {}));

  // Step 2. From an empty working directory it plays a move of the installed
  // book's lines without searching.
  std::vector<std::string> book_firsts;
  for (const Move m : book_replies(installed_book.c_str(), {})) {
    char text[8];
    move_to_text(text, m);
    book_firsts.emplace_back(text);
  }
  ASSERT_FALSE(book_firsts.empty());
  {
    EngineProcess engine(false, (bin / "welkor").string());
    const FirstMove first = first_move(engine);
    EXPECT_NE(std::find(book_firsts.begin(), book_firsts.end(), first.move), book_firsts.end()) << first.move;
    EXPECT_TRUE(logged(first.log, "-M: move(book): " + first.move)) << engine.log();
    EXPECT_EQ(book_error_lines(engine), std::vector<std::string>{});
  }

  // Step 3. A book in the working directory wins over the installed one.
  {
    const std::vector<Move> flank = {make_move(A2, A3, MoveKind::Quiet), make_move(A7, A6, MoveKind::Quiet)};
    ASSERT_EQ(std::find(book_firsts.begin(), book_firsts.end(), "a2a3"), book_firsts.end());
    EngineProcess engine(false, (bin / "welkor").string());
    std::ofstream(fs::path(engine.dir) / "Welkor.book", std::ios::binary) << "1\n" + record(flank);
    const FirstMove first = first_move(engine);
    EXPECT_EQ(first.move, "a2a3");
    EXPECT_TRUE(logged(first.log, "-M: move(book): a2a3")) << engine.log();
  }

  // Step 4. Without either book the engine plays on without one.
  fs::remove(installed_book);
  {
    EngineProcess engine(false, (bin / "welkor").string());
    EXPECT_EQ(new_game_xboard(engine), std::vector<std::string>{XBOARD_COMPLAINT});
    EXPECT_EQ(book_error_lines(engine), std::vector<std::string>{"-\t" + XBOARD_COMPLAINT});
  }
}

}  // namespace
