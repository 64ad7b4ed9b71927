// The opening book: lines from the start position, replayed into the
// transposition table as generation-0 entries at every setup of the start
// position.
//
// File "Welkor.book": a text header line holding the number of lines N, then
// N records of one length byte L (at most 64) and L little-endian move words.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "board/types.h"

inline constexpr const char BOOK_FILE_NAME[] = "Welkor.book";
constexpr int BOOK_MAX_LINE = 64;

// Chooses the line written last: gets the line count N and returns a line
// number from 1 to N.
using BookLineChooser = std::function<int(int line_count)>;

// Why a book file did not load.  Records are counted from 1 in file order.
enum class BookFault : std::uint8_t {
  None,
  NotStartPosition,  // the board does not hold the standard start position
  Missing,           // no file of that name
  Unreadable,        // the file cannot be opened or is no regular file
  BadHeader,         // no line count of at least 1
  BadLength,         // a record's length byte is 0 or above BOOK_MAX_LINE
  Truncated,         // the file ends inside a record
  ExtraRecord,       // a record beyond the header's count
  IllegalMove,       // a record's move is not a legal move
  MissingRecord,     // the file ends before the header's count of records
};

// The outcome of a load: the fault, the record at fault and what the reason
// needs: the length byte (BadLength), the move number within the record
// (IllegalMove), the header's count (ExtraRecord, MissingRecord) or the
// system's error number (Unreadable).
struct BookLoadResult {
  BookFault fault = BookFault::None;
  int record = 0;
  int detail = 0;
  [[nodiscard]] bool loaded() const { return fault == BookFault::None; }
};

// Loads a book file into the table for a game from `board` as
// read_book_choosing does, and tells why when it fails.
[[nodiscard]] BookLoadResult load_book(const Board& board, const char* file_name, const BookLineChooser& choose);
// The reason of a failed load in words: "missing", "unreadable (Permission
// denied)", "corrupt at record 3: move 5 is not a legal move", ...
[[nodiscard]] std::string book_fault_text(const BookLoadResult& result);

// Loads a book file into the table for a game from `board`, which must hold
// the start position; false on any fault.  The line written last is drawn
// with random_book_line.
[[nodiscard]] bool read_book(const Board& board, const char* file_name);
// The same with the line written last drawn from the given seed
// (book_line_for_seed), so that a load can be repeated exactly.
[[nodiscard]] bool read_book_seeded(const Board& board, const char* file_name, unsigned seed);
// The same with the line written last chosen by `choose`.
[[nodiscard]] bool read_book_choosing(const Board& board, const char* file_name, const BookLineChooser& choose);
// Draws the line written last from a seed: N - (rand() mod N) after srand(seed).
[[nodiscard]] int book_line_for_seed(int line_count, unsigned seed);
// Draws the line written last seeded with the calendar time, time(nullptr).
[[nodiscard]] int random_book_line(int line_count);
// Plays one line on the board and writes its book entries.
[[nodiscard]] bool replay_book_line(Board& board, const Move* words, int count);

// Reading a book file record by record (the loader and welkor-tool share it).
enum class BookRecordStatus : std::uint8_t { Complete, EndOfFile, Truncated, BadLength };
// Reads the header line: the line count N (at least 1); skips the rest of it.
[[nodiscard]] bool book_read_header(std::istream& in, int& line_count);
// Reads one record into words (room for BOOK_MAX_LINE); BadLength for a length
// byte of 0 or above BOOK_MAX_LINE, Truncated when the words are cut short.
[[nodiscard]] BookRecordStatus book_read_record(std::istream& in, Move* words, int& length);
// Number of leading words that are legal moves played in order from the
// board's position (count when the whole line is legal); changes nothing.
[[nodiscard]] int book_legal_prefix(Board& board, const Move* words, int count);

// The moves the book's lines play next after `played` (moves from the start
// position, in order): each distinct move once, in the order of the first
// line that plays it.  Empty when the file cannot be read or no line follows
// the game so far.
[[nodiscard]] std::vector<Move> book_replies(const char* file_name, const std::vector<Move>& played);
// A book move and its weight: the number of the book's lines that play it.
struct BookReply {
  Move move;
  int lines;
};
// The moves of book_replies, in the same order, each with its weight.
[[nodiscard]] std::vector<BookReply> book_weighted_replies(const char* file_name, const std::vector<Move>& played);
