// Builds a position straight from a FEN piece placement, filling the fields
// the evaluation reads (sets, board, kings, occupancy and its rotations,
// material units) without going through position setup; and writes the
// placement text of a board of letters.
#pragma once

#include <cstring>
#include <string>

#include "board/material.h"
#include "board/tables.h"
#include "board/types.h"

namespace eval_fixture {

// The position of a placement; the side to move is the evaluation's
// argument.  Throws on a placement that does not fill 64 squares.
inline Position place(const std::string& placement) {
  Position position{};
  unsigned units = 0;
  int s = 0;
  for (char c : placement) {
    if (c == '/') continue;
    if (c >= '1' && c <= '8') {
      s += c - '0';
      continue;
    }
    const char* letter = std::strchr(PieceLetters, c);
    if (!letter || s >= 64) throw std::string("bad placement: ") + placement;
    const int code = static_cast<int>(letter - PieceLetters);
    const int colour = code % 2;  // white codes are odd
    const Bitboard b = Bitboard{1} << (63 - s);
    position.sets[BLACK_PIECES + colour] |= b;
    position.occupied |= b;
    if (code == WHITE_KING || code == BLACK_KING) {
      position.king_square[colour] = static_cast<Square>(s);
    } else {
      position.sets[code] |= b;
      position.board[s] = static_cast<Piece>(code);
      units += PieceUnits[code];
    }
    ++s;
  }
  if (s != 64) throw std::string("bad placement: ") + placement;
  position.rot_files = rotate_files(position.occupied);
  position.rot_diag_a1h8 = rotate_a1h8(position.occupied);
  position.rot_diag_a8h1 = rotate_a8h1(position.occupied);
  position.material_units = static_cast<std::uint8_t>(units);
  return position;
}

// The FEN placement of a board of piece letters, a8 first and '.' for an
// empty square: ranks from 8 down, empty squares as digit runs.
inline std::string placement_text(const char (&board)[64]) {
  std::string placement;
  for (int row = 0; row < 8; ++row) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char c = board[8 * row + file];
      if (c == '.') {
        ++empty;
        continue;
      }
      if (empty) placement += static_cast<char>('0' + empty);
      empty = 0;
      placement += c;
    }
    if (empty) placement += static_cast<char>('0' + empty);
    if (row < 7) placement += '/';
  }
  return placement;
}

}  // namespace eval_fixture
