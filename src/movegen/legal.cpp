// Legal moves of the global position, outside the search.
#include "movegen/legal.h"

#include "board/makemove.h"
#include "board/position.h"

namespace {

// Move lists of the legality tests (never the search's move stack).
MoveEntry candidate_moves[MAX_MOVES];
MoveEntry reply_moves[MAX_MOVES];

// Makes a generated move and asks the opponent's generator whether the king
// was left capturable; takes the move back.  `undo` holds the state saved
// in this position.
bool survives_reply(Move move, UndoRecord& undo) {
  make(move, undo);
  const bool legal = generate_all(reply_moves) != nullptr;
  unmake(move, undo);
  return legal;
}

}  // namespace

int generate_legal_moves(MoveEntry* out) {
  MoveEntry* end = generate_all(candidate_moves);
  if (end == nullptr) return 0;
  UndoRecord undo;
  save_undo(undo);
  int count = 0;
  for (const MoveEntry* e = candidate_moves; e < end; ++e)
    if (en_passant_is_real(e->move) && survives_reply(e->move, undo)) out[count++] = *e;
  return count;
}

bool is_legal_move(Move move) {
  if (move == 0 || !en_passant_is_real(move)) return false;
  MoveEntry* end = generate_all(candidate_moves);
  if (end == nullptr) return false;
  for (const MoveEntry* e = candidate_moves; e < end; ++e) {
    if (e->move != move) continue;
    UndoRecord undo;
    save_undo(undo);
    return survives_reply(move, undo);
  }
  return false;
}

bool en_passant_is_real(Move move) {
  if (move_kind(move) != MoveKind::EnPassant) return true;
  const unsigned to = move_to(move);
  return to == position.ep_square && en_passant_target_valid(to);
}

bool side_to_move_in_check() {
  side_to_move ^= 1;
  const bool in_check = generate_all(reply_moves) == nullptr;
  side_to_move ^= 1;
  return in_check;
}
