// Setting the game up from FEN or EPD text.
//
// The text is read left to right into the global position.  The previous
// game state is saved first, and a text that is not accepted puts it back,
// so a rejected "setboard" leaves the game as it was.
#include "board/setup.h"

#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/notation.h"
#include "board/tables.h"
#include "board/zobrist.h"
#include "book/book.h"
#include "protocol/log.h"
#include "search/stack.h"
#include "search/tt.h"

namespace {
constexpr std::uint16_t ALL_RIGHTS = WhiteShort | WhiteLong | BlackShort | BlackLong;

// The key of the standard start position, from its placement.
constexpr std::uint64_t StartPositionKey = [] {
  std::uint64_t key = 0;
  unsigned square = 0;
  for (const char* c = START_POSITION_FEN; square < 64; ++c) {
    if (*c >= '1' && *c <= '8') {
      square += static_cast<unsigned>(*c - '0');
    } else if (*c != '/') {
      unsigned code = 1;
      while (PieceLetters[code] != *c) ++code;
      key ^= ZobristKeys[code][square++];
    }
  }
  return key;
}();

// Everything a setup replaces, kept to be put back after a rejected text.
struct GameState {
  Position position;
  std::uint32_t side_to_move;
  KeyRecord key_history[KEY_HISTORY_SIZE];
  KeyRecord* history_top;
  GameSnapshot game_snapshot;
};
GameState saved_state;

void save_game_state() {
  saved_state.position = position;
  saved_state.side_to_move = side_to_move;
  std::memcpy(saved_state.key_history, KeyHistory, sizeof(KeyHistory));
  saved_state.history_top = history_top;
  saved_state.game_snapshot = game_snapshot;
}

void restore_game_state() {
  position = saved_state.position;
  side_to_move = saved_state.side_to_move;
  std::memcpy(KeyHistory, saved_state.key_history, sizeof(KeyHistory));
  history_top = saved_state.history_top;
  game_snapshot = saved_state.game_snapshot;
}

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
const char* skip_blanks(const char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

// An EPD "bm" or "am" operation: the move text, as read.
struct EpdOperation {
  bool found = false;
  char text[10] = {};
};

// True when the square holds no piece and no king.
bool square_empty(unsigned square) {
  return position.board[square] == EMPTY && position.king_square[WHITE] != square &&
         position.king_square[BLACK] != square;
}

// True when `square` can be the en-passant square of the position: on the
// sixth rank with White to move (third with Black), empty together with the
// square the pawn came from, and the pawn that passed it standing beyond it.
bool real_en_passant_square(unsigned square) {
  const unsigned side = side_to_move;
  if (row_of(square) != (side == WHITE ? 2 : 5)) return false;
  const unsigned pawn_square = side == WHITE ? square + 8 : square - 8;
  const unsigned start_square = side == WHITE ? square - 8 : square + 8;
  return position.board[pawn_square] == BLACK_PAWN - (side ^ 1) && square_empty(square) && square_empty(start_square);
}

// Drops each castling right whose king or rook is not on its home square.
std::uint16_t playable_rights(std::uint16_t rights) {
  const Position& p = position;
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

// Reads the text into the global position (steps 1 to 11); false when the
// text is not accepted.
bool read_position(const char* text, EpdOperation& operation) {
  Position& p = position;

  // Step 1. Reset.
  p = Position{};
  p.king_square[BLACK] = p.king_square[WHITE] = NO_KING_SQUARE;
  side_to_move = WHITE;
  game_snapshot = GameSnapshot{};
  game_snapshot.side = WHITE;
  std::memset(KeyHistory, 0, sizeof(KeyHistory));
  history_top = KeyHistory;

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
  p.castle_flags = playable_rights(rights);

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

  if (ep_candidate >= 0 && real_en_passant_square(static_cast<unsigned>(ep_candidate))) {
    p.ep_square = static_cast<Square>(ep_candidate);
    p.key ^= ZobristKeys[0][p.ep_square];
  }

  // The side that has just moved may not have left its king attacked.
  if (king_in_check(side_to_move ^ 1)) return false;

  // Step 10. The first key record.
  KeyHistory[0].key = p.key;
  KeyHistory[0].reversible_plies = 0;

  // Step 11. The game snapshot.
  std::memcpy(game_snapshot.board, p.board, sizeof(p.board));
  game_snapshot.ep_square = p.ep_square;
  game_snapshot.castle_flags = p.castle_flags;
  game_snapshot.white_king = p.king_square[WHITE];
  game_snapshot.black_king = p.king_square[BLACK];
  game_snapshot.side = side_to_move;
  return true;
}

bool is_standard_start_position() {
  return position.key == StartPositionKey && side_to_move == WHITE && position.castle_flags == ALL_RIGHTS;
}
}  // namespace

bool set_position(const char* text, bool load_book) {
  save_game_state();
  EpdOperation operation;
  if (!read_position(text, operation)) {
    restore_game_state();
    return false;
  }

  // Step 15, checked before anything outside the position changes: the move
  // of an EPD operation must be readable.
  if (operation.found && parse_san_move(operation.text) == 0) {
    std::printf("Warning cannot recognize move: %s\r\n", operation.text);
    restore_game_state();
    return false;
  }

  // Step 12. A new game starts with an empty table.
  tt_clear();

  // Step 13. The opening book serves games from the standard start position only.
  if (load_book && is_standard_start_position() && !read_book(BOOK_FILE_NAME)) {
    std::printf("tellusererror BOOK ERROR!\n");
    log_line("-\ttellusererror BOOK ERROR!\n");
  }

  // Step 14. Book entries keep generation 0; the search writes generation 1 on.
  tt_generation = 1;

  // Step 16. No history from an earlier game.
  clear_history();
  return true;
}
