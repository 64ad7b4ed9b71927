// The engine's command line: --help and --version answer and exit, any
// other argument is refused with the usage on standard error, and none of
// them opens the log; without arguments the engine starts as a GUI expects.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_process.h"
#include "protocol/program_run.h"

namespace {

// The installed book the engine looks for beside its own program.
std::string installed_book_of(const std::string& program) {
  return (std::filesystem::canonical(program).parent_path() / WELKOR_INSTALLED_BOOK).lexically_normal().string();
}

TEST(CommandLine, HelpTellsHowToRunTheEngineAndWhereItsFilesAre) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    ScratchDir here;
    const ProgramRun run = run_program(WELKOR_BIN, {option}, here.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("usage: welkor [--help | --version]\n", 0), 0u) << run.out;
    for (const std::string& part : {std::string("xboard -fcp welkor -fd"), std::string("\"uci\""),
                                    std::string("Welkor.book in the working directory"), installed_book_of(WELKOR_BIN),
                                    std::string("Welkor.log in the working directory")})
      EXPECT_NE(run.out.find(part), std::string::npos) << "missing: " << part << "\n" << run.out;
    EXPECT_FALSE(std::filesystem::exists(here.path / "Welkor.log"));
  }
}

TEST(CommandLine, VersionIsTheNameTheGuiIsGiven) {
  ScratchDir here;
  const ProgramRun run = run_program(WELKOR_BIN, {"--version"}, here.path);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "Welkor " WELKOR_VERSION "\n");
  EXPECT_FALSE(std::filesystem::exists(here.path / "Welkor.log"));

  // Without arguments: the handshake as ever, the same name in it, and a log.
  const ProgramRun engine = run_program(WELKOR_BIN, {}, here.path, "xboard\nprotover 2\nquit\n");
  EXPECT_EQ(engine.status, 0);
  EXPECT_EQ(engine.out, expected_handshake());
  const std::string name = run.out.substr(0, run.out.size() - 1);
  EXPECT_NE(engine.out.find("feature myname=\"" + name + "\"\n"), std::string::npos) << engine.out;
  EXPECT_TRUE(std::filesystem::exists(here.path / "Welkor.log"));
}

TEST(CommandLine, AnyOtherArgumentGetsTheUsageOnStandardErrorAndStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {"--hlep"}, {"-v"}, {"uci"}, {"xboard"}, {""}, {"--help", "extra"}, {"--version", "--help"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    ScratchDir here;
    const ProgramRun run = run_program(WELKOR_BIN, args, here.path, "xboard\nquit\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // The message names the first argument the engine cannot take.
    const std::string offending = args.size() > 1 ? args[1] : args[0];
    const std::string message = args.size() > 1 ? "unexpected argument" : "unknown argument";
    EXPECT_EQ(run.err.rfind("welkor: " + message + " '" + offending + "'\n", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("usage: welkor [--help | --version]\n"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(here.path / "Welkor.log"));
  }
}

}  // namespace
