// Visiting every position one generated move after the current one, with the
// move made and taken back the way the search does it: the list is built at
// the base of the move stack, and current_ply is one record further while a
// child is visited.  For tools, benchmarks and tests that walk the children of a
// position; the search itself keeps its own loop.
#pragma once

#include "board/makemove.h"
#include "movegen/movegen.h"
#include "search/stack.h"

// Calls visit(move) after each move of generate_all's list for the side to
// move (the list is built at move_stack), with current_ply advanced by one.  The position is as it was afterwards.  Returns the
// number of moves, or -1 when the generator refuses the position (the side
// to move could take the king) and nothing was visited.
template <typename Visit>
int for_each_child(Visit visit) {
  MoveEntry* const end = generate_all(move_stack);
  if (end == nullptr) return -1;
  UndoRecord undo;
  save_undo(undo);
  for (MoveEntry* e = move_stack; e != end; ++e) {
    make(e->move, undo);
    ++current_ply;
    visit(e->move);
    --current_ply;
    unmake(e->move, undo);
  }
  return static_cast<int>(end - move_stack);
}
