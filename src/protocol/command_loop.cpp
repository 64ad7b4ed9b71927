// The main thread: the xboard handshake, then one command per token until
// "quit" or the end of the input.
#include "protocol/command_loop.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/notation.h"
#include "movegen/movegen.h"
#include "protocol/engine.h"
#include "protocol/game.h"
#include "protocol/input.h"
#include "protocol/limits.h"
#include "protocol/log.h"
#include "protocol/setup.h"
#include "protocol/thinking_output.h"
#include "protocol/timecontrol.h"
#include "search/tt.h"

namespace {

struct Feature {
  const char* name;
  const char* value;
};
// The engine's name for the GUI's windows and game records.
constexpr char ENGINE_NAME[] = "\"Welkor " WELKOR_VERSION "\"";
// What the engine asks of the GUI, in order; "done=1" follows once the engine
// is ready.  No signals (the engine listens on its input, and "quit" ends
// it), and no draw offers (the engine never accepts one).
constexpr Feature FEATURES[] = {{"done", "0"},   {"setboard", "1"}, {"myname", ENGINE_NAME}, {"ping", "1"},
                                {"analyze", "1"}, {"sigint", "0"},   {"sigterm", "0"},        {"memory", "1"},
                                {"draw", "0"},    {"reuse", "1"}};

char token[TOKEN_BUFFER_SIZE];
// A token read ahead that turned out to be a command of its own.
char pending_token[TOKEN_BUFFER_SIZE];
bool token_pending = false;
// The game the GUI and the engine play.
GameState game;

using Clock = std::chrono::steady_clock;

// The engine's think on its own move while the main thread goes on reading
// commands: the budget first, then, for a fail low, the extra time.
struct Think {
  bool active = false;
  bool extra_time = false;
  Clock::time_point deadline;
};
Think think;
// "ping" numbers received while the engine thinks on its move: answered
// once the move is out (or the think is given up).
std::vector<std::string> pongs_after_move;

void answer_deferred_pongs() {
  for (const std::string& number : pongs_after_move) std::printf("pong %s\n", number.c_str());
  pongs_after_move.clear();
}

// The engine's move: a book move at once, or a think the command loop
// finishes when it is due.
void start_engine_turn() {
  if (!engine_begin_turn(game)) return;
  think.active = true;
  think.extra_time = false;
  think.deadline = Clock::now() + std::chrono::milliseconds(move_budget_ms);
}

// Ends the think and plays its answer.
void finish_engine_turn() {
  think.active = false;
  engine_finish_turn(game);
  answer_deferred_pongs();
}

// Ends the think without a move.
void abandon_engine_turn() {
  if (!think.active) return;
  think.active = false;
  engine_abandon_turn();
  answer_deferred_pongs();
}

// While the engine thinks: waits until a command is there to be read (true)
// or the think is over and its move played (false).  At the budget the
// search may complete its iteration, a fail low gets its extra time, then
// the move is played.
bool wait_while_thinking() {
  while (think.active) {
    if (token_pending) return true;
    engine_drain_done();
    if (engine_is_idle()) break;
    const Clock::time_point now = Clock::now();
    if (now >= think.deadline) {
      if (think.extra_time) break;
      engine_request_finish();
      if (!extra_time_due(engine_failing_low())) break;
      log_line("-M: FL - Extra time");
      think.extra_time = true;
      think.deadline = now + std::chrono::milliseconds(extra_time_ms());
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(think.deadline - now).count() + 1;
    if (wait_for_input(stdin, engine_done_fd(), static_cast<int>(left)) == InputWait::Input) return true;
  }
  if (think.active) finish_engine_turn();
  return false;
}

// Stops any search; the engine then only watches the game.
void enter_force_mode() {
  abandon_engine_turn();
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
  if (mode == EngineMode::AwaitMove) start_engine_turn();
  return true;
}

// The first word of a line when it is a decimal number (an optional minus
// sign, then at most 18 digits); empty otherwise.
std::string number_word(const char* line) {
  while (*line == ' ' || *line == '\t') ++line;
  std::string word;
  if (*line == '-') word += *line++;
  while (*line >= '0' && *line <= '9' && word.size() < 19) word += *line++;
  const bool ends = *line == '\0' || *line == ' ' || *line == '\t' || *line == '\n' || *line == '\r';
  if (!ends || word.empty() || word == "-") return "";
  return word;
}

// "ping N": "pong N" once every command before it is done, which for a
// think on the engine's own move is after the move.
void read_ping_command() {
  char line[TOKEN_BUFFER_SIZE];
  read_rest_of_line(stdin, line, TOKEN_BUFFER_SIZE - 1);
  const std::string number = number_word(line);
  if (number.empty()) {
    std::fputs("Error (bad argument): ping\n", stdout);
    return;
  }
  if (think.active)
    pongs_after_move.push_back(number);
  else
    std::printf("pong %s\n", number.c_str());
}

// Commands that leave a think on the engine's own move running: they change
// nothing the search works on.
bool leaves_think_running(const char* command) {
  static constexpr const char* KEPT[] = {"time", "otim", "post", "nopost", "hard",   "easy",     "random",
                                         "computer", "name", "rating", "ics", "accepted", "rejected", "level", "draw"};
  for (const char* kept : KEPT)
    if (std::strcmp(command, kept) == 0) return true;
  return false;
}

// Runs one command; false for "quit".
bool dispatch() {
  if (std::strcmp(token, "ping") == 0) {
    read_ping_command();
    return true;
  }
  if (std::strcmp(token, "?") == 0) {
    // Move now; nothing to do unless the engine thinks on its move.
    if (think.active) finish_engine_turn();
    return true;
  }
  // "force", "new" and "quit" end the think without a move; any other
  // command that could change the game or the engine's task moves now, then
  // acts.
  if (think.active && !leaves_think_running(token)) {
    if (begins_with(token, "force") || begins_with(token, "new") || begins_with(token, "quit"))
      abandon_engine_turn();
    else
      finish_engine_turn();
  }
  if (begins_with(token, "time")) {
    read_time_command();
    return true;
  }
  if (const Move move = parse_coordinate_move(game.board, token); move != 0 && take_game_move(move)) return true;
  if (begins_with(token, "go")) {
    enter_force_mode();
    start_engine_turn();
  } else if (begins_with(token, "new")) {
    start_new_game();
    reset_search_limits();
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
  } else if (std::strcmp(token, "sd") == 0) {
    read_limit_command("sd", apply_depth_limit);
  } else if (std::strcmp(token, "st") == 0) {
    read_limit_command("st", apply_move_time);
  } else if (std::strcmp(token, "memory") == 0) {
    read_limit_command("memory", apply_memory);
  } else if (read_information_command(token)) {
    // Nothing to do: the opponent, the ratings or a draw offer.
  } else if (begins_with(token, "post")) {
    thinking_output.set_posting(true);
  } else if (begins_with(token, "nopost")) {
    thinking_output.set_posting(false);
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
    start_engine_turn();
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
  // The end of the input ends the run as "quit" does, at any time.
  for (;;) {
    if (think.active && !wait_while_thinking()) continue;
    if (!next_token()) break;
    log_line("::cmd:: ", token);
    if (!dispatch()) break;
  }
  think.active = false;
  engine_quit();
}
