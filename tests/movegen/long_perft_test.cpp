// Perft against the deeper reference counts: every count above the quick
// tests' limit up to LONG_LIMIT leaves, one test per position so that a
// parallel test run spreads them.  WELKOR_PERFT_LIMIT=N in the environment
// changes the limit (0 runs every count of the file, some hours of CPU).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "movegen/perft.h"
#include "movegen_support.h"

namespace {

using namespace movegen_test;

constexpr std::uint64_t QUICK_LIMIT = 100000;  // counts up to this run in perft_test.cpp
constexpr std::uint64_t LONG_LIMIT = 100000000;

std::uint64_t long_limit() {
  const char* text = std::getenv("WELKOR_PERFT_LIMIT");
  if (text == nullptr || *text == '\0') return LONG_LIMIT;
  const unsigned long long n = std::strtoull(text, nullptr, 10);
  return n == 0 ? ~0ull : n;
}

// The positions with at least one count in the range of this test.
std::vector<PerftCase> long_cases() {
  std::vector<PerftCase> out;
  const std::uint64_t limit = long_limit();
  for (const PerftCase& c : read_perft_file())
    for (std::uint64_t n : c.counts)
      if (n > QUICK_LIMIT && n <= limit) {
        out.push_back(c);
        break;
      }
  return out;
}

class LongPerft : public MovegenTest, public ::testing::WithParamInterface<PerftCase> {};

TEST_P(LongPerft, DeepCountsMatch) {
  const PerftCase& c = GetParam();
  const std::uint64_t limit = long_limit();
  int checked = 0;
  for (std::size_t d = 1; d <= c.counts.size(); ++d) {
    const std::uint64_t expected = c.counts[d - 1];
    if (expected <= QUICK_LIMIT || expected > limit) continue;
    set_up(c.fen);
    const Board before = board;
    EXPECT_EQ(perft(board, static_cast<int>(d)), expected) << c.fen << " depth " << d;
    kit::expect_same_board(before, board, "after perft");
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// Each test is named by the case's line in the file, and the case prints as
// "line_N": CTest lists it as ".../line_N" and the output reads "GetParam() =
// line_N" rather than the bytes of the object.
INSTANTIATE_TEST_SUITE_P(ReferenceFile, LongPerft, ::testing::ValuesIn(long_cases()),
                         [](const ::testing::TestParamInfo<PerftCase>& test) {
                           return std::to_string(test.param.line);
                         });

}  // namespace
