// The end of a game around the engine's move.
#include "engine/game_end.h"

#include "movegen/legal.h"
#include "movegen/movegen.h"
#include "search/draw.h"

namespace {

// True when the side to move has no legal move and stands in check.
bool side_to_move_mated(Board& board) {
  MoveEntry legal_moves[MAX_MOVES];
  return generate_legal_moves(board, legal_moves) == 0 && side_to_move_in_check(board);
}

}  // namespace

GameOutcome outcome_without_move(Board& board) {
  return GameOutcome{side_to_move_in_check(board) ? GameEnd::Mated : GameEnd::Stalemate, board.side_to_move};
}

GameOutcome outcome_after_move(Board& board) {
  // The claim goes with every mating move, whatever its score: a table
  // entry of the same root can leave an older mate score on the move.
  if (side_to_move_mated(board)) return GameOutcome{GameEnd::Mates, board.side_to_move};
  if (draw_by_rule(board, 2)) return GameOutcome{GameEnd::DrawByRule, board.side_to_move};
  return GameOutcome{GameEnd::None, board.side_to_move};
}
