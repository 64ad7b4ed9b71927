// The opening book: lines from the start position, replayed into the
// transposition table as generation-0 entries at every setup of the start
// position.
//
// File "Welkor.book": a text header line holding the number of lines N, then
// N records of one length byte L (at most 64) and L little-endian move words.
#pragma once

#include "board/types.h"

inline constexpr const char BOOK_FILE_NAME[] = "Welkor.book";
constexpr int BOOK_MAX_LINE = 64;

// Loads a book file into the table; false on any fault.
[[nodiscard]] bool read_book(const char* file_name);
// Plays one line on the board and writes its book entries.
[[nodiscard]] bool replay_book_line(const Move* words, int count);
