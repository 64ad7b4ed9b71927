// Search additions of the search tests: the check that a search (or a call
// into it) has left its worker's board as it was given.
#pragma once

#include <string>

#include "board/board_helpers.h"
#include "search/search.h"

namespace kit {

// The worker's board is `given` again (position, side to move, key history
// and the GUI's view) and consistent.
inline void expect_root_restored(const Board& given, const SearchWorker& worker, const std::string& what) {
  expect_same_board(given, worker.board, what);
  EXPECT_TRUE(position_ok(worker.board)) << what;
}

}  // namespace kit
