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

// Finds the pieces of `side` that alone stand between their king (on a
// board square) and a slider of the opponent on the same line.
Bitboard pinned_pieces(const Position& p, unsigned side) {
  const unsigned king = p.king_square[side];
  const Bitboard own = p.sets[BLACK_PIECES + side];
  const Piece their_rook = piece_of(side ^ 1, PieceKind::Rook);
  const Piece their_bishop = piece_of(side ^ 1, PieceKind::Bishop);
  const Piece their_queen = piece_of(side ^ 1, PieceKind::Queen);
  Bitboard pinned = 0;
  // A square that both the king and the slider see along their common line
  // is the only piece between them; no other line of the two meets there.
  Bitboard snipers = RookReach[king] & (p.sets[their_rook] | p.sets[their_queen]);
  if (snipers) {
    const Bitboard from_king = straight_attacks(p, king) & own;
    for (; snipers; snipers &= snipers - 1) pinned |= from_king & straight_attacks(p, lowest_square(snipers));
  }
  snipers = BishopReach[king] & (p.sets[their_bishop] | p.sets[their_queen]);
  if (snipers) {
    const Bitboard from_king = diagonal_attacks(p, king) & own;
    for (; snipers; snipers &= snipers - 1) pinned |= from_king & diagonal_attacks(p, lowest_square(snipers));
  }
  return pinned;
}

// Counts the leaves `depth` plies below the board's position, whose list
// [begin, end) has already been generated.
std::uint64_t perft_list(Board& board, int depth, MoveEntry* begin, MoveEntry* end) {
  UndoRecord undo;
  save_undo(board, undo);
  std::uint64_t nodes = 0;
  if (depth <= 1) {
    // The last ply needs no lists: a move counts when the opponent cannot
    // capture the king after it.  With the king not attacked now, a move of
    // a piece that shields the king from no slider (not en passant) cannot
    // expose it; every other move is played and tested.
    const unsigned side = board.side_to_move;
    const unsigned king = board.position.king_square[side];
    const Bitboard must_test =
        king < 64 && !side_attacks_king(board.position, side ^ 1) ? pinned_pieces(board.position, side) : ~Bitboard{0};
    for (MoveEntry* e = begin; e != end; ++e) {
      const Move m = e->move;
      const unsigned from = move_from(m);
      if (!(SquareBit[from] & must_test) && from != king && move_kind(m) != MoveKind::EnPassant && !is_castling(m)) {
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
    MoveEntry* child_end = generate_all_unscored(board, end);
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
