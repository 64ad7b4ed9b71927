// Perft over the generators, make and unmake and the search stack.
#include "movegen/perft.h"

#include "board/makemove.h"
#include "movegen/movegen.h"
#include "search/stack.h"

namespace {

// Counts the leaves `depth` plies below the current position, whose list
// [begin, end) has already been generated.
std::uint64_t perft_list(int depth, MoveEntry* begin, MoveEntry* end) {
  save_position_state(*current_ply);
  std::uint64_t nodes = 0;
  for (MoveEntry* e = begin; e != end; ++e) {
    make(e->move);
    ++current_ply;
    MoveEntry* child_end = generate_all(end);
    if (child_end) nodes += depth <= 1 ? 1 : perft_list(depth - 1, end, child_end);
    --current_ply;
    unmake(e->move);
  }
  return nodes;
}

}  // namespace

// Counts the leaves of the legal move tree of `depth` plies.
std::uint64_t perft(int depth) {
  MoveEntry* end = generate_all(move_stack);
  if (end == nullptr) return 0;
  if (depth <= 0) return 1;
  return perft_list(depth, move_stack, end);
}

// Counts the leaves below each legal root move.
int perft_divide(int depth, Move* moves, std::uint64_t* counts) {
  MoveEntry* begin = move_stack;
  MoveEntry* end = generate_all(begin);
  if (end == nullptr) return -1;
  save_position_state(*current_ply);
  int n = 0;
  for (MoveEntry* e = begin; e != end; ++e) {
    make(e->move);
    ++current_ply;
    MoveEntry* child_end = generate_all(end);
    if (child_end) {
      moves[n] = e->move;
      counts[n] = depth <= 1 ? 1 : perft_list(depth - 1, end, child_end);
      ++n;
    }
    --current_ply;
    unmake(e->move);
  }
  return n;
}
