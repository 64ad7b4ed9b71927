// The plain search for several lines: iterative deepening in which every
// iteration passes over the root once per line.  The root list holds the
// legal moves the search may choose; the lines found so far stand at its
// front, best first, and line k searches the moves after them with the
// widest window, so that its value is exact.  Like a restricted search it
// neither reads nor writes the table's entry for the root, whose value
// would hold for one line only.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "movegen/legal.h"
#include "search/plain.h"
#include "search/report.h"
#include "search/search.h"

namespace {

constexpr std::int16_t WIDEST_ALPHA = -MATE_BASE;
constexpr std::int16_t WIDEST_BETA = MATE_BASE - 1;

// One line of an iteration: its root move, its value and its moves.
struct FoundLine {
  Move move = 0;
  std::int16_t score = 0;
  std::string pv;
};

// A stop takes effect once the search's first iteration has completed.
inline bool stop_now(const SearchWorker& w) { return w.stop_armed && w.signals.stop.load(std::memory_order_relaxed); }

}  // namespace

// Searches the lines with increasing depth; the answer, line 1 of the last
// completed iteration, is left in root_moves()[0] and returned.
Move plain_lines_deepening(SearchWorker& w, const SearchLimits& limits, SearchObserver& observer) {
  // Step 1. The root list: the legal moves allowed.  A root without one is
  // searched as for one line (mate or stalemate).
  Board& board = w.board;
  MoveEntry* const root_moves = w.root_moves();
  const int count = keep_root_choices(limits, root_moves, generate_legal_moves(board, root_moves));
  if (count == 0 || w.current_ply != w.ply_stack) {
    SearchLimits one = limits;
    one.lines = 1;
    return plain_iterative_deepening(w, one, observer);
  }
  const int lines = std::min({limits.lines, count, MAX_SEARCH_LINES});

  // Step 2. The worker: its root record over the list, a restriction to the
  // list's moves (so that the root's entry stays alone), the limits.
  PlyRecord& root = w.ply_stack[0];
  root.list_begin = root_moves;
  root.list_end = root_moves + count;
  root.check_info.check_kind = CHECK_NONE;
  save_undo(board, w.undo_of(root));
  std::vector<Move> choices(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) choices[static_cast<std::size_t>(i)] = root_moves[i].move;
  w.root_choices = choices.data();
  w.root_choice_count = count;
  w.signals.failing_low.store(false, std::memory_order_relaxed);
  const unsigned limit = limits.depth > DEEPEST_ITERATION ? DEEPEST_ITERATION : limits.depth;
  w.first_node = w.nodes;
  w.seldepth = 0;
  w.node_stop = limits.nodes == 0 || limits.nodes > UINT64_MAX - w.nodes ? UINT64_MAX : w.nodes + limits.nodes;
  w.started = std::chrono::steady_clock::now();
  w.settings = limits.settings;
  w.iteration_depth = FIRST_ITERATION;
  w.progress.start(FIRST_ITERATION);
  char fen[128];
  fen_write(board, fen);
  observer.search_started(fen);

  // Step 3. Iterations: line k searches the list after the k lines before
  // it, and its best move takes the list's place k.  The searches report to
  // nobody (no new best within a line is shown); the lines go to the
  // observer, best first, once all of them are done.
  w.stop_armed = false;
  std::vector<FoundLine> found;
  MoveEntry answer = root_moves[0];
  for (unsigned depth = FIRST_ITERATION; depth <= limit; ++depth) {
    w.iteration_depth = depth;
    found.clear();
    for (int k = 0; k < lines; ++k) {
      root.list_begin = root_moves + k;
      w.observer = nullptr;
      const std::int16_t v = root_search(w, WIDEST_ALPHA, WIDEST_BETA);
      if (stop_now(w)) break;
      char text[PV_BUFFER_SIZE];
      pv_text_after(w, text, root_moves[k].move, depth);
      found.push_back(FoundLine{root_moves[k].move, v, text});
    }
    root.list_begin = root_moves;
    w.observer = &observer;
    if (static_cast<int>(found.size()) < lines) break;

    // Step 4. The lines best first, the list's front in their order.
    std::stable_sort(found.begin(), found.end(),
                     [](const FoundLine& a, const FoundLine& b) { return a.score > b.score; });
    for (int k = 0; k < lines; ++k) {
      const FoundLine& line = found[static_cast<std::size_t>(k)];
      root_moves[k] = MoveEntry{line.score, line.move};
      observer.iteration_done(IterationReport{depth, line.score, search_nodes(w), search_elapsed_ms(w), line.pv.c_str(),
                                              w.seldepth, 0, static_cast<unsigned>(k + 1)});
    }
    std::snprintf(w.pv, sizeof w.pv, "%s", found[0].pv.c_str());
    answer = root_moves[0];
    w.stop_armed = true;

    // Step 5. The end: a mate found for every line (the others still have
    // something to show), a request, the clock.
    const int d = static_cast<int>(depth);
    const bool all_mates = std::all_of(found.begin(), found.end(), [d](const FoundLine& line) {
      return line.score <= d - MATE_BASE || line.score >= MATE_BASE - d;
    });
    if (all_mates) {
      observer.mate_found(answer.score);
      break;
    }
    if (w.signals.finish_iteration.load(std::memory_order_relaxed)) {
      observer.iteration_finished_on_request();
      break;
    }
    if (w.signals.no_new_iteration.load(std::memory_order_relaxed)) break;
  }

  // Step 6. The answer: line 1 of the last completed iteration.
  w.stop_armed = true;
  root_moves[0] = answer;
  observer.search_done(false, answer.score);
  w.observer = nullptr;
  w.root_choice_count = 0;
  w.root_choices = nullptr;
  w.settings = SearchSettings{};
  return answer.move;
}
