// welkor-tool review: the engine's review of the games of a PGN file.
//
// Every position of each game's main line is searched once, within the
// limits; from the scores of the position before and after a move the
// review judges it (tools/review_marks.h) and writes the game again with
// the evaluation after each move as an [%eval] comment, the marks as NAGs,
// and the engine's line where the move played loses enough to be marked,
// with a summary per game and per player.  With --graph, an SVG picture
// of each game's evaluation.
//
// The games are shared among --threads processes (by their positions, so
// that the processes finish together), each with its engine
// thread and its own table, cleared for every game: a game's review at a
// depth or node limit is the same however many processes share the work.
// The processes hand each position's analysis to this one through a pipe,
// one line per position; this one reads the games again in their order,
// writes each as soon as its analysis is complete and shows the progress.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_thread.h"
#include "search/search.h"
#include "search/tt.h"
#include "tools/analysis.h"
#include "tools/commands.h"
#include "tools/eval_graph.h"
#include "tools/pgn.h"
#include "tools/pgn_board.h"
#include "tools/review_marks.h"
#include "tools/san.h"

namespace {

constexpr std::uint32_t TABLE_MEGABYTES = 16;
constexpr std::uint32_t DEFAULT_TIME_MS = 1000;
using Clock = std::chrono::steady_clock;

struct ReviewOptions {
  std::string input;
  std::string out;
  std::string graph_dir;
  AnalysisLimits limits;
  int threads = 1;
};

// What the first reading of the file found of a game.
struct GamePlan {
  std::size_t positions = 0;  // positions to search; 0 when the game is not reviewed
};

// The counts of one side of a game, or of one player over the file.
struct Tally {
  int games = 0;
  int moves = 0;
  long centipawn_loss = 0;
  int inaccuracies = 0;
  int mistakes = 0;
  int blunders = 0;
  // With several lines: the engine's lines per position, and the moves
  // played that were the first move of one of them.
  int lines = 1;
  int among_best = 0;

  void add(const MoveJudgement& j) {
    ++moves;
    centipawn_loss += j.centipawn_loss;
    inaccuracies += j.mark == MoveMark::Inaccuracy;
    mistakes += j.mark == MoveMark::Mistake;
    blunders += j.mark == MoveMark::Blunder;
  }
  void add(const Tally& t) {
    games += t.games;
    moves += t.moves;
    centipawn_loss += t.centipawn_loss;
    inaccuracies += t.inaccuracies;
    mistakes += t.mistakes;
    blunders += t.blunders;
    lines = std::max(lines, t.lines);
    among_best += t.among_best;
  }
  long average() const { return moves == 0 ? 0 : (centipawn_loss + moves / 2) / moves; }
  std::string text() const {
    auto counted = [](int n, const char* one, const char* many) {
      return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return "average centipawn loss " + std::to_string(average()) + ", " +
           counted(inaccuracies, "inaccuracy", "inaccuracies") + ", " + counted(mistakes, "mistake", "mistakes") +
           ", " + counted(blunders, "blunder", "blunders") + among_best_text();
  }
  // ", N of M moves among the engine's K best" with several lines.
  std::string among_best_text() const {
    if (lines <= 1) return "";
    return ", " + std::to_string(among_best) + " of " + std::to_string(moves) + " moves among the engine's " +
           std::to_string(lines) + " best";
  }
};

// The analysis of a game as the processes hand it over.
struct GameAnalysis {
  std::vector<std::string> positions;  // analysis_text of each position
  bool done = false;
};

// The search limits in words, for the summary.
std::string limits_text(const AnalysisLimits& l) {
  std::string text;
  if (l.depth != 0) text = "depth " + std::to_string(l.depth);
  if (l.nodes != 0) text = std::to_string(l.nodes) + " nodes";
  if (l.time_ms != 0) text = std::to_string(l.time_ms) + " ms";
  return text + " a position" + (l.settings.extended ? ", the extended search" : "") +
         (l.lines > 1 ? ", " + std::to_string(l.lines) + " lines" : "");
}

std::string players(const PgnGame& game) { return pgn_tag(game, "White", "?") + " - " + pgn_tag(game, "Black", "?"); }

std::string duration_text(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

// Writes a whole buffer to a descriptor.
bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Step 1 of a process's work: the games of its share, each position
// searched in the order of the game and handed over as a line "A GAME PLY
// ANALYSIS", each game closed by "D GAME".
int review_share(const std::string& text, const ReviewOptions& o, const std::vector<int>& share_of_game, int share,
                 int search_threads, int fd) {
  if (!tt_resize(tt_megabytes_for(TABLE_MEGABYTES))) return 1;
  Engine engine;
  if (!start_engine_threads(engine, "review", search_threads)) return 1;
  PgnReader reader(text);
  auto game = std::make_unique<PgnGame>();
  auto board = std::make_unique<Board>();
  for (std::size_t g = 0; reader.next(*game); ++g) {
    if (share_of_game[g] != share) continue;
    const BoardLine line = pgn_read_main_line(*game, *board);
    BoardLine start;
    if (line_reviewed(*game, line) && pgn_start_board(*game, *board, start).empty()) {
      tt_clear();
      engine.thread.reset_worker();
      for (std::size_t ply = 0; ply <= line.moves.size(); ++ply) {
        const PositionAnalysis analysis = analyse_position(engine, *board, o.limits);
        if (!write_all(fd, "A " + std::to_string(g) + " " + std::to_string(ply) + " " + analysis_text(analysis) + "\n"))
          return 1;
        if (ply < line.moves.size()) play_on_board(*board, line.moves[ply]);
      }
    }
    if (!write_all(fd, "D " + std::to_string(g) + "\n")) return 1;
  }
  engine.thread.quit();
  return 0;
}

// The processes' pipes, read as their lines come, and the progress shown.
class Collector {
 public:
  Collector(std::size_t total_positions, std::size_t games, bool bar)
      : total_(total_positions), games_(games), bar_(bar), started_(Clock::now()) {}

  void add_process(pid_t pid, int fd) { processes_.push_back(Process{pid, fd, ""}); }

  // Reads until game g's analysis is complete; false when the processes
  // ended before it was.
  bool wait_for(std::size_t g) {
    while (!analyses_[g].done) {
      if (!pump()) return analyses_[g].done;
    }
    return true;
  }
  GameAnalysis take(std::size_t g) {
    GameAnalysis a = std::move(analyses_[g]);
    analyses_.erase(g);
    return a;
  }
  void game_written() { ++games_done_; }
  std::string time_left() const {
    const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
    if (positions_done_ == 0) return "?";
    return duration_text(elapsed * static_cast<double>(total_ - positions_done_) /
                         static_cast<double>(positions_done_));
  }
  std::size_t positions_done() const { return positions_done_; }
  // Clears the bar's line before other text goes to standard error.
  void clear_bar() {
    if (bar_ && bar_shown_) std::fputs("\r\033[K", stderr);
    bar_shown_ = false;
  }
  void draw_bar() {
    if (!bar_) return;
    constexpr int WIDTH = 30;
    const int filled = total_ == 0 ? WIDTH : static_cast<int>(WIDTH * positions_done_ / (total_ > 0 ? total_ : 1));
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(WIDTH, '.');
    std::fprintf(stderr, "\rreview [%s] position %zu/%zu, games %zu/%zu, %s left\033[K", bar.c_str(), positions_done_,
                 total_, games_done_, games_, time_left().c_str());
    std::fflush(stderr);
    bar_shown_ = true;
  }
  // Waits for the processes; false when one failed.
  bool finish() {
    bool ok = true;
    for (Process& p : processes_) {
      if (p.fd >= 0) close(p.fd);
      int status = 0;
      if (waitpid(p.pid, &status, 0) != p.pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    }
    processes_.clear();
    return ok;
  }

 private:
  struct Process {
    pid_t pid;
    int fd;
    std::string pending;
  };

  // Reads what the pipes hold (waiting a little for it); false when every
  // pipe is closed.
  bool pump() {
    std::vector<pollfd> fds;
    for (const Process& p : processes_)
      if (p.fd >= 0) fds.push_back(pollfd{p.fd, POLLIN, 0});
    if (fds.empty()) return false;
    const int ready = poll(fds.data(), fds.size(), 250);
    if (ready > 0) {
      for (const pollfd& f : fds) {
        if ((f.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        Process& p =
            *std::find_if(processes_.begin(), processes_.end(), [&](const Process& q) { return q.fd == f.fd; });
        char buffer[65536];
        const ssize_t n = read(p.fd, buffer, sizeof buffer);
        if (n <= 0) {
          close(p.fd);
          p.fd = -1;
          continue;
        }
        p.pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; (end = p.pending.find('\n', start)) != std::string::npos; start = end + 1)
          take_line(p.pending.substr(start, end - start));
        p.pending.erase(0, start);
      }
    }
    const auto now = Clock::now();
    if (now - last_draw_ > std::chrono::milliseconds(100)) {
      draw_bar();
      last_draw_ = now;
    }
    return true;
  }

  void take_line(const std::string& line) {
    std::istringstream in(line);
    char kind = 0;
    std::size_t g = 0;
    in >> kind >> g;
    if (kind == 'D') {
      analyses_[g].done = true;
      return;
    }
    std::size_t ply = 0;
    in >> ply;
    std::string rest;
    std::getline(in, rest);
    std::vector<std::string>& positions = analyses_[g].positions;
    if (positions.size() <= ply) positions.resize(ply + 1);
    positions[ply] = rest;
    ++positions_done_;
  }

  std::vector<Process> processes_;
  std::map<std::size_t, GameAnalysis> analyses_;
  std::size_t total_;
  std::size_t games_;
  std::size_t positions_done_ = 0;
  std::size_t games_done_ = 0;
  bool bar_;
  bool bar_shown_ = false;
  Clock::time_point started_;
  Clock::time_point last_draw_{};
};

// The side that plays ply `ply` of a line.
std::uint32_t side_of(const BoardLine& line, std::size_t ply) {
  return ((ply % 2 == 0) == line.white_first) ? WHITE : BLACK;
}

// Drops the [%eval] commands an earlier review left in a comment.
std::string without_eval(const std::string& comment) {
  std::string text = comment;
  for (std::size_t at; (at = text.find("[%eval")) != std::string::npos;) {
    const std::size_t close = text.find(']', at);
    text.erase(at, close == std::string::npos ? std::string::npos : close - at + 1);
  }
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first);
}

bool starts_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// Takes out what an earlier review by this tool wrote into a game (its
// summary, its comment on each move, its lines and its notes), so that a
// reviewed file reviewed again comes out as the first time.
void drop_earlier_review(PgnGame& game) {
  if (!starts_with(pgn_tag(game, "Annotator"), "Welkor")) return;
  auto ours = [](const std::string& c) {
    return starts_with(c, "Welkor review") || starts_with(c, "[%eval") || starts_with(c, "The review stops here");
  };
  std::erase_if(game.main.comments, ours);
  for (PgnMove& move : game.main.moves) {
    std::erase_if(move.comments, ours);
    std::erase_if(move.variations, [](const PgnLine& v) {
      return !v.moves.empty() && !v.moves[0].comments.empty() && starts_with(v.moves[0].comments[0], "[%eval");
    });
  }
}

// The engine's line from a position as a variation, in SAN.
PgnLine line_variation(const Board& start, const AnalysedLine& line, bool white_to_move) {
  auto board = std::make_unique<Board>(start);
  PgnLine variation;
  for (Move m : line.moves) {
    PgnMove move;
    move.san = san_text(*board, m);
    variation.moves.push_back(std::move(move));
    play_on_board(*board, m);
  }
  if (!variation.moves.empty()) {
    const int white_score = white_to_move ? line.score : -line.score;
    variation.moves.front().comments.insert(variation.moves.front().comments.begin(),
                                            "[%eval " + eval_text(white_score) + "]");
  }
  return variation;
}

// What the review of one game gives besides its text.
struct GameReview {
  Tally sides[2];  // by side: BLACK 0, WHITE 1
  std::vector<GraphPoint> points;
};

// Step 2 of the review: writes a game's analysis into it (evaluations,
// marks, the engine's lines) with its summary comment first.
GameReview annotate(PgnGame& game, const BoardLine& line, const std::vector<PositionAnalysis>& positions, Board& board,
                    const std::string& limits, int lines) {
  GameReview review;
  review.sides[WHITE].lines = review.sides[BLACK].lines = lines;
  const std::size_t plies = line.moves.size();
  game.main.moves.resize(plies);
  drop_earlier_review(game);
  auto score_of_white = [&](std::size_t ply) {
    return side_of(line, ply) == WHITE ? positions[ply].score : -positions[ply].score;
  };
  review.points.push_back(GraphPoint{score_of_white(0), true, MoveMark::None, "start"});
  for (std::size_t ply = 0; ply < plies; ++ply) {
    const PositionAnalysis& before = positions[ply];
    const PositionAnalysis& after = positions[ply + 1];
    const Move played = line.moves[ply];
    const bool played_best =
        !before.lines.empty() && !before.lines[0].moves.empty() && before.lines[0].moves[0] == played;
    const MoveJudgement j = judge_move(before.score, -after.score, played_best);
    const std::uint32_t side = side_of(line, ply);
    review.sides[side].add(j);
    const bool among_best = std::any_of(before.lines.begin(), before.lines.end(), [played](const AnalysedLine& l) {
      return !l.moves.empty() && l.moves[0] == played;
    });
    review.sides[side].among_best += among_best ? 1 : 0;

    PgnMove& move = game.main.moves[ply];
    const std::string san = san_text(board, played);
    std::string comment = "[%eval " + eval_text(score_of_white(ply + 1)) + "]";
    if (j.mark != MoveMark::None && !before.lines.empty()) {
      comment += std::string(" ") + mark_word(j.mark) + ". " + san_text(board, before.lines[0].moves[0]) + " was best.";
      std::erase_if(move.nags, [](int nag) { return nag >= 1 && nag <= 6; });
      move.nags.push_back(mark_nag(j.mark));
      // The engine's lines, best first, before the game's own variations.
      std::vector<PgnLine> engine_lines;
      for (const AnalysedLine& engine_line : before.lines)
        if (!engine_line.moves.empty() && engine_line.moves[0] != played)
          engine_lines.push_back(line_variation(board, engine_line, side == WHITE));
      move.variations.insert(move.variations.begin(), engine_lines.begin(), engine_lines.end());
    }
    if (after.end == PositionEnd::Mated) comment += " Checkmate.";
    if (after.end == PositionEnd::Stalemate) comment += " Stalemate.";
    std::vector<std::string> kept;
    for (const std::string& c : move.comments)
      if (const std::string text = without_eval(c); !text.empty()) kept.push_back(text);
    move.comments = std::move(kept);
    move.comments.insert(move.comments.begin(), comment);
    move.san = san;
    review.points.push_back(GraphPoint{score_of_white(ply + 1), true, j.mark, move_number_text(line, ply) + san});
    play_on_board(board, played);
  }
  const std::string fault = !line.fault.empty()   ? line.fault
                            : !game.fault.empty() ? "line " + std::to_string(game.fault_line) + ": " + game.fault
                                                  : "";
  if (!fault.empty()) {
    const std::string note = "The review stops here: " + fault + ".";
    if (plies == 0)
      game.main.comments.push_back(note);
    else
      game.main.moves.back().comments.push_back(note);
  }
  std::string summary = "Welkor review (" + limits + "): White " + review.sides[WHITE].text() + "; Black " +
                        review.sides[BLACK].text() + ".";
  game.main.comments.insert(game.main.comments.begin(), summary);
  pgn_set_tag(game, "Annotator", std::string("Welkor ") + WELKOR_VERSION);
  return review;
}

// A file name for a game's picture: its number and players.
std::string graph_file_name(std::size_t number, const PgnGame& game) {
  std::string name = "game-" + std::string(number < 10 ? "00" : number < 100 ? "0" : "") + std::to_string(number);
  for (const std::string& player : {pgn_tag(game, "White", "?"), pgn_tag(game, "Black", "?")}) {
    name += '-';
    for (char c : player) {
      if (std::isalnum(static_cast<unsigned char>(c)) != 0)
        name += c;
      else if (name.back() != '_')
        name += '_';
    }
  }
  return name + ".svg";
}

int usage() {
  std::fprintf(stderr,
               "usage: welkor-tool review GAMES.pgn [--time-ms T | --depth D | --nodes N] [--threads N]\n"
               "                          [--extended[=PARTS]] [--multipv K] [--out OUT.pgn] [--graph DIR]\n");
  return 2;
}

// Reads a whole number option value from 1 to `most`; false for any other text.
bool number_option(const char* text, unsigned long long most, unsigned long long& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return end != text && *end == '\0' && text[0] != '-' && value >= 1 && value <= most;
}

}  // namespace

// Reviews every game of a PGN file; see the top of the file.
int tool_review(int argc, char** argv) {
  ReviewOptions o;
  // Step 1. The options.
  if (!take_threads_option("review", argc, argv, o.threads)) return 2;
  if (!take_extended_option("review", argc, argv, o.limits.settings)) return 2;
  int limit_options = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string word = argv[i];
    unsigned long long value = 0;
    if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
      if (i + 1 >= argc) return usage();
      const char* text = argv[++i];
      if (word == "--out") {
        o.out = text;
      } else if (word == "--graph") {
        o.graph_dir = text;
      } else if (word == "--depth") {
        // The search's first iteration is its shallowest.
        if (!number_option(text, DEEPEST_ITERATION, value) || value < FIRST_ITERATION) {
          std::fprintf(stderr, "welkor-tool review: --depth needs a number from %u to %u\n", FIRST_ITERATION,
                       DEEPEST_ITERATION);
          return 2;
        }
        o.limits.depth = static_cast<unsigned>(value);
        ++limit_options;
      } else if (word == "--nodes") {
        if (!number_option(text, ~0ull, value)) {
          std::fprintf(stderr, "welkor-tool review: --nodes needs a whole number from 1\n");
          return 2;
        }
        o.limits.nodes = value;
        ++limit_options;
      } else if (word == "--time-ms") {
        if (!number_option(text, 86400000ull, value)) {
          std::fprintf(stderr, "welkor-tool review: --time-ms needs a number of milliseconds from 1\n");
          return 2;
        }
        o.limits.time_ms = static_cast<std::uint32_t>(value);
        ++limit_options;
      } else if (word == "--multipv") {
        if (!number_option(text, MAX_SEARCH_LINES, value)) {
          std::fprintf(stderr, "welkor-tool review: --multipv needs a number of lines from 1 to %d\n",
                       MAX_SEARCH_LINES);
          return 2;
        }
        o.limits.lines = static_cast<int>(value);
      } else {
        return usage();
      }
    } else if (o.input.empty()) {
      o.input = word;
    } else {
      return usage();
    }
  }
  if (o.input.empty()) return usage();
  if (limit_options > 1) {
    std::fprintf(stderr, "welkor-tool review: give one of --time-ms, --depth and --nodes\n");
    return 2;
  }
  if (limit_options == 0) o.limits.time_ms = DEFAULT_TIME_MS;

  // Step 2. The file, read once to count the positions and find the faults.
  std::ifstream in(o.input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "welkor-tool review: cannot read %s\n", o.input.c_str());
    return 1;
  }
  std::ostringstream slurp;
  slurp << in.rdbuf();
  const std::string text = slurp.str();
  std::vector<GamePlan> plans;
  std::size_t total_positions = 0;
  std::size_t reviewed_games = 0;
  std::string first_fault;
  {
    PgnReader reader(text);
    auto game = std::make_unique<PgnGame>();
    auto board = std::make_unique<Board>();
    while (reader.next(*game)) {
      const BoardLine line = pgn_read_main_line(*game, *board);
      GamePlan plan;
      if (line_reviewed(*game, line)) plan.positions = line.moves.size() + 1;
      // A move the board cannot read comes before any fault of the text.
      if (first_fault.empty()) {
        if (!line.fault.empty())
          first_fault = line.fault;
        else if (!game->fault.empty())
          first_fault = "line " + std::to_string(game->fault_line) + ": " + game->fault;
      }
      total_positions += plan.positions;
      reviewed_games += plan.positions != 0;
      plans.push_back(plan);
    }
  }
  if (reviewed_games == 0) {
    if (plans.empty())
      std::fprintf(stderr, "welkor-tool review: %s holds no game\n", o.input.c_str());
    else
      std::fprintf(stderr, "welkor-tool review: %s is not a PGN file: %s\n", o.input.c_str(),
                   first_fault.empty() ? "no game in it" : first_fault.c_str());
    return 1;
  }
  if (!o.graph_dir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(o.graph_dir, error);
    if (!std::filesystem::is_directory(o.graph_dir)) {
      std::fprintf(stderr, "welkor-tool review: cannot make the directory %s\n", o.graph_dir.c_str());
      return 1;
    }
  }
  std::FILE* out = stdout;
  if (!o.out.empty()) {
    out = std::fopen(o.out.c_str(), "w");
    if (out == nullptr) {
      std::fprintf(stderr, "welkor-tool review: cannot write %s\n", o.out.c_str());
      return 1;
    }
  }
  // The summary goes to standard output unless the games do.
  std::FILE* summary = o.out.empty() ? stderr : stdout;

  // Step 3. The processes, each with its share of the games.
  const int shares = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(o.threads), reviewed_games));
  const int search_threads = std::max(1, o.threads / shares);
  // Each game, in order, goes to the process with the fewest positions so
  // far: the processes finish at about the same time.
  std::vector<int> share_of_game(plans.size(), -1);
  {
    std::vector<std::size_t> load(static_cast<std::size_t>(shares), 0);
    for (std::size_t g = 0; g < plans.size(); ++g) {
      const auto least = std::min_element(load.begin(), load.end());
      share_of_game[g] = static_cast<int>(least - load.begin());
      *least += plans[g].positions;
    }
  }
  Collector collector(total_positions, reviewed_games, isatty(STDERR_FILENO) != 0);
  std::fflush(stdout);
  std::fflush(stderr);
  for (int share = 0; share < shares; ++share) {
    int fds[2];
    if (pipe(fds) != 0) {
      std::fprintf(stderr, "welkor-tool review: cannot make a pipe\n");
      return 1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      std::fprintf(stderr, "welkor-tool review: cannot start a process\n");
      return 1;
    }
    if (pid == 0) {
      close(fds[0]);
      std::_Exit(review_share(text, o, share_of_game, share, search_threads, fds[1]));
    }
    close(fds[1]);
    collector.add_process(pid, fds[0]);
  }

  // Step 4. The games in their order, each written once its analysis is in.
  const std::string limits = limits_text(o.limits);
  std::map<std::string, Tally> player_tallies;
  std::vector<std::string> player_order;
  bool failed = false;
  PgnReader reader(text);
  auto game = std::make_unique<PgnGame>();
  auto board = std::make_unique<Board>();
  std::size_t reviewed_number = 0;
  for (std::size_t g = 0; reader.next(*game); ++g) {
    const GamePlan& plan = plans[g];
    const BoardLine line = pgn_read_main_line(*game, *board);
    const std::string where =
        "game " + std::to_string(g + 1) + " (line " + std::to_string(game->first_line) + ", " + players(*game) + ")";
    collector.clear_bar();
    for (const std::string& fault : game->tag_faults)
      std::fprintf(stderr, "welkor-tool review: %s: %s, skipped\n", where.c_str(), fault.c_str());
    if (!game->fault.empty())
      std::fprintf(stderr, "welkor-tool review: %s: line %d: %s; the game is read up to it\n", where.c_str(),
                   game->fault_line, game->fault.c_str());
    if (plan.positions == 0) {
      if (!line.fault.empty())
        std::fprintf(stderr, "welkor-tool review: %s: not reviewed: %s\n", where.c_str(), line.fault.c_str());
      continue;
    }
    if (!line.fault.empty())
      std::fprintf(stderr, "welkor-tool review: %s: %s; the review of this game stops there\n", where.c_str(),
                   line.fault.c_str());
    if (!collector.wait_for(g)) {
      collector.clear_bar();
      std::fprintf(stderr, "welkor-tool review: the analysis of %s was not completed\n", where.c_str());
      failed = true;
      break;
    }
    const GameAnalysis analysis = collector.take(g);
    std::vector<PositionAnalysis> positions(analysis.positions.size());
    bool whole = analysis.positions.size() == plan.positions;
    for (std::size_t p = 0; whole && p < positions.size(); ++p)
      whole = analysis_from_text(analysis.positions[p], positions[p]);
    if (!whole) {
      collector.clear_bar();
      std::fprintf(stderr, "welkor-tool review: the analysis of %s came back incomplete\n", where.c_str());
      failed = true;
      break;
    }
    ++reviewed_number;
    BoardLine start;
    static_cast<void>(pgn_start_board(*game, *board, start));
    const GameReview review = annotate(*game, line, positions, *board, limits, o.limits.lines);
    std::fputs(pgn_write(*game, line.first_move_number, line.white_first).c_str(), out);
    std::fflush(out);

    // The picture, the summary and the players' counts.
    if (!o.graph_dir.empty()) {
      const GraphTitle title{pgn_tag(*game, "White", "?"), pgn_tag(*game, "Black", "?"), pgn_tag(*game, "Result", "*"),
                             pgn_tag(*game, "Event", "")};
      const std::filesystem::path file = std::filesystem::path(o.graph_dir) / graph_file_name(reviewed_number, *game);
      std::ofstream svg(file);
      svg << eval_graph_svg(title, review.points, line.first_move_number, line.white_first);
      if (!svg) {
        std::fprintf(stderr, "welkor-tool review: cannot write %s\n", file.c_str());
        failed = true;
      }
    }
    collector.clear_bar();
    std::fprintf(summary, "game %zu: %s %s, %zu plies: White %s; Black %s\n", g + 1, players(*game).c_str(),
                 pgn_tag(*game, "Result", "*").c_str(), line.moves.size(), review.sides[WHITE].text().c_str(),
                 review.sides[BLACK].text().c_str());
    for (const std::uint32_t side : {WHITE, BLACK}) {
      const std::string name = pgn_tag(*game, side == WHITE ? "White" : "Black", "?");
      if (player_tallies.find(name) == player_tallies.end()) player_order.push_back(name);
      Tally counted = review.sides[side];
      counted.games = 1;
      player_tallies[name].add(counted);
    }
    std::fflush(summary);
    collector.game_written();
    if (isatty(STDERR_FILENO) == 0)
      std::fprintf(stderr, "review: game %zu/%zu done (%s): %zu positions, %d ??, %d ?, %d ?!, %s left\n",
                   reviewed_number, reviewed_games, players(*game).c_str(), plan.positions,
                   review.sides[0].blunders + review.sides[1].blunders,
                   review.sides[0].mistakes + review.sides[1].mistakes,
                   review.sides[0].inaccuracies + review.sides[1].inaccuracies, collector.time_left().c_str());
    collector.draw_bar();
  }
  collector.clear_bar();
  if (!collector.finish()) {
    std::fprintf(stderr, "welkor-tool review: a review process failed\n");
    failed = true;
  }
  if (out != stdout && std::fclose(out) != 0) {
    std::fprintf(stderr, "welkor-tool review: cannot write %s\n", o.out.c_str());
    failed = true;
  }

  // Step 5. The players over the whole file.
  // With several lines, a last column: the moves among the engine's best.
  const bool ranked = o.limits.lines > 1;
  const std::string best_column = "top " + std::to_string(o.limits.lines);
  std::fprintf(summary, "\n%-24s %5s %5s %5s %12s %8s %8s%s%s\n", "player", "games", "moves", "acpl", "inaccuracies",
               "mistakes", "blunders", ranked ? " " : "", ranked ? best_column.c_str() : "");
  for (const std::string& name : player_order) {
    const Tally& t = player_tallies[name];
    const std::string among = ranked ? " " + std::to_string(t.among_best) : "";
    std::fprintf(summary, "%-24s %5d %5d %5ld %12d %8d %8d%s\n", name.c_str(), t.games, t.moves, t.average(),
                 t.inaccuracies, t.mistakes, t.blunders, among.c_str());
  }
  return failed ? 1 : 0;
}
