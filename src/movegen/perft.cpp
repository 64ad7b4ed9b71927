// Perft over the generators, make and unmake, with lists of its own.
#include "movegen/perft.h"

#include <vector>

#include "board/makemove.h"
#include "board/tables.h"
#include "movegen/movegen.h"

namespace {

// Room for the lists of the line, back to back: a child's list starts where
// its parent's ends.
constexpr std::size_t PERFT_LIST_ROOM = static_cast<std::size_t>(PERFT_MAX_DEPTH + 1) * MAX_MOVES;

// Counts the leaves `depth` plies below the board's position, whose list
// [begin, end) has already been generated.
std::uint64_t perft_list(Board& board, int depth, MoveEntry* begin, MoveEntry* end) {
  UndoRecord undo;
  save_undo(board, undo);
  std::uint64_t nodes = 0;
  if (depth <= 1) {
    // The last ply needs no lists: a move counts when the opponent cannot
    // capture the king after it.  With the king not attacked now, a move of
    // another piece (not en passant) can only expose it by leaving a line
    // through the king's square; every other move is played and tested.
    const unsigned side = board.side_to_move;
    const unsigned king = board.position.king_square[side];
    const Bitboard lines = king < 64 && !side_attacks_king(board.position, side ^ 1) ? QueenReach[king] : ~Bitboard{0};
    for (MoveEntry* e = begin; e != end; ++e) {
      const Move m = e->move;
      const unsigned from = move_from(m);
      if (!(SquareBit[from] & lines) && from != king && move_kind(m) != MoveKind::EnPassant && !is_castling(m)) {
        ++nodes;
        continue;
      }
      make(board, m, undo);
      nodes += !side_to_move_attacks_king(board);
      unmake(board, m, undo);
    }
    return nodes;
  }
  for (MoveEntry* e = begin; e != end; ++e) {
    make(board, e->move, undo);
    MoveEntry* child_end = generate_all(board, end);
    if (child_end) nodes += perft_list(board, depth - 1, end, child_end);
    unmake(board, e->move, undo);
  }
  return nodes;
}

}  // namespace

// Counts the leaves of the legal move tree of `depth` plies.
std::uint64_t perft(Board& board, int depth) {
  std::vector<MoveEntry> lists(PERFT_LIST_ROOM);
  MoveEntry* end = generate_all(board, lists.data());
  if (end == nullptr) return 0;
  if (depth <= 0) return 1;
  return perft_list(board, depth, lists.data(), end);
}

// Counts the leaves below each legal root move.
int perft_divide(Board& board, int depth, Move* moves, std::uint64_t* counts) {
  std::vector<MoveEntry> lists(PERFT_LIST_ROOM);
  MoveEntry* begin = lists.data();
  MoveEntry* end = generate_all(board, begin);
  if (end == nullptr) return -1;
  UndoRecord undo;
  save_undo(board, undo);
  int n = 0;
  for (MoveEntry* e = begin; e != end; ++e) {
    make(board, e->move, undo);
    MoveEntry* child_end = generate_all(board, end);
    if (child_end) {
      moves[n] = e->move;
      counts[n] = depth <= 1 ? 1 : perft_list(board, depth - 1, end, child_end);
      ++n;
    }
    unmake(board, e->move, undo);
  }
  return n;
}
