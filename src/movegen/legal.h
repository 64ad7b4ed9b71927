// Legal moves of a board, for the callers outside the search:
// the game, the opening-book builder and the tests.
//
// Legality is decided the engine's way: the move is generated for the side
// to move and, once made, the opponent's generator does not find the king
// capturable.  The tests make and take back moves with undo records and
// move lists of their own.  Generation settles a
// castling the opponent has just made, as it does in the search.
#pragma once

#include "board/types.h"
#include "movegen/movegen.h"

// Writes the legal moves of the side to move (with their ordering scores) to
// `out`, which holds MAX_MOVES entries; returns their number.
int generate_legal_moves(Board& board, MoveEntry* out);
// True when `move` is a legal move of the side to move.
[[nodiscard]] bool is_legal_move(Board& board, Move move);
// True unless `move` is an en-passant capture that takes nothing: its target
// must be the position's en-passant square, with the pawn that has just
// passed it standing beyond it.
[[nodiscard]] bool en_passant_is_real(const Board& board, Move move);
// True when the side to move stands in check.
[[nodiscard]] bool side_to_move_in_check(Board& board);
