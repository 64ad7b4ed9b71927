// Playing a move on the global position and taking it back.
//
// The caller saves the position state into the PlyRecord at current_ply
// (save_position_state) before make; make writes the moving piece's old set,
// the captured piece and the material change into the same record.  The
// caller then advances current_ply, and steps it back before unmake.
#pragma once

#include "board/types.h"

// Plays a move of the side to move; pushes a KeyHistory record.
void make(Move move);
// Takes back the move just made from the record at current_ply.
void unmake(Move move);
