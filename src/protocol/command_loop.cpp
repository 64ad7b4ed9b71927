// The main thread: the xboard handshake, then one command per token until
// "quit" or the end of the input.
#include "protocol/command_loop.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "board/notation.h"
#include "movegen/movegen.h"
#include "protocol/engine.h"
#include "protocol/game.h"
#include "protocol/input.h"
#include "protocol/log.h"
#include "protocol/setup.h"
#include "protocol/timecontrol.h"
#include "search/tt.h"

namespace {

struct Feature {
  const char* name;
  const char* value;
};
constexpr Feature FEATURES[] = {{"done", "0"}, {"setboard", "1"}};

char token[TOKEN_BUFFER_SIZE];
// A token read ahead that turned out to be a command of its own.
char pending_token[TOKEN_BUFFER_SIZE];
bool token_pending = false;
// The game the GUI and the engine play.
GameState game;

// Stops any search; the engine then only watches the game.
void enter_force_mode() {
  engine_stop();
  engine_mode = EngineMode::Force;
}

// Compares exactly the leading characters of `word`.
bool begins_with(const char* text, const char* word) { return std::strncmp(text, word, std::strlen(word)) == 0; }

// A position the engine can play from: both kings on the board and the side
// not to move out of check.
bool position_playable(Board& board) {
  MoveEntry moves[MAX_MOVES];
  if (board.position.king_square[WHITE] >= 64 || board.position.king_square[BLACK] >= 64) return false;
  return generate_all(board, moves) != nullptr;
}


// The next command token: one read ahead first, else the next from the GUI.
bool next_token() {
  if (token_pending) {
    token_pending = false;
    std::memcpy(token, pending_token, sizeof(token));
    return true;
  }
  return read_token(stdin, token);
}

// "new" and "result": the start position, the book, the engine to answer.
void start_new_game() {
  enter_force_mode();
  static_cast<void>(start_game(game, START_POSITION_FEN, true));
  left_book = false;
  engine_mode = EngineMode::AwaitMove;
}

// "time": own time, then "otim" and the opponent's time when they follow.
// Any other token after the time is a command of its own and is kept for
// the command loop.
void read_time_command() {
  int own = 0;
  int opponent = 0;
  if (!read_int(stdin, own)) return;
  set_own_time(own);
  if (!read_token(stdin, pending_token)) return;
  if (std::strcmp(pending_token, "otim") == 0)
    static_cast<void>(read_int(stdin, opponent));
  else
    token_pending = true;
}

// "level" is read to the end of its line, whatever form the base time has.
void read_level_command() {
  char line[TOKEN_BUFFER_SIZE];
  read_rest_of_line(stdin, line, TOKEN_BUFFER_SIZE - 1);
  const LevelFields fields = parse_level_fields(line);
  if (fields.has_moves) set_level_ms(fields.moves, fields.has_increment ? fields.increment_ms : 0);
}

// "setboard": the rest of the line is the position; a refused text leaves
// the game as it was.
void read_setboard_command() {
  enter_force_mode();
  read_rest_of_line(stdin, token, SETBOARD_TEXT_LIMIT);
  log_line("setboard ", token);
  const GameState kept = game;
  if (start_game(game, token, true) && position_playable(game.board)) {
    drop_stale_en_passant(game.board);
    left_book = false;
    return;
  }
  std::fputs("tellusererror Illegal position\n", stdout);
  log_line("-M: tellusererror Illegal position");
  game = kept;
}

// "white" and "black": only the side to move changes, and with it any
// en-passant square that the new side cannot use.
void set_side_to_move(std::uint32_t side) {
  enter_force_mode();
  game.board.side_to_move = side;
  drop_stale_en_passant(game.board);
}

// A coordinate move from the GUI: played when legal, refused otherwise.
// False when the engine's mode does not take moves.
bool take_game_move(Move move) {
  const EngineMode mode = engine_mode;
  if (mode != EngineMode::AwaitMove && mode != EngineMode::Force) return false;
  if (!is_legal_move(game.board, move)) {
    std::printf("Illegal move: %s\n", token);
    return true;
  }
  apply_game_move(game, move);
  if (mode == EngineMode::AwaitMove) engine_turn(game);
  return true;
}

// Runs one command; false for "quit".
bool dispatch() {
  if (begins_with(token, "time")) {
    read_time_command();
    return true;
  }
  if (const Move move = parse_coordinate_move(game.board, token); move != 0 && take_game_move(move)) return true;
  if (begins_with(token, "go")) {
    enter_force_mode();
    engine_turn(game);
  } else if (begins_with(token, "new")) {
    start_new_game();
  } else if (begins_with(token, "result")) {
    // The score and the comment are not commands.
    char rest[TOKEN_BUFFER_SIZE];
    read_rest_of_line(stdin, rest, TOKEN_BUFFER_SIZE - 1);
    start_new_game();
  } else if (std::strcmp(token, "accepted") == 0 || std::strcmp(token, "rejected") == 0) {
    // The GUI's answer to a feature: the feature's name is not a command.
    char rest[TOKEN_BUFFER_SIZE];
    read_rest_of_line(stdin, rest, TOKEN_BUFFER_SIZE - 1);
  } else if (begins_with(token, "level")) {
    read_level_command();
  } else if (begins_with(token, "force")) {
    enter_force_mode();
  } else if (begins_with(token, "setboard")) {
    read_setboard_command();
  } else if (begins_with(token, "quit")) {
    return false;
  } else if (begins_with(token, "white")) {
    set_side_to_move(WHITE);
  } else if (begins_with(token, "black")) {
    set_side_to_move(BLACK);
  } else if (std::strcmp(token, "undo") == 0) {
    take_back_command(game, 1, "undo");
  } else if (std::strcmp(token, "remove") == 0) {
    take_back_command(game, 2, "remove");
  } else if (std::strcmp(token, "benchmark") == 0) {
    std::fputs("Define __STAT\n", stdout);
  } else if (std::strcmp(token, "test") == 0) {
    enter_force_mode();
    static_cast<void>(start_game(game, START_POSITION_FEN, true));
    left_book = false;
    set_test_budget();
    enter_force_mode();
    engine_turn(game);
  }
  return true;
}

}  // namespace

bool handshake() {
  // Step 1. Nothing played from the book yet; the new thread will idle.
  left_book = false;
  engine_mode = EngineMode::AwaitMove;
  // Step 2. Every line reaches the GUI at once.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::fflush(nullptr);
  // Step 3. The first token announces the protocol.
  if (!read_token(stdin, token) || !begins_with(token, "xboard"))
    std::fputs("Engine works only with xboard protocol ver. 2\n", stdout);
  // Step 4. The empty line and the features; the GUI waits until done=1.
  std::fputs("\n", stdout);
  for (const Feature& feature : FEATURES) std::printf("feature %s=%s\n", feature.name, feature.value);
  // Step 5. The engine thread, idle.
  engine_start_thread();
  // Step 6. The transposition table and a game position to start from.
  tt_clear();
  static_cast<void>(start_game(game, START_POSITION_FEN, false));
  std::fputs("feature done=1\n", stdout);
  return true;
}

void command_loop() {
  handshake();
  enter_force_mode();
  // The end of the input ends the run as "quit" does.
  while (next_token()) {
    log_line("::cmd:: ", token);
    if (!dispatch()) break;
  }
  engine_quit();
}
