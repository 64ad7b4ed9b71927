// The search interface: limits, signals, observer, the worker record and
// the entry that runs a search.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

#include "board/makemove.h"
#include "board/types.h"
#include "eval/ext_eval.h"
#include "movegen/movegen.h"
#include "search/report.h"
#include "search/settings.h"
#include "search/stack.h"
#include "search/syzygy.h"

constexpr std::int16_t KING_CAPTURE_SCORE = 8190;
constexpr std::int16_t MATE_BASE = 8100;
constexpr std::int16_t DRAW_SCORE = 0;
constexpr int QS_LAST_LEVEL = -8;

// Result words left in root_moves[0] when the root has no legal move.
constexpr Move MOVE_MATED = 0x3000;
constexpr Move MOVE_STALEMATE = 0x3041;

// The first iteration of a search without a table entry for its root, and
// the deepest one the search stack has room for.
constexpr unsigned FIRST_ITERATION = 2;
constexpr unsigned DEEPEST_ITERATION = 63;

// The most root moves a search can be restricted to (more than any
// position has legal moves).
constexpr int MAX_ROOT_CHOICES = 256;

// What one search may do.
struct SearchLimits {
  unsigned depth = DEEPEST_ITERATION;  // deepest iteration (at most DEEPEST_ITERATION)
  std::uint64_t nodes = 0;             // nodes this search may visit; 0 = no limit
  // The root moves the search may choose from, the first root_choice_count
  // of root_choices; every move when the count is 0.  A restricted search
  // neither reads nor writes the table's entry for its root, whose value
  // holds for all the moves.
  int root_choice_count = 0;
  std::array<Move, MAX_ROOT_CHOICES> root_choices{};
  // The plain search, or the extended one and its parts.
  SearchSettings settings{};
  // The use of the endgame tables, when some are loaded.
  SyzygyOptions syzygy{};
  // Set by the root's ranking by the tables for the search it starts.
  bool syzygy_ranked = false;
  // The lines an analysis shows: the `lines` best root moves (at most the
  // root's legal moves), each with its line and all to the same depth, line
  // k searched with the moves of the lines before it left out.  1: the best
  // move alone, the search as it always was.
  int lines = 1;
};

// The most lines a search shows.
constexpr int MAX_SEARCH_LINES = 256;

// Flags that another thread sets while the search runs; the search reads
// them with relaxed loads.  The starter clears them before a search begins.
struct SearchSignals {
  std::atomic<bool> stop{false};              // end now, keep the best move so far
  std::atomic<bool> finish_iteration{false};  // end when the current iteration completes
  std::atomic<bool> no_new_iteration{false};  // the same, for the clock's own plan: no report of it
  std::atomic<bool> failing_low{false};       // set by the search: the best move's score dropped

  // Clears the stop and finish requests before a search starts.
  void clear() {
    stop.store(false);
    finish_iteration.store(false);
    no_new_iteration.store(false);
  }
};

// One completed iteration, or a new best root move within one.
struct IterationReport {
  unsigned depth;
  std::int16_t score;
  std::uint64_t nodes;       // nodes of this search so far
  std::uint64_t time_ms;     // since the search began
  const char* pv;            // principal variation, moves followed by blanks
  unsigned seldepth;         // the deepest ply from the root that this search has reached
  std::uint64_t tbhits = 0;  // endgame table probes of this search so far
  unsigned line = 0;         // the line's place, 1 the best, in a search of several lines; 0 for one line
};

// What the search tells the one who started it.  Every method does nothing
// by default; an observer overrides what it shows.
class SearchObserver {
 public:
  virtual ~SearchObserver() = default;
  // The search begins at the root position `fen`.
  virtual void search_started(const char* /*fen*/) {}
  // An iteration completed.
  virtual void iteration_done(const IterationReport& /*report*/) {}
  // Within an iteration (report.depth), a root move other than the first
  // searched in a pass over the root list became the best so far; the pv
  // starts with it.  Its score is a lower bound when the move failed high.
  virtual void best_move_changed(const IterationReport& /*report*/, bool /*lower_bound*/) {}
  // A mate score ends the iterations.
  virtual void mate_found(std::int16_t /*score*/) {}
  // The search ended after its iteration because it was asked to finish.
  virtual void iteration_finished_on_request() {}
  // The table's move for the root differs from the best root move at the end.
  virtual void answer_changed(bool /*failing_low*/) {}
  // The search's answer, once it is over: its move first in the pv, the
  // score it is played with, and the depth of the iteration that found it.
  // An observer shows it when its last line was another.
  virtual void answer_line(const IterationReport& /*report*/) {}
  // The search is over: the answer comes from the table with `score`, or the
  // table holds nothing for the root (from_table false).
  virtual void search_done(bool /*from_table*/, std::int16_t /*score*/) {}
};

// What a search has done so far, for another thread to show while it runs:
// the iteration, the root move under way (its place in the root list and
// the list's length, illegal entries included) and the nodes since the
// search began, published every NODES_PER_STATUS nodes.
struct SearchProgress {
  std::atomic<unsigned> depth{0};
  std::atomic<int> root_index{0};
  std::atomic<int> root_count{0};
  std::atomic<Move> move{0};
  std::atomic<std::uint64_t> nodes{0};

  // Starts the status of a search that begins with iteration `first_depth`.
  void start(unsigned first_depth) {
    depth.store(first_depth, std::memory_order_relaxed);
    root_index.store(0, std::memory_order_relaxed);
    root_count.store(0, std::memory_order_relaxed);
    move.store(0, std::memory_order_relaxed);
    nodes.store(0, std::memory_order_relaxed);
  }
};
constexpr std::uint64_t NODES_PER_STATUS = 1024;

// The extended search's records of a worker (search/ext_search.cpp), and
// their release.
struct ExtWorker;
struct ExtWorkerFree {
  void operator()(ExtWorker* ext) const;
};

// Everything one search changes: its own copy of the board, the line's ply
// records and undo records, the move lists, the killers and history, the
// iteration, the node count and the principal variation's text.  The
// transposition table is the one thing searches share.  A worker is large
// (about 1.2 MB): keep it on the heap.  Killers and history carry over from
// one search of a worker to the next.
struct SearchWorker {
  Board board;
  PlyRecord ply_stack[PLY_STACK_SIZE];
  PlyRecord* current_ply = ply_stack;
  UndoRecord undo_stack[PLY_STACK_SIZE];  // the moves of ply_stack[i] use undo_stack[i]
  MoveEntry move_stack[MOVE_STACK_SIZE];
  HistoryTable history{};  // zero in a new worker
  unsigned iteration_depth = 2;
  std::uint64_t nodes = 0;      // calls of root_search, alpha_beta and quiescence
  std::uint64_t node_stop = 0;  // the count at which the search stops (its node limit)
  unsigned seldepth = 0;        // the deepest ply from the root that a node of this search stood on
  // The root moves of a restricted search (none outside iterative_deepening
  // or for a search of every move).
  const Move* root_choices = nullptr;
  int root_choice_count = 0;
  // The settings of the search under way (the plain search outside
  // iterative_deepening).
  SearchSettings settings;
  SearchSignals signals;
  // False until the first iteration of the search under way completes: a
  // stop waits for it, so that every answer is a searched move.
  bool stop_armed = true;
  SearchProgress progress;
  char pv[PV_BUFFER_SIZE] = {};
  // The search under way: whom it reports to (none outside
  // iterative_deepening), and where its node count and clock began.
  SearchObserver* observer = nullptr;
  // Workers that search the same root beside this one while it searches
  // (none for a search of one thread): its reports count their nodes too,
  // and it alone reports and answers.
  std::span<SearchWorker* const> helpers;
  std::uint64_t first_node = 0;
  std::chrono::steady_clock::time_point started{};
  // The extended search's stack and statistics, made by its first search.
  std::unique_ptr<ExtWorker, ExtWorkerFree> ext;
  // The tuned evaluation's pawn table (used by the extended search only).
  ExtEvalCache eval_cache;
  // Endgame table probes since the worker was made (read by the main
  // worker's reports while a helper counts), and the search's use of them.
  std::atomic<std::uint64_t> tb_hits{0};
  SyzygyOptions syzygy{};

  SearchWorker();
  SearchWorker(const SearchWorker&) = delete;
  SearchWorker& operator=(const SearchWorker&) = delete;

  // The root list, the first list of the move stack; root_moves()[0] is the
  // search's answer.
  MoveEntry* root_moves() { return move_stack; }
  const MoveEntry* root_moves() const { return move_stack; }
  UndoRecord& undo_of(const PlyRecord& record) { return undo_stack[&record - ply_stack]; }
  // Puts current_ply at the base record and clears every record's killers and list.
  void reset_stack();
};

// Keeps, in place, the root moves among `moves` that the limits allow (every
// move when none of them is among the root's); returns how many are kept.
int keep_root_choices(const SearchLimits& limits, MoveEntry* moves, int count);

// Searches the worker's board within the limits with the search its
// settings choose, reporting to the observer; the answer is left in
// root_moves()[0].
Move iterative_deepening(SearchWorker& worker, const SearchLimits& limits, SearchObserver& observer);
