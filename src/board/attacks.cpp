// Attack tests on a position.
#include "board/attacks.h"

#include "board/tables.h"

namespace {

// Squares from which a pawn of `side` attacks `square`.
Bitboard pawn_attackers_of(unsigned square, unsigned side) {
  const int file = file_of(square);
  Bitboard from = 0;
  if (side == WHITE) {
    // A white pawn attacks towards rank 8: from one row below (square + 8).
    if (square < 56) {
      if (file > 0) from |= SquareBit[square + 7];
      if (file < 7) from |= SquareBit[square + 9];
    }
  } else {
    if (square >= 8) {
      if (file < 7) from |= SquareBit[square - 7];
      if (file > 0) from |= SquareBit[square - 9];
    }
  }
  return from;
}
}  // namespace

bool square_attacked(const Position& p, unsigned square, unsigned by_side) {
  const Piece pawn = piece_of(by_side, PieceKind::Pawn);
  const Piece knight = piece_of(by_side, PieceKind::Knight);
  const Piece bishop = piece_of(by_side, PieceKind::Bishop);
  const Piece rook = piece_of(by_side, PieceKind::Rook);
  const Piece queen = piece_of(by_side, PieceKind::Queen);

  if (pawn_attackers_of(square, by_side) & p.sets[pawn]) return true;
  if (KnightAttacks[square] & p.sets[knight]) return true;
  if (diagonal_attacks(p, square) & (p.sets[bishop] | p.sets[queen])) return true;
  if (straight_attacks(p, square) & (p.sets[rook] | p.sets[queen])) return true;
  const unsigned king = real_king_square(p.king_square[by_side]);
  return king < 64 && (KingAttacks[king] & SquareBit[square]) != 0;
}

bool king_in_check(const Position& p, unsigned side) {
  const unsigned king = real_king_square(p.king_square[side]);
  return king < 64 && square_attacked(p, king, side ^ 1);
}
