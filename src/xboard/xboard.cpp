// The xboard session: the handshake, then one command per token until
// "quit" or the end of the input, each command run by its entry in one
// table.
#include "xboard/xboard.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/notation.h"
#include "engine/engine.h"
#include "engine/engine_thread.h"
#include "engine/game.h"
#include "engine/limits.h"
#include "engine/log.h"
#include "engine/observer_pair.h"
#include "engine/setup.h"
#include "engine/strength.h"
#include "frontend/castling_text.h"
#include "frontend/game_text.h"
#include "frontend/input.h"
#include "movegen/legal.h"
#include "movegen/movegen.h"
#include "search/syzygy.h"
#include "search/tt.h"
#include "xboard/root_exclusions.h"
#include "xboard/thinking_output.h"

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
// The options offered: the extended search, off at start, and the log, on.
constexpr Feature FEATURES[] = {{"done", "0"},
                                {"setboard", "1"},
                                {"myname", ENGINE_NAME},
                                {"ping", "1"},
                                {"analyze", "1"},
                                {"sigint", "0"},
                                {"sigterm", "0"},
                                {"memory", "1"},
                                {"smp", "1"},
                                {"draw", "0"},
                                {"reuse", "1"},
                                {"variants", "\"normal,fischerandom\""},
                                {"exclude", "1"},
                                {"option", "\"Extended search -check 0\""},
                                {"option", "\"Log -check 1\""},
                                {"option", "\"Book File -file \""},
                                {"option", "\"Book Variety -spin 50 0 100\""},
                                {"option", "\"MultiPV -spin 1 1 256\""},
                                {"option", "\"Limit strength -check 0\""},
                                {"option", "\"Elo -spin 2600 1000 2600\""}};
static_assert(STRENGTH_ELO_MIN == 1000 && STRENGTH_ELO_MAX == 2600, "the Elo feature names the levels' range");
static_assert(MAX_SEARCH_LINES == 256, "the MultiPV feature names the most lines");
// The names of the options the "option" command sets: the one offered, and
// the parts of the extended search (not offered; a text of parse_search_parts,
// for matches that measure the parts).
constexpr char EXTENDED_OPTION[] = "Extended search";
// The option's feature when the command line has switched the extended
// search on at start.
constexpr char EXTENDED_OPTION_ON[] = "\"Extended search -check 1\"";
constexpr char LOG_OPTION[] = "Log";
constexpr char BOOK_FILE_OPTION[] = "Book File";
constexpr char BOOK_VARIETY_OPTION[] = "Book Variety";
constexpr char PARTS_OPTION[] = "Extended parts";
constexpr char LINES_OPTION[] = "MultiPV";
constexpr char LIMIT_STRENGTH_OPTION[] = "Limit strength";
constexpr char ELO_OPTION[] = "Elo";
// The endgame tables' features, offered when the engine has the library,
// and the names of their options.
constexpr Feature SYZYGY_FEATURES[] = {{"egt", "\"syzygy\""},
                                       {"option", "\"SyzygyProbeDepth -spin 1 1 100\""},
                                       {"option", "\"Syzygy50MoveRule -check 1\""},
                                       {"option", "\"SyzygyProbeLimit -spin 7 0 7\""}};
constexpr char PROBE_DEPTH_OPTION[] = "SyzygyProbeDepth";
constexpr char RULE50_OPTION[] = "Syzygy50MoveRule";
constexpr char PROBE_LIMIT_OPTION[] = "SyzygyProbeLimit";
constexpr int PROBE_DEPTH_MAX = 100;
// How the user is told that no book could be loaded.
constexpr char XBOARD_BOOK_ERROR[] = "tellusererror BOOK ERROR!";
// The longest "hint" searches a position the engine has no reply for.
constexpr std::uint32_t HINT_SEARCH_MS = 100;

using Clock = std::chrono::steady_clock;

// What a command does to a think on the engine's own move: leaves it
// running (it changes nothing the think works on), makes the engine move
// now and then acts, or ends the think without a move.
enum class ThinkPolicy : std::uint8_t { Keep, MoveNow, Abandon };

// The result line of a game that is over; none while it goes on.
const char* result_text(const GameOutcome& outcome) {
  const bool black = outcome.side_to_move == BLACK;
  switch (outcome.end) {
    case GameEnd::Mated:
      return black ? "1-0 {Welkor mated 0}\n" : "0-1 {Welkor mated 0}\n";
    case GameEnd::Mates:
      return black ? "1-0 {Welkor mates 1}\n" : "0-1 {Welkor mates 1}\n";
    case GameEnd::Stalemate:
      return "1/2-1/2 {Draw by stalemate (1)}\n";
    case GameEnd::DrawByRule:
      return "1/2-1/2 {Draw by ...(3)}\n";
    case GameEnd::None:
      break;
  }
  return nullptr;
}

// Trims the blanks at both ends of a text.
std::string trimmed(const std::string& text, const char* blanks = " \t\r\n") {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Reads the rest of the command's line and drops it.
void skip_rest_of_line() {
  char rest[TOKEN_BUFFER_SIZE];
  read_rest_of_line(stdin, rest, TOKEN_BUFFER_SIZE - 1);
}

// Prints and logs "Error (REASON): COMMAND[ TEXT]".
void argument_error(const char* reason, const char* command, const std::string& text) {
  const std::string shown = text.empty() ? std::string(command) : std::string(command) + " " + text;
  std::printf("Error (%s): %s\n", reason, shown.c_str());
  log_line("-M: Error (", reason, "): ", shown);
}

// A token shaped like a coordinate move (two squares of a letter and a
// digit, and perhaps one character more) that is no move of this game.
bool looks_like_move(const char* text) {
  const std::size_t length = std::strlen(text);
  if (length != 4 && length != 5) return false;
  const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  return letter(text[0]) && digit(text[1]) && letter(text[2]) && digit(text[3]);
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

class XboardSession {
 public:
  explicit XboardSession(const StartupDefaults& defaults) : defaults_(defaults) {
    engine_.book.places = defaults.book_places;
    if (defaults.book_seed) engine_.book.random.seed(*defaults.book_seed);
  }

  // The handshake, then every command until "quit" or the end of the input.
  void run(const char* first_token);

 private:
  // What the session does with the game, the one state machine of the
  // protocol: watch it (Force), wait for the GUI's move (AwaitMove, or
  // Pondering on the reply the engine expects), think on the engine's own
  // move (Thinking, timed by think_clock_), or analyse the game's position
  // without ever playing (Analyzing; AnalyzingIdle when the position has no
  // search: no legal move, or no game reaches it).
  enum class State : std::uint8_t { Force, AwaitMove, Pondering, Thinking, Analyzing, AnalyzingIdle };

  struct Command {
    const char* name;
    void (XboardSession::*run)();
    ThinkPolicy think;
    // The command ends a ponder: it changes the game or the engine's task.
    // A move ends it unless it is the reply pondered on (take_game_move).
    bool ends_ponder;
    // The command ends an analysis: the engine is to play or to stop.
    // Moves, "new", "setboard", "white", "black", "undo" and "remove" change
    // the game and restart the analysis; "exit" ends it.
    bool ends_analysis;
  };
  static const Command COMMANDS[];

  GameState& game() { return engine_.game(); }
  // Castlings as the variant writes them: O-O and O-O-O in fischerandom,
  // else the king's two squares (e1g1).
  CastlingNotation notation() const {
    return engine_.chess960 ? CastlingNotation::Castles : CastlingNotation::KingToDestination;
  }
  // The text of a move of the game's side to move (or, for a move just
  // played, of the side before: a castling's O-O needs no position).
  std::string move_text(Move move) { return move_text_in(game().board, move, notation()); }
  // "move MOVE", the engine's move to the GUI.
  void print_move(Move move) { std::printf("move %s\n", move_text(move).c_str()); }
  // A token the GUI sends as a move of the game in this variant.
  bool move_token(const char* text) const {
    return looks_like_move(text) || (engine_.chess960 && is_castles_word(text));
  }
  bool analysing() const { return state_ == State::Analyzing || state_ == State::AnalyzingIdle; }
  bool awaiting_move() const { return state_ == State::AwaitMove || state_ == State::Pondering; }

  // Session steps.
  void handshake(const char* first_token);
  bool start_xboard_game(const char* text, bool load_book);
  void answer_deferred_pongs();
  void start_engine_turn();
  void start_ponder();
  void finish_engine_turn();
  void stop_engine_task();
  void ponder_hit();
  void start_analysis();
  void resume_analysis();
  void enter_force_mode();
  Move hint_search_move();
  bool wait_while_thinking();
  bool next_token();
  bool take_game_move(Move move);
  void tell_cores_clamp(const CoresClamp& clamp);
  void read_limit_command(const char* command, const std::function<LimitReply(const char*)>& apply);
  void read_opponent_time();
  void start_new_game();
  void choose_book(const std::string& file);
  void set_side_to_move(std::uint32_t side);
  void take_back(int plies);
  void option_error(const char* reason, const std::string& text);
  void dispatch();

  // Command handlers, one per table entry.
  void ping_command();
  void move_now_command();
  void time_command();
  void otim_command() { read_opponent_time(); }
  void go_command();
  void new_command();
  void result_command();
  void skip_line_command() { skip_rest_of_line(); }
  void level_command();
  void force_command() { enter_force_mode(); }
  void setboard_command();
  void quit_command() { quit_ = true; }
  void white_command();
  void black_command();
  void sd_command();
  void st_command();
  void memory_command();
  void option_command();
  void cores_command();
  void egtpath_command();
  bool set_syzygy_option(const std::string& name, const std::string& value);
  void nothing_command() {}
  void post_command() { thinking_.set_posting(true); }
  void nopost_command() { thinking_.set_posting(false); }
  void hard_command() { ponder_enabled_ = true; }
  void easy_command() { ponder_enabled_ = false; }
  void undo_command() { take_back(1); }
  void remove_command() { take_back(2); }
  void analyze_command();
  void exclude_command() { change_exclusions(true); }
  void include_command() { change_exclusions(false); }
  void change_exclusions(bool exclude);
  void exit_command();
  void status_command();
  void hint_command();
  void bk_command();
  void benchmark_command() { std::fputs("Define __STAT\n", stdout); }
  void test_command();
  void variant_command();
  void set_chess960(bool on);

  // The engine: its game, settings, clock and thread.
  Engine engine_;
  // The command line's start-up defaults.
  const StartupDefaults defaults_;
  // The engine's own searches report to the log and to the thinking output.
  ThinkingOutput thinking_{stdout};
  ObserverPair logged_and_posted_{engine_.search_log, thinking_};

  State state_ = State::AwaitMove;
  // The command being run, and a token read ahead that turned out to be a
  // command of its own.
  char token_[TOKEN_BUFFER_SIZE] = {};
  char pending_token_[TOKEN_BUFFER_SIZE] = {};
  bool token_pending_ = false;
  bool quit_ = false;
  // The session was analysing when the command being run came.
  bool was_analysing_ = false;
  ThinkClock think_clock_;
  // The last "cores" count the user was told could not be had (0: none).
  std::uint64_t clamp_told_ = 0;
  // Pondering ("hard" on, "easy" off), the reply the engine ponders on, and
  // the reply its last search expected (for "hint") with the game's key and
  // length it was expected in.
  bool ponder_enabled_ = false;
  Move ponder_move_ = 0;
  Move expected_move_ = 0;
  std::uint64_t expected_key_ = 0;
  std::size_t expected_ply_ = 0;
  // When the analysis under way began, and the legal moves of its position.
  Clock::time_point analysis_started_;
  int analysis_moves_ = 0;
  // The root moves the GUI has taken out of the analyses of the position.
  RootExclusions exclusions_;
  // "ping" numbers received while the engine thinks on its move: answered
  // once the move is out (or the think is given up).
  std::vector<std::string> pongs_after_move_;
};

using Session = XboardSession;
constexpr ThinkPolicy KEEP = ThinkPolicy::Keep;
constexpr ThinkPolicy MOVE_NOW = ThinkPolicy::MoveNow;
constexpr ThinkPolicy ABANDON = ThinkPolicy::Abandon;

// Every command the session knows, each a whole token: its handler, what it
// does to a think on the engine's move, and whether it ends a ponder or an
// analysis.  The one place that decides which commands leave a think running.
const XboardSession::Command XboardSession::COMMANDS[] = {
    {"ping", &Session::ping_command, KEEP, false, false},
    {"?", &Session::move_now_command, KEEP, false, false},
    {"time", &Session::time_command, KEEP, false, false},
    {"otim", &Session::otim_command, KEEP, false, false},
    {"go", &Session::go_command, MOVE_NOW, true, true},
    {"new", &Session::new_command, ABANDON, true, false},
    {"result", &Session::result_command, MOVE_NOW, true, true},
    // The GUI's answer to a feature, or the protocol's version: the rest of
    // the line is no command.
    {"accepted", &Session::skip_line_command, KEEP, false, false},
    {"rejected", &Session::skip_line_command, KEEP, false, false},
    {"protover", &Session::skip_line_command, KEEP, false, false},
    {"level", &Session::level_command, KEEP, false, false},
    {"force", &Session::force_command, ABANDON, true, true},
    {"setboard", &Session::setboard_command, MOVE_NOW, true, false},
    {"quit", &Session::quit_command, ABANDON, true, true},
    {"white", &Session::white_command, MOVE_NOW, true, false},
    {"black", &Session::black_command, MOVE_NOW, true, false},
    {"sd", &Session::sd_command, KEEP, false, false},
    {"st", &Session::st_command, KEEP, false, false},
    {"memory", &Session::memory_command, MOVE_NOW, true, false},
    {"option", &Session::option_command, MOVE_NOW, true, false},
    {"cores", &Session::cores_command, MOVE_NOW, true, false},
    {"egtpath", &Session::egtpath_command, MOVE_NOW, true, false},
    // The opponent and the ratings: their arguments, to the end of the line,
    // are read and dropped.  A draw offer is declined by saying nothing.
    {"name", &Session::skip_line_command, KEEP, false, false},
    {"rating", &Session::skip_line_command, KEEP, false, false},
    {"ics", &Session::skip_line_command, KEEP, false, false},
    {"computer", &Session::nothing_command, KEEP, false, false},
    {"random", &Session::nothing_command, KEEP, false, false},
    {"draw", &Session::nothing_command, KEEP, false, false},
    {"post", &Session::post_command, KEEP, false, false},
    {"nopost", &Session::nopost_command, KEEP, false, false},
    {"hard", &Session::hard_command, KEEP, false, false},
    {"easy", &Session::easy_command, KEEP, true, false},
    {"undo", &Session::undo_command, MOVE_NOW, true, false},
    {"remove", &Session::remove_command, MOVE_NOW, true, false},
    {"analyze", &Session::analyze_command, MOVE_NOW, true, false},
    // The analysis's root moves; a think on the engine's move searches all.
    {"exclude", &Session::exclude_command, KEEP, false, false},
    {"include", &Session::include_command, KEEP, false, false},
    {"exit", &Session::exit_command, MOVE_NOW, false, false},
    {".", &Session::status_command, KEEP, false, false},
    {"hint", &Session::hint_command, KEEP, false, false},
    {"bk", &Session::bk_command, KEEP, false, false},
    // The protocol's greeting, sent again: nothing to do.
    {"xboard", &Session::nothing_command, MOVE_NOW, false, false},
    {"benchmark", &Session::benchmark_command, MOVE_NOW, false, false},
    {"test", &Session::test_command, MOVE_NOW, true, true},
    {"variant", &Session::variant_command, ABANDON, true, true},
};

// Sets a new game up (start_game) and shows what went wrong: the warning of
// a setup whose move cannot be read, the line of a book that cannot be
// loaded.  False when the text is refused.
bool XboardSession::start_xboard_game(const char* text, bool load_book) {
  const GameStart start = start_game(engine_, game(), text, load_book);
  std::fputs(setup_warning_text(start.setup).c_str(), stdout);
  if (start.book_fault) {
    std::fputs(book_fault_text(XBOARD_BOOK_ERROR, *start.book_fault).c_str(), stdout);
    log_book_fault(XBOARD_BOOK_ERROR, *start.book_fault);
  }
  return static_cast<bool>(start);
}

void XboardSession::answer_deferred_pongs() {
  for (const std::string& number : pongs_after_move_) std::printf("pong %s\n", number.c_str());
  pongs_after_move_.clear();
}

// The engine's move: a book move at once, or a think the session finishes
// when it is due.
void XboardSession::start_engine_turn() {
  expected_move_ = 0;
  const TurnStart start = engine_begin_turn(engine_, game(), logged_and_posted_);
  if (!start.plan) {
    print_move(start.book_move);
    state_ = State::AwaitMove;
    return;
  }
  state_ = State::Thinking;
  think_clock_ = think_clock_start(*start.plan);
}

// After the engine's move: a search of the position after the reply its
// search expects, while pondering is on and the game goes on.
void XboardSession::start_ponder() {
  GameState& current = game();
  expected_move_ = expected_reply(engine_, current);
  expected_key_ = current.board.position.key;
  expected_ply_ = current.moves.size();
  // A limited strength does not ponder.
  if (!ponder_enabled_ || engine_.settings.strength.limited || state_ != State::AwaitMove || expected_move_ == 0)
    return;
  const std::unique_ptr<GameState> ahead = std::make_unique<GameState>(current);
  play_game_move(*ahead, expected_move_);
  MoveEntry moves[MAX_MOVES];
  if (generate_legal_moves(ahead->board, moves) == 0) return;
  const std::string text = move_text(expected_move_);
  log_line("-M: ponder ", text);
  // The thinking lines start after the expected reply: it goes first.
  if (thinking_.posting()) std::printf("Hint: %s\n", text.c_str());
  engine_.thread.clear_history();
  engine_.thread.search(ahead->board, move_search_limits(engine_.settings), logged_and_posted_);
  state_ = State::Pondering;
  ponder_move_ = expected_move_;
}

// Ends the think and plays its answer, then ponders when it may.
void XboardSession::finish_engine_turn() {
  // The GUI's move is next.
  state_ = State::AwaitMove;
  const TurnEnd end = engine_finish_turn(engine_, game());
  // The move and the claim that goes with it leave in one write: xboard
  // reads them together and judges the claim on the position after the
  // move, before the opponent's reply can come in between.
  std::string reply = end.answer.move != 0 ? "move " + move_text(end.answer.move) + "\n" : "";
  const char* result = result_text(end.outcome);
  if (result != nullptr) reply += result;
  std::fputs(reply.c_str(), stdout);
  answer_deferred_pongs();
  if (result == nullptr) start_ponder();
}

// Ends whatever the engine thread does without playing a move.
void XboardSession::stop_engine_task() {
  switch (state_) {
    case State::Thinking:
      engine_abandon_turn(engine_);
      state_ = State::AwaitMove;
      answer_deferred_pongs();
      break;
    case State::Pondering:
      engine_.thread.stop();
      state_ = State::AwaitMove;
      break;
    case State::Analyzing:
      engine_.thread.stop();
      state_ = State::AnalyzingIdle;
      break;
    case State::Force:
    case State::AwaitMove:
    case State::AnalyzingIdle:
      break;
  }
  ponder_move_ = 0;
}

// The reply the engine pondered on has come: the game takes it, and the
// ponder search goes on as the think on the engine's move, its clock
// counted from now.
void XboardSession::ponder_hit() {
  GameState& current = game();
  play_game_move(current, ponder_move_);
  log_game_key(current.board);
  log_line("-M: ponder hit");
  // The search's current line again, its time and nodes counted from here:
  // the GUI shows the lines after the reply as the engine's thinking on it.
  thinking_.count_from_now(engine_.thread.status().nodes);
  ponder_move_ = 0;
  state_ = State::Thinking;
  engine_.clock.move_number = game_move_number(current);
  engine_.clock.rule = clock_rule(engine_.settings.search);
  think_clock_ = think_clock_start(plan_think(engine_.clock));
}

// Analyses the game's position from scratch: an endless search that plays
// nothing, of the MultiPV lines and the moves not excluded.  A position
// without a legal move, one that no game reaches (the side not to move in
// check, after "white" or "black"), or one whose every move is excluded
// leaves the engine idle.
void XboardSession::start_analysis() {
  stop_engine_task();
  Board& board = game().board;
  MoveEntry moves[MAX_MOVES];
  analysis_moves_ = generate_legal_moves(board, moves);
  analysis_started_ = Clock::now();
  state_ = State::AnalyzingIdle;
  if (analysis_moves_ == 0 || !position_playable(board)) return;
  SearchLimits limits = engine_search_limits(engine_.settings);
  limits.lines = engine_.settings.lines;
  exclusions_.follow(game());
  if (!exclusions_.restrict_root(board, limits)) return;
  engine_.thread.search(board, limits, logged_and_posted_);
  state_ = State::Analyzing;
}

// "exclude MOVE|all" and "include MOVE|all": the analysed root moves of the
// game's position change, and an analysis under way starts again with them.
// A word that is no move, or a move that is not legal here, is answered
// with an error line (never "Illegal move", which would take the GUI's last
// move back) and changes nothing.
void XboardSession::change_exclusions(bool exclude) {
  char line[TOKEN_BUFFER_SIZE];
  read_rest_of_line(stdin, line, TOKEN_BUFFER_SIZE - 1);
  const std::string word = trimmed(line);
  const char* command = exclude ? "exclude" : "include";
  const ExclusionReply reply = exclusions_.apply(game(), exclude, word, notation());
  if (reply == ExclusionReply::BadArgument || reply == ExclusionReply::IllegalMove)
    return argument_error(exclusion_reply_text(reply), command, word);
  if (reply == ExclusionReply::Changed && analysing()) start_analysis();
}

// Restarts the analysis when the session was analysing before the command
// changed the game (which leaves the engine in force mode).
void XboardSession::resume_analysis() {
  if (was_analysing_) start_analysis();
}

// Stops any search; the engine then only watches the game.
void XboardSession::enter_force_mode() {
  stop_engine_task();
  state_ = State::Force;
}

// The move a short search (at most HINT_SEARCH_MS) finds in the game's
// position, silently: nothing is printed or logged and the game stays as it
// is.  0 when the position has no legal move.  The engine must be idle.
Move XboardSession::hint_search_move() {
  Board& board = game().board;
  MoveEntry moves[MAX_MOVES];
  if (generate_legal_moves(board, moves) == 0 || !position_playable(board)) return 0;
  SearchObserver nobody;
  SearchLimits limits = engine_search_limits(engine_.settings);
  engine_.thread.search(board, limits, nobody);
  static_cast<void>(engine_.thread.wait(HINT_SEARCH_MS));
  engine_.thread.stop();
  engine_.thread.clear_history();
  return engine_answer(engine_, board).move;
}

// While the engine thinks on its move: waits until a command is there to be
// read (true) or the think is over and its move played (false).
bool XboardSession::wait_while_thinking() {
  while (state_ == State::Thinking) {
    if (token_pending_) return true;
    engine_.thread.drain_done();
    const int wait_ms = think_clock_step(engine_.thread, think_clock_);
    if (wait_ms < 0) break;
    if (wait_for_input(stdin, engine_.thread.done_fd(), wait_ms) == InputWait::Input) return true;
  }
  if (state_ == State::Thinking) finish_engine_turn();
  return false;
}

// The next command token: one read ahead first, else the next from the GUI.
bool XboardSession::next_token() {
  if (token_pending_) {
    token_pending_ = false;
    std::memcpy(token_, pending_token_, sizeof(token_));
    return true;
  }
  return read_token(stdin, token_);
}

// A coordinate move from the GUI: played when legal, refused otherwise.
// False while the engine thinks on its own move, which takes no moves.
bool XboardSession::take_game_move(Move move) {
  if (state_ == State::Thinking) return false;
  if (state_ == State::Pondering && move == ponder_move_) {
    ponder_hit();
    return true;
  }
  if (!is_legal_move(game().board, move)) {
    std::printf("Illegal move: %s\n", token_);
    return true;
  }
  const bool answer = awaiting_move();
  const bool analyse = analysing();
  stop_engine_task();
  apply_game_move(engine_, game(), move);
  if (answer) start_engine_turn();
  if (analyse) start_analysis();
  return true;
}

// The first time a "cores" count cannot be had, a "tellusererror" line says
// so: the GUI repeats its count with every game.
void XboardSession::tell_cores_clamp(const CoresClamp& clamp) {
  if (clamp.requested == 0) return;
  if (clamp.requested != clamp_told_) std::printf("tellusererror %s\n", clamp.note.c_str());
  clamp_told_ = clamp.requested;
}

// Reads the argument of `command` to the end of its line and applies it;
// prints and logs "Error (REASON): COMMAND ARGUMENT" when it fails.
void XboardSession::read_limit_command(const char* command, const std::function<LimitReply(const char*)>& apply) {
  char argument[TOKEN_BUFFER_SIZE];
  read_rest_of_line(stdin, argument, TOKEN_BUFFER_SIZE - 1);
  const LimitReply reply = apply(argument);
  if (reply == LimitReply::Done) return;
  const std::string shown = trimmed(argument, " \t\n\v\f\r");
  const char* reason = limit_reply_text(reply);
  std::printf("Error (%s): %s%s%s\n", reason, command, shown.empty() ? "" : " ", shown.c_str());
  log_line("-M: Error (", reason, "): ", command, shown.empty() ? "" : " ", shown);
}

// "otim": the opponent's time, read and not used.
void XboardSession::read_opponent_time() {
  int opponent = 0;
  if (read_int_on_line(stdin, opponent) == LineNumber::Read) set_other_time(engine_.clock, opponent);
}

// "new" and "result": the start position, the book, the engine to answer.
void XboardSession::start_new_game() {
  enter_force_mode();
  exclusions_.clear();
  static_cast<void>(start_xboard_game(START_POSITION_FEN, true));
  game().left_book = false;
  state_ = State::AwaitMove;
}

// "white" and "black": only the side to move changes, and with it any
// en-passant square that the new side cannot use.
void XboardSession::set_side_to_move(std::uint32_t side) {
  enter_force_mode();
  game().board.side_to_move = side;
  drop_stale_en_passant(game().board);
  resume_analysis();
}

// "undo" (one ply) and "remove" (two): stops any search and takes the moves
// back, or prints "Error (command not legal now): COMMAND" and changes
// nothing when the game has too few moves.  The session's state is kept.
void XboardSession::take_back(int plies) {
  if (static_cast<std::size_t>(plies) > game().moves.size()) {
    std::printf("Error (command not legal now): %s\n", token_);
    return;
  }
  engine_.thread.stop();
  exclusions_.clear();
  if (take_back_plies(engine_, game(), plies)) resume_analysis();
}

// Prints and logs an error line about an "option" command and its text.
void XboardSession::option_error(const char* reason, const std::string& text) {
  const std::string shown = text.empty() ? "option" : "option " + text;
  std::printf("Error (%s): %s\n", reason, shown.c_str());
  log_line("-M: Error (", reason, "): ", shown);
}

// "ping N": "pong N" once every command before it is done, which for a
// think on the engine's own move is after the move.  A ponder or an
// analysis is no such command: the answer comes at once.
void XboardSession::ping_command() {
  char line[TOKEN_BUFFER_SIZE];
  read_rest_of_line(stdin, line, TOKEN_BUFFER_SIZE - 1);
  const std::string number = number_word(line);
  if (number.empty()) {
    std::fputs("Error (bad argument): ping\n", stdout);
    return;
  }
  if (state_ == State::Thinking)
    pongs_after_move_.push_back(number);
  else
    std::printf("pong %s\n", number.c_str());
}

// "?": move now; nothing to do unless the engine thinks on its move.
void XboardSession::move_now_command() {
  if (state_ == State::Thinking) finish_engine_turn();
}

// "time": own time, then "otim" and the opponent's time when they follow.
// Any other token after the time is a command of its own and is kept for
// the session.  A time that is missing, no whole number or beyond the int
// range of centiseconds is answered with an error line, its line dropped,
// and changes nothing.
void XboardSession::time_command() {
  char word[TOKEN_BUFFER_SIZE];
  if (!read_word_on_line(stdin, word)) return argument_error("missing argument", "time", "");
  int own = 0;
  if (!parse_int_word(word, own)) {
    skip_rest_of_line();
    return argument_error("bad argument", "time", word);
  }
  set_own_time(engine_.clock, own);
  if (!read_token(stdin, pending_token_)) return;
  if (std::strcmp(pending_token_, "otim") == 0)
    read_opponent_time();
  else
    token_pending_ = true;
}

void XboardSession::go_command() {
  enter_force_mode();
  start_engine_turn();
}

// "new" is a game of standard chess; "variant" follows it for another.
void XboardSession::new_command() {
  set_chess960(false);
  start_new_game();
  reset_search_limits(engine_);
  resume_analysis();
}

// "result": the score and the comment are not commands.
void XboardSession::result_command() {
  skip_rest_of_line();
  start_new_game();
}

// "level MOVES BASE INCREMENT" is read to the end of its line; a line whose
// fields are missing or not in their forms is answered with an error line
// and changes nothing.
void XboardSession::level_command() {
  char line[TOKEN_BUFFER_SIZE];
  read_rest_of_line(stdin, line, TOKEN_BUFFER_SIZE - 1);
  if (const LineNumber check = check_level_fields(line); check != LineNumber::Read)
    return argument_error(check == LineNumber::Missing ? "missing argument" : "bad argument", "level", trimmed(line));
  const LevelFields fields = parse_level_fields(line);
  if (!fields.has_moves) return;
  if (fields.has_base) engine_.clock.level_base_ms = fields.base_ms;
  set_level(engine_.clock, fields.moves, fields.has_increment ? fields.increment_ms : 0);
}

// "setboard": the rest of the line is the position; a refused text leaves
// the game as it was.
void XboardSession::setboard_command() {
  enter_force_mode();
  read_rest_of_line(stdin, token_, SETBOARD_TEXT_LIMIT);
  log_line("setboard ", token_);
  exclusions_.clear();
  const std::unique_ptr<GameState> kept = std::make_unique<GameState>(game());
  if (start_xboard_game(token_, true) && position_playable(game().board)) {
    drop_stale_en_passant(game().board);
    game().left_book = false;
  } else {
    std::fputs("tellusererror Illegal position\n", stdout);
    log_line("-M: tellusererror Illegal position");
    game() = *kept;
  }
  resume_analysis();
}

void XboardSession::white_command() { set_side_to_move(WHITE); }
void XboardSession::black_command() { set_side_to_move(BLACK); }

void XboardSession::sd_command() {
  read_limit_command("sd", [this](const char* argument) { return apply_depth_limit(argument, engine_.settings); });
}

void XboardSession::st_command() {
  read_limit_command("st", [this](const char* argument) { return apply_move_time(argument, engine_.clock); });
}

// "memory": the table is replaced between searches, so an analysis starts
// again.
void XboardSession::memory_command() {
  if (was_analysing_) stop_engine_task();
  read_limit_command("memory", [this](const char* argument) { return apply_memory(engine_.thread, argument); });
  resume_analysis();
}

// "option NAME=VALUE": "Book File" chooses the book, "Book Variety" (0 to 100)
// how widely its moves are chosen, "Extended search" 0 or 1 switches the extended search
// off or on, "Extended parts" sets its parts, "Log" 0 or 1 switches the log
// off or on, "MultiPV" (1 to 256) the lines of the analyses, "Limit strength"
// 0 or 1 and "Elo" (kept within the levels' range) the engine's strength for
// a human player.  An unknown
// name, a value that does not read or a missing value
// is answered with an error line and changes nothing.  The search changes
// between searches: an analysis starts again.
void XboardSession::option_command() {
  if (was_analysing_) stop_engine_task();
  char line[TOKEN_BUFFER_SIZE];
  read_rest_of_line(stdin, line, TOKEN_BUFFER_SIZE - 1);
  const std::string text = trimmed(line);
  const std::size_t equals = text.find('=');
  const std::string name = trimmed(text.substr(0, equals));
  const std::string value = equals == std::string::npos ? "" : trimmed(text.substr(equals + 1));
  SearchSettings wanted = engine_.settings.search;
  bool set = false;
  if (name == LOG_OPTION) {
    if (equals == std::string::npos || (value != "0" && value != "1"))
      option_error("bad argument", text);
    else
      log_switch(value == "1");
  } else if (name == BOOK_FILE_OPTION) {
    if (equals == std::string::npos)
      option_error("bad argument", text);
    else
      choose_book(value);
  } else if (name == BOOK_VARIETY_OPTION) {
    std::uint64_t variety = 0;
    if (equals == std::string::npos || !parse_count(value.c_str(), variety) || variety > POLYGLOT_MAX_VARIETY)
      option_error("bad argument", text);
    else
      engine_.book.variety = static_cast<int>(variety);
  } else if (name == EXTENDED_OPTION) {
    if (equals == std::string::npos || (value != "0" && value != "1"))
      option_error("bad argument", text);
    else
      set = true;
    wanted.extended = value == "1";
  } else if (syzygy_supported() &&
             (name == PROBE_DEPTH_OPTION || name == RULE50_OPTION || name == PROBE_LIMIT_OPTION)) {
    if (equals == std::string::npos || !set_syzygy_option(name, value)) option_error("bad argument", text);
  } else if (name == LINES_OPTION) {
    std::uint64_t lines = 0;
    if (equals == std::string::npos || !parse_count(value.c_str(), lines) || lines < 1 || lines > MAX_SEARCH_LINES)
      option_error("bad argument", text);
    else
      engine_.settings.lines = static_cast<int>(lines);
  } else if (name == LIMIT_STRENGTH_OPTION) {
    if (equals == std::string::npos || (value != "0" && value != "1"))
      option_error("bad argument", text);
    else
      engine_.settings.strength.limited = value == "1";
  } else if (name == ELO_OPTION) {
    int elo = 0;
    if (equals == std::string::npos || !parse_int_word(value.c_str(), elo))
      option_error("bad argument", text);
    else
      engine_.settings.strength.elo = strength_clamp_elo(elo);
  } else if (name == PARTS_OPTION) {
    std::string bad_word;
    if (equals == std::string::npos || !parse_search_parts(value, wanted, bad_word))
      option_error("bad argument", text);
    else
      set = true;
    wanted.extended = engine_.settings.search.extended;
  } else {
    option_error("unknown option", text);
  }
  bool changed = false;
  if (set && apply_search_settings(engine_, wanted, changed) != LimitReply::Done)
    option_error("command not legal now", text);
  resume_analysis();
}

// The value of one of the endgame tables' options put in place: a spin's
// number kept within its range, a check's 0 or 1; false for a value that is
// not one.
bool XboardSession::set_syzygy_option(const std::string& name, const std::string& value) {
  SyzygyOptions& options = engine_.settings.syzygy;
  if (name == RULE50_OPTION) {
    if (value != "0" && value != "1") return false;
    options.rule50 = value == "1";
    return true;
  }
  int number = 0;
  if (!parse_int_word(value.c_str(), number)) return false;
  if (name == PROBE_DEPTH_OPTION)
    options.probe_depth = number < 1 ? 1 : number > PROBE_DEPTH_MAX ? PROBE_DEPTH_MAX : number;
  else
    options.probe_limit = static_cast<unsigned>(number < 0 ? 0 : number > 7 ? 7 : number);
  return true;
}

namespace {

// How a change of tables is told: found tables as information, a path that
// gives none as an error, except a path none of whose folders exists, which
// is only noted: xboard's own configuration names /EGT/Syzygy, and sends it
// at every start whether that folder exists or not.
std::string tables_reply(const TablesChange& change, const std::string& path) {
  if (change.load.largest != 0) return "telluser ";
  std::size_t folders = 0;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t colon = std::min(path.find(':', at), path.size());
    if (colon > at) ++folders;
    at = colon + 1;
  }
  const bool only_missing =
      folders != 0 && change.load.bad_files.empty() && change.load.missing_folders.size() == folders;
  return only_missing ? "# " : "tellusererror ";
}

}  // namespace

// "egtpath TYPE PATH": the Syzygy tables of PATH replace those loaded, and the
// user is told what was found (as an error when PATH gives no table to
// probe, only noted when none of its folders exists; the tables loaded
// before, if any, stay).
// Other kinds of tables are not the engine's: the line is dropped.  The
// tables change between searches, so an analysis starts again.
void XboardSession::egtpath_command() {
  if (was_analysing_) stop_engine_task();
  char line[TOKEN_BUFFER_SIZE];
  read_rest_of_line(stdin, line, TOKEN_BUFFER_SIZE - 1);
  const std::string text = trimmed(line);
  const std::size_t blank = text.find_first_of(" \t");
  const std::string type = text.substr(0, blank);
  const std::string path = blank == std::string::npos ? "" : trimmed(text.substr(blank));
  if (type != "syzygy") {
    log_line("-M: egtpath ", text, ": not a kind of tables the engine reads");
  } else {
    const TablesChange change = load_endgame_tables(engine_, path);
    const std::string told = tables_reply(change, path) + tables_change_text(change);
    std::printf("%s\n", told.c_str());
    log_line("-M: ", told);
  }
  resume_analysis();
}

// "Book File": the book of the games from the next "new" on (a Polyglot
// book is read at once); a book that cannot be loaded is told, and the
// engine plays without a book.
void XboardSession::choose_book(const std::string& file) {
  if (const std::optional<std::string> fault = choose_book_file(engine_.book, file)) {
    const std::string line = "tellusererror Book File " + *fault + "; playing without a book";
    std::fputs((line + "\n").c_str(), stdout);
    log_line("-M: ", line);
  }
}

// "cores": the helpers change between searches, so an analysis starts again.
void XboardSession::cores_command() {
  if (was_analysing_) stop_engine_task();
  read_limit_command("cores", [this](const char* argument) {
    CoresClamp clamp;
    const LimitReply reply = apply_cores(engine_.thread, argument, clamp);
    tell_cores_clamp(clamp);
    return reply;
  });
  resume_analysis();
}

// "analyze": asked again while analysing, the analysis simply goes on.
void XboardSession::analyze_command() {
  if (was_analysing_) return;
  enter_force_mode();
  start_analysis();
}

void XboardSession::exit_command() {
  if (was_analysing_)
    enter_force_mode();
  else
    std::fputs("Error (command not legal now): exit\n", stdout);
}

// ".": the status line of the analysis under way; only while there is an
// analysis (a position without moves has none).
void XboardSession::status_command() {
  if (state_ != State::Analyzing) return;
  const SearchStatus status = engine_.thread.status();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - analysis_started_).count();
  int left = status.root_count - status.root_index - 1;
  if (left < 0) left = 0;
  if (left > analysis_moves_) left = analysis_moves_;
  const std::string move = status.move != 0 ? move_text(status.move) : "";
  std::printf("stat01: %lld %llu %u %d %d%s%s\n", static_cast<long long>(elapsed / 10),
              static_cast<unsigned long long>(status.nodes), status.depth, left, analysis_moves_,
              move.empty() ? "" : " ", move.c_str());
}

// "hint": the move the engine would play in the analysed position, or for
// the game's position the reply the engine expects (and ponders on) when its
// last search predicted this position, else a short search's move.  Nothing
// while the engine thinks on its own move.
void XboardSession::hint_command() {
  std::string text;
  if (analysing()) {
    // The search's line gives the king's squares: Chess960's form from the game.
    if (state_ == State::Analyzing) text = thinking_.leading_move();
    if (engine_.chess960 && !text.empty()) text = line_in_notation(game(), text, notation());
  } else if (state_ != State::Thinking) {
    const GameState& current = game();
    const bool predicted =
        expected_move_ != 0 && expected_key_ == current.board.position.key && expected_ply_ == current.moves.size();
    Move move = state_ == State::Pondering ? ponder_move_ : predicted ? expected_move_ : 0;
    if (move == 0 && state_ != State::Pondering) move = hint_search_move();
    if (move != 0 && is_legal_move(game().board, move)) text = move_text(move);
  }
  if (!text.empty()) std::printf("Hint: %s\n", text.c_str());
}

// "bk": the opening book's moves from the game's position with their
// weights, heaviest first, one per line after a blank (" e2e4 40%"), and an
// empty line to end the text.
void XboardSession::bk_command() {
  const std::vector<WeightedMove> moves = weighted_book_moves_here(engine_.book, game());
  std::string text;
  for (const WeightedMove& entry : moves) {
    char buffer[6];
    move_to_text(buffer, entry.move);
    text += " ";
    text += buffer;
    text += " ";
    text += std::to_string(entry.percent);
    text += "%\n";
  }
  if (moves.empty()) text = " no book moves\n";
  text += "\n";
  std::fputs(text.c_str(), stdout);
}

// "test": a new game from the start position, played by the engine on the
// test clock.
void XboardSession::test_command() {
  enter_force_mode();
  static_cast<void>(start_xboard_game(START_POSITION_FEN, true));
  game().left_book = false;
  set_test_clock(engine_.clock);
  enter_force_mode();
  start_engine_turn();
}

// Chess960 on or off: the game's positions, the moves both ways and the
// thinking lines follow it.
void XboardSession::set_chess960(bool on) {
  engine_.chess960 = on;
  thinking_.set_castling_notation(on ? std::optional{CastlingNotation::Castles} : std::nullopt);
}

// "variant NAME": fischerandom plays Chess960 from the start position until
// "setboard" gives the game's own; normal is standard chess.  Any other name
// is answered with an error line and changes nothing.
void XboardSession::variant_command() {
  char line[TOKEN_BUFFER_SIZE];
  read_rest_of_line(stdin, line, TOKEN_BUFFER_SIZE - 1);
  const std::string name = trimmed(line);
  if (name != "normal" && name != "fischerandom") {
    std::printf("Error (unsupported variant): %s\n", name.c_str());
    log_line("-M: Error (unsupported variant): ", name);
    return;
  }
  set_chess960(name == "fischerandom");
  static_cast<void>(start_xboard_game(START_POSITION_FEN, !engine_.chess960));
  game().left_book = false;
}

// Runs one command: first what it does to the search under way (the table's
// policies), then its handler; a move of the game, a word shaped like a
// move, or an unknown word otherwise.
void XboardSession::dispatch() {
  const Command* command = nullptr;
  for (const Command& known : COMMANDS)
    if (std::strcmp(token_, known.name) == 0) command = &known;
  // Step 1. A think on the engine's own move: "force", "new" and "quit" end
  // it without a move; any other command that could change the game or the
  // engine's task, and any move, moves now, then acts.  An unknown word
  // changes nothing: the think goes on.
  const ThinkPolicy think = command != nullptr   ? command->think
                            : move_token(token_) ? ThinkPolicy::MoveNow
                                                 : ThinkPolicy::Keep;
  if (state_ == State::Thinking && think == ThinkPolicy::Abandon) stop_engine_task();
  if (state_ == State::Thinking && think == ThinkPolicy::MoveNow) finish_engine_turn();
  // Step 2. A ponder or an analysis that the command ends.
  if (state_ == State::Pondering && command != nullptr && command->ends_ponder) stop_engine_task();
  was_analysing_ = analysing();
  if (was_analysing_ && command != nullptr && command->ends_analysis) enter_force_mode();
  // Step 3. The command itself.
  if (command != nullptr) {
    (this->*(command->run))();
    return;
  }
  if (const Move move = read_move_in(game().board, token_, notation()); move != 0 && take_game_move(move)) return;
  if (move_token(token_)) {
    std::printf("Illegal move: %s\n", token_);
    return;
  }
  // The rest of an unknown command's line is no command either.
  skip_rest_of_line();
  std::printf("Error (unknown command): %s\n", token_);
}

void XboardSession::handshake(const char* first_token) {
  // Step 1. Nothing played from the book yet; the new thread will idle.
  game().left_book = false;
  state_ = State::AwaitMove;
  // Step 2. Every line reaches the GUI at once (main has made both streams
  // unbuffered before it read the first token).
  std::fflush(nullptr);
  // Step 3. The first token announces the protocol.
  if (first_token == nullptr || std::strcmp(first_token, "xboard") != 0)
    std::fputs("Engine works only with xboard protocol ver. 2\n", stdout);
  // Step 4. The empty line and the features; the GUI waits until done=1.
  std::fputs("\n", stdout);
  for (const Feature& feature : FEATURES) {
    const bool extended_on = std::strcmp(feature.name, "option") == 0 && defaults_.extended;
    std::printf("feature %s=%s\n", feature.name, extended_on ? EXTENDED_OPTION_ON : feature.value);
  }
  if (syzygy_supported())
    for (const Feature& feature : SYZYGY_FEATURES) std::printf("feature %s=%s\n", feature.name, feature.value);
  // Step 5. The engine thread, idle, with the command line's defaults;
  // without it the engine cannot play at all.
  if (!engine_.thread.start()) {
    std::fputs("tellusererror Engine thread could not be started\n", stdout);
    std::exit(1);
  }
  CoresClamp clamp;
  if (!apply_startup_defaults(engine_, defaults_, clamp))
    log_line("-M: the command line's table or threads could not be had");
  tell_cores_clamp(clamp);
  // Step 6. The transposition table and a game position to start from.
  tt_clear();
  static_cast<void>(start_xboard_game(START_POSITION_FEN, false));
  std::fputs("feature done=1\n", stdout);
}

void XboardSession::run(const char* first_token) {
  handshake(first_token);
  enter_force_mode();
  // The end of the input ends the run as "quit" does, at any time.
  while (!quit_) {
    if (state_ == State::Thinking && !wait_while_thinking()) continue;
    if (!next_token()) break;
    log_line("::cmd:: ", token_);
    dispatch();
  }
  engine_.thread.quit();
}

}  // namespace

void xboard_session(const char* first_token, const StartupDefaults& startup) {
  // The session owns the engine and its game: too large for the stack.
  const std::unique_ptr<XboardSession> session = std::make_unique<XboardSession>(startup);
  session->run(first_token);
}
