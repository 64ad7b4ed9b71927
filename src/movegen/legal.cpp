// Legal moves of a board, outside the search.
#include "movegen/legal.h"

#include "board/makemove.h"
#include "board/position.h"

namespace {

// Makes a generated move and asks the opponent's generator whether the king
// was left capturable; takes the move back.  `undo` holds the state saved
// in this position.
bool survives_reply(Board& board, Move move, UndoRecord& undo) {
  MoveEntry replies[MAX_MOVES];
  make(board, move, undo);
  const bool legal = generate_all(board, replies) != nullptr;
  unmake(board, move, undo);
  return legal;
}

}  // namespace

int generate_legal_moves(Board& board, MoveEntry* out) {
  MoveEntry candidates[MAX_MOVES];
  MoveEntry* end = generate_all(board, candidates);
  if (end == nullptr) return 0;
  UndoRecord undo;
  save_undo(board, undo);
  int count = 0;
  for (const MoveEntry* e = candidates; e < end; ++e)
    if (en_passant_is_real(board, e->move) && survives_reply(board, e->move, undo)) out[count++] = *e;
  return count;
}

bool is_legal_move(Board& board, Move move) {
  if (move == 0 || !en_passant_is_real(board, move)) return false;
  MoveEntry candidates[MAX_MOVES];
  MoveEntry* end = generate_all(board, candidates);
  if (end == nullptr) return false;
  for (const MoveEntry* e = candidates; e < end; ++e) {
    if (e->move != move) continue;
    UndoRecord undo;
    save_undo(board, undo);
    return survives_reply(board, move, undo);
  }
  return false;
}

bool en_passant_is_real(const Board& board, Move move) {
  if (move_kind(move) != MoveKind::EnPassant) return true;
  const unsigned to = move_to(move);
  return to == board.position.ep_square && en_passant_target_valid(board.position, board.side_to_move, to);
}

bool side_to_move_in_check(Board& board) {
  MoveEntry replies[MAX_MOVES];
  board.side_to_move ^= 1;
  const bool in_check = generate_all(board, replies) == nullptr;
  board.side_to_move ^= 1;
  return in_check;
}
