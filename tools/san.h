// Standard algebraic notation written for the tools' reports: the piece
// letter, the file, rank or square that tells the move apart from another
// legal move of the same kind of piece to the same square, "x" for a
// capture, "=Q" for a promotion, "O-O" and "O-O-O" for castling, and "+" or
// "#" for a check or a mate.
#pragma once

#include <string>

#include "board/types.h"

// The SAN text of a legal move of the board's side to move.
[[nodiscard]] std::string san_text(const Board& board, Move move);
