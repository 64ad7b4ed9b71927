// Search additions to the test kit: a search worker on a game's board, and a
// search to a fixed depth that reports to no one.
#pragma once

#include <memory>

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
// stop flags cleared first; returns the answer.
inline MoveEntry search_to_depth(SearchWorker& worker, unsigned depth) {
  SearchObserver quiet;
  worker.signals.clear();
  iterative_deepening(worker, SearchLimits{depth, 0}, quiet);
  return worker.root_moves()[0];
}

}  // namespace kit
