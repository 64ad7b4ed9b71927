// FEN text: reading it into a board and writing it back.
#include "board/fen.h"

#include <cstring>

#include "board/attacks.h"
#include "board/material.h"
#include "board/position.h"

namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
const char* skip_blanks(const char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

// Drops each castling right whose king or rook is not on its home square.
std::uint16_t playable_rights(const Position& p, std::uint16_t rights) {
  const bool white_home = p.king_square[WHITE] == E1;
  const bool black_home = p.king_square[BLACK] == E8;
  if (!white_home || p.board[H1] != WHITE_ROOK) rights &= ~WhiteShort;
  if (!white_home || p.board[A1] != WHITE_ROOK) rights &= ~WhiteLong;
  if (!black_home || p.board[H8] != BLACK_ROOK) rights &= ~BlackShort;
  if (!black_home || p.board[A8] != BLACK_ROOK) rights &= ~BlackLong;
  return rights;
}

// The material count is 8 bits.  A board is taken only when the count stays
// within them in every game that can follow: the units on the board plus
// what promoting every pawn to a queen would add.  No position of a real
// game comes near (206 at the most); a made-up board of dozens of queens
// would wrap the count and pass for bare kings.
constexpr unsigned MATERIAL_UNITS_LIMIT = 255;
constexpr unsigned PROMOTION_GAIN = PieceUnits[WHITE_QUEEN] - PieceUnits[WHITE_PAWN];

}  // namespace

// Reads a FEN or EPD text into a board (steps 1 to 11).
bool fen_read(const char* text, Board& board, EpdOperation& operation) {
  Position& p = board.position;
  std::uint32_t& side_to_move = board.side_to_move;
  GameSnapshot& snapshot = board.snapshot;

  // Step 1. Reset.
  p = Position{};
  p.king_square[BLACK] = p.king_square[WHITE] = NO_KING_SQUARE;
  side_to_move = WHITE;
  snapshot = GameSnapshot{};
  snapshot.side = WHITE;
  std::memset(board.key_history, 0, sizeof(board.key_history));
  board.history_top = board.key_history;

  // Step 2. Leading blanks.
  const char* c = skip_blanks(text);

  // Step 3. Piece placement, a8 to h1; "/" is ignored.
  unsigned square = 0;
  unsigned units = 0, promotion_units = 0;
  while (square < 64) {
    const char letter = *c;
    if (letter >= '1' && letter <= '8') {
      square += static_cast<unsigned>(letter - '0');
    } else if (letter != '/') {
      const char* found = letter != '\0' && letter != '.' ? std::strchr(PieceLetters, letter) : nullptr;
      if (found == nullptr) return false;
      const Piece code = static_cast<Piece>(found - PieceLetters);
      if (code >= WHITE_KING) {
        const unsigned colour = code == WHITE_KING ? WHITE : BLACK;
        if (p.king_square[colour] != NO_KING_SQUARE) return false;  // two kings of one colour
        p.king_square[colour] = static_cast<Square>(square);
      } else {
        p.sets[code] |= SquareBit[square];
        p.board[square] = code;
        units += PieceUnits[code];
        if (code == WHITE_PAWN || code == BLACK_PAWN) promotion_units += PROMOTION_GAIN;
      }
      p.key ^= ZobristKeys[code][square];
      ++square;
    }
    ++c;
  }
  if (p.king_square[WHITE] == NO_KING_SQUARE || p.king_square[BLACK] == NO_KING_SQUARE) return false;
  if (units + promotion_units > MATERIAL_UNITS_LIMIT) return false;
  p.material_units = static_cast<std::uint8_t>(units);

  // Step 4. Side to move.
  c = skip_blanks(c);
  if (*c == 'w' || *c == 'W')
    side_to_move = WHITE;
  else if (*c == 'b' || *c == 'B')
    side_to_move = BLACK;
  else
    return false;
  ++c;

  // Step 5. Castling rights; the first other character ends the field.
  c = skip_blanks(c);
  std::uint16_t rights = 0;
  for (int i = 0; i < 4; ++i) {
    const char r = *c;
    if (r == 'K')
      rights |= WhiteShort;
    else if (r == 'Q')
      rights |= WhiteLong;
    else if (r == 'k')
      rights |= BlackShort;
    else if (r == 'q')
      rights |= BlackLong;
    else {
      if (r != '\0') ++c;
      break;
    }
    ++c;
  }
  p.castle_flags = playable_rights(p, rights);

  // Step 6. En-passant square, taken only when it can be one.
  c = skip_blanks(c);
  int ep_candidate = -1;
  if (*c != '-' && *c != '\0') {
    const char file = c[0], rank = c[1];
    ++c;
    if (rank != '\0') ++c;
    if (file >= 'a' && file <= 'h' && (rank == '3' || rank == '6')) ep_candidate = square_of(file - 'a', rank - '0');
  }

  // Step 7. The move counters are not read.
  // Step 8. An EPD move operation: the first "a" or "b" must start "am " or "bm ".
  while (*c != '\0' && *c != 'a' && *c != 'b') ++c;
  if (*c != '\0' && c[1] == 'm' && is_blank(c[2]) && c[3] != '\0') {
    const char* move_text = c + 3;
    int length = 0;
    while (length < 9 && move_text[length] != '\0' && move_text[length] != ';' && !is_blank(move_text[length])) {
      operation.text[length] = move_text[length];
      ++length;
    }
    operation.text[length] = '\0';
    operation.found = move_text[length] == ';' || is_blank(move_text[length]);
  }

  // Step 9. Colour sets, occupancy and its rotations.
  for (Piece code = WHITE_PAWN; code <= BLACK_QUEEN; ++code) p.sets[BLACK_PIECES + (code & 1)] |= p.sets[code];
  p.sets[BLACK_PIECES] |= SquareBit[p.king_square[BLACK]];
  p.sets[WHITE_PIECES] |= SquareBit[p.king_square[WHITE]];
  p.occupied = p.sets[BLACK_PIECES] | p.sets[WHITE_PIECES];
  p.rot_files = rotate_files(p.occupied);
  p.rot_diag_a1h8 = rotate_a1h8(p.occupied);
  p.rot_diag_a8h1 = rotate_a8h1(p.occupied);

  if (ep_candidate >= 0 && en_passant_target_valid(p, side_to_move, static_cast<unsigned>(ep_candidate))) {
    p.ep_square = static_cast<Square>(ep_candidate);
    p.key ^= ZobristKeys[0][p.ep_square];
  }

  // The side that has just moved may not have left its king attacked.
  if (king_in_check(p, side_to_move ^ 1)) return false;

  // Step 10. The first key record.
  board.key_history[0].key = p.key;
  board.key_history[0].reversible_plies = 0;

  // Step 11. The GUI's view.
  std::memcpy(snapshot.board, p.board, sizeof(p.board));
  snapshot.ep_square = p.ep_square;
  snapshot.castle_flags = p.castle_flags;
  snapshot.white_king = p.king_square[WHITE];
  snapshot.black_king = p.king_square[BLACK];
  snapshot.side = side_to_move;
  return true;
}

// Writes the FEN text of a board without the move counters.
void fen_write(const Board& board, char* buffer) {
  const Position& position = board.position;
  const GameSnapshot& snapshot = board.snapshot;
  char* out = buffer;
  const Square black_king = real_king_square(position.king_square[BLACK]);
  const Square white_king = real_king_square(position.king_square[WHITE]);

  // Step 1. Piece placement, a8 to h1.
  for (int row = 0; row < 8; ++row) {
    if (row != 0) *out++ = '/';
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int s = 8 * row + file;
      char letter = '\0';
      if (position.board[s] != EMPTY)
        letter = PieceLetters[position.board[s]];
      else if (s == black_king)
        letter = 'k';
      else if (s == white_king)
        letter = 'K';
      if (letter == '\0') {
        ++empty;
        continue;
      }
      if (empty != 0) *out++ = static_cast<char>('0' + empty);
      empty = 0;
      *out++ = letter;
    }
    if (empty != 0) *out++ = static_cast<char>('0' + empty);
  }

  // Step 2. Side to move of the game.
  *out++ = ' ';
  *out++ = snapshot.side == WHITE ? 'w' : 'b';

  // Step 3. Castling rights that are held (bit set, pending clear).
  *out++ = ' ';
  char* const rights = out;
  if ((snapshot.castle_flags & 0x3F) != 0) {
    const std::uint16_t f = position.castle_flags;
    const bool white_free = (f & WhitePending) == 0;
    const bool black_free = (f & BlackPending) == 0;
    if (white_free && (f & WhiteShort)) *out++ = 'K';
    if (white_free && (f & WhiteLong)) *out++ = 'Q';
    if (black_free && (f & BlackShort)) *out++ = 'k';
    if (black_free && (f & BlackLong)) *out++ = 'q';
  }
  if (out == rights) *out++ = '-';

  // Step 4. En-passant square.
  *out++ = ' ';
  if (position.ep_square == 0) {
    *out++ = '-';
  } else {
    *out++ = static_cast<char>('a' + file_of(position.ep_square));
    *out++ = static_cast<char>('0' + 8 - row_of(position.ep_square));
  }
  *out = '\0';
}
