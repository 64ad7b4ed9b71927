// Perft over the generators, make and unmake and the search stack.
#include "movegen/perft.h"

#include "board/makemove.h"
#include "board/tables.h"
#include "movegen/movegen.h"
#include "search/stack.h"

namespace {

// Counts the leaves `depth` plies below the current position, whose list
// [begin, end) has already been generated.
std::uint64_t perft_list(int depth, MoveEntry* begin, MoveEntry* end) {
  save_position_state(*current_ply);
  std::uint64_t nodes = 0;
  if (depth <= 1) {
    // The last ply needs no lists: a move counts when the opponent cannot
    // capture the king after it.  With the king not attacked now, a move of
    // another piece (not en passant) can only expose it by leaving a line
    // through the king's square; every other move is played and tested.
    const unsigned side = side_to_move;
    const unsigned king = position.king_square[side];
    const Bitboard lines = king < 64 && !side_attacks_king(side ^ 1) ? QueenReach[king] : ~Bitboard{0};
    for (MoveEntry* e = begin; e != end; ++e) {
      const Move m = e->move;
      const unsigned from = move_from(m);
      const unsigned kind = move_kind_value(m);
      if (!(SquareBit[from] & lines) && from != king && kind != 2 && kind < 12) {
        ++nodes;
        continue;
      }
      make(m);
      nodes += !side_to_move_attacks_king();
      unmake(m);
    }
    return nodes;
  }
  for (MoveEntry* e = begin; e != end; ++e) {
    make(e->move);
    ++current_ply;
    MoveEntry* child_end = generate_all(end);
    if (child_end) nodes += perft_list(depth - 1, end, child_end);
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
