// The plain search: iterative deepening, the root search, the alpha-beta
// search and the quiescence search.
//
// Every search runs on a SearchWorker.  Every node works in its PlyRecord:
// the root in record 0, a main-search node of remaining depth d in record
// iteration_depth - d, quiescence level q in
// record iteration_depth - q.  The deepest iteration (63) therefore fills the
// whole stack: records 0-62 for the root and main search and 63-71 for the
// quiescence levels 0 to -8; the positions after the moves of level -8 are
// evaluated without a record of their own.  Its nodes are the bench
// signature: what it visits never changes.
#include "search/plain.h"

#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/material.h"
#include "eval/eval.h"
#include "movegen/check.h"
#include "movegen/legal.h"
#include "search/draw.h"
#include "search/report.h"
#include "search/stack.h"
#include "search/tt.h"

namespace {

constexpr std::int16_t WIDEST_ALPHA = -MATE_BASE;    // -8100
constexpr std::int16_t WIDEST_BETA = MATE_BASE - 1;  // 8099
constexpr std::int16_t ASPIRATION_MARGIN = 30;
// The deepest iteration fills the stack exactly.
static_assert(DEEPEST_ITERATION == PLY_STACK_SIZE - 1 + QS_LAST_LEVEL);
// Every mate score lies beyond the table's mate bound, no evaluation does.
static_assert(MATE_BASE - PLY_STACK_SIZE > TT_MATE_BOUND);

// The static evaluation of the worker's position.
inline std::int16_t evaluate_node(const SearchWorker& w) { return evaluate(w.board.position, w.board.side_to_move); }

// A stop takes effect once the search's first iteration has completed.
inline bool stop_now(const SearchWorker& w) { return w.stop_armed && w.signals.stop.load(std::memory_order_relaxed); }

// Counts a node and the deepest ply reached; reaching the node limit stops
// the search.
inline void count_node(SearchWorker& w) {
  const auto ply = static_cast<unsigned>(w.current_ply - w.ply_stack);
  assert(ply < PLY_STACK_SIZE);
  if (ply > w.seldepth) w.seldepth = ply;
  if (++w.nodes >= w.node_stop) w.signals.stop.store(true, std::memory_order_relaxed);
  if (w.nodes % NODES_PER_STATUS == 0) w.progress.nodes.store(w.nodes - w.first_node, std::memory_order_relaxed);
}

// True when the search may choose among some root moves only.
inline bool root_restricted(const SearchWorker& w) { return w.root_choice_count != 0; }

// Keeps the entries of a root list whose moves the search may choose; returns
// the new end.  A restriction that keeps nothing keeps every move.
MoveEntry* keep_root_choices(const SearchWorker& w, MoveEntry* begin, MoveEntry* end) {
  MoveEntry* kept = begin;
  for (MoveEntry* e = begin; e < end; ++e)
    for (int i = 0; i < w.root_choice_count; ++i)
      if (e->move == w.root_choices[i]) {
        *kept++ = *e;
        break;
      }
  return kept == begin ? end : kept;
}

// The table's questions about the worker's position; mate scores go in and
// out as found (no ply adjustment).
inline ProbeResult probe(const SearchWorker& w, int depth, std::int16_t& alpha, std::int16_t& beta) {
  return tt_probe(w.board.position.key, w.board.side_to_move, depth, alpha, beta, 0);
}
inline void store_bound(const SearchWorker& w, int depth, std::int16_t score, Move move) {
  tt_store_bound(w.board.position.key, w.board.side_to_move, depth, score, move);
}
inline void store_result(const SearchWorker& w, int depth, std::int16_t score, Bound bound, Move move) {
  tt_store_result(w.board.position.key, w.board.side_to_move, depth, score, bound, move);
}

inline void select_next(SearchWorker& w, PlyRecord& record, SelectState& state, OrderVariant variant) {
  select_next_move(record, state, variant, w.history.counts[w.board.side_to_move]);
}

// The root move about to be searched, for the search's status.
inline void publish_root_move(SearchWorker& w, const PlyRecord& root, Move m) {
  SearchProgress& progress = w.progress;
  progress.depth.store(w.iteration_depth, std::memory_order_relaxed);
  progress.root_index.store(static_cast<int>(root.list_cursor - root.list_begin), std::memory_order_relaxed);
  progress.root_count.store(static_cast<int>(root.list_end - root.list_begin), std::memory_order_relaxed);
  progress.move.store(m, std::memory_order_relaxed);
}

// Starts loading the table buckets of the positions after the moves of a list.
inline void prefetch_children(const Board& board, const MoveEntry* begin, const MoveEntry* end) {
  for (const MoveEntry* e = begin; e < end; ++e) tt_prefetch(key_after(board, e->move), board.side_to_move ^ 1u);
}

inline std::int16_t neg(std::int16_t v) { return static_cast<std::int16_t>(-v); }

// Stops the program when an internal invariant is broken, in every build.
void check_invariant(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "welkor: internal error: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

// Decides whether the side to move, which has no legal move, is in check:
// from the move that led here when there is one, else by looking at the
// king directly (a position just set up has no previous move).
bool side_to_move_in_check(const Board& board, PlyRecord& record) {
  if (board.history_top > board.key_history && board.history_top[-1].move != 0)
    return detect_check(board, record.check_info, board.history_top[-1].move) != CHECK_NONE;
  const bool in_check = king_in_check(board.position, board.side_to_move);
  // Only whether the king stands in check is known here, not by what.
  record.check_info.check_kind = in_check ? CHECK_STRAIGHT : CHECK_NONE;
  return in_check;
}

// Moves that qualify as killers in the root and main search: ordinary moves
// and castlings.
inline bool main_killer_kind(Move m) { return move_kind(m) == MoveKind::Quiet || is_castling(m); }

// Plays m, searches the child one ply deeper (the capture search below the
// last main-search ply) with the negated window and takes m back; returns
// the child's value from this node's side.
inline std::int16_t search_move(SearchWorker& w, Move m, UndoRecord& undo, int depth, std::int16_t alpha,
                                std::int16_t beta) {
  tt_prefetch(key_after(w.board, m), w.board.side_to_move ^ 1u);
  make(w.board, m, undo);
  ++w.current_ply;
  w.current_ply->list_begin = nullptr;
  const std::int16_t v =
      neg(depth == 1 ? quiescence(w, 0, neg(beta), neg(alpha)) : alpha_beta(w, depth - 1, neg(beta), neg(alpha)));
  --w.current_ply;
  unmake(w.board, m, undo);
  return v;
}

// A cutoff in the root or main search: killer (ordinary moves and
// castlings), history by depth squared, the lower bound into the table.
inline void record_cutoff(SearchWorker& w, PlyRecord& record, Move m, int depth, std::int16_t v) {
  if (main_killer_kind(m)) record_killer(record, m);
  w.history.add(w.board.side_to_move, m, static_cast<unsigned>(depth));
  store_bound(w, depth, v, m);
}

inline bool strictly_inside(std::int16_t v, std::int16_t alpha, std::int16_t beta) { return alpha < v && v < beta; }

// True when a move read from the table's root entry may be taken as the
// search's answer: a legal move of the root, or the word for a mate or a
// stalemate when the root has no legal move.  Another thread may have
// written the entry, and a key may collide; the check runs on a copy, for
// generation settles a castling on the board it looks at.
bool fits_root(const Board& board, Move m) {
  auto copy = std::make_unique<Board>(board);
  if (m == MOVE_MATED || m == MOVE_STALEMATE) {
    MoveEntry legal[MAX_MOVES];
    return generate_legal_moves(*copy, legal) == 0;
  }
  return is_legal_move(*copy, m);
}

}  // namespace

// Searches the worker's board with increasing depth; the answer is left in
// root_moves()[0] and returned.
Move plain_iterative_deepening(SearchWorker& w, const SearchLimits& limits, SearchObserver& observer) {
  if (limits.lines > 1) return plain_lines_deepening(w, limits, observer);
  // Step 1. The search starts at the base of the stack with a fresh root list.
  check_invariant(w.current_ply == w.ply_stack, "search stack not at its base record when a search starts");
  const Board& board = w.board;
  MoveEntry* const root_moves = w.root_moves();
  unsigned& iteration_depth = w.iteration_depth;
  PlyRecord& root = w.ply_stack[0];
  root_moves[0].move = 0;
  root.list_begin = nullptr;
  root.check_info.check_kind = CHECK_NONE;
  std::atomic<bool>& failing_low = w.signals.failing_low;
  failing_low.store(false, std::memory_order_relaxed);
  iteration_depth = FIRST_ITERATION;
  std::int16_t alpha = WIDEST_ALPHA;
  std::int16_t beta = WIDEST_BETA;
  const unsigned limit = limits.depth > DEEPEST_ITERATION ? DEEPEST_ITERATION : limits.depth;
  w.first_node = w.nodes;
  w.seldepth = 0;
  w.node_stop = limits.nodes == 0 || limits.nodes > UINT64_MAX - w.nodes ? UINT64_MAX : w.nodes + limits.nodes;
  w.started = std::chrono::steady_clock::now();
  w.observer = &observer;
  w.root_choice_count =
      limits.root_choice_count > 0 && limits.root_choice_count <= MAX_ROOT_CHOICES ? limits.root_choice_count : 0;
  w.root_choices = limits.root_choices.data();
  w.settings = limits.settings;
  w.progress.start(iteration_depth);

  // Step 2. A table entry of the root chooses the first window (not for a
  // restricted search: the entry's value holds for every move).  An exact
  // entry answers the iterations up to its depth at once, each with its
  // line, and the search goes on from there.
  const TableRead root_read =
      root_restricted(w) ? TableRead{-1, HashEntry{}} : tt_read(board.position.key, board.side_to_move);
  if (root_read.slot >= 0 && fits_root(board, tt_move(root_read.entry))) {
    const HashEntry& e = root_read.entry;
    if (tt_depth(e) >= FIRST_ITERATION) {
      const std::int16_t s = tt_score(e);
      switch (tt_bound(e)) {
        case BOUND_EXACT:
          alpha = static_cast<std::int16_t>(s - ASPIRATION_MARGIN);
          beta = static_cast<std::int16_t>(s + ASPIRATION_MARGIN);
          break;
        case BOUND_LOWER:
          if (s > WIDEST_ALPHA) alpha = s;
          break;
        case BOUND_UPPER:
          if (s < WIDEST_BETA) beta = s;
          break;
        default:
          break;
      }
    }
    root_moves[0].move = tt_move(e);
    root_moves[0].score = tt_score(e);
    if (repeats_after(board, tt_move(e), 2)) {
      iteration_depth = FIRST_ITERATION;
      alpha = DRAW_SCORE;
      beta = ASPIRATION_MARGIN;
    }
  }

  // Step 3. The position, for the observer.
  char fen[128];
  fen_write(board, fen);
  observer.search_started(fen);

  // Step 4. Iterations; a stop waits for the first to complete.
  w.stop_armed = false;
  unsigned completed = 0;
  while (iteration_depth <= limit) {
    if (stop_now(w)) break;
    std::int16_t v = root_search(w, alpha, beta);
    if (!strictly_inside(v, alpha, beta)) {
      if (stop_now(w)) break;
      if (v <= alpha) {
        alpha = WIDEST_ALPHA;
        beta = static_cast<std::int16_t>(v + 1);
        failing_low.store(true, std::memory_order_relaxed);
      } else {
        alpha = static_cast<std::int16_t>(v - 1);
        beta = WIDEST_BETA;
      }
      v = root_search(w, alpha, beta);
      if (!strictly_inside(v, alpha, beta)) {
        if (stop_now(w)) break;
        v = root_search(w, WIDEST_ALPHA, WIDEST_BETA);
        failing_low.store(false, std::memory_order_relaxed);
      }
    }
    if (stop_now(w)) break;
    failing_low.store(false, std::memory_order_relaxed);

    report_iteration(w, v);
    completed = iteration_depth;
    w.stop_armed = true;

    const int depth = static_cast<int>(iteration_depth);
    if (v <= depth - MATE_BASE || v >= MATE_BASE - depth) {
      observer.mate_found(v);
      break;
    }
    alpha = static_cast<std::int16_t>(v - ASPIRATION_MARGIN);
    beta = static_cast<std::int16_t>(v + ASPIRATION_MARGIN);
    if (w.signals.finish_iteration.load(std::memory_order_relaxed)) {
      observer.iteration_finished_on_request();
      break;
    }
    if (w.signals.no_new_iteration.load(std::memory_order_relaxed)) break;
    ++iteration_depth;
  }

  // Step 5. Final choice: slot 0 of the root's bucket has the last word
  // (the root list's, for a restricted search).  With helpers beside it, an
  // upper bound there may come from a helper's deeper iteration that has
  // only failed low so far: the search's own answer stands then.  The
  // answer's line goes to the observer, with the depth its score comes from.
  w.stop_armed = true;
  const TableRead final_read =
      root_restricted(w) ? TableRead{-1, HashEntry{}} : tt_read(board.position.key, board.side_to_move);
  const HashEntry& e = final_read.entry;
  if (final_read.slot == 0 && !(!w.helpers.empty() && tt_bound(e) == BOUND_UPPER) && fits_root(board, tt_move(e))) {
    if (tt_move(e) != root_moves[0].move) observer.answer_changed(failing_low.load(std::memory_order_relaxed));
    root_moves[0].move = tt_move(e);
    root_moves[0].score = tt_score(e);
    if (completed != 0) report_answer(w, tt_depth(e) > completed ? tt_depth(e) : completed);
    observer.search_done(true, root_moves[0].score);
  } else {
    report_answer(w, completed);
    observer.search_done(false, 0);
  }
  w.observer = nullptr;
  w.root_choice_count = 0;
  w.root_choices = nullptr;
  w.settings = SearchSettings{};
  return root_moves[0].move;
}

// Searches every root move for one iteration of depth iteration_depth and
// moves the best to the front of the root list.
std::int16_t root_search(SearchWorker& w, std::int16_t alpha, std::int16_t beta) {
  count_node(w);
  PlyRecord& record = w.ply_stack[0];
  MoveEntry* const root_moves = w.root_moves();
  const int depth = static_cast<int>(w.iteration_depth);

  // Step 1. Table.  The root is always searched, even when it repeats an
  // earlier position or is drawn by rule: the move played must be a searched
  // one, and repetitions are scored from the first ply below the root on.
  // A restricted search leaves the root's entry alone.
  const bool restricted = root_restricted(w);
  // An entry that ends the root must hold a move of the root, for the
  // answer then comes from the table.
  const ProbeResult hit = restricted ? ProbeResult{false, 0, 0, 0} : probe(w, depth, alpha, beta);
  if (hit.cutoff && fits_root(w.board, tt_move(tt_read(w.board.position.key, w.board.side_to_move).entry)))
    return hit.score;

  // Step 2. The root list, generated once per search (the moves the search
  // may choose, when it is restricted).
  if (record.list_begin == nullptr) {
    root_moves[0].move = 0;
    MoveEntry* end = generate_all(w.board, root_moves);
    if (end == nullptr) return KING_CAPTURE_SCORE;
    if (restricted) end = keep_root_choices(w, root_moves, end);
    record.list_begin = root_moves;
    record.list_end = end;
    save_undo(w.board, w.undo_of(record));
  }

  // Step 3. Order.
  std::int16_t best = -KING_CAPTURE_SCORE;
  MoveEntry* best_entry = nullptr;
  Move best_move = 0;
  Bound bound = BOUND_UPPER;
  mark_ordering_moves(record, hit.hash_move, OrderVariant::Main);
  record.list_cursor = record.list_begin;
  SelectState state;

  // Step 4. Every root move.
  while (record.list_cursor < record.list_end) {
    select_next(w, record, state, OrderVariant::Main);
    MoveEntry* entry = record.list_cursor;
    const Move m = entry->move;
    publish_root_move(w, record, m);
    const std::int16_t v = search_move(w, m, w.undo_of(record), depth, alpha, beta);
    if (stop_now(w)) return best;
    entry->score = v;
    if (v > best) {
      // Only a move that keeps the king raises best: a second one doing so
      // beats an earlier legal move.
      const bool beats_earlier = best_entry != nullptr;
      best = v;
      best_entry = entry;
      best_move = m;
      if (v > alpha) {
        if (beats_earlier) report_new_best(w, m, v, v >= beta);
        if (v >= beta) {
          // Step 6. Cutoff.
          if (!restricted) record_cutoff(w, record, m, depth, v);
          std::swap(*entry, *record.list_begin);
          return v;
        }
        alpha = v;
        bound = BOUND_EXACT;
      }
    }
    ++record.list_cursor;
  }

  // Step 5. No legal move: mate or stalemate.  The result word takes the
  // first entry of the list, so the list (all of whose moves lose the king)
  // is emptied: later iterations must never make the result word.
  if (best == -KING_CAPTURE_SCORE) {
    record.list_end = record.list_begin;
    if (side_to_move_in_check(w.board, record)) {
      root_moves[0] = MoveEntry{static_cast<std::int16_t>(-MATE_BASE), MOVE_MATED};
      if (!restricted) store_result(w, depth, static_cast<std::int16_t>(-MATE_BASE), BOUND_EXACT, MOVE_MATED);
      return static_cast<std::int16_t>(-MATE_BASE);
    }
    root_moves[0] = MoveEntry{DRAW_SCORE, MOVE_STALEMATE};
    if (!restricted) store_result(w, depth, DRAW_SCORE, BOUND_EXACT, MOVE_STALEMATE);
    return DRAW_SCORE;
  }
  if (!restricted) store_result(w, depth, best, bound, best_move);
  std::swap(*best_entry, *record.list_begin);
  return best;
}

// Fail-soft alpha-beta search of the node at current_ply with `depth` plies
// to go.
std::int16_t alpha_beta(SearchWorker& w, int depth, std::int16_t alpha, std::int16_t beta) {
  count_node(w);
  PlyRecord& record = *w.current_ply;
  // The ply counts from the depth (an internal deepening call thus counts
  // two plies more).
  const int ply = static_cast<int>(w.iteration_depth) - depth;

  // Step 1. Table.
  ProbeResult hit = probe(w, depth, alpha, beta);
  if (hit.cutoff) return hit.score;
  Move hash_move = hit.hash_move;

  // Step 2. The list; an internal deepening call at this ply reuses its
  // caller's.
  if (record.list_begin == nullptr) {
    MoveEntry* begin = w.current_ply[-1].list_end;
    MoveEntry* end = generate_all(w.board, begin);
    if (end == nullptr) return KING_CAPTURE_SCORE;
    record.list_begin = begin;
    record.list_end = end;
    save_undo(w.board, w.undo_of(record));
    // Every child of the last main-search ply is a capture-search node that
    // starts with a probe: their buckets load while the first ones are searched.
    if (depth == 1) prefetch_children(w.board, begin, end);
  }

  // Step 3. Draw by rule: one earlier occurrence right below the root, two
  // deeper.
  if (draw_by_rule(w.board, ply <= 1 ? 1 : 2)) return DRAW_SCORE;

  // Step 4. Internal iterative deepening when the table knows too little.
  if (hit.entry_depth < depth - 2) {
    alpha_beta(w, depth - 2, alpha, beta);
    hit = probe(w, depth, alpha, beta);
    hash_move = hit.cutoff ? MOVE_HASH_CUTOFF : hit.hash_move;
  }

  // Step 5. Order.
  mark_ordering_moves(record, hash_move, OrderVariant::Main);
  record.list_cursor = record.list_begin;
  std::int16_t best = -KING_CAPTURE_SCORE;
  Move best_move = 0;
  Bound bound = BOUND_UPPER;
  SelectState state;

  // Step 6. Every move with the node's current window.
  while (record.list_cursor < record.list_end) {
    select_next(w, record, state, OrderVariant::Main);
    MoveEntry* entry = record.list_cursor;
    const Move m = entry->move;
    const std::int16_t v = search_move(w, m, w.undo_of(record), depth, alpha, beta);
    if (stop_now(w)) return best;
    entry->score = v;
    if (v > best) {
      if (v > alpha) {
        if (v >= beta) {
          // Step 9. Cutoff.
          record_cutoff(w, record, m, depth, v);
          return v;
        }
        alpha = v;
        bound = BOUND_EXACT;
      }
      best = v;
      best_move = m;
    }
    ++record.list_cursor;
  }

  // Step 7. No move kept the king: mate or stalemate.
  if (best == -KING_CAPTURE_SCORE) {
    if (side_to_move_in_check(w.board, record)) {
      const auto score = static_cast<std::int16_t>(ply - MATE_BASE);
      store_result(w, depth, score, BOUND_EXACT, MOVE_MATED);
      return score;
    }
    store_result(w, depth, DRAW_SCORE, BOUND_EXACT, MOVE_STALEMATE);
    return DRAW_SCORE;
  }

  // Step 8. Result.
  store_result(w, depth, best, bound, best_move);
  return best;
}

// Searches captures, or every evasion when in check, below the horizon;
// level counts down from 0 to QS_LAST_LEVEL.
std::int16_t quiescence(SearchWorker& w, int level, std::int16_t alpha, std::int16_t beta) {
  count_node(w);
  PlyRecord& record = *w.current_ply;
  // The ply, for mate scores, counted from the level.
  const int ply = static_cast<int>(w.iteration_depth) - level;

  // Step 1. Table: every entry of the position takes part.
  const ProbeResult hit = probe(w, level, alpha, beta);
  if (hit.cutoff) return hit.score;

  // Step 2. The list starts where the parent's ends.
  MoveEntry* begin = w.current_ply[-1].list_end;
  record.list_begin = begin;
  Move best_move = 0;

  // Step 3. Check, from the move that led here.
  detect_check(w.board, record.check_info, w.current_ply[-1].list_cursor->move);
  const bool in_check = record.check_info.check_kind != CHECK_NONE;

  std::int16_t best;
  if (in_check) {
    // Step 4. Evasions; no stand pat.
    MoveEntry* end = generate_evasions(w.board, begin, record.check_info);
    if (end == nullptr) {
      record.list_begin = nullptr;
      return KING_CAPTURE_SCORE;
    }
    record.list_end = end;
    if (level != QS_LAST_LEVEL) prefetch_children(w.board, begin, end);
    best = -KING_CAPTURE_SCORE;
  } else {
    // Step 5. Stand pat, and the captures only when it does not end the
    // node.  The capture generator refuses a capturable king, which the
    // cheaper test finds first, and settles a castling the opponent has just
    // made: then it runs first, for its exchange scores see the king on the
    // transit square and the evaluation sees it on its destination.
    const bool settle_first = opponent_castling_pending(w.board);
    MoveEntry* end = settle_first ? generate_captures(w.board, begin) : nullptr;
    if (settle_first ? end == nullptr : side_to_move_attacks_king(w.board)) {
      record.list_begin = nullptr;
      return KING_CAPTURE_SCORE;
    }
    best = evaluate_node(w);
    if (best > alpha) {
      if (best >= beta) return best;
      alpha = best;
    }
    if (!settle_first) end = generate_captures(w.board, begin);
    record.list_end = end;
    if (end == begin) return best;
    if (level != QS_LAST_LEVEL) prefetch_children(w.board, begin, end);
  }

  // Step 6. Order.
  save_undo(w.board, w.undo_of(record));
  mark_ordering_moves(record, hit.hash_move, OrderVariant::Quiescence);
  Bound bound = BOUND_UPPER;
  record.list_cursor = record.list_begin;
  SelectState state;

  // Step 7. Every move, best score first.
  while (record.list_cursor < record.list_end) {
    select_next(w, record, state, OrderVariant::Quiescence);
    MoveEntry* entry = record.list_cursor;
    const Move m = entry->move;
    UndoRecord& undo = w.undo_of(record);
    make(w.board, m, undo);
    std::int16_t v;
    if (level == QS_LAST_LEVEL) {
      // The last level has no record below it: its children are only evaluated.
      v = neg(evaluate_node(w));
    } else {
      ++w.current_ply;
      v = too_little_material(w.board.position) ? DRAW_SCORE : neg(quiescence(w, level - 1, neg(beta), neg(alpha)));
      --w.current_ply;
    }
    unmake(w.board, m, undo);
    entry->score = v;
    if (v > best) {
      if (v > alpha) {
        if (v >= beta) {
          // Step 9. Cutoff.
          record_killer(record, m);
          store_bound(w, 0, v, m);
          return v;
        }
        alpha = v;
        bound = BOUND_EXACT;
      }
      best = v;
      best_move = m;
    }
    ++record.list_cursor;
  }

  // Step 8. Mated, or the result.
  if (best == -KING_CAPTURE_SCORE) {
    const auto score = static_cast<std::int16_t>(ply - MATE_BASE);
    store_result(w, 0, score, BOUND_EXACT, MOVE_MATED);
    return score;
  }
  store_result(w, in_check ? 1 : 0, best, bound, best_move);
  return best;
}
