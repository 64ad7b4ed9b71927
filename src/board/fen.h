// FEN text: reading a position into a board and writing a board back.
//
// The reader takes the placement, side to move, castling rights and
// en-passant square; the move counters are not read, and an EPD "am"/"bm"
// operation is handed back as text.  The writer gives the four fields.
#pragma once

#include <cstdint>

#include "board/tables.h"
#include "board/types.h"
#include "board/zobrist.h"

// The standard start position, without move counters.
inline constexpr const char START_POSITION_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// The key of the standard start position: its pieces and both kings on their
// squares (castling rights and the side to move do not enter the key).
inline constexpr std::uint64_t START_POSITION_KEY = [] {
  std::uint64_t key = 0;
  unsigned square = 0;
  for (const char* c = START_POSITION_FEN; square < 64; ++c) {
    if (*c >= '1' && *c <= '8') {
      square += static_cast<unsigned>(*c - '0');
    } else if (*c != '/') {
      unsigned code = 1;
      while (PieceLetters[code] != *c) ++code;
      key ^= ZobristKeys[code][square++];
    }
  }
  return key;
}();

// Room for the text of fen_write: placement, side, castling and en passant.
constexpr int FEN_BUFFER_SIZE = 96;

// An EPD "bm" or "am" operation: the move text, as read.
struct EpdOperation {
  bool found = false;
  char text[10] = {};
};

// Replaces the board's position, side to move, key history and snapshot
// with the position of a FEN/EPD text.  False when the text is not accepted
// (the board is then left half written: read into a spare board and copy it
// over on success).
[[nodiscard]] bool fen_read(const char* text, Board& board, EpdOperation& operation);
// Writes the FEN text of a board without the move counters, NUL-terminated:
// the pieces of its position, the side to move and the rights of its
// snapshot (the GUI's view).  A king on a castling transit square is written
// on the castling's destination.
void fen_write(const Board& board, char* buffer);
