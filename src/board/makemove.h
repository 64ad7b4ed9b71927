// Playing a move on a board and taking it back.
//
// The caller owns the undo record.  save_undo stores the part of the state
// that does not depend on the move, once per position (every move of a list
// can share it); make adds the moving piece's old set, the captured piece and
// the material change, and unmake restores the position from the record.
#pragma once

#include <cstdint>

#include "board/types.h"

// What unmake needs to take a move back.
struct UndoRecord {
  Bitboard saved_occupied;
  Bitboard saved_side_set;   // the mover's colour set
  Bitboard saved_piece_set;  // the moving piece's set
  Bitboard saved_rot_files;
  Bitboard saved_rot_diag_a1h8;
  Bitboard saved_rot_diag_a8h1;
  std::uint64_t saved_key;
  std::uint16_t saved_castle_flags;
  Square saved_ep_square;
  Piece captured_piece;
  std::int8_t units_change;
};

// Saves the state of the board's position that unmake restores.
void save_undo(const Board& board, UndoRecord& undo);
// Plays a move of the side to move; pushes a key history record.  `undo`
// holds the state saved by save_undo in this position.
void make(Board& board, Move move, UndoRecord& undo);
// Takes back the move just made with `undo`.
void unmake(Board& board, Move move, const UndoRecord& undo);
// Passes the turn: the other side moves next, the en-passant square goes.
// Pushes a key history record as make does, with the move word 0 on the
// record below it and a reversible count of 0 above it, so that a
// repetition walk never reaches across the pass: a position before it is no
// position of the same game line.  `undo` takes the key and the en-passant
// square; the pieces do not move.  For the search's null move only.
void make_null(Board& board, UndoRecord& undo);
// Takes back the pass just made with `undo`.
void unmake_null(Board& board, const UndoRecord& undo);
// The key the position will have after `move` of the side to move, without
// playing it: exact for quiet moves and captures; for castlings, promotions
// and en-passant captures only the key with the en-passant square gone.  The
// search uses it to fetch the table's bucket of a child ahead of its visit.
[[nodiscard]] std::uint64_t key_after(const Board& board, Move move);
