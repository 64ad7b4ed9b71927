// The search's reports to its observer, and the principal variation read
// back from slot 0 of the transposition table.
#include "search/report.h"

#include <chrono>

#include "board/makemove.h"
#include "board/notation.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "search/stack.h"
#include "search/tt.h"

namespace {

constexpr char STALEMATE_TEXT[] = "1/2 - 1/2 (stalemate)";

inline char* append(char* out, const char* text) {
  while (*text != '\0') *out++ = *text++;
  *out = '\0';
  return out;
}

// True when the side to move's generator produces the move here.  Generation
// settles a castling the opponent has just made; the caller puts that back.
bool is_generated_move(Board& board, Move move) {
  // Not the move stack: the root list lives at its start.
  MoveEntry moves[MAX_MOVES];
  const MoveEntry* end = generate_all(board, moves);
  if (end == nullptr) return false;
  for (const MoveEntry* e = moves; e < end; ++e)
    if (e->move == move) return true;
  return false;
}

}  // namespace

// Writes at most n moves of the principal variation held in slot 0 of the
// table, each followed by a blank, and leaves the position as it found it.
void pv_text(SearchWorker& worker, char* buffer, unsigned n) {
  *buffer = '\0';
  if (n == 0) return;
  Board& board = worker.board;
  Position& position = board.position;

  // Step 1. Only slot 0 counts.
  const TableRead read = tt_read(position.key, board.side_to_move);
  if (read.slot != 0) {
    append(buffer, "NOE ");
    return;
  }

  // Step 2. Game ends.
  const Move move = tt_move(read.entry);
  if (move == MOVE_MATED) {
    append(buffer, "# ");
    return;
  }
  if (move == MOVE_STALEMATE) {
    append(buffer, STALEMATE_TEXT);
    return;
  }

  // Step 3. A slot without a move, a move that is not one of this position
  // (an entry of a colliding key), or no room left to go deeper ends the line.
  if (move == 0) return;
  if (worker.current_ply + 1 >= worker.ply_stack + PLY_STACK_SIZE || board.history_depth() + 1 >= KEY_HISTORY_SIZE)
    return;
  const Square kings[2] = {position.king_square[0], position.king_square[1]};
  const std::uint16_t flags = position.castle_flags;
  const bool playable = is_generated_move(board, move);
  if (!playable) {
    position.king_square[0] = kings[0];
    position.king_square[1] = kings[1];
    position.castle_flags = flags;
    return;
  }

  // Step 4. Write the move and follow the variation one ply deeper.
  pv_text_after(worker, buffer, move, n);
  position.king_square[0] = kings[0];
  position.king_square[1] = kings[1];
  position.castle_flags = flags;
}

// Writes the move, then follows the table's variation one ply deeper.
void pv_text_after(SearchWorker& worker, char* buffer, Move move, unsigned n) {
  *buffer = '\0';
  if (n == 0) return;
  Board& board = worker.board;
  Position& position = board.position;
  if (worker.current_ply + 1 >= worker.ply_stack + PLY_STACK_SIZE || board.history_depth() + 1 >= KEY_HISTORY_SIZE)
    return;
  const Square kings[2] = {position.king_square[0], position.king_square[1]};
  const std::uint16_t flags = position.castle_flags;
  char* out = move_to_text(buffer, move);
  *out++ = ' ';
  *out = '\0';
  UndoRecord undo;
  save_undo(board, undo);
  make(board, move, undo);
  ++worker.current_ply;
  pv_text(worker, out, n - 1);
  --worker.current_ply;
  unmake(board, move, undo);
  position.king_square[0] = kings[0];
  position.king_square[1] = kings[1];
  position.castle_flags = flags;
}

std::uint64_t search_elapsed_ms(const SearchWorker& worker) {
  const auto elapsed = std::chrono::steady_clock::now() - worker.started;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::uint64_t search_nodes(const SearchWorker& worker) {
  std::uint64_t nodes = worker.nodes - worker.first_node;
  for (const SearchWorker* helper : worker.helpers) nodes += helper->progress.nodes.load(std::memory_order_relaxed);
  return nodes;
}

// Reads the table and takes the board back as it was.
void report_new_best(SearchWorker& worker, Move move, std::int16_t value, bool lower_bound) {
  if (worker.observer == nullptr) return;
  char line[PV_BUFFER_SIZE];
  pv_text_after(worker, line, move, worker.iteration_depth);
  worker.observer->best_move_changed(IterationReport{worker.iteration_depth, value, search_nodes(worker),
                                                     search_elapsed_ms(worker), line, worker.seldepth},
                                     lower_bound);
}

void report_iteration(SearchWorker& worker, std::int16_t value) {
  if (worker.root_choice_count != 0)
    pv_text_after(worker, worker.pv, worker.root_moves()[0].move, worker.iteration_depth);
  else
    pv_text(worker, worker.pv, worker.iteration_depth);
  if (worker.observer == nullptr) return;
  worker.observer->iteration_done(IterationReport{worker.iteration_depth, value, search_nodes(worker),
                                                  search_elapsed_ms(worker), worker.pv, worker.seldepth});
}

void report_answer(SearchWorker& worker, unsigned depth) {
  const MoveEntry answer = worker.root_moves()[0];
  if (worker.observer == nullptr || depth == 0 || answer.move == 0 || answer.move == MOVE_MATED ||
      answer.move == MOVE_STALEMATE)
    return;
  char line[PV_BUFFER_SIZE];
  pv_text_after(worker, line, answer.move, depth);
  worker.observer->answer_line(
      IterationReport{depth, answer.score, search_nodes(worker), search_elapsed_ms(worker), line, worker.seldepth});
}
