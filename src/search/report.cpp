// Texts of the search log: the principal variation read back from slot 0 of
// the transposition table.
#include "search/report.h"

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
