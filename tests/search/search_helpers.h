// Helpers shared by the search and protocol tests: deterministic random
// numbers, log files in the temporary directory, the fixture of tests that
// play moves the way the search does, and the split of a move list into
// reversible piece moves and the rest.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/tables.h"
#include "protocol/log.h"
#include "protocol/setup.h"
#include "search/stack.h"

namespace test_support {

// Deterministic random numbers (splitmix64): a seed gives the same run on
// every machine and with every standard library.
struct Rng {
  std::uint64_t state;
  explicit Rng(std::uint64_t seed) : state(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[below(static_cast<unsigned>(items.size()))];
  }
};

// A file in the temporary directory whose name holds `name` and the process
// id, so that test runs side by side never share it.
inline std::string temp_file_path(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("welkor-" + name + "-" + std::to_string(getpid()) + ".log"))
      .string();
}

// The lines of a text file, without their line feeds.
inline std::vector<std::string> file_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Closes the engine's log file (opened with log_open) so that everything is on
// disk.
inline void close_log() {
  std::lock_guard<std::mutex> lock(log_mutex);
  if (log_stream.is_open()) log_stream.close();
}

// Closes the engine's log file, returns its lines and removes it.
inline std::vector<std::string> take_log_lines(const std::string& path) {
  close_log();
  std::vector<std::string> lines = file_lines(path);
  std::filesystem::remove(path);
  return lines;
}

// A move list split by what a move does to the fifty-move counter: quiet
// moves of pieces (reversible) and all the others (captures, pawn moves,
// castlings, promotions).
struct ReversibleSplit {
  std::vector<Move> quiet;
  std::vector<Move> other;
};

inline ReversibleSplit split_reversible(const std::vector<Move>& moves) {
  ReversibleSplit split;
  for (Move m : moves) {
    const Piece piece = position.board[move_from(m)];
    const bool pawn = piece == WHITE_PAWN || piece == BLACK_PAWN;
    (move_kind(m) == MoveKind::Quiet && !pawn ? split.quiet : split.other).push_back(m);
  }
  return split;
}

// Tests that play moves the way the search does (the position state saved
// in the current record, the record advanced) and take them all back at the
// end.
class SearchLineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { build_tables(); }
  void SetUp() override { reset_search_stack(); }
  void TearDown() override {
    while (!made_.empty()) take_back();
    reset_search_stack();
  }

  static void set_up(const char* fen) { ASSERT_TRUE(set_position(fen, false)) << fen; }

  void play(Move move) {
    made_undo_.emplace_back();
    save_undo(made_undo_.back());
    make(move, made_undo_.back());
    ++current_ply;
    made_.push_back(move);
  }
  void take_back() {
    --current_ply;
    unmake(made_.back(), made_undo_.back());
    made_.pop_back();
    made_undo_.pop_back();
  }

  std::vector<Move> made_;
  std::vector<UndoRecord> made_undo_;
};

}  // namespace test_support
