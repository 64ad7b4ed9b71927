// Static exchange evaluation for move ordering.
//
// The exchange on the target square is imagined with a swap list, cheapest
// attacker first, x-ray attackers joining once the piece in front of them has
// captured.  The result is already a move-list score: about -9500 plus the
// gain for an exchange that does not lose 50 or more, about -30000 plus the
// loss for a losing one, -32767 for a king taking a defended piece.
#include "movegen/exchange.h"

#include <algorithm>

#include "board/psq.h"
#include "board/tables.h"
#include "movegen/pawn_sets.h"

namespace {

constexpr int NOTHING_GAINED_BASE = 29985;
constexpr int LOSING_BASE = 30000;
constexpr int EARLY_END_MARGIN = 50;
constexpr int LOSING_MARGIN = 50;
constexpr std::int16_t KING_TAKES_DEFENDED = -32767;

// Room for one entry per capture; every capture removes a piece from the
// attackers, so a sequence never has more entries than there are squares.
constexpr int GAIN_ENTRIES = 66;

// Piece-square value of piece code `p` on `s` at the current material,
// read unturned for both colours.
inline int pst(unsigned units, Piece p, unsigned s) { return PIECE_PHASE_TABLES[p][units][s]; }

// Finds the diagonal slider standing behind `f` on the line through `to`.
// Removes `f` from the diagonal sliders first.
inline Bitboard diagonal_xray(const Position& p, unsigned to, unsigned f, Bitboard& diagonal_sliders) {
  diagonal_sliders &= ~SquareBit[f];
  const Bitboard candidates = BishopReach[to] & BishopReach[f] & diagonal_sliders;
  return candidates ? candidates & diagonal_attacks(p, f) : 0;
}

// The same for the straight sliders.
inline Bitboard straight_xray(const Position& p, unsigned to, unsigned f, Bitboard& straight_sliders) {
  straight_sliders &= ~SquareBit[f];
  const Bitboard candidates = RookReach[to] & RookReach[f] & straight_sliders;
  return candidates ? candidates & straight_attacks(p, f) : 0;
}

// An x-ray attacker found during the exchange joins the attackers and leaves
// the slider set it was found in; returns it.
inline Bitboard join_xray(Bitboard found, Bitboard& attackers, Bitboard& sliders) {
  attackers |= found;
  sliders &= ~found;
  return found;
}

// Result of a sequence without a losing end: nothing gained when the first
// gain is 0, else `value` with the positional term and, for a real capture,
// the victim's value on the target square.
inline std::int16_t winning_result(unsigned units, int first_gain, int value, int pos, Piece victim, unsigned to) {
  if (first_gain == 0) return static_cast<std::int16_t>(pos - NOTHING_GAINED_BASE);
  if (victim != EMPTY) pos += pst(units, victim, to);
  return static_cast<std::int16_t>(value + pos - EXCHANGE_BASE);
}

}  // namespace

// Scores a capture (or a promotion push) after the exchanges on `to`.
std::int16_t exchange_score(const Position& p, unsigned mover_side, Piece piece, Square from, Square to,
                            Bitboard straight_sliders, Bitboard diagonal_sliders) {
  const unsigned units = p.material_units;
  const unsigned other_side = mover_side ^ 1;
  const Piece victim = p.board[to];

  // Step 1. The first capture.
  int gain[GAIN_ENTRIES];
  gain[0] = PieceValue[victim];
  int pos = -pst(units, piece, from);

  // Step 2. Direct attackers of both colours.
  // The slider lookups only where a slider stands on an empty-board line.
  Bitboard attackers = (KingAttacks[to] & (SquareBit[p.king_square[WHITE]] | SquareBit[p.king_square[BLACK]])) |
                       (KnightAttacks[to] & (p.sets[WHITE_KNIGHT] | p.sets[BLACK_KNIGHT]));
  if (BishopReach[to] & diagonal_sliders) attackers |= diagonal_attacks(p, to) & diagonal_sliders;
  if (RookReach[to] & straight_sliders) attackers |= straight_attacks(p, to) & straight_sliders;

  // Step 3. Pawn attackers; the search for the next attacker starts at the
  // pawns only when there are any.
  const Bitboard pawns =
      ((PawnCaptures[WHITE][to] & p.sets[BLACK_PAWN]) | (PawnCaptures[BLACK][to] & p.sets[WHITE_PAWN])) &
      ~SquareBit[from];
  int next_type[2];
  if (pawns) {
    attackers |= pawns;
    next_type[BLACK] = BLACK_PAWN;
    next_type[WHITE] = WHITE_PAWN;
  } else {
    next_type[BLACK] = BLACK_KNIGHT;
    next_type[WHITE] = WHITE_KNIGHT;
  }

  // Step 4. The moving piece is no attacker of its own target.
  attackers &= ~SquareBit[from];

  // Step 5. The moving piece: promotion bonus, x-ray through its square.
  Piece mover = piece;
  switch (piece) {
    case WHITE_PAWN:
    case BLACK_PAWN:
      if ((piece == WHITE_PAWN && row_of(to) == 0) || (piece == BLACK_PAWN && row_of(to) == 7)) {
        gain[0] += PROMOTION_BONUS;
        mover = static_cast<Piece>(piece + (WHITE_QUEEN - WHITE_PAWN));
      }
      attackers |= diagonal_xray(p, to, from, diagonal_sliders);
      break;
    case WHITE_BISHOP:
    case BLACK_BISHOP:
      attackers |= diagonal_xray(p, to, from, diagonal_sliders);
      break;
    case WHITE_ROOK:
    case BLACK_ROOK:
      attackers |= straight_xray(p, to, from, straight_sliders);
      break;
    case WHITE_QUEEN:
    case BLACK_QUEEN: {
      straight_sliders &= ~SquareBit[from];
      diagonal_sliders &= ~SquareBit[from];
      const Bitboard behind = straight_xray(p, to, from, straight_sliders);
      attackers |= behind ? behind : diagonal_xray(p, to, from, diagonal_sliders);
      break;
    }
    case WHITE_KING:
    case BLACK_KING:
      if (attackers & p.sets[BLACK_PIECES + other_side]) return KING_TAKES_DEFENDED;
      break;
    default:
      break;
  }

  // Step 6. The mover's change of square.
  pos += pst(units, mover, to);

  // Step 7. No recapture.
  if (!(attackers & p.sets[BLACK_PIECES + other_side])) return winning_result(units, gain[0], gain[0], pos, victim, to);

  // Step 8. The exchange, cheapest attacker first.
  straight_sliders &= ~attackers;
  diagonal_sliders &= ~attackers;
  int i = 1;
  unsigned side = other_side;
  Piece occupant = mover;
  for (;;) {
    // Step 8.1. Cheapest attacker of the side; the highest square first.
    Piece next = EMPTY;
    unsigned f = 0;
    for (int k = next_type[side]; k <= piece_of(side, PieceKind::Queen); k += 2) {
      const Bitboard b = p.sets[k] & attackers;
      if (b) {
        f = lowest_square(b);
        next = static_cast<Piece>(k);
        attackers &= ~SquareBit[f];
        break;
      }
    }
    // Step 8.2. The king takes last, and only an undefended piece.
    if (next == EMPTY) {
      const Bitboard king = KingAttacks[to] & SquareBit[p.king_square[side]];
      if (!king) break;
      attackers &= ~king;
      if (attackers) break;
      f = p.king_square[side];
      next = piece_of(side, PieceKind::King);
    }
    // Steps 8.3 and 8.4. The capture.
    next_type[side] = next;
    gain[i] = PieceValue[occupant] - gain[i - 1];
    occupant = next;

    // Step 8.5. Early end: the capturing side stays ahead even if it loses
    // its capturing piece.
    if (gain[i] - PieceValue[occupant] > EARLY_END_MARGIN) {
      if (side == mover_side) return winning_result(units, gain[0], gain[i - 2], pos, victim, to);
      return static_cast<std::int16_t>(PieceValue[occupant] / 2 - gain[i] + pos - LOSING_BASE);
    }

    // Step 8.6. X-ray attackers behind the capturing piece.
    switch (occupant) {
      case WHITE_PAWN:
      case BLACK_PAWN:
      case WHITE_BISHOP:
      case BLACK_BISHOP:
        join_xray(diagonal_xray(p, to, f, diagonal_sliders), attackers, diagonal_sliders);
        break;
      case WHITE_ROOK:
      case BLACK_ROOK:
        join_xray(straight_xray(p, to, f, straight_sliders), attackers, straight_sliders);
        break;
      case WHITE_QUEEN:
      case BLACK_QUEEN:
        // Uncovered rooks (or bishops) must be found by the next search.
        if (join_xray(straight_xray(p, to, f, straight_sliders), attackers, straight_sliders))
          next_type[side] = std::min(next_type[side], 8 - static_cast<int>(side));
        else if (join_xray(diagonal_xray(p, to, f, diagonal_sliders), attackers, diagonal_sliders))
          next_type[side] = std::min(next_type[side], 6 - static_cast<int>(side));
        break;
      default:
        break;
    }

    // Step 8.7. The other side's turn, if it still attacks.
    side ^= 1;
    ++i;
    if (!(attackers & p.sets[BLACK_PIECES + side])) break;
  }

  // Step 9. Minimax over the swap list.
  for (int d = i - 1; d >= 1; --d) gain[d - 1] = std::min(gain[d - 1], -gain[d]);

  // Step 10. The three bands.
  if (gain[0] <= -LOSING_MARGIN) return static_cast<std::int16_t>(gain[0] + pos - LOSING_BASE);
  return winning_result(units, gain[0], gain[0], pos, victim, to);
}
