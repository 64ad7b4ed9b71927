// Making and unmaking moves on the global position.
//
// Make updates every field incrementally; unmake copies the saved occupancy,
// rotated sets, mover's colour set, key, en-passant square and castle flags
// back from the caller's UndoRecord and repairs the board, the piece sets,
// the king squares and the opponent's colour set.
#include "board/makemove.h"

#include <array>
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "board/material.h"
#include "board/position.h"
#include "board/tables.h"
#include "board/zobrist.h"

namespace {
// The castling rights a move from or to a square can take away: a rook's
// corner takes that corner's right, a king's home square both rights of its
// colour.  A right is held only while its rook stands on the corner and its
// king on the home square, so looking at the squares alone suffices.
constexpr auto RightsBySquare = [] {
  std::array<std::uint16_t, 64> t{};
  t[A1] = WhiteLong;
  t[H1] = WhiteShort;
  t[E1] = WhiteShort | WhiteLong;
  t[A8] = BlackLong;
  t[H8] = BlackShort;
  t[E8] = BlackShort | BlackLong;
  return t;
}();

// XOR of the right keys of every right in a mask of the four right bits.
constexpr auto RightsKey = [] {
  std::array<std::uint64_t, 32> t{};
  for (unsigned mask = 0; mask < 32; ++mask) {
    std::uint64_t k = 0;
    for (std::uint16_t right : {WhiteShort, WhiteLong, BlackShort, BlackLong})
      if (mask & right) k ^= castle_right_key(right);
    t[mask] = k;
  }
  return t;
}();

// Rights that count as held: bit set and the colour's pending bit clear.
constexpr unsigned held_rights(unsigned flags) {
  const unsigned white_pending = (flags >> 2) & 1;
  const unsigned black_pending = (flags >> 5) & 1;
  return flags & 0x1B & ~(white_pending * 0x03 | black_pending * 0x18);
}

// The held rights of every value of the ten castle flag bits.
constexpr auto HeldRights = [] {
  std::array<std::uint8_t, 1024> t{};
  for (unsigned flags = 0; flags < 1024; ++flags) t[flags] = static_cast<std::uint8_t>(held_rights(flags));
  return t;
}();

// En-passant keys by square, with no key for square 0 (no en-passant square).
constexpr auto EpKeys = [] {
  std::array<std::uint64_t, 64> t{};
  for (unsigned s = 1; s < 64; ++s) t[s] = ZobristKeys[0][s];
  return t;
}();

// Promotions by the low two bits of the kind: queen, knight, rook, bishop.
constexpr Piece PromotionBlackCode[4] = {BLACK_QUEEN, BLACK_KNIGHT, BLACK_ROOK, BLACK_BISHOP};
constexpr std::int8_t PromotionGain[4] = {8, 2, 4, 2};

struct CastlingMove {
  Square king_from, king_to, rook_from, rook_to, transit;
  Piece rook;
  std::uint16_t flags_set;    // the right used, the pending and the castled bit
  std::uint16_t other_right;  // the colour's other right, lost by castling
};
// Kinds 12..15.
constexpr CastlingMove Castlings[4] = {
    {E8, G8, H8, F8, TRANSIT_BLACK_SHORT, BLACK_ROOK, BlackShort | BlackPending | BlackCastledShort, BlackLong},
    {E1, G1, H1, F1, TRANSIT_WHITE_SHORT, WHITE_ROOK, WhiteShort | WhitePending | WhiteCastledShort, WhiteLong},
    {E8, C8, A8, D8, TRANSIT_BLACK_LONG, BLACK_ROOK, BlackLong | BlackPending | BlackCastledLong, BlackShort},
    {E1, C1, A1, D1, TRANSIT_WHITE_LONG, WHITE_ROOK, WhiteLong | WhitePending | WhiteCastledLong, WhiteShort},
};
static_assert((BlackShort | BlackPending | BlackCastledShort) == 0x128);
static_assert((WhiteShort | WhitePending | WhiteCastledShort) == 0x45);
static_assert((BlackLong | BlackPending | BlackCastledLong) == 0x230);
static_assert((WhiteLong | WhitePending | WhiteCastledLong) == 0x86);

inline void toggle_rotated(unsigned square) {
  position.rot_files ^= RotBitFiles[square];
  position.rot_diag_a1h8 ^= RotBitA1H8[square];
  position.rot_diag_a8h1 ^= RotBitA8H1[square];
}
inline void set_rotated(unsigned square) {
  position.rot_files |= RotBitFiles[square];
  position.rot_diag_a1h8 |= RotBitA1H8[square];
  position.rot_diag_a8h1 |= RotBitA8H1[square];
}

// Clears the held rights among `rights` and returns their key.
inline std::uint64_t lose_rights(unsigned rights) {
  const unsigned lost = HeldRights[position.castle_flags & 0x3FF] & rights;
  position.castle_flags = static_cast<std::uint16_t>(position.castle_flags & ~lost);
  return RightsKey[lost];
}

[[noreturn]] [[gnu::noinline]] [[gnu::cold]] void result_word_fault(Move move) {
  std::fprintf(stderr, "internal error: result word %04x passed to make or unmake\n", move);
  std::abort();
}

// Takes the captured piece off the to-square (its set, the opponent's colour
// set) and changes the material count by `gain` (a promotion's) minus the
// captured units; returns the captured piece's key.
inline std::uint64_t remove_captured(UndoRecord& undo, unsigned to, unsigned side, int gain) {
  Position& p = position;
  const Piece captured = p.board[to];
  const int change = gain - PieceUnits[captured];
  undo.captured_piece = captured;
  undo.units_change = static_cast<std::int8_t>(change);
  p.material_units = static_cast<std::uint8_t>(p.material_units + change);
  const Bitboard bit = SquareBit[to];
  p.sets[captured] &= ~bit;
  p.sets[BLACK_PIECES + (side ^ 1)] &= ~bit;
  return ZobristKeys[captured][to];
}

// Moves a piece or the king from `from` to `to` (a quiet move, or a capture
// whose victim is already off): board, piece set or king square, colour set,
// occupancy, the castling rights the move costs and the en-passant square of
// a double push.  The rotated sets are the caller's.  Returns the key
// change; a pawn move resets `reversible`.
inline std::uint64_t move_piece(UndoRecord& undo, unsigned from, unsigned to, unsigned side, unsigned& reversible) {
  Position& p = position;
  const Bitboard m = SquareBit[from] | SquareBit[to];
  const Piece piece = p.board[from];
  std::uint64_t key = 0;
  // Only a move from or to a corner or a king's home square can cost a right.
  if (const unsigned rights = RightsBySquare[from] | RightsBySquare[to]) [[unlikely]]
    key = lose_rights(rights);
  if (piece == EMPTY) {
    // The king, which the board does not hold.
    p.king_square[side] = static_cast<Square>(to);
    p.board[to] = EMPTY;
    key ^= ZobristKeys[WHITE_KING + 1 - side][from] ^ ZobristKeys[WHITE_KING + 1 - side][to];
  } else {
    undo.saved_piece_set = p.sets[piece];
    p.sets[piece] ^= m;
    p.board[to] = piece;
    key ^= ZobristKeys[piece][from] ^ ZobristKeys[piece][to];
    if (piece == BLACK_PAWN - side) {
      reversible = 0;
      // A double push leaves the square passed over as en-passant square.
      if ((from ^ to) == 16) {
        const unsigned ep = (from + to) / 2;
        p.ep_square = static_cast<Square>(ep);
        key ^= ZobristKeys[0][ep];
      }
    }
  }
  p.board[from] = EMPTY;
  p.sets[BLACK_PIECES + side] ^= m;
  p.occupied = p.sets[BLACK_PIECES] | p.sets[WHITE_PIECES];
  return key;
}

// Promotion steps shared by both promotion groups; returns the key change.
inline std::uint64_t promote(UndoRecord& undo, unsigned from, unsigned to, unsigned side, unsigned kind) {
  Position& p = position;
  toggle_rotated(from);
  const Piece pawn = static_cast<Piece>(BLACK_PAWN - side);
  const Piece promoted = static_cast<Piece>(PromotionBlackCode[kind & 3] - side);
  undo.saved_piece_set = p.sets[pawn];
  p.board[from] = EMPTY;
  p.board[to] = promoted;
  p.sets[promoted] |= SquareBit[to];
  p.sets[pawn] &= ~SquareBit[from];
  p.sets[BLACK_PIECES + side] ^= SquareBit[from] | SquareBit[to];
  p.occupied = p.sets[BLACK_PIECES] | p.sets[WHITE_PIECES];
  return ZobristKeys[pawn][from] ^ ZobristKeys[promoted][to];
}

// Step 3 of make for the rare kinds: en passant, promotions and castlings.
// Kept out of line so that the quiet moves and captures, nearly every move a
// search makes, run through a short path.  Returns the key change.
[[gnu::noinline]] std::uint64_t make_special(UndoRecord& undo, Move move, unsigned side) {
  Position& p = position;
  const unsigned from = move_from(move), to = move_to(move), kind = move_kind_value(move);
  std::uint64_t key = 0;
  switch (kind) {
    case 2: {  // En passant.
      const unsigned victim = to + EpCaptureOffset[side];
      const Piece pawn = p.board[from];
      const Piece captured = p.board[victim];
      const Bitboard m = SquareBit[from] | SquareBit[to];
      undo.saved_piece_set = p.sets[pawn];
      undo.captured_piece = captured;
      p.board[to] = pawn;
      p.board[from] = EMPTY;
      p.board[victim] = EMPTY;
      p.material_units = static_cast<std::uint8_t>(p.material_units - 1);
      key = ZobristKeys[captured][victim] ^ ZobristKeys[pawn][from] ^ ZobristKeys[pawn][to];
      p.sets[captured] &= ~SquareBit[victim];
      p.sets[BLACK_PIECES + (side ^ 1)] &= ~SquareBit[victim];
      p.sets[pawn] ^= m;
      p.sets[BLACK_PIECES + side] ^= m;
      p.occupied = p.sets[BLACK_PIECES] | p.sets[WHITE_PIECES];
      toggle_rotated(from);
      p.rot_files ^= EpRotFiles[to];
      p.rot_diag_a1h8 ^= EpRotA1H8[to];
      p.rot_diag_a8h1 ^= EpRotA8H1[to];
      break;
    }
    case 4:
    case 5:
    case 6:
    case 7: {  // Promotion.
      const std::int8_t gain = PromotionGain[kind & 3];
      undo.units_change = gain;
      p.material_units = static_cast<std::uint8_t>(p.material_units + gain);
      set_rotated(to);
      key = promote(undo, from, to, side, kind);
      break;
    }
    case 8:
    case 9:
    case 10:
    case 11:  // Capture with promotion.
      key = lose_rights(RightsBySquare[to]);
      key ^= remove_captured(undo, to, side, PromotionGain[kind & 3]);
      key ^= promote(undo, from, to, side, kind);
      break;
    case 12:
    case 13:
    case 14:
    case 15: {  // Castlings.
      const CastlingMove& c = Castlings[kind - 12];
      key = lose_rights(c.other_right);
      p.castle_flags = static_cast<std::uint16_t>(p.castle_flags | c.flags_set);
      p.king_square[side] = c.transit;
      const unsigned king_row = WHITE_KING + 1 - side;
      key ^= ZobristKeys[king_row][c.king_from] ^ ZobristKeys[king_row][c.king_to] ^ ZobristKeys[c.rook][c.rook_from] ^
             ZobristKeys[c.rook][c.rook_to];
      p.board[c.rook_to] = c.rook;
      p.board[c.rook_from] = EMPTY;
      const Bitboard rook_squares = SquareBit[c.rook_from] | SquareBit[c.rook_to];
      const Bitboard all_squares = rook_squares | SquareBit[c.king_from] | SquareBit[c.king_to];
      p.sets[c.rook] ^= rook_squares;
      p.sets[BLACK_PIECES + side] ^= all_squares;
      p.occupied ^= all_squares;
      toggle_rotated(c.king_from);
      toggle_rotated(c.king_to);
      toggle_rotated(c.rook_from);
      toggle_rotated(c.rook_to);
      break;
    }
    default:  // Kind 3, a result word.
      result_word_fault(move);
  }
  return key;
}

// Step 3 of unmake for en passant, promotions and castlings.
[[gnu::noinline]] void unmake_special(const UndoRecord& undo, Move move, unsigned side) {
  Position& p = position;
  const unsigned from = move_from(move), to = move_to(move), kind = move_kind_value(move);
  const unsigned opponent_set = BLACK_PIECES + (side ^ 1);
  switch (kind) {
    case 2: {
      const unsigned victim = to + EpCaptureOffset[side];
      const Piece captured = undo.captured_piece;
      p.board[from] = p.board[to];
      p.board[to] = EMPTY;
      p.material_units = static_cast<std::uint8_t>(p.material_units + 1);
      p.board[victim] = captured;
      p.sets[opponent_set] |= SquareBit[victim];
      p.sets[captured] |= SquareBit[victim];
      p.sets[BLACK_PAWN - side] = undo.saved_piece_set;
      break;
    }
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11: {
      const Piece pawn = static_cast<Piece>(BLACK_PAWN - side);
      // Plain promotions never change the flags; capturing ones may.
      if (kind >= 8) p.castle_flags = undo.saved_castle_flags;
      p.material_units = static_cast<std::uint8_t>(p.material_units - undo.units_change);
      p.board[from] = pawn;
      p.sets[pawn] = undo.saved_piece_set;
      p.sets[PromotionBlackCode[kind & 3] - side] &= ~SquareBit[to];
      if (kind >= 8) {
        const Piece captured = undo.captured_piece;
        p.sets[captured] |= SquareBit[to];
        p.sets[opponent_set] |= SquareBit[to];
        p.board[to] = captured;
      } else {
        p.board[to] = EMPTY;
      }
      break;
    }
    default: {  // Castlings.
      const CastlingMove& c = Castlings[kind - 12];
      p.castle_flags = undo.saved_castle_flags;
      p.king_square[side] = c.king_from;
      p.board[c.rook_to] = EMPTY;
      p.board[c.rook_from] = c.rook;
      p.sets[c.rook] ^= SquareBit[c.rook_from] | SquareBit[c.rook_to];
      break;
    }
  }
}
}  // namespace

void save_undo(UndoRecord& undo) {
  const Position& p = position;
  undo.saved_occupied = p.occupied;
  undo.saved_side_set = p.sets[BLACK_PIECES + side_to_move];
  undo.saved_rot_files = p.rot_files;
  undo.saved_rot_diag_a1h8 = p.rot_diag_a1h8;
  undo.saved_rot_diag_a8h1 = p.rot_diag_a8h1;
  undo.saved_key = p.key;
  undo.saved_castle_flags = p.castle_flags;
  undo.saved_ep_square = p.ep_square;
}

// Plays a move of the side to move on the position.
void make(Move move, UndoRecord& undo) {
  assert(position_is_ok(position, side_to_move));
  Position& p = position;
  const unsigned side = side_to_move;
  const unsigned from = move_from(move), to = move_to(move), kind = move_kind_value(move);

  // Step 1. The move goes into the current key record; a new one follows.
  KeyRecord* const top = history_top + 1;
  history_top->move = move;
  unsigned reversible = history_top->reversible_plies + 1u;
  history_top = top;

  // Step 2. The en-passant square lasts one ply.
  std::uint64_t key = p.key ^ EpKeys[p.ep_square];
  p.ep_square = 0;

  // Step 3. By kind.  A quiet move adds its to-square to the rotated sets, a
  // capture finds it there already; both take the from-square out.
  if (kind <= 1) {
    if (kind == 0) {
      set_rotated(to);
    } else {
      reversible = 0;
      key ^= remove_captured(undo, to, side, 0);
    }
    toggle_rotated(from);
    key ^= move_piece(undo, from, to, side, reversible);
  } else {
    reversible = 0;
    key ^= make_special(undo, move, side);
  }

  // Step 5. The other side moves; the new key record holds the new key.
  side_to_move = side ^ 1;
  p.key = key;
  top->key = key;
  top->reversible_plies = static_cast<std::uint16_t>(reversible);
  assert(position_is_ok(position, side_to_move));
}

// Takes back the move just made, from the undo record make filled.
void unmake(Move move, const UndoRecord& undo) {
  assert(position_is_ok(position, side_to_move));
  Position& p = position;
  const unsigned from = move_from(move), to = move_to(move), kind = move_kind_value(move);
  if (kind == 3) [[unlikely]]
    result_word_fault(move);

  // Step 1. The mover's side again.
  const unsigned side = side_to_move ^ 1;
  side_to_move = side;

  // Step 2. The saved state.
  p.rot_files = undo.saved_rot_files;
  p.rot_diag_a1h8 = undo.saved_rot_diag_a1h8;
  p.rot_diag_a8h1 = undo.saved_rot_diag_a8h1;
  p.occupied = undo.saved_occupied;
  p.sets[BLACK_PIECES + side] = undo.saved_side_set;
  p.ep_square = undo.saved_ep_square;
  p.key = undo.saved_key;

  // Step 3. By kind: quiet moves and captures here, the rest out of line.
  if (kind > 1) {
    unmake_special(undo, move, side);
  } else {
    p.castle_flags = undo.saved_castle_flags;
    const Piece piece = p.board[to];
    p.board[from] = piece;
    if (piece != EMPTY)
      p.sets[piece] = undo.saved_piece_set;
    else
      p.king_square[side] = static_cast<Square>(from);
    if (kind == 1) {
      const Piece captured = undo.captured_piece;
      p.material_units = static_cast<std::uint8_t>(p.material_units - undo.units_change);
      p.sets[captured] |= SquareBit[to];
      p.sets[BLACK_PIECES + (side ^ 1)] |= SquareBit[to];
      p.board[to] = captured;
    } else {
      p.board[to] = EMPTY;
    }
  }

  // Step 4. Back to the key record of the position before the move.
  --history_top;
  assert(position_is_ok(position, side_to_move));
}
