// Search additions to the test kit: a search worker on a game's board, a
// search to a fixed depth that reports to no one, and the mate positions.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_helpers.h"
#include "search/search.h"
#include "search/tt.h"

namespace kit {

// A fresh worker (about 1.2 MB, so on the heap) holding a copy of `board`.
inline std::unique_ptr<SearchWorker> worker_for(const Board& board) {
  auto worker = std::make_unique<SearchWorker>();
  worker->board = board;
  return worker;
}

// Searches the worker's board to `depth` on the calling thread, with the
// stop flags cleared first, by the plain search unless `settings` says
// otherwise; returns the answer.
inline MoveEntry search_to_depth(SearchWorker& worker, unsigned depth, const SearchSettings& settings = {}) {
  SearchObserver quiet;
  worker.signals.clear();
  SearchLimits limits{depth, 0};
  limits.settings = settings;
  iterative_deepening(worker, limits, quiet);
  return worker.root_moves()[0];
}

// The extended search with every part on.
inline SearchSettings extended_settings() {
  SearchSettings settings;
  settings.extended = true;
  return settings;
}

struct MateCase {
  std::string fen;
  int moves_to_mate = 0;
  std::vector<std::string> mating_moves;  // every first move that mates that fast
};

// Reads the mate positions, lines "FEN; mate N; moves m1 m2 ..." ('#' starts
// a comment line).
inline std::vector<MateCase> read_mate_cases() {
  std::ifstream in(std::string(WELKOR_TEST_DATA) + "/search_mates.txt");
  std::vector<MateCase> cases;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t a = line.find(';');
    const std::size_t b = line.find(';', a + 1);
    if (a == std::string::npos || b == std::string::npos) {
      ADD_FAILURE() << "malformed line: " << line;
      continue;
    }
    MateCase c;
    c.fen = line.substr(0, a);
    std::istringstream mate(line.substr(a + 1, b - a - 1));
    std::string word;
    mate >> word >> c.moves_to_mate;
    std::istringstream moves(line.substr(b + 1));
    moves >> word;
    for (std::string m; moves >> m;) c.mating_moves.push_back(m);
    cases.push_back(c);
  }
  return cases;
}

}  // namespace kit
