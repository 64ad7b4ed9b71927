// The extended search: iterative deepening, aspiration windows, the root,
// alpha-beta on principal-variation and zero-window nodes, and the capture
// search.
//
// Every node works in the ExtStack record of its ply (ply 0 the root); four
// records below the root stand for the moves before it, so that a node may
// look back four plies without a test.  Move lists are taken from one array
// as a stack: a node's list starts where the lists of the nodes above it
// end, and the space is given back when the node returns.  Moves are
// pseudo-legal: each is tested after it is made (the opponent must not be
// able to take the king) and taken back unsearched when it fails.
#include "search/ext_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/material.h"
#include "board/notation.h"
#include "eval/eval.h"
#include "eval/ext_eval.h"
#include "movegen/check.h"
#include "movegen/exchange.h"
#include "movegen/legal.h"
#include "movegen/movegen.h"
#include "search/draw.h"
#include "search/ext_history.h"
#include "search/syzygy.h"
#include "search/tt.h"

// Constants.
namespace {

// Records below the root and above the deepest ply.
constexpr int STACK_BELOW_ROOT = 4;
constexpr int STACK_SIZE = EXT_MAX_PLY + STACK_BELOW_ROOT + 4;
// Room for the move lists of the deepest line, two lists a ply (a singular
// test searches the node's position again beside its own list).
constexpr int LIST_SPACE = 2 * EXT_MAX_PLY * 256 + 2 * MAX_MOVES;
// Iterations: the deepest one, and the depth from which windows narrow.
constexpr int DEEPEST_EXT_ITERATION = EXT_MAX_PLY - 8;
constexpr int ASPIRATION_DEPTH = 4;
constexpr int ASPIRATION_DELTA = 16;
// Generator scores below this belong to exchanges that lose material.
constexpr int LOSING_EXCHANGE_SCORE = -20000;
constexpr int EVAL_LIMIT = 7000;

// Pruning margins, in centipawns.
constexpr int RAZOR_DEPTH = 3;
constexpr int RAZOR_MARGIN = 220;
constexpr int RFP_DEPTH = 8;
constexpr int RFP_MARGIN = 80;
constexpr int NULL_MOVE_DEPTH = 3;
constexpr int FUTILITY_DEPTH = 7;
constexpr int FUTILITY_BASE = 90;
constexpr int FUTILITY_STEP = 90;
constexpr int SEE_QUIET_MARGIN = 30;
constexpr int SEE_CAPTURE_MARGIN = 100;
constexpr int SEE_DEPTH = 7;
constexpr int HISTORY_PRUNE_DEPTH = 4;
constexpr int HISTORY_PRUNE_STEP = 1000;
constexpr int QS_DELTA_MARGIN = 150;
constexpr int QS_SEE_MARGIN = 110;
constexpr int SINGULAR_DEPTH = 7;
constexpr int IIR_DEPTH = 4;
constexpr int LMR_HISTORY_DIVISOR = 8192;

// Ordering keys: the table's move, good captures, killers, the counter-move,
// the quiet moves by their statistics, and losing captures last.
constexpr int KEY_TABLE_MOVE = 1 << 30;
constexpr int KEY_GOOD_CAPTURE = 1 << 28;
constexpr int KEY_KILLER1 = 1 << 27;
constexpr int KEY_KILLER2 = KEY_KILLER1 - 1;
constexpr int KEY_COUNTER = KEY_KILLER1 - 2;
constexpr int KEY_BAD_CAPTURE = -(1 << 28);
constexpr int KEY_UNDERPROMOTION = -(1 << 29);

}  // namespace

// Types.

// One ply of the current line.
struct ExtStack {
  Move move;      // the move made from this node (0: a pass)
  Piece piece;    // the piece that made it (EMPTY for a pass)
  Move excluded;  // the move a singular test leaves out
  Move killers[2];
  int static_eval;
  bool in_check;
  CheckInfo check_info;          // filled by the parent after its move
  PieceToHistory* continuation;  // the statistics of the moves after this node's move
  int pv_length;
  Move pv[EXT_MAX_PLY + 1];

  // Makes the line `first` followed by the child's line.
  void take_line(Move first, const ExtStack& child) {
    pv[0] = first;
    std::memcpy(pv + 1, child.pv, sizeof(Move) * static_cast<std::size_t>(child.pv_length));
    pv_length = child.pv_length + 1;
  }
};

// The extended search's part of a worker.
struct ExtWorker {
  ExtStack stack[STACK_SIZE];
  MoveEntry lists[LIST_SPACE];
  int keys[LIST_SPACE];
  MoveEntry* list_top = lists;
  ExtHistory history{};
  // The root list and its scores of the last iteration.
  MoveEntry root[MAX_MOVES];
  int root_count = 0;
  int root_depth = 0;       // the iteration under way
  int completed_depth = 0;  // the deepest completed iteration of this search
  int sel_depth = 0;
};

void ExtWorkerFree::operator()(ExtWorker* ext) const { delete ext; }

namespace {

enum class Node : std::uint8_t { Pv, NonPv };

// The search under way: the worker, its extended records and its settings.
struct Context {
  SearchWorker& w;
  ExtWorker& x;
  const SearchSettings& s;
};

// Late-move reductions by depth and move number, in plies.
const auto& reductions() {
  static const auto table = [] {
    std::array<std::array<std::int8_t, 64>, 64> t{};
    for (int d = 1; d < 64; ++d)
      for (int m = 1; m < 64; ++m) t[d][m] = static_cast<std::int8_t>(0.75 + std::log(d) * std::log(m) / 2.25);
    return t;
  }();
  return table;
}

inline int reduction(int depth, int move_count) { return reductions()[std::min(depth, 63)][std::min(move_count, 63)]; }

// A mate score counted from the root, as the table keeps it: from the node.
inline int score_to_table(int v, int ply) { return v >= EXT_MATE_BOUND ? v + ply : v <= -EXT_MATE_BOUND ? v - ply : v; }
inline int score_from_table(int v, int ply) {
  return v >= EXT_MATE_BOUND ? v - ply : v <= -EXT_MATE_BOUND ? v + ply : v;
}

// The static evaluation of the position on the worker's board: the one
// place where the extended search evaluates.
inline int static_evaluation(const Context& c) {
  const int v = c.s.tuned ? ext_evaluate(c.w.board.position, c.w.board.side_to_move, c.w.eval_cache)
                          : evaluate(c.w.board.position, c.w.board.side_to_move, eval_terms(c.s));
  return std::clamp(v, -EVAL_LIMIT, EVAL_LIMIT);
}

inline bool stop_now(const Context& c) {
  return c.x.completed_depth > 0 && c.w.signals.stop.load(std::memory_order_relaxed);
}

// Counts a node and the deepest ply reached; the node limit stops the search.
inline void count_node(Context& c, int ply) {
  SearchWorker& w = c.w;
  if (ply > c.x.sel_depth) c.x.sel_depth = ply;
  if (++w.nodes >= w.node_stop) w.signals.stop.store(true, std::memory_order_relaxed);
  if (w.nodes % NODES_PER_STATUS == 0) w.progress.nodes.store(w.nodes - w.first_node, std::memory_order_relaxed);
}

// What a move is for ordering and pruning.
inline bool is_quiet(Move m) { return move_kind(m) == MoveKind::Quiet || is_castling(m); }
inline bool is_underpromotion(Move m) {
  const MoveKind k = move_kind(m);
  return k == MoveKind::PromoteKnight || k == MoveKind::PromoteRook || k == MoveKind::PromoteBishop ||
         k == MoveKind::CapturePromoteKnight || k == MoveKind::CapturePromoteRook ||
         k == MoveKind::CapturePromoteBishop;
}

// The piece that makes move m of the side to move (the kings stand off the
// mailbox board).
inline Piece moving_piece(const Board& b, Move m) {
  const Square from = move_from(m);
  return from == real_king_square(b.position.king_square[b.side_to_move]) || is_castling(m)
             ? piece_of(b.side_to_move, PieceKind::King)
             : b.position.board[from];
}

// The piece a capture takes, EMPTY for other moves.
inline Piece captured_piece(const Board& b, Move m) {
  if (move_kind(m) == MoveKind::EnPassant) return piece_of(b.side_to_move ^ 1u, PieceKind::Pawn);
  return is_castling(m) ? EMPTY : b.position.board[move_to(m)];
}

inline int captured_kind(Piece p) { return p == EMPTY ? 0 : (p + 1) / 2 % CAPTURED_KINDS; }

// The exchange value of a move in centipawns, about: the generator's score
// for captures, the exchange evaluation for a quiet move.
int exchange_value(const Board& b, const MoveEntry& e) {
  if (!is_quiet(e.move) || move_kind(e.move) != MoveKind::Quiet)
    return e.score < LOSING_EXCHANGE_SCORE ? e.score + 30000 : e.score + EXCHANGE_BASE;
  const Piece piece = moving_piece(b, e.move);
  if (piece == piece_of(b.side_to_move, PieceKind::King)) return 0;
  const Position& p = b.position;
  const Bitboard straight = p.sets[WHITE_ROOK] | p.sets[BLACK_ROOK] | p.sets[WHITE_QUEEN] | p.sets[BLACK_QUEEN];
  const Bitboard diagonal = p.sets[WHITE_BISHOP] | p.sets[BLACK_BISHOP] | p.sets[WHITE_QUEEN] | p.sets[BLACK_QUEEN];
  const int score = exchange_score(p, b.side_to_move, piece, move_from(e.move), move_to(e.move), straight, diagonal);
  return score < LOSING_EXCHANGE_SCORE ? score + 30000 : score + EXCHANGE_BASE;
}

// True when the side to move has a piece besides its king and pawns.
inline bool has_pieces(const Board& b) {
  const Position& p = b.position;
  const unsigned side = b.side_to_move;
  return (p.sets[piece_of(side, PieceKind::Knight)] | p.sets[piece_of(side, PieceKind::Bishop)] |
          p.sets[piece_of(side, PieceKind::Rook)] | p.sets[piece_of(side, PieceKind::Queen)]) != 0;
}

// Gives a node's list space back when the node returns.
class ListSpace {
 public:
  explicit ListSpace(ExtWorker& x) : x_(x), begin_(x.list_top) {}
  ~ListSpace() { x_.list_top = begin_; }
  ListSpace(const ListSpace&) = delete;
  ListSpace& operator=(const ListSpace&) = delete;
  [[nodiscard]] MoveEntry* begin() const { return begin_; }
  [[nodiscard]] bool room() const { return begin_ + MAX_MOVES <= x_.lists + LIST_SPACE; }

 private:
  ExtWorker& x_;
  MoveEntry* begin_;
};

// Picks a node's moves best first by the keys of its list.
class MovePicker {
 public:
  MovePicker(ExtWorker& x, MoveEntry* begin, MoveEntry* end)
      : begin_(begin), end_(end), keys_(x.keys + (begin - x.lists)) {}

  // Gives every move its key (the capture search orders by captures alone).
  void score(const Context& c, const ExtStack* ss, Move table_move, bool captures_only) {
    const Board& b = c.w.board;
    const ExtHistory& h = c.x.history;
    const unsigned side = b.side_to_move;
    const Move counter = ss[-1].move != 0 ? h.counter[ss[-1].piece][move_to(ss[-1].move)] : 0;
    for (MoveEntry* e = begin_; e < end_; ++e) {
      const Move m = e->move;
      int& key = keys_[e - begin_];
      if (m == table_move) {
        key = KEY_TABLE_MOVE;
      } else if (!is_quiet(m)) {
        const Piece victim = captured_piece(b, m);
        const int value =
            PieceValue[victim] * 16 + h.capture[moving_piece(b, m)][move_to(m)][captured_kind(victim)] / 2;
        if (is_underpromotion(m))
          key = KEY_UNDERPROMOTION + value;
        else
          key = (e->score < LOSING_EXCHANGE_SCORE ? KEY_BAD_CAPTURE : KEY_GOOD_CAPTURE) + value;
      } else if (captures_only) {
        key = 0;
      } else if (m == ss->killers[0]) {
        key = KEY_KILLER1;
      } else if (m == ss->killers[1]) {
        key = KEY_KILLER2;
      } else if (m == counter) {
        key = KEY_COUNTER;
      } else {
        const Piece piece = moving_piece(b, m);
        const Square to = move_to(m);
        key = h.butterfly[side][m & 0xFFF] + (*ss[-1].continuation)[piece][to] + (*ss[-2].continuation)[piece][to] +
              (*ss[-4].continuation)[piece][to] / 2;
      }
    }
  }

  // The next move, best key first; false when none is left.
  bool next(MoveEntry& out, int& key) {
    if (cursor_ == end_) return false;
    const std::ptrdiff_t at = cursor_ - begin_;
    std::ptrdiff_t best = at;
    for (std::ptrdiff_t i = at + 1; i < end_ - begin_; ++i)
      if (keys_[i] > keys_[best]) best = i;
    std::swap(begin_[at], begin_[best]);
    std::swap(keys_[at], keys_[best]);
    out = *cursor_++;
    key = keys_[at];
    return true;
  }

 private:
  MoveEntry* begin_;
  MoveEntry* end_;
  int* keys_;
  MoveEntry* cursor_ = begin_;
};

// Plays m from the node at ss and fills the child's record; false, with the
// move taken back, when it leaves the king capturable.
inline bool play(Context& c, ExtStack* ss, Move m, Piece piece, UndoRecord& undo) {
  Board& b = c.w.board;
  tt_prefetch(key_after(b, m), b.side_to_move ^ 1u);
  make(b, m, undo);
  if (side_to_move_attacks_king(b)) {
    unmake(b, m, undo);
    return false;
  }
  ss->move = m;
  ss->piece = piece;
  ss->continuation = &c.x.history.continuation[piece][move_to(m)];
  ExtStack* child = ss + 1;
  child->in_check = detect_check(b, child->check_info, m) != CHECK_NONE;
  return true;
}

// Writes the line into a text of moves, each followed by a blank.
void line_text(char* out, const Move* line, int length) {
  char* end = out + PV_BUFFER_SIZE - 8;
  *out = '\0';
  for (int i = 0; i < length && out < end; ++i) {
    out = move_to_text(out, line[i]);
    *out++ = ' ';
    *out = '\0';
  }
}

// Updates the statistics after a quiet move caused a cutoff: killers, the
// counter-move, the butterfly and continuation counters, and a malus for
// the quiet moves searched before it.
void update_quiet_stats(Context& c, ExtStack* ss, Move best, int depth, const Move* quiets, const Piece* pieces,
                        int quiet_count) {
  ExtHistory& h = c.x.history;
  const unsigned side = c.w.board.side_to_move;
  if (ss->killers[0] != best) {
    ss->killers[1] = ss->killers[0];
    ss->killers[0] = best;
  }
  if (ss[-1].move != 0) h.counter[ss[-1].piece][move_to(ss[-1].move)] = best;
  const int bonus = history_bonus(depth);
  for (int i = 0; i < quiet_count; ++i) {
    const int delta = quiets[i] == best ? bonus : -bonus;
    const Square to = move_to(quiets[i]);
    history_update(h.butterfly[side][quiets[i] & 0xFFF], delta);
    for (const int back : {1, 2, 4})
      if (ss[-back].move != 0) history_update((*ss[-back].continuation)[pieces[i]][to], delta);
  }
}

// Updates the capture counters: a bonus for the capture that caused the
// cutoff (when it was one), a malus for the captures searched before.
void update_capture_stats(Context& c, Move best, int depth, const Move* captures, const Piece* pieces,
                          const Piece* victims, int capture_count) {
  ExtHistory& h = c.x.history;
  const int bonus = history_bonus(depth);
  for (int i = 0; i < capture_count; ++i)
    history_update(h.capture[pieces[i]][move_to(captures[i])][captured_kind(victims[i])],
                   captures[i] == best ? bonus : -bonus);
}

template <Node NT>
int qsearch(Context& c, ExtStack* ss, int ply, int alpha, int beta);

// Ends a node that a capture or pawn move has just reached within the
// endgame tables: a win or loss with a score past every evaluation and below
// every mate (nearer the root scores more), a draw with the draw score; the
// result goes to the table.  False when the node is not probed.
bool probe_tables(Context& c, int ply, int depth, int& value) {
  SearchWorker& w = c.w;
  const Board& b = w.board;
  SyzygyWdl wdl;
  if (b.history_top->reversible_plies != 0 || depth < w.syzygy.probe_depth ||
      !syzygy_probeable(b, w.syzygy.probe_limit) || !syzygy_probe_wdl(b, wdl))
    return false;
  w.tb_hits.fetch_add(1, std::memory_order_relaxed);
  wdl = syzygy_effective_wdl(wdl, w.syzygy.rule50);
  value = wdl == SyzygyWdl::Win ? SYZYGY_WIN_SCORE - ply : wdl == SyzygyWdl::Loss ? ply - SYZYGY_WIN_SCORE : DRAW_SCORE;
  const Bound bound = wdl == SyzygyWdl::Win ? BOUND_LOWER : wdl == SyzygyWdl::Loss ? BOUND_UPPER : BOUND_EXACT;
  tt_store_replacing(b.position.key, b.side_to_move, depth, score_to_table(value, ply), bound, 0);
  return true;
}

// Alpha-beta search of the node at ss, `ply` plies below the root, with
// `depth` plies to go.
template <Node NT>
int search(Context& c, ExtStack* ss, int ply, int depth, int alpha, int beta, bool cut_node) {
  constexpr bool PV = NT == Node::Pv;
  SearchWorker& w = c.w;
  ExtWorker& x = c.x;
  Board& b = w.board;
  const SearchSettings& s = c.s;

  // Step 1. The horizon: the capture search takes over.
  if (depth <= 0) return qsearch<NT>(c, ss, ply, alpha, beta);

  // Step 2. The node: count it, end on a stop, at the deepest ply, or on a
  // draw by rule.
  count_node(c, ply);
  if (PV) ss->pv_length = 0;
  if (stop_now(c)) return 0;
  ListSpace space(x);
  if (ply >= EXT_MAX_PLY - 1 || !space.room() || b.history_depth() >= KEY_HISTORY_SIZE - 2)
    return ss->in_check ? 0 : static_evaluation(c);
  if (draw_in_search(b, ply)) return DRAW_SCORE;

  // Step 3. Mate distance: no line from here can be shorter than a mate now.
  if (s.mate_distance) {
    alpha = std::max(alpha, -EXT_MATE + ply);
    beta = std::min(beta, EXT_MATE - ply - 1);
    if (alpha >= beta) return alpha;
  }

  // Step 4. A castling the opponent has just made is settled by the first
  // generation of this position, which must then come first.
  MoveEntry* const begin = space.begin();
  MoveEntry* end = nullptr;
  if (opponent_castling_pending(b)) {
    end = generate_all(b, begin);
    if (end == nullptr) return EXT_MATE;
    x.list_top = end;
  }

  // Step 5. Table.  Away from the principal variation an entry deep enough
  // ends the node when its bound does.
  const Move excluded = ss->excluded;
  const TableRead read = excluded != 0 ? TableRead{-1, HashEntry{}} : tt_read(b.position.key, b.side_to_move);
  const bool tt_hit = read.slot >= 0 && tt_entry_generation(read.entry) != 0;
  const Move tt_move_word = read.slot >= 0 ? tt_move(read.entry) : 0;
  const int tt_depth_value = tt_hit ? static_cast<int>(tt_depth(read.entry)) : -1;
  const int tt_value = tt_hit ? score_from_table(tt_score(read.entry), ply) : 0;
  const Bound tt_bound_value = tt_hit ? tt_bound(read.entry) : BOUND_UPPER;
  if (!PV && tt_hit && tt_depth_value >= depth &&
      (tt_bound_value == BOUND_EXACT || (tt_bound_value == BOUND_LOWER ? tt_value >= beta : tt_value <= alpha)))
    return tt_value;

  // Step 5a. Endgame tables, right after a capture or pawn move.
  if (excluded == 0) {
    int table_value;
    if (probe_tables(c, ply, depth, table_value)) return table_value;
  }

  // Step 6. Static evaluation, and whether it rose over two plies.
  const bool in_check = ss->in_check;
  int eval = 0;
  bool improving = false;
  if (in_check) {
    ss->static_eval = -EXT_INFINITE;
  } else if (excluded != 0) {
    eval = ss->static_eval;
  } else {
    eval = ss->static_eval = static_evaluation(c);
    if (tt_hit &&
        (tt_bound_value == BOUND_EXACT || (tt_bound_value == BOUND_LOWER ? tt_value > eval : tt_value < eval)))
      eval = tt_value;
  }
  if (!in_check) {
    const int before = ss[-2].static_eval != -EXT_INFINITE ? ss[-2].static_eval : ss[-4].static_eval;
    improving = before == -EXT_INFINITE || ss->static_eval > before;
  }
  (ss + 1)->killers[0] = (ss + 1)->killers[1] = 0;

  if (!PV && !in_check && excluded == 0) {
    // Step 7. Razoring: far below alpha near the leaves, the capture search
    // decides.
    if (s.razoring && depth <= RAZOR_DEPTH && alpha < EXT_MATE_BOUND && eval + RAZOR_MARGIN * depth * depth < alpha) {
      const int v = qsearch<Node::NonPv>(c, ss, ply, alpha - 1, alpha);
      if (v < alpha) return v;
    }

    // Step 8. Reverse futility: far above beta near the leaves.
    if (s.reverse_futility && depth <= RFP_DEPTH && eval < EXT_MATE_BOUND &&
        eval - RFP_MARGIN * (depth - (improving ? 1 : 0)) >= beta)
      return (eval + beta) / 2;

    // Step 9. Null move: a pass that still holds beta ends the node.
    if (s.null_move && depth >= NULL_MOVE_DEPTH && eval >= beta && ss->static_eval >= beta - 20 * depth &&
        ss[-1].move != 0 && beta > -EXT_MATE_BOUND && has_pieces(b)) {
      const int r = 3 + depth / 3 + std::min((eval - beta) / 200, 3);
      UndoRecord undo;
      make_null(b, undo);
      ss->move = 0;
      ss->piece = EMPTY;
      ss->continuation = &x.history.continuation[EMPTY][0];
      (ss + 1)->in_check = false;
      (ss + 1)->excluded = 0;
      const int v = -search<Node::NonPv>(c, ss + 1, ply + 1, depth - r, -beta, -beta + 1, !cut_node);
      unmake_null(b, undo);
      if (stop_now(c)) return 0;
      if (v >= beta) return v >= EXT_MATE_BOUND ? beta : v;
    }
  }

  // Step 10. Internal iterative reduction: without a table move, a node
  // expected to matter is searched a ply shallower.
  if (s.iir && depth >= IIR_DEPTH && tt_move_word == 0 && (PV || cut_node)) --depth;

  // Step 11. The list, its order.
  if (end == nullptr) end = generate_all(b, begin);
  if (end == nullptr) return EXT_MATE;  // the previous move left its king capturable
  x.list_top = end;
  UndoRecord undo;
  save_undo(b, undo);
  MovePicker picker(x, begin, end);
  picker.score(c, ss, tt_move_word, false);

  // Step 12. Every move.
  const int old_alpha = alpha;
  int best = -EXT_INFINITE;
  Move best_move = 0;
  int move_count = 0;
  Move quiets[64];
  Piece quiet_pieces[64];
  int quiet_count = 0;
  Move captures[32];
  Piece capture_pieces[32];
  Piece capture_victims[32];
  int capture_count = 0;
  const int lmp_limit = (3 + depth * depth) / (improving ? 1 : 2);
  MoveEntry e;
  int key;
  while (picker.next(e, key)) {
    const Move m = e.move;
    if (m == excluded) continue;
    const bool quiet = is_quiet(m);
    const Piece piece = moving_piece(b, m);
    const Piece victim = captured_piece(b, m);

    // Step 13. Pruning of captures at shallow depth, once a line that is
    // not mated is found: those that lose too much by exchange, unless they
    // give check (a sacrifice that opens the king; tested once made).
    const bool may_prune = ply > 0 && best > -EXT_MATE_BOUND && has_pieces(b);
    const int lmr_depth = std::max(depth - 1 - reduction(depth, move_count + 1), 0);
    const bool losing_capture = may_prune && !quiet && s.see_pruning && depth < SEE_DEPTH &&
                                e.score < LOSING_EXCHANGE_SCORE && exchange_value(b, e) < -SEE_CAPTURE_MARGIN * depth;

    // Step 14. Extensions: a singular table move, a check.
    int extension = 0;
    if (s.singular && ply > 0 && m == tt_move_word && excluded == 0 && depth >= SINGULAR_DEPTH &&
        tt_depth_value >= depth - 3 && tt_bound_value != BOUND_UPPER && std::abs(tt_value) < EXT_MATE_BOUND &&
        ply < 2 * x.root_depth) {
      const int singular_beta = tt_value - 2 * depth;
      ss->excluded = m;
      const int v = search<Node::NonPv>(c, ss, ply, (depth - 1) / 2, singular_beta - 1, singular_beta, cut_node);
      ss->excluded = 0;
      if (stop_now(c)) return 0;
      if (v < singular_beta)
        extension = 1;
      else if (singular_beta >= beta)
        return singular_beta;
      else if (tt_value >= beta)
        extension = -1;
    }
    if (!play(c, ss, m, piece, undo)) continue;
    ExtStack* child = ss + 1;
    if (losing_capture && !child->in_check) {
      unmake(b, m, undo);
      continue;
    }

    // Step 15. Pruning of quiet moves that give no check at shallow depth:
    // late ones, those with a poor history, those far below alpha and those
    // that lose material by exchange.
    if (may_prune && quiet && !child->in_check && extension == 0) {
      bool prune = false;
      if (s.lmp && move_count >= lmp_limit) {
        prune = true;
      } else if (s.history_pruning && lmr_depth < HISTORY_PRUNE_DEPTH && key < KEY_COUNTER &&
                 key < -HISTORY_PRUNE_STEP * depth) {
        prune = true;
      } else if (s.futility && !in_check && lmr_depth < FUTILITY_DEPTH && alpha < EXT_MATE_BOUND &&
                 ss->static_eval + FUTILITY_BASE + FUTILITY_STEP * lmr_depth <= alpha) {
        prune = true;
      }
      if (!prune && s.see_pruning && lmr_depth < SEE_DEPTH) {
        unmake(b, m, undo);
        prune = exchange_value(b, e) < -SEE_QUIET_MARGIN * lmr_depth * lmr_depth;
        if (!prune) make(b, m, undo);
      } else if (prune) {
        unmake(b, m, undo);
      }
      if (prune) continue;
    }
    ++move_count;
    child->excluded = 0;
    if (extension == 0 && s.check_extension && child->in_check && ply < 2 * x.root_depth) extension = 1;
    const int new_depth = depth - 1 + extension;

    // Step 16. Late moves: reduced with a zero window, searched again at
    // full depth when they beat alpha, and inside the window on the
    // principal variation when they land there.
    int v = 0;
    if (s.reductions && new_depth >= 2 && move_count > 1 + (PV ? 1 : 0) && (quiet || key < KEY_GOOD_CAPTURE)) {
      int r = reduction(depth, move_count);
      r += PV ? 0 : 1;
      r += improving ? 0 : 1;
      r += cut_node ? 1 : 0;
      r -= child->in_check ? 1 : 0;
      if (quiet && key < KEY_COUNTER) r -= std::clamp(key / LMR_HISTORY_DIVISOR, -2, 2);
      if (quiet && key >= KEY_COUNTER) r -= 1;
      const int reduced = std::clamp(new_depth - r, 1, new_depth);
      v = -search<Node::NonPv>(c, child, ply + 1, reduced, -alpha - 1, -alpha, true);
      if (v > alpha && reduced < new_depth)
        v = -search<Node::NonPv>(c, child, ply + 1, new_depth, -alpha - 1, -alpha, !cut_node);
    } else if (!PV || move_count > 1 || !s.pvs) {
      if (s.pvs)
        v = -search<Node::NonPv>(c, child, ply + 1, new_depth, -alpha - 1, -alpha, !cut_node);
      else
        v = -search<NT>(c, child, ply + 1, new_depth, -beta, -alpha, false);
    }
    if (PV && s.pvs && (move_count == 1 || (v > alpha && v < beta)))
      v = -search<Node::Pv>(c, child, ply + 1, new_depth, -beta, -alpha, false);
    unmake(b, m, undo);
    if (stop_now(c)) return 0;

    // Step 17. The best so far, the line, the cutoff.
    if (v > best) {
      best = v;
      if (v > alpha) {
        best_move = m;
        if (PV) {
          ss->take_line(m, *child);
        }
        if (v >= beta) break;
        alpha = v;
      }
    }
    if (m != best_move) {
      if (quiet && quiet_count < 64) {
        quiet_pieces[quiet_count] = piece;
        quiets[quiet_count++] = m;
      } else if (!quiet && capture_count < 32) {
        capture_pieces[capture_count] = piece;
        capture_victims[capture_count] = victim;
        captures[capture_count++] = m;
      }
    }
  }

  // Step 18. No legal move: mate or stalemate (or, in a singular test, a
  // table move alone).
  if (move_count == 0) return excluded != 0 ? alpha : in_check ? -EXT_MATE + ply : DRAW_SCORE;

  // Step 19. Statistics of the cutoff.
  if (best >= beta) {
    if (is_quiet(best_move)) {
      const Piece piece = moving_piece(b, best_move);
      if (quiet_count < 64) {
        quiet_pieces[quiet_count] = piece;
        quiets[quiet_count++] = best_move;
      }
      update_quiet_stats(c, ss, best_move, depth, quiets, quiet_pieces, quiet_count);
    } else if (capture_count < 32) {
      capture_pieces[capture_count] = moving_piece(b, best_move);
      capture_victims[capture_count] = captured_piece(b, best_move);
      captures[capture_count++] = best_move;
    }
    update_capture_stats(c, best_move, depth, captures, capture_pieces, capture_victims, capture_count);
  }

  // Step 20. Table.
  if (excluded == 0) {
    const Bound bound = best >= beta ? BOUND_LOWER : (PV && best > old_alpha) ? BOUND_EXACT : BOUND_UPPER;
    tt_store_replacing(b.position.key, b.side_to_move, depth, score_to_table(best, ply), bound,
                       best_move != 0 ? best_move : tt_move_word);
  }
  return best;
}

// Searches the captures (every evasion in check) of the node at ss.
template <Node NT>
int qsearch(Context& c, ExtStack* ss, int ply, int alpha, int beta) {
  constexpr bool PV = NT == Node::Pv;
  SearchWorker& w = c.w;
  ExtWorker& x = c.x;
  Board& b = w.board;
  const SearchSettings& s = c.s;

  // Step 1. The node.
  count_node(c, ply);
  if (PV) ss->pv_length = 0;
  if (stop_now(c)) return 0;
  ListSpace space(x);
  const bool in_check = ss->in_check;
  if (ply >= EXT_MAX_PLY - 1 || !space.room() || b.history_depth() >= KEY_HISTORY_SIZE - 2)
    return in_check ? 0 : static_evaluation(c);

  // Step 2. A castling just made is settled first (see search, step 4).
  MoveEntry* const begin = space.begin();
  MoveEntry* end = nullptr;
  const bool settle_first = opponent_castling_pending(b);
  if (settle_first) {
    end = in_check ? generate_evasions(b, begin, ss->check_info) : generate_captures(b, begin);
    if (end == nullptr) return EXT_MATE;
  }

  // Step 3. Table: every entry is deep enough.
  const TableRead read = tt_read(b.position.key, b.side_to_move);
  const bool tt_hit = read.slot >= 0 && tt_entry_generation(read.entry) != 0;
  const Move tt_move_word = read.slot >= 0 ? tt_move(read.entry) : 0;
  const int tt_value = tt_hit ? score_from_table(tt_score(read.entry), ply) : 0;
  const Bound tt_bound_value = tt_hit ? tt_bound(read.entry) : BOUND_UPPER;
  if (!PV && tt_hit &&
      (tt_bound_value == BOUND_EXACT || (tt_bound_value == BOUND_LOWER ? tt_value >= beta : tt_value <= alpha)))
    return tt_value;

  // Step 4. Stand pat out of check.
  int best = -EXT_INFINITE;
  int futility_base = -EXT_INFINITE;
  if (!in_check) {
    int eval = ss->static_eval = static_evaluation(c);
    if (tt_hit &&
        (tt_bound_value == BOUND_EXACT || (tt_bound_value == BOUND_LOWER ? tt_value > eval : tt_value < eval)))
      eval = tt_value;
    if (eval >= beta) return eval;
    if (eval > alpha) alpha = eval;
    best = eval;
    futility_base = ss->static_eval + QS_DELTA_MARGIN;
  } else {
    ss->static_eval = -EXT_INFINITE;
  }

  // Step 5. The list, its order.
  if (end == nullptr) end = in_check ? generate_evasions(b, begin, ss->check_info) : generate_captures(b, begin);
  if (end == nullptr) return EXT_MATE;
  x.list_top = end;
  UndoRecord undo;
  save_undo(b, undo);
  MovePicker picker(x, begin, end);
  picker.score(c, ss, tt_move_word, !in_check);

  // Step 6. Every move; out of check, losing captures and captures that
  // cannot bring the score near alpha are skipped (an even exchange is
  // searched while the stand-pat score is near alpha).
  const int old_alpha = alpha;
  Move best_move = 0;
  int move_count = 0;
  MoveEntry e;
  int key;
  while (picker.next(e, key)) {
    const Move m = e.move;
    const Piece victim = captured_piece(b, m);
    if (!in_check && s.qs_pruning) {
      if (!is_promotion(m) && futility_base + PieceValue[victim] <= alpha) {
        best = std::max(best, futility_base + PieceValue[victim]);
        continue;
      }
      if (exchange_value(b, e) < std::max(0, alpha - ss->static_eval - QS_SEE_MARGIN)) continue;
    }
    if (!play(c, ss, m, moving_piece(b, m), undo)) continue;
    ++move_count;
    ExtStack* child = ss + 1;
    child->excluded = 0;
    const int v = -qsearch<NT>(c, child, ply + 1, -beta, -alpha);
    unmake(b, m, undo);
    if (stop_now(c)) return 0;
    if (v > best) {
      best = v;
      if (v > alpha) {
        best_move = m;
        if (PV) {
          ss->take_line(m, *child);
        }
        if (v >= beta) break;
        alpha = v;
      }
    }
  }

  // Step 7. Mated, or the result.
  if (in_check && move_count == 0) return -EXT_MATE + ply;
  const Bound bound = best >= beta ? BOUND_LOWER : (PV && best > old_alpha) ? BOUND_EXACT : BOUND_UPPER;
  tt_store_replacing(b.position.key, b.side_to_move, 0, score_to_table(best, ply), bound,
                     best_move != 0 ? best_move : tt_move_word);
  return best;
}

// The last line reported: the answer is its first move.
struct Reported {
  Move move = 0;
  int score = 0;
  unsigned depth = 0;
};

// Tells the observer of a line of the root, and keeps it as the answer.
void report_line(Context& c, SearchObserver& observer, Reported& reported, const Move* line, int length, int score,
                 bool completed, bool lower_bound) {
  SearchWorker& w = c.w;
  line_text(w.pv, line, length);
  const IterationReport report{static_cast<unsigned>(c.x.root_depth),
                               static_cast<std::int16_t>(score),
                               search_nodes(w),
                               search_elapsed_ms(w),
                               w.pv,
                               static_cast<unsigned>(c.x.sel_depth)};
  if (completed)
    observer.iteration_done(report);
  else
    observer.best_move_changed(report, lower_bound);
  reported = Reported{line[0], score, report.depth};
}

// Searches the root moves from place `first` on once at `depth` with the
// window; moves the best to place `first` and reports each new best after
// the first move searched.
int root_search(Context& c, SearchObserver& observer, Reported& reported, int depth, int alpha, int beta, int first) {
  SearchWorker& w = c.w;
  ExtWorker& x = c.x;
  Board& b = w.board;
  const SearchSettings& s = c.s;
  ExtStack* ss = x.stack + STACK_BELOW_ROOT;
  count_node(c, 0);
  ss->pv_length = 0;
  (ss + 1)->killers[0] = (ss + 1)->killers[1] = 0;
  UndoRecord undo;
  save_undo(b, undo);
  int best = -EXT_INFINITE;
  int best_index = -1;
  for (int i = first; i < x.root_count; ++i) {
    const Move m = x.root[i].move;
    w.progress.depth.store(static_cast<unsigned>(depth), std::memory_order_relaxed);
    w.progress.root_index.store(i, std::memory_order_relaxed);
    w.progress.root_count.store(x.root_count, std::memory_order_relaxed);
    w.progress.move.store(m, std::memory_order_relaxed);
    const bool quiet = is_quiet(m);
    if (!play(c, ss, m, moving_piece(b, m), undo)) continue;
    ExtStack* child = ss + 1;
    child->excluded = 0;
    const int new_depth = depth - 1 + (s.check_extension && child->in_check ? 1 : 0);
    int v;
    if (i == first || !s.pvs) {
      v = -search<Node::Pv>(c, child, 1, new_depth, -beta, -alpha, false);
    } else {
      const int searched = i - first;
      int r = s.reductions && quiet && depth >= 3 && searched >= 3 && !child->in_check
                  ? std::max(reduction(depth, searched + 1) - 1, 0)
                  : 0;
      r = std::min(r, new_depth - 1);
      v = -search<Node::NonPv>(c, child, 1, new_depth - r, -alpha - 1, -alpha, true);
      if (v > alpha && r > 0) v = -search<Node::NonPv>(c, child, 1, new_depth, -alpha - 1, -alpha, false);
      if (v > alpha && v < beta) v = -search<Node::Pv>(c, child, 1, new_depth, -beta, -alpha, false);
    }
    unmake(b, m, undo);
    if (stop_now(c)) break;
    x.root[i].score = static_cast<std::int16_t>(v);
    if (v > best) {
      best = v;
      if (v > alpha) {
        best_index = i;
        ss->take_line(m, *child);
        // A new best after the first move is shown at once, but for the
        // last move inside the window: the iteration's own line follows
        // with the same words.
        if (i > first && (i + 1 < x.root_count || v >= beta))
          report_line(c, observer, reported, ss->pv, ss->pv_length, v, false, v >= beta);
        if (v >= beta) break;
        alpha = v;
      }
    }
  }
  if (best_index > first) std::rotate(x.root + first, x.root + best_index, x.root + best_index + 1);
  return best;
}

// One iteration's search of the root from its move `first` on, within a
// window around the previous value that widens while the value falls
// outside it (the widest window at the first depths and around a mate).
// With `signal_fail_low` a value below the window is told to the clock,
// which may give the move more time.
int aspiration_search(Context& c, SearchObserver& observer, Reported& reported, int depth, int previous, int first,
                      bool signal_fail_low) {
  int delta = ASPIRATION_DELTA;
  int alpha = -EXT_INFINITE;
  int beta = EXT_INFINITE;
  if (c.s.aspiration && depth >= ASPIRATION_DEPTH && std::abs(previous) < EXT_MATE_BOUND) {
    alpha = std::max(previous - delta, -EXT_INFINITE);
    beta = std::min(previous + delta, EXT_INFINITE);
  }
  for (;;) {
    const int v = root_search(c, observer, reported, depth, alpha, beta, first);
    if (stop_now(c)) return v;
    if (v <= alpha) {
      beta = (alpha + beta) / 2;
      alpha = std::max(v - delta, -EXT_INFINITE);
      if (signal_fail_low) c.w.signals.failing_low.store(true, std::memory_order_relaxed);
    } else if (v >= beta) {
      beta = std::min(v + delta, EXT_INFINITE);
    } else {
      return v;
    }
    delta += delta / 2;
  }
}

// One line of an iteration of a search of several lines.
struct FoundLine {
  Move move = 0;
  int score = 0;
  std::string pv;
};

// Step 3 and on for several lines: every iteration searches line k over the
// root moves after the k lines before it, each line with a window around
// its own last value, and reports the lines best first once all of them are
// done.  The answer is line 1 of the last completed iteration.
Move search_lines(Context& c, SearchObserver& observer, int deepest, bool restricted, int lines) {
  SearchWorker& w = c.w;
  ExtWorker& x = c.x;
  Board& board = w.board;
  ExtStack* const root = x.stack + STACK_BELOW_ROOT;
  // The passes over the root report their new bests to nobody.
  SearchObserver nobody;
  Reported scratch;
  Reported reported;
  std::vector<int> last(static_cast<std::size_t>(lines), 0);
  std::vector<FoundLine> found;
  for (int depth = 1; depth <= deepest; ++depth) {
    x.root_depth = depth;
    found.clear();
    for (int k = 0; k < lines; ++k) {
      // Step 3a. Line k within its aspiration window.
      const int v = aspiration_search(c, nobody, scratch, depth, last[static_cast<std::size_t>(k)], k, false);
      if (stop_now(c)) break;
      // Step 3b. Its line, and for line 1 the root's entry.
      if (k == 0 && !restricted)
        tt_store_replacing(board.position.key, board.side_to_move, depth, score_to_table(v, 0), BOUND_EXACT,
                           x.root[0].move);
      if (root->pv_length == 0 || root->pv[0] != x.root[k].move) {
        root->pv[0] = x.root[k].move;
        root->pv_length = 1;
      }
      char text[PV_BUFFER_SIZE];
      line_text(text, root->pv, root->pv_length);
      found.push_back(FoundLine{x.root[k].move, v, text});
    }
    if (static_cast<int>(found.size()) < lines) break;

    // Step 4. The lines best first, the root list's front in their order.
    std::stable_sort(found.begin(), found.end(),
                     [](const FoundLine& a, const FoundLine& b) { return a.score > b.score; });
    x.completed_depth = depth;
    w.seldepth = static_cast<unsigned>(x.sel_depth);
    w.iteration_depth = static_cast<unsigned>(depth);
    for (int k = 0; k < lines; ++k) {
      const FoundLine& line = found[static_cast<std::size_t>(k)];
      x.root[k] = MoveEntry{static_cast<std::int16_t>(line.score), line.move};
      last[static_cast<std::size_t>(k)] = line.score;
      observer.iteration_done(IterationReport{static_cast<unsigned>(depth), static_cast<std::int16_t>(line.score),
                                              search_nodes(w), search_elapsed_ms(w), line.pv.c_str(),
                                              static_cast<unsigned>(x.sel_depth), 0, static_cast<unsigned>(k + 1)});
    }
    std::snprintf(w.pv, sizeof w.pv, "%s", found[0].pv.c_str());
    reported = Reported{found[0].move, found[0].score, static_cast<unsigned>(depth)};

    // Step 5. The end: a mate within half the depth for every line (the
    // others still have something to show), a request, the clock.
    const bool all_mates = std::all_of(found.begin(), found.end(), [depth](const FoundLine& line) {
      return 2 * (EXT_MATE - std::abs(line.score)) <= depth;
    });
    if (all_mates) {
      observer.mate_found(static_cast<std::int16_t>(found[0].score));
      break;
    }
    if (w.signals.finish_iteration.load(std::memory_order_relaxed)) {
      observer.iteration_finished_on_request();
      break;
    }
    if (w.signals.no_new_iteration.load(std::memory_order_relaxed)) break;
  }

  // Step 6. The answer.
  MoveEntry* const answer = w.root_moves();
  answer[0] = MoveEntry{static_cast<std::int16_t>(reported.score), reported.move};
  w.iteration_depth = reported.depth;
  observer.search_done(false, answer[0].score);
  w.observer = nullptr;
  w.settings = SearchSettings{};
  return answer[0].move;
}

}  // namespace

// Searches with increasing depth, each iteration within a window around the
// last score that widens while the score falls outside it.
Move ext_iterative_deepening(SearchWorker& w, const SearchLimits& limits, SearchObserver& observer) {
  // Step 1. The worker's records, the limits, the clock.
  if (!w.ext) w.ext.reset(new ExtWorker);
  ExtWorker& x = *w.ext;
  Context c{w, x, limits.settings};
  Board& board = w.board;
  MoveEntry* const answer = w.root_moves();
  w.first_node = w.nodes;
  w.seldepth = 0;
  w.node_stop = limits.nodes == 0 || limits.nodes > UINT64_MAX - w.nodes ? UINT64_MAX : w.nodes + limits.nodes;
  w.started = std::chrono::steady_clock::now();
  w.observer = &observer;
  w.settings = limits.settings;
  w.signals.failing_low.store(false, std::memory_order_relaxed);
  w.progress.start(1);
  w.pv[0] = '\0';
  x.completed_depth = 0;
  x.sel_depth = 0;
  x.list_top = x.lists;
  for (ExtStack& record : x.stack) {
    record.move = 0;
    record.piece = EMPTY;
    record.excluded = 0;
    record.killers[0] = record.killers[1] = 0;
    record.static_eval = -EXT_INFINITE;
    record.in_check = false;
    record.continuation = &x.history.continuation[EMPTY][0];
    record.pv_length = 0;
  }
  const int deepest = static_cast<int>(std::clamp(limits.depth, 1u, static_cast<unsigned>(DEEPEST_EXT_ITERATION)));
  const bool restricted = limits.root_choice_count > 0 && limits.root_choice_count <= MAX_ROOT_CHOICES;

  // Step 2. The root list: the legal moves, the table's move first.
  x.root_count = keep_root_choices(limits, x.root, generate_legal_moves(board, x.root));
  ExtStack* root = x.stack + STACK_BELOW_ROOT;
  root->in_check = side_to_move_in_check(board);
  char fen[128];
  fen_write(board, fen);
  observer.search_started(fen);
  if (x.root_count == 0) {
    answer[0] = root->in_check ? MoveEntry{static_cast<std::int16_t>(-EXT_MATE), MOVE_MATED}
                               : MoveEntry{DRAW_SCORE, MOVE_STALEMATE};
    std::strcpy(w.pv, root->in_check ? "# " : "1/2 - 1/2 (stalemate)");
    observer.iteration_done(IterationReport{1, answer[0].score, search_nodes(w), search_elapsed_ms(w), w.pv, 0});
    observer.search_done(false, answer[0].score);
    w.iteration_depth = 1;
    w.observer = nullptr;
    w.settings = SearchSettings{};
    return answer[0].move;
  }
  {
    const TableRead read = tt_read(board.position.key, board.side_to_move);
    const Move table_move = read.slot >= 0 ? tt_move(read.entry) : 0;
    for (int i = 0; i < x.root_count; ++i)
      if (x.root[i].move == table_move) std::rotate(x.root, x.root + i, x.root + i + 1);
    std::stable_sort(x.root + (x.root[0].move == table_move ? 1 : 0), x.root + x.root_count,
                     [](const MoveEntry& a, const MoveEntry& b) { return a.score > b.score; });
  }

  if (limits.lines > 1)
    return search_lines(c, observer, deepest, restricted, std::min({limits.lines, x.root_count, MAX_SEARCH_LINES}));

  // Step 3. Iterations.
  Reported reported;
  int score = 0;
  for (int depth = 1; depth <= deepest; ++depth) {
    x.root_depth = depth;
    const int v = aspiration_search(c, observer, reported, depth, score, 0, true);
    if (stop_now(c)) break;
    w.signals.failing_low.store(false, std::memory_order_relaxed);
    score = v;
    x.completed_depth = depth;
    w.seldepth = static_cast<unsigned>(x.sel_depth);
    w.iteration_depth = static_cast<unsigned>(depth);
    if (!restricted)
      tt_store_replacing(board.position.key, board.side_to_move, depth, score_to_table(v, 0), BOUND_EXACT,
                         x.root[0].move);
    ExtStack* ss = root;
    if (ss->pv_length == 0 || ss->pv[0] != x.root[0].move) {
      ss->pv[0] = x.root[0].move;
      ss->pv_length = 1;
    }
    report_line(c, observer, reported, ss->pv, ss->pv_length, v, true, false);

    // Step 4. The end: a mate found within half the depth (a shorter one
    // would have shown by then), a request, the clock.
    if (2 * (EXT_MATE - std::abs(v)) <= depth) {
      observer.mate_found(static_cast<std::int16_t>(v));
      break;
    }
    if (w.signals.finish_iteration.load(std::memory_order_relaxed)) {
      observer.iteration_finished_on_request();
      break;
    }
    if (w.signals.no_new_iteration.load(std::memory_order_relaxed)) break;
  }

  // Step 5. The answer: the first move of the last line reported.
  answer[0] = MoveEntry{static_cast<std::int16_t>(reported.score), reported.move};
  w.iteration_depth = reported.depth;
  observer.search_done(false, answer[0].score);
  w.observer = nullptr;
  w.settings = SearchSettings{};
  return answer[0].move;
}

void ext_clear_history(SearchWorker& w) {
  if (w.ext) w.ext->history = ExtHistory{};
}
