// The search signature: `welkor-tool bench 4` searches the built-in positions
// to depth 4 and its node count must equal the recorded one.  A change of
// the count means the search computes something else; update the constant
// (and the README) only for a change that is meant to do so.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int BENCH_TEST_DEPTH = 4;
constexpr std::uint64_t BENCH_SIGNATURE_DEPTH_4 = 207684;
constexpr std::size_t BENCH_POSITION_COUNT = 32;

std::vector<std::string> run_tool(const std::string& arguments, int& status) {
  const std::string command = std::string(WELKOR_TOOL_BIN) + " " + arguments + " 2>&1";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return lines;
  }
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  status = pclose(pipe);
  return lines;
}

TEST(BenchTest, NodeSignatureAtDepthFour) {
  int status = 0;
  const std::vector<std::string> lines = run_tool("bench " + std::to_string(BENCH_TEST_DEPTH), status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(lines.size(), BENCH_POSITION_COUNT + 1);

  const std::regex position_line(
      R"( ?(\d+) depth +(\d+) score +(-?\d+) move (\S+) +nodes +(\d+) time_ms +(\d+)  (.+))");
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < BENCH_POSITION_COUNT; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, position_line)) << lines[i];
    EXPECT_EQ(std::stoul(m[1]), i + 1);
    EXPECT_LE(std::stoi(m[2]), BENCH_TEST_DEPTH);
    EXPECT_TRUE(std::regex_match(m[4].str(), std::regex("[a-h][1-8][a-h][1-8][qrbn]?"))) << lines[i];
    sum += std::stoull(m[5]);
  }

  const std::regex total_line(R"(bench: nodes (\d+) time_ms (\d+) nps (\d+))");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines.back(), m, total_line)) << lines.back();
  EXPECT_EQ(std::stoull(m[1]), sum);
  EXPECT_EQ(std::stoull(m[1]), BENCH_SIGNATURE_DEPTH_4) << "the search's node signature changed";
}

TEST(BenchTest, RejectsABadDepth) {
  int status = 0;
  run_tool("bench 0", status);
  EXPECT_NE(status, 0);
  run_tool("bench 64", status);
  EXPECT_NE(status, 0);
}

}  // namespace
