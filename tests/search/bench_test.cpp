// The search signature: `welkor-tool bench 4` searches the built-in positions
// to depth 4 and its node count must equal the recorded one.  A change of
// the count means the search computes something else; update the constant
// (and the README) only for a change that is meant to do so.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int BENCH_TEST_DEPTH = 4;
constexpr std::uint64_t BENCH_SIGNATURE_DEPTH_4 = 207684;
constexpr std::size_t BENCH_POSITION_COUNT = 32;

// Reads one line of the tool's output field by field.
struct LineReader {
  const std::string& text;
  std::size_t at = 0;

  // At least `least` blanks, and all that follow.
  bool blanks(std::size_t least) {
    const std::size_t first = at;
    while (at < text.size() && text[at] == ' ') ++at;
    return at - first >= least;
  }
  bool word(const std::string& expected) {
    if (text.compare(at, expected.size(), expected) != 0) return false;
    at += expected.size();
    return true;
  }
  // Decimal digits, after a minus sign when `signed_number`.
  bool number(std::string& out, bool signed_number = false) {
    const std::size_t first = at;
    if (signed_number && at < text.size() && text[at] == '-') ++at;
    const std::size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    out = text.substr(first, at - first);
    return at > digits;
  }
  // Characters up to the next blank; at least one.
  bool token(std::string& out) {
    const std::size_t first = at;
    while (at < text.size() && text[at] != ' ') ++at;
    out = text.substr(first, at - first);
    return at > first;
  }
};

// "[ ]N depth D score S move M nodes C time_ms T  FEN", with one or more
// blanks before each number after a name, and exactly two before the FEN.
struct PositionLine {
  std::string index, depth, score, move, nodes, time, fen;
};

bool read_position_line(const std::string& line, PositionLine& out) {
  LineReader r{line};
  if (!line.empty() && line[0] == ' ') r.at = 1;
  if (!(r.number(out.index) && r.word(" depth") && r.blanks(1) && r.number(out.depth) && r.word(" score") &&
        r.blanks(1) && r.number(out.score, true) && r.word(" move ") && r.token(out.move) && r.blanks(1) &&
        r.word("nodes") && r.blanks(1) && r.number(out.nodes) && r.word(" time_ms") && r.blanks(1) &&
        r.number(out.time) && r.word("  ") && r.at < line.size()))
    return false;
  out.fen = line.substr(r.at);
  return true;
}

// "bench: nodes C time_ms T nps R"
bool read_total_line(const std::string& line, std::string& nodes) {
  LineReader r{line};
  std::string time, nps;
  return r.word("bench: nodes ") && r.number(nodes) && r.word(" time_ms ") && r.number(time) && r.word(" nps ") &&
         r.number(nps) && r.at == line.size();
}

// A move in coordinate notation, with its promotion letter if any.
bool is_coordinate_move(const std::string& text) {
  if (text.size() != 4 && text.size() != 5) return false;
  for (int i = 0; i < 4; ++i)
    if (!(i % 2 == 0 ? text[i] >= 'a' && text[i] <= 'h' : text[i] >= '1' && text[i] <= '8')) return false;
  return text.size() == 4 || std::string("qrbn").find(text[4]) != std::string::npos;
}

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

  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < BENCH_POSITION_COUNT; ++i) {
    PositionLine p;
    ASSERT_TRUE(read_position_line(lines[i], p)) << lines[i];
    EXPECT_EQ(std::stoul(p.index), i + 1);
    EXPECT_LE(std::stoi(p.depth), BENCH_TEST_DEPTH);
    EXPECT_TRUE(is_coordinate_move(p.move)) << lines[i];
    sum += std::stoull(p.nodes);
  }

  std::string total;
  ASSERT_TRUE(read_total_line(lines.back(), total)) << lines.back();
  EXPECT_EQ(std::stoull(total), sum);
  EXPECT_EQ(std::stoull(total), BENCH_SIGNATURE_DEPTH_4) << "the search's node signature changed";
}

TEST(BenchTest, RejectsABadDepth) {
  int status = 0;
  run_tool("bench 0", status);
  EXPECT_NE(status, 0);
  run_tool("bench 64", status);
  EXPECT_NE(status, 0);
}

}  // namespace
