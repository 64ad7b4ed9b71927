// Perft over the generators, make and unmake, with lists of its own.
#include "movegen/perft.h"

#include "board/makemove.h"
#include "board/tables.h"
#include "movegen/movegen.h"

namespace {

// The lists of the line, back to back: a child's list starts where its
// parent's ends.
MoveEntry PerftMoves[(PERFT_MAX_DEPTH + 1) * MAX_MOVES];

// Counts the leaves `depth` plies below the current position, whose list
// [begin, end) has already been generated.
std::uint64_t perft_list(int depth, MoveEntry* begin, MoveEntry* end) {
  UndoRecord undo;
  save_undo(undo);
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
      make(m, undo);
      nodes += !side_to_move_attacks_king();
      unmake(m, undo);
    }
    return nodes;
  }
  for (MoveEntry* e = begin; e != end; ++e) {
    make(e->move, undo);
    MoveEntry* child_end = generate_all(end);
    if (child_end) nodes += perft_list(depth - 1, end, child_end);
    unmake(e->move, undo);
  }
  return nodes;
}

}  // namespace

// Counts the leaves of the legal move tree of `depth` plies.
std::uint64_t perft(int depth) {
  MoveEntry* end = generate_all(PerftMoves);
  if (end == nullptr) return 0;
  if (depth <= 0) return 1;
  return perft_list(depth, PerftMoves, end);
}

// Counts the leaves below each legal root move.
int perft_divide(int depth, Move* moves, std::uint64_t* counts) {
  MoveEntry* begin = PerftMoves;
  MoveEntry* end = generate_all(begin);
  if (end == nullptr) return -1;
  UndoRecord undo;
  save_undo(undo);
  int n = 0;
  for (MoveEntry* e = begin; e != end; ++e) {
    make(e->move, undo);
    MoveEntry* child_end = generate_all(end);
    if (child_end) {
      moves[n] = e->move;
      counts[n] = depth <= 1 ? 1 : perft_list(depth - 1, end, child_end);
      ++n;
    }
    unmake(e->move, undo);
  }
  return n;
}
