// Setting the game up from FEN or EPD text.
//
// The text is read into the global position by the FEN reader.  The previous
// game state is saved first, and a text that is not accepted puts it back,
// so a rejected "setboard" leaves the game as it was.
#include "protocol/setup.h"

#include <cstdio>
#include <cstring>

#include "board/fen.h"
#include "board/notation.h"
#include "book/book.h"
#include "protocol/game.h"
#include "protocol/log.h"
#include "search/stack.h"
#include "search/tt.h"

namespace {
constexpr std::uint16_t ALL_RIGHTS = WhiteShort | WhiteLong | BlackShort | BlackLong;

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

bool is_standard_start_position() {
  return position.key == START_POSITION_KEY && side_to_move == WHITE && position.castle_flags == ALL_RIGHTS;
}
}  // namespace

bool set_position(const char* text, bool load_book) {
  save_game_state();
  EpdOperation operation;
  if (!fen_read(text, operation)) {
    restore_game_state();
    return false;
  }

  // Step 1. Checked before anything outside the position changes: the move
  // of an EPD operation must be readable.
  if (operation.found && parse_san_move(operation.text) == 0) {
    std::printf("Warning cannot recognize move: %s\r\n", operation.text);
    restore_game_state();
    return false;
  }

  // Step 2. A new game starts with an empty table and no moves.
  game_moves.clear();
  tt_clear();

  // Step 3. The opening book serves games from the standard start position only.
  if (load_book && is_standard_start_position() && !read_book(BOOK_FILE_NAME)) {
    std::printf("tellusererror BOOK ERROR!\n");
    log_line("-\ttellusererror BOOK ERROR!\n");
  }

  // Step 4. Book entries keep generation 0; the search writes generation 1 on.
  tt_generation = 1;

  // Step 5. No history from an earlier game.
  clear_history();
  return true;
}
