// Visiting every position one generated move after the worker's board, with
// the move made and taken back the way the search does it: the list is built
// at the base of the worker's move stack, and current_ply is one record
// further while a child is visited.  For tools, benchmarks and tests that
// walk the children of a position; the search itself keeps its own loop.
#pragma once

#include "board/makemove.h"
#include "movegen/movegen.h"
#include "search/search.h"

// Calls visit(move) after each move of generate_all's list for the side to
// move, with current_ply advanced by one.  The board is as it was
// afterwards.  Returns the number of moves, or -1 when the generator refuses
// the position (the side to move could take the king) and nothing was
// visited.
template <typename Visit>
int for_each_child(SearchWorker& worker, Visit visit) {
  MoveEntry* const list = worker.move_stack;
  MoveEntry* const end = generate_all(worker.board, list);
  if (end == nullptr) return -1;
  UndoRecord undo;
  save_undo(worker.board, undo);
  for (MoveEntry* e = list; e != end; ++e) {
    make(worker.board, e->move, undo);
    ++worker.current_ply;
    visit(e->move);
    --worker.current_ply;
    unmake(worker.board, e->move, undo);
  }
  return static_cast<int>(end - list);
}
