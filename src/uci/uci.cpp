// The UCI session: options, positions, searches and their bestmove, each
// command run by its entry in one table; the go under way (GoState) is the
// session's one state machine.
//
// A "position" is checked whole on a game of its own before it replaces the
// engine's game, so that a bad FEN or an illegal move leaves the previous
// position as it was.  The GUI sends the whole game with every move: the
// transposition table (and the book's entries in it) stays while each
// position continues the previous one, from the same first position; a
// position that does not (another start, fewer moves, other moves), one
// after "ucinewgame", and one after a change of the table or of OwnBook
// starts a new game: the table is emptied and the book loaded again.
#include "uci/uci.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/game_state.h"
#include "board/notation.h"
#include "engine/engine.h"
#include "engine/engine_thread.h"
#include "engine/game.h"
#include "engine/limits.h"
#include "engine/log.h"
#include "engine/observer_pair.h"
#include "engine/search_log.h"
#include "engine/setup.h"
#include "engine/strength.h"
#include "frontend/castling_text.h"
#include "frontend/game_text.h"
#include "frontend/input.h"
#include "movegen/legal.h"
#include "search/syzygy.h"
#include "search/tt.h"
#include "uci/uci_command.h"
#include "uci/uci_info.h"

namespace {

// Lines are read whole up to this many characters (a game of some 13000
// plies); a longer line is read to its end and dropped whole.
constexpr std::size_t UCI_LINE_LIMIT = 1u << 16;
// The plies a "go mate N" searches beyond the 2N of the mate itself.
constexpr std::int64_t MATE_MARGIN = 2;
// How the GUI is told that no book could be loaded.
constexpr char UCI_BOOK_ERROR[] = "info string BOOK ERROR!";

// The options, as the handshake lists them.
enum class OptionKind : std::uint8_t { Spin, Check, Button, String };
struct UciOption {
  const char* name;
  OptionKind kind;
  std::int64_t default_value;
  std::int64_t min;
  std::int64_t max;
};
constexpr std::int64_t HASH_MAX_MB = 65536;
constexpr std::int64_t OVERHEAD_MAX_MS = 5000;
constexpr UciOption OPTIONS[] = {
    {"Hash", OptionKind::Spin, TT_DEFAULT_MEGABYTES, 1, HASH_MAX_MB},
    {"Clear Hash", OptionKind::Button, 0, 0, 0},
    {"OwnBook", OptionKind::Check, 1, 0, 1},
    {"Book File", OptionKind::String, 0, 0, 0},
    {"Book Variety", OptionKind::Spin, POLYGLOT_WEIGHTS_VARIETY, 0, POLYGLOT_MAX_VARIETY},
    {"Ponder", OptionKind::Check, 0, 0, 1},
    {"Move Overhead", OptionKind::Spin, 0, 0, OVERHEAD_MAX_MS},
    {"Threads", OptionKind::Spin, 1, 1, MAX_SEARCH_THREADS},
    {"Extended Search", OptionKind::Check, 0, 0, 1},
    {"Log", OptionKind::Check, 1, 0, 1},
    {"UCI_Chess960", OptionKind::Check, 0, 0, 1},
    {"MultiPV", OptionKind::Spin, 1, 1, MAX_SEARCH_LINES},
    {"UCI_LimitStrength", OptionKind::Check, 0, 0, 1},
    {"UCI_Elo", OptionKind::Spin, STRENGTH_ELO_MAX, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX},
};
// The endgame tables' options, offered when the engine has the library.
constexpr char SYZYGY_PATH_OPTION[] = "SyzygyPath";
constexpr UciOption SYZYGY_OPTIONS[] = {
    {SYZYGY_PATH_OPTION, OptionKind::String, 0, 0, 0},
    {"SyzygyProbeDepth", OptionKind::Spin, 1, 1, 100},
    {"Syzygy50MoveRule", OptionKind::Check, 1, 0, 1},
    {"SyzygyProbeLimit", OptionKind::Spin, 7, 0, 7},
};
// The empty text as a string option shows it.
constexpr char UCI_EMPTY[] = "<empty>";
// The parts of the extended search, a text of parse_search_parts: not
// listed among the options (GUIs need not show it), for matches that
// measure the parts.
constexpr char PARTS_OPTION[] = "Extended Parts";

void print_line(const std::string& line) { std::fputs((line + "\n").c_str(), stdout); }

// "info string TEXT", to the GUI and the log.
void info_string(const std::string& text) {
  print_line("info string " + text);
  log_line("-M: info string ", text);
}

std::string move_text(Move move) {
  char text[6];
  move_to_text(text, move);
  return text;
}

// Replays the moves of a "position" on `candidate`, their castlings in
// `notation`; false, with the reason in `error`, at the first that is not a
// legal move.
bool replay_moves(GameState& candidate, const UciWords& moves, CastlingNotation notation, std::string& error) {
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const Move move = read_move_in(candidate.board, moves[i].c_str(), notation);
    if (move == 0 || !is_legal_move(candidate.board, move)) {
      error = "illegal move " + moves[i] + " (move " + std::to_string(i + 1) + " of the position); position unchanged";
      return false;
    }
    play_game_move(candidate, move);
  }
  return true;
}

// A depth of iterations kept between the first iteration and the deepest.
unsigned iteration_limit(std::int64_t depth) {
  return depth < static_cast<std::int64_t>(FIRST_ITERATION)     ? FIRST_ITERATION
         : depth > static_cast<std::int64_t>(DEEPEST_ITERATION) ? DEEPEST_ITERATION
                                                                : static_cast<unsigned>(depth);
}

// The depth and node limits of a go: a limit of zero or below is the
// smallest of its kind (the first iteration, one node), one too large the
// largest.  "mate N" ends with the iteration that proves a mate in N moves,
// or that there is none within them (2N plies and a margin), unless
// another limit ends it first.
void set_search_limits(const UciGo& request, SearchLimits& limits) {
  if (request.has_depth) limits.depth = iteration_limit(request.depth);
  if (request.has_nodes) limits.nodes = request.nodes > 0 ? static_cast<std::uint64_t>(request.nodes) : 1;
  if (request.has_mate) {
    const std::int64_t moves = request.mate > 0 ? request.mate : 0;
    const unsigned depth = iteration_limit(moves > DEEPEST_ITERATION ? DEEPEST_ITERATION : 2 * moves + MATE_MARGIN);
    if (depth < limits.depth) limits.depth = depth;
  }
}

// The options the session offers: the endgame tables' only with the library.
std::vector<const UciOption*> offered_options() {
  std::vector<const UciOption*> options;
  for (const UciOption& option : OPTIONS) options.push_back(&option);
  if (syzygy_supported())
    for (const UciOption& option : SYZYGY_OPTIONS) options.push_back(&option);
  return options;
}

// A check option's value.
bool read_check(const std::string& value, bool& on) {
  if (uci_same_name(value, "true")) {
    on = true;
    return true;
  }
  if (uci_same_name(value, "false")) {
    on = false;
    return true;
  }
  return false;
}

class UciSession {
 public:
  explicit UciSession(const StartupDefaults& startup) : defaults(startup) {
    engine.book.places = startup.book_places;
    if (startup.book_seed) engine.book.random.seed(*startup.book_seed);
  }

  // The identification, then one command per line until "quit" or the end
  // of the input.
  void run();

 private:
  GameState& game() { return engine.game(); }
  // Castlings as the mode writes them: the king onto its own rook in
  // Chess960 (e1h1), else the king's two squares (e1g1).
  CastlingNotation notation() const {
    return engine.chess960 ? CastlingNotation::KingTakesRook : CastlingNotation::KingToDestination;
  }

  // The command line's start-up defaults.
  const StartupDefaults defaults;
  // The options' values.
  bool own_book = true;
  bool ponder_option = false;
  std::uint32_t move_overhead_ms = 0;

  // The game the GUI has set up, the text of its first position, whether a
  // "position" has set it, and whether the next position starts a new game.
  // The engine's settings (a go brings its own clock).
  Engine engine;
  // The engine's last move came from its book: the next timed go is the
  // first search after it.
  bool left_book = false;
  std::string game_base;
  bool game_set = false;
  bool new_game_due = true;
  // The game follows the book: every move the engine has played in it came
  // from the book.  Searches that play no move (infinite, ponder) may replace
  // book entries in the table, so they are written again before the book is
  // asked while this holds.
  bool book_line = true;

  // The searches report to the log and as info lines.
  UciInfo uci_info{stdout};
  ObserverPair logged_and_shown{engine.search_log, uci_info};

  // The "go" under way: none, a search running, or a search over whose
  // bestmove waits for "stop" or "ponderhit" (held).
  enum class GoState : std::uint8_t { Idle, Searching, Held };
  struct GoTask {
    GoState state = GoState::Idle;
    // "infinite" or "ponder": the bestmove waits for "stop" or "ponderhit".
    bool hold = false;
    bool pondering = false;
    // The go gave a clock (it runs from the go, or from "ponderhit").
    bool timed = false;
    bool clock_running = false;
    ThinkClock clock;
    // The think of a timed go, planned when it starts.
    ThinkPlan plan;
    // The position has no legal move: "bestmove 0000".
    bool no_moves = false;
    // "infinite", and an analysis (infinite, mate or searchmoves).
    bool infinite = false;
    bool analysis = false;
    // The go is to play a move (not an analysis, nor a ponder before its hit).
    bool plays = false;
    // The moves of "searchmoves" (none: every move).
    std::vector<Move> choices;
  };
  GoTask go_task;

  // An option's default: the command line's for the table, the threads and
  // the extended search, else the engine's own.
  std::int64_t startup_default(const UciOption& option) {
    const std::string name = option.name;
    if (name == "Hash") return defaults.hash_megabytes;
    if (name == "Threads") return defaults.threads;
    if (name == "Extended Search") return defaults.extended ? 1 : 0;
    return option.default_value;
  }

  // The identification, the options and "uciok".
  void print_identity() {
    print_line("id name Welkor " WELKOR_VERSION);
    print_line("id author the Welkor developers");
    for (const UciOption* offered : offered_options()) {
      const UciOption& option = *offered;
      std::string line = std::string("option name ") + option.name;
      const std::int64_t default_value = startup_default(option);
      switch (option.kind) {
        case OptionKind::Spin:
          line += " type spin default " + std::to_string(default_value) + " min " + std::to_string(option.min) +
                  " max " + std::to_string(option.max);
          break;
        case OptionKind::Check:
          line += std::string(" type check default ") + (default_value != 0 ? "true" : "false");
          break;
        case OptionKind::Button:
          line += " type button";
          break;
        case OptionKind::String:
          line += std::string(" type string default ") + UCI_EMPTY;
          break;
      }
      print_line(line);
    }
    print_line("uciok");
  }

  // "bestmove MOVE [ponder MOVE]" for `move` (0: "bestmove 0000"), the
  // ponder move the reply the engine expects to it: the next move of its
  // last search's line, else the table's move.
  void print_bestmove(Move move) {
    if (move == 0) {
      print_line("bestmove 0000");
      return;
    }
    const auto ahead = std::make_unique<GameState>(game());
    play_game_move(*ahead, move);
    const Move reply = expected_reply(engine, *ahead);
    const std::string ponder = reply != 0 ? " ponder " + move_text_in(ahead->board, reply, notation()) : "";
    print_line("bestmove " + move_text_in(game().board, move, notation()) + ponder);
  }

  // Ends the go under way: stops its search and prints its bestmove.
  void finish_go() {
    if (go_task.state == GoState::Idle) return;
    engine.thread.stop();
    go_task.state = GoState::Idle;
    if (go_task.plays) book_line = false;
    if (go_task.no_moves) {
      print_bestmove(0);
      return;
    }
    MoveEntry answer = engine_answer(engine, game().board);
    // A search stopped before its first root list may know no move of the
    // restriction: the first move of searchmoves then.
    const std::vector<Move>& choices = go_task.choices;
    if (!choices.empty() && std::find(choices.begin(), choices.end(), answer.move) == choices.end())
      answer = MoveEntry{0, choices.front()};
    if (answer.move != 0) log_line("move ", move_text(answer.move), "\tscore: ", static_cast<int>(answer.score));
    print_bestmove(answer.move);
  }

  // The search has ended by itself: its bestmove now, or when "stop" or
  // "ponderhit" comes.
  void search_ended() {
    if (go_task.hold)
      go_task.state = GoState::Held;
    else
      finish_go();
  }

  // True when the candidate's moves begin with all the game's moves.
  bool continues_game(const GameState& candidate, const std::string& base) {
    if (!game_set || new_game_due || base != game_base) return false;
    if (candidate.moves.size() < game().moves.size()) return false;
    for (std::size_t i = 0; i < game().moves.size(); ++i)
      if (candidate.moves[i].move != game().moves[i].move) return false;
    return true;
  }

  // "position": the game becomes the position the words give, or stays whole.
  // The command goes to the log as `line` (nothing when it is empty), except
  // that a position continuing the game is logged by its new moves alone,
  // "position ... moves NEW", so that a game's log grows with its length.
  void set_game_position(const UciWords& words, std::size_t first, const std::string& line) {
    const auto refuse = [&line](const std::string& reason) {
      if (!line.empty()) log_line("::cmd:: ", line);
      info_string(reason + "; position unchanged");
    };
    // Step 1. The words.
    const UciPosition request = uci_parse_position(words, first);
    if (!request.error.empty()) return refuse(request.error);
    // Step 2. The first position, on a game of its own.
    auto candidate = std::make_unique<GameState>();
    if (const SetupResult setup = set_position(*candidate, request.fen.c_str(), fen_castling(engine)); !setup) {
      std::fputs(setup_warning_text(setup).c_str(), stdout);
      const FenFault fault = fen_check(request.fen.c_str(), fen_castling(engine));
      const std::string reason = fault == FenFault::None ? "" : std::string(" (") + fen_fault_text(fault) + ")";
      return refuse("bad FEN" + reason + ": " + request.fen);
    }
    if (!position_playable(candidate->board))
      return refuse("position not playable (a king missing, or the side not to move in check): " + request.fen);
    drop_stale_en_passant(candidate->board);
    const auto start = std::make_unique<GameState>(*candidate);
    // Step 3. The moves.
    std::string error;
    if (!replay_moves(*candidate, request.moves, notation(), error)) {
      if (!line.empty()) log_line("::cmd:: ", line);
      info_string(error);
      return;
    }
    // Step 4. The game takes it; a new game gets fresh tables and its book.
    const bool continues = continues_game(*candidate, request.base);
    if (continues && !line.empty()) {
      std::string added;
      for (std::size_t i = game().moves.size(); i < candidate->moves.size(); ++i) {
        added += ' ';
        added += move_text(candidate->moves[i].move);
      }
      log_line("::cmd:: position ...", added.empty() ? "" : " moves", added);
    } else if (!line.empty()) {
      log_line("::cmd:: ", line);
    }
    if (!continues) {
      // Chess960 has no book.
      if (const std::optional<BookSetupFault> fault =
              prepare_game_tables(engine.book, *start, own_book && !engine.chess960)) {
        std::fputs(book_fault_text(UCI_BOOK_ERROR, *fault).c_str(), stdout);
        log_book_fault(UCI_BOOK_ERROR, *fault);
      }
      engine.thread.reset_worker();
      left_book = false;
      book_line = true;
    }
    game() = *candidate;
    game_base = request.base;
    game_set = true;
    new_game_due = false;
    engine.thread.clear_history();
    log_game_key(game().board);
  }

  // Answers a go with the book's move while the game follows the book; false
  // when the book has none here.
  bool play_book_move() {
    if (!own_book) return false;
    if (const PolyglotTurnMove book = polyglot_turn_move(engine.book, game().board); book.move != 0) {
      go_task.state = GoState::Idle;
      left_book = true;
      info_string("book move " + move_text(book.move));
      log_line("-M: ", book.log);
      print_bestmove(book.move);
      return true;
    }
    if (!book_line) return false;
    rewrite_book_entries(engine.book);
    const Move move = table_book_move(game().board);
    if (move == 0) return false;
    go_task.state = GoState::Idle;
    left_book = true;
    info_string("book move " + move_text(move));
    log_line("-M: move(book): ", move_text(move));
    print_bestmove(move);
    return true;
  }

  // "searchmoves": the search chooses among the legal moves named; a word
  // that is none is told and skipped, and without any legal move named the
  // search takes every move.
  void restrict_root(Board& board, const UciWords& words, SearchLimits& limits) {
    for (const std::string& word : words) {
      const Move move = read_move_in(board, word.c_str(), notation());
      if (move == 0 || !is_legal_move(board, move)) {
        info_string("searchmoves: " + word + " is not a legal move, skipped");
        continue;
      }
      std::vector<Move>& choices = go_task.choices;
      if (std::find(choices.begin(), choices.end(), move) == choices.end() &&
          choices.size() < static_cast<std::size_t>(MAX_ROOT_CHOICES))
        choices.push_back(move);
    }
    if (go_task.choices.empty()) {
      info_string("searchmoves names no legal move; searching every move");
      return;
    }
    limits.root_choice_count = static_cast<int>(go_task.choices.size());
    std::copy(go_task.choices.begin(), go_task.choices.end(), limits.root_choices.begin());
  }

  // The lines a go shows: MultiPV's, unless the go gives the game's clock
  // (wtime or btime), whose search plays its move with one line.
  int go_lines(const UciGo& request) const {
    return request.has_wtime || request.has_btime ? 1 : engine.settings.lines;
  }

  // "go": a book move at once, or a search.
  void start_go(const UciWords& words, std::size_t first) {
    finish_go();
    const UciGo request = uci_parse_go(words, first);
    if (!request.dropped.empty()) {
      std::string text;
      for (const std::string& word : request.dropped) text += (text.empty() ? "" : ", ") + word;
      info_string("go: dropped " + text);
    }
    // Step 1. Before any "position", the start position.
    if (!game_set) set_game_position(UciWords{"position", "startpos"}, 1, "");
    Board& board = game().board;
    go_task = GoTask{};
    go_task.hold = request.infinite || request.ponder;
    go_task.pondering = request.ponder;
    go_task.infinite = request.infinite;
    go_task.analysis = request.infinite || request.has_mate || !request.searchmoves.empty();

    // Step 2. A position without a legal move has no search.
    MoveEntry legal[MAX_MOVES];
    if (generate_legal_moves(board, legal) == 0) {
      print_line(std::string("info depth 0 score ") + (side_to_move_in_check(board) ? "mate 0" : "cp 0"));
      go_task.no_moves = true;
      go_task.state = GoState::Held;
      if (!go_task.hold) finish_go();
      return;
    }

    // Step 3. The book, for a go that plays a move and shows one line.
    go_task.plays = !go_task.analysis && !request.ponder;
    const int lines = go_lines(request);
    if (go_task.plays && lines == 1 && play_book_move()) return;

    // Step 4. The clock and the limits.
    const std::optional<ClockState> clock = request.infinite
                                                ? std::nullopt
                                                : uci_clock(request, board.side_to_move == WHITE, move_overhead_ms,
                                                            left_book, clock_rule(engine.settings.search));
    go_task.timed = clock.has_value();
    if (go_task.timed) {
      left_book = false;
      go_task.plan = plan_think(*clock);
    }
    SearchLimits limits = engine_search_limits(engine.settings);
    set_search_limits(request, limits);
    limits.lines = lines;
    if (!request.searchmoves.empty()) restrict_root(board, request.searchmoves, limits);

    // Step 5. The search; its clock runs from now unless it ponders.  A
    // limited strength narrows the search of a move (never an analysis) and
    // paces its answer.
    SearchObserver& searched = go_task.analysis ? static_cast<SearchObserver&>(logged_and_shown)
                                                : strength_prepare(engine, board, limits, logged_and_shown);
    if (go_task.timed && !go_task.analysis) go_task.plan.hold_ms = strength_hold_ms(engine, board, go_task.plan);
    engine.thread.search(board, limits, searched);
    go_task.state = GoState::Searching;
    if (go_task.timed && !go_task.pondering) {
      go_task.clock = think_clock_start(go_task.plan);
      go_task.clock_running = true;
    }
  }

  // "ponderhit": the ponder search becomes the search of the engine's move,
  // its clock counted from now.
  void ponder_hit() {
    if (!go_task.pondering || go_task.state == GoState::Idle) return;
    log_line("-M: ponder hit");
    // The search's current line again, its time and nodes counted from here.
    uci_info.count_from_now(engine.thread.status().nodes);
    go_task.pondering = false;
    go_task.hold = go_task.infinite;
    go_task.plays = !go_task.analysis && !go_task.no_moves;
    // A position of the book's lines is answered from the book (the file is
    // asked first: the table is the search's while it runs).
    const bool in_book = engine.book.polyglot_active ? !weighted_book_moves_here(engine.book, game()).empty()
                                                     : book_line && !book_moves_here(engine.book, game()).empty();
    if (go_task.plays && own_book && in_book) {
      engine.thread.stop();
      if (play_book_move()) return;
      // No entry after all: the stopped search's answer.
      go_task.state = GoState::Held;
    }
    if (go_task.state == GoState::Held) {
      finish_go();
      return;
    }
    if (go_task.timed) {
      go_task.clock = think_clock_start(go_task.plan);
      go_task.clock_running = true;
    }
  }

  // Puts new search settings in place, between searches only; another search
  // starts a new game with the next position (the table is emptied at once).
  void change_search(const SearchSettings& wanted, const std::string& name) {
    if (go_task.state == GoState::Searching) {
      info_string(name + " cannot change while the engine searches");
      return;
    }
    bool changed = false;
    if (apply_search_settings(engine, wanted, changed) != LimitReply::Done) {
      info_string(name + " cannot change while the engine searches");
      return;
    }
    if (changed) new_game_due = true;
  }

  // "setoption name NAME [value VALUE]".
  void set_option(const UciWords& words, std::size_t first) {
    const UciSetOption request = uci_parse_setoption(words, first);
    if (uci_same_name(request.name, PARTS_OPTION)) {
      SearchSettings wanted = engine.settings.search;
      std::string bad_word;
      if (!request.has_value || !parse_search_parts(request.value, wanted, bad_word)) {
        const std::string what = request.has_value ? "'" + bad_word + "' names no part" : "needs a value";
        info_string(std::string("option ") + PARTS_OPTION + ": " + what + " (" + SEARCH_PART_NAMES + ", all)");
        return;
      }
      wanted.extended = engine.settings.search.extended;
      change_search(wanted, PARTS_OPTION);
      return;
    }
    const UciOption* option = nullptr;
    for (const UciOption* known : offered_options())
      if (uci_same_name(request.name, known->name)) option = known;
    if (option == nullptr) {
      info_string("unknown option: " + request.name);
      return;
    }
    // Step 1. The value: a spin's number clamped to its range, a check's
    // true or false; a button takes none.
    std::int64_t number = 0;
    bool on = false;
    if (option->kind == OptionKind::Spin) {
      if (!request.has_value || !uci_number(request.value, number)) {
        info_string(std::string("option ") + option->name + " needs a number");
        return;
      }
      number = number < option->min ? option->min : number > option->max ? option->max : number;
    } else if (option->kind == OptionKind::Check && (!request.has_value || !read_check(request.value, on))) {
      info_string(std::string("option ") + option->name + " needs true or false");
      return;
    }
    // Step 2. The table is changed only between searches; the endgame
    // tables once the search under way has ended.
    const std::string name = option->name;
    if (name == SYZYGY_PATH_OPTION) {
      load_tables(request.has_value && request.value != UCI_EMPTY ? request.value : "");
      return;
    }
    if ((name == "Hash" || name == "Clear Hash" || name == "Threads" || name == "UCI_Chess960" ||
         name == "Book File") &&
        go_task.state == GoState::Searching) {
      info_string(name + " cannot change while the engine searches");
      return;
    }
    if (name == "Book File") {
      choose_book(request.has_value && request.value != "<empty>" ? request.value : "");
      return;
    }
    apply_option(name, number, on);
  }

  // "Book File": the book of the games from the next new game on (a
  // Polyglot book is read at once); a book that cannot be loaded is told and
  // the engine plays without a book.
  void choose_book(const std::string& file) {
    if (file == engine.book.file) return;
    new_game_due = true;
    if (const std::optional<std::string> fault = choose_book_file(engine.book, file))
      info_string("Book File " + *fault + "; playing without a book");
  }

  // Step 3 of "setoption": the option's value put in place.
  void apply_option(const std::string& name, std::int64_t number, bool on) {
    if (name == "Hash") {
      const std::uint32_t before = tt_megabytes();
      const LimitReply reply = apply_memory(engine.thread, std::to_string(number).c_str());
      if (reply != LimitReply::Done) info_string("not enough memory for a table of " + std::to_string(number) + " MiB");
      if (tt_megabytes() != before) new_game_due = true;
    } else if (name == "Clear Hash") {
      tt_clear();
      new_game_due = true;
    } else if (name == "OwnBook") {
      if (on != own_book) new_game_due = true;
      own_book = on;
    } else if (name == "Book Variety") {
      engine.book.variety = static_cast<int>(number);
    } else if (name == "MultiPV") {
      engine.settings.lines = static_cast<int>(number);
    } else if (name == "UCI_LimitStrength") {
      engine.settings.strength.limited = on;
    } else if (name == "UCI_Elo") {
      engine.settings.strength.elo = strength_clamp_elo(number);
    } else if (name == "Ponder") {
      ponder_option = on;
    } else if (name == "Move Overhead") {
      move_overhead_ms = static_cast<std::uint32_t>(number);
    } else if (name == "Threads") {
      const int available = hardware_threads();
      const int threads = engine.thread.set_threads(static_cast<int>(number));
      if (threads != number && threads == available)
        info_string("Threads: " + std::to_string(number) + " threads asked, " + std::to_string(available) +
                    " available: searching with " + std::to_string(threads));
      else if (threads != number)
        info_string("only " + std::to_string(threads) + " threads could be had");
    } else if (name == "Log") {
      log_switch(on);
    } else if (name == "UCI_Chess960") {
      // The next position is read in the new mode, as a new game.
      if (on != engine.chess960) new_game_due = true;
      engine.chess960 = on;
      uci_info.set_castling_notation(on ? std::optional{CastlingNotation::KingTakesRook} : std::nullopt);
    } else if (name == "Extended Search") {
      SearchSettings wanted = engine.settings.search;
      wanted.extended = on;
      change_search(wanted, name);
    } else if (name == "SyzygyProbeDepth") {
      engine.settings.syzygy.probe_depth = static_cast<int>(number);
    } else if (name == "Syzygy50MoveRule") {
      engine.settings.syzygy.rule50 = on;
    } else if (name == "SyzygyProbeLimit") {
      engine.settings.syzygy.probe_limit = static_cast<unsigned>(number);
    }
  }

  // "setoption name SyzygyPath": the search under way ends (its bestmove
  // printed), the tables of `paths` replace those loaded, and the GUI is told
  // what was found.  The table's entries may hold the old tables' scores: the
  // next position starts a new game.
  void load_tables(const std::string& paths) {
    finish_go();
    info_string(tables_change_text(load_endgame_tables(engine, paths)));
    new_game_due = true;
  }

  // One command's handler: the line's words, the first word after the
  // command, and the line as logged.
  struct Command {
    const char* name;
    void (UciSession::*run)(const UciWords& words, std::size_t args, const std::string& logged);
  };
  static const Command COMMANDS[];

  void quit_command(const UciWords&, std::size_t, const std::string&) { quit = true; }
  void isready_command(const UciWords&, std::size_t, const std::string&) { print_line("readyok"); }
  void uci_command(const UciWords&, std::size_t, const std::string&) { print_identity(); }
  void setoption_command(const UciWords& words, std::size_t args, const std::string&) { set_option(words, args); }
  void ucinewgame_command(const UciWords&, std::size_t, const std::string&) {
    finish_go();
    new_game_due = true;
    left_book = false;
  }
  void position_command(const UciWords& words, std::size_t args, const std::string& logged) {
    finish_go();
    set_game_position(words, args, logged);
  }
  void go_command(const UciWords& words, std::size_t args, const std::string&) { start_go(words, args); }
  void stop_command(const UciWords&, std::size_t, const std::string&) { finish_go(); }
  void ponderhit_command(const UciWords&, std::size_t, const std::string&) { ponder_hit(); }
  // "debug" and "register": nothing to do.
  void nothing_command(const UciWords&, std::size_t, const std::string&) {}

  // The command a word names; nullptr for none.
  static const Command* find_command(const std::string& word);

  // Runs one line.
  void dispatch(const std::string& line) {
    const UciWords words = uci_split(line);
    if (words.empty()) return;
    // Unknown words before a command are skipped, as the protocol asks.
    std::size_t at = 0;
    while (at < words.size() && find_command(words[at]) == nullptr) ++at;
    const std::string logged = uci_join(words, 0, words.size());
    // A position is logged as it is read (set_game_position).
    if (at == words.size() || words[at] != "position") log_line("::cmd:: ", logged);
    if (at == words.size()) return;
    (this->*(find_command(words[at])->run))(words, at + 1, logged);
  }

  // "quit" has come.
  bool quit = false;

  // While a search runs: true once there is input to read; the search's end
  // and its clock are dealt with meanwhile.
  bool wait_for_line() {
    while (go_task.state == GoState::Searching) {
      engine.thread.drain_done();
      int wait_ms = 1000;
      if (go_task.clock_running) {
        wait_ms = think_clock_step(engine.thread, go_task.clock);
        if (wait_ms < 0) {
          finish_go();
          break;
        }
      } else if (engine.thread.is_idle()) {
        search_ended();
        break;
      }
      if (wait_for_input(stdin, engine.thread.done_fd(), wait_ms) == InputWait::Input) return true;
    }
    return true;
  }
};

void UciSession::run() {
  // Step 1. The rest of the line of "uci".
  char rest[TOKEN_BUFFER_SIZE];
  read_rest_of_line(stdin, rest, TOKEN_BUFFER_SIZE - 1);
  log_line("::cmd:: uci");
  // Step 2. The engine thread, the table and the start position.
  left_book = false;
  if (!engine.thread.start()) {
    std::fputs("tellusererror Engine thread could not be started\n", stdout);
    std::exit(1);
  }
  CoresClamp clamp;
  if (!apply_startup_defaults(engine, defaults, clamp))
    log_line("-M: the command line's table or threads could not be had");
  if (clamp.requested != 0) std::printf("tellusererror %s\n", clamp.note.c_str());
  tt_clear();
  // The start position is always accepted, and no book is loaded for it.
  static_cast<void>(start_game(engine, game(), START_POSITION_FEN, false));
  print_identity();
  // Step 3. One command per line until "quit" or the end of the input.
  std::string line;
  for (;;) {
    static_cast<void>(wait_for_line());
    const LineRead read = read_line(stdin, line, UCI_LINE_LIMIT);
    if (read == LineRead::End) break;
    if (read == LineRead::TooLong) {
      info_string("line longer than " + std::to_string(UCI_LINE_LIMIT) + " characters ignored");
      continue;
    }
    dispatch(line);
    if (quit) break;
  }
  engine.thread.quit();
}

using Session = UciSession;
const UciSession::Command UciSession::COMMANDS[] = {
    {"uci", &Session::uci_command},           {"debug", &Session::nothing_command},
    {"isready", &Session::isready_command},   {"setoption", &Session::setoption_command},
    {"register", &Session::nothing_command},  {"ucinewgame", &Session::ucinewgame_command},
    {"position", &Session::position_command}, {"go", &Session::go_command},
    {"stop", &Session::stop_command},         {"ponderhit", &Session::ponderhit_command},
    {"quit", &Session::quit_command},
};

const UciSession::Command* UciSession::find_command(const std::string& word) {
  for (const Command& command : COMMANDS)
    if (word == command.name) return &command;
  return nullptr;
}

}  // namespace

void uci_session(const StartupDefaults& startup) {
  // The session owns the engine and its game: too large for the stack.
  const std::unique_ptr<UciSession> session = std::make_unique<UciSession>(startup);
  session->run();
}
