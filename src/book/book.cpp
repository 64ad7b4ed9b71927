// The opening book loader: replays every line of "Welkor.book" on the board
// and writes each position's next move into the transposition table as a
// generation-0 entry.  One line, chosen at random per load, is written last.
#include "book/book.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <string>
#include <system_error>

#include "board/fen.h"
#include "board/makemove.h"
#include "movegen/movegen.h"
#include "search/tt.h"

namespace {

// The rest of the header line is skipped up to this many characters.
constexpr std::streamsize HEADER_SKIP_LIMIT = 1000000;

// All four castling rights held, none pending or used.
constexpr std::uint16_t START_CASTLE_FLAGS = WhiteShort | WhiteLong | BlackShort | BlackLong;
constexpr std::uint16_t START_CASTLE_FLAGS_MASK = 0x3FF;

// True when the move is among the generated entries.
bool list_contains(const MoveEntry* begin, const MoveEntry* end, Move move) {
  for (const MoveEntry* e = begin; e != end; ++e)
    if (e->move == move) return true;
  return false;
}

// The undo records of a line on the board: word i is made with records[i].
struct LineUndo {
  UndoRecord records[BOOK_MAX_LINE + 1];
};

// Takes back the words of a line from index played - 1 down to `keep`.
void take_back(Board& board, LineUndo& undo, const Move* words, int played, int keep = 0) {
  while (played > keep) {
    --played;
    unmake(board, words[played], undo.records[played]);
  }
}

// Plays the words in order as long as each one is a generated move of the
// side to move and does not leave its own king capturable.  Returns how many
// were played; they stay on the board.
int play_legal_prefix(Board& board, LineUndo& undo, const Move* words, int count) {
  MoveEntry list[MAX_MOVES];
  int played = 0;
  while (true) {
    // The generator of the side to move also refutes the previous move
    // (nullptr: that side could capture the king) and settles a castling
    // the opponent has just made.
    const MoveEntry* end = generate_all(board, list);
    if (end == nullptr) {
      if (played > 0) take_back(board, undo, words, played, played - 1);
      return played > 0 ? played - 1 : 0;
    }
    if (played == count) return played;
    const Move word = words[played];
    if (word == 0 || move_kind(word) == MoveKind::Result || !list_contains(list, end, word)) return played;
    save_undo(board, undo.records[played]);
    make(board, word, undo.records[played]);
    ++played;
  }
}

// True when a line of `count` moves fits the book's line and the key
// history from where it stands now.
bool line_fits(const Board& board, int count) {
  return count >= 0 && count <= BOOK_MAX_LINE && board.history_depth() >= 0 &&
         board.history_depth() + count + 1 < KEY_HISTORY_SIZE;
}

// Keeps the key-history records a line touches and puts them back after it,
// so that replaying leaves the whole history as it was.
struct HistoryGuard {
  KeyRecord saved[BOOK_MAX_LINE + 2];
  KeyRecord* first;
  int size;
  HistoryGuard(Board& board, int count) : first(board.history_top), size(count + 2) {
    std::memcpy(saved, first, sizeof(KeyRecord) * static_cast<std::size_t>(size));
  }
  ~HistoryGuard() { std::memcpy(first, saved, sizeof(KeyRecord) * static_cast<std::size_t>(size)); }
  HistoryGuard(const HistoryGuard&) = delete;
  HistoryGuard& operator=(const HistoryGuard&) = delete;
};

}  // namespace

// Reads the header line of a book: the line count N, at least 1; the rest of
// the line is skipped.
bool book_read_header(std::istream& in, int& line_count) {
  int n = 0;
  if (!(in >> n) || n < 1) return false;
  in.ignore(HEADER_SKIP_LIMIT, '\n');
  line_count = n;
  return true;
}

// Reads one record: a length byte (1 to BOOK_MAX_LINE) and that many
// little-endian move words.
BookRecordStatus book_read_record(std::istream& in, Move* words, int& length) {
  length = 0;
  const int first = in.get();
  if (first == std::char_traits<char>::eof()) return BookRecordStatus::EndOfFile;
  if (first == 0 || first > BOOK_MAX_LINE) {
    length = first;
    return BookRecordStatus::BadLength;
  }
  unsigned char bytes[2 * BOOK_MAX_LINE];
  in.read(reinterpret_cast<char*>(bytes), 2 * first);
  if (in.gcount() != 2 * first) return BookRecordStatus::Truncated;
  for (int i = 0; i < first; ++i) words[i] = static_cast<Move>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  length = first;
  return BookRecordStatus::Complete;
}

// Returns how many leading words of a line are legal moves played in order
// from the board's position; the board is left as it was.
int book_legal_prefix(Board& board, const Move* words, int count) {
  if (!line_fits(board, count)) return 0;
  HistoryGuard guard(board, count);
  LineUndo undo;
  const int played = play_legal_prefix(board, undo, words, count);
  take_back(board, undo, words, played);
  return played;
}

// Plays one line on the board and writes its book entries, last position
// first.  A line with a word that is not a legal move is taken back
// completely and writes nothing.
bool replay_book_line(Board& board, const Move* words, int count) {
  if (!line_fits(board, count)) return false;
  HistoryGuard guard(board, count);
  LineUndo undo;
  const int played = play_legal_prefix(board, undo, words, count);
  if (played != count) {
    take_back(board, undo, words, played);
    return false;
  }
  for (int i = count - 1; i >= 0; --i) {
    unmake(board, words[i], undo.records[i]);
    tt_store_book(board.position.key, board.side_to_move, words[i]);
  }
  return true;
}

// Chooses the line written last: k = N - (r mod N) for r drawn from the
// runtime library's generator, seeded with `seed`.
int book_line_for_seed(int line_count, unsigned seed) {
  std::srand(seed);
  return line_count - std::rand() % line_count;
}

// Chooses the line written last with the calendar time as the seed, so that
// games from the start position vary from one load to the next.
int random_book_line(int line_count) {
  return book_line_for_seed(line_count, static_cast<unsigned>(std::time(nullptr)));
}

// Loads a book file into the transposition table, a randomly chosen line last.
bool read_book(const Board& board, const char* file_name) {
  return read_book_choosing(board, file_name, random_book_line);
}

// Loads a book file with the line written last drawn from `seed`.
bool read_book_seeded(const Board& board, const char* file_name, unsigned seed) {
  return read_book_choosing(board, file_name, [seed](int line_count) { return book_line_for_seed(line_count, seed); });
}

// Loads a book file with the line written last chosen by `choose`.
bool read_book_choosing(const Board& start, const char* file_name, const BookLineChooser& choose) {
  return load_book(start, file_name, choose).loaded();
}

// Loads a book file with the line written last chosen by `choose`, or tells
// why it cannot: the position is not the start position, the file is
// missing or unreadable, or a record is faulty.  The lines are replayed on a
// copy of the board; the lines replayed before a fault stay in the table.
BookLoadResult load_book(const Board& start, const char* file_name, const BookLineChooser& choose) {
  // Step 1. The book serves games from the standard start position only.
  const Position& position = start.position;
  if (position.key != START_POSITION_KEY || start.side_to_move != WHITE ||
      (position.castle_flags & START_CASTLE_FLAGS_MASK) != START_CASTLE_FLAGS || position.ep_square != 0)
    return {BookFault::NotStartPosition};
  auto board = std::make_unique<Board>(start);

  // Step 2. Open the file and read the line count.
  std::error_code status_error;
  const std::filesystem::file_status status = std::filesystem::status(file_name, status_error);
  if (status.type() == std::filesystem::file_type::not_found) return {BookFault::Missing};
  if (status.type() == std::filesystem::file_type::directory) return {BookFault::Unreadable, 0, EISDIR};
  errno = 0;
  std::ifstream in(file_name, std::ios::in | std::ios::binary);
  if (!in) return {errno == ENOENT ? BookFault::Missing : BookFault::Unreadable, 0, errno};
  int line_count = 0;
  if (!book_read_header(in, line_count)) return {BookFault::BadHeader};

  // Step 3. Every entry written now is a book entry.
  const std::uint16_t saved_generation = tt_generation;
  tt_generation = 0;

  // Step 4. Choose the line written last, counting from 1 in file order.
  const int chosen_number = choose(line_count);

  // Step 5. Replay every record but the chosen one as it is read.
  Move chosen[BOOK_MAX_LINE];
  Move line[BOOK_MAX_LINE];
  int chosen_length = 0;
  bool chosen_read = false;
  int expected = line_count;
  int number = 0;
  bool truncated = false;
  while (true) {
    int length = 0;
    const BookRecordStatus record_status = book_read_record(in, line, length);
    if (record_status == BookRecordStatus::EndOfFile) break;
    if (record_status == BookRecordStatus::Truncated) {
      truncated = true;
      break;
    }
    ++number;
    if (record_status == BookRecordStatus::BadLength || number > line_count) {
      tt_generation = saved_generation;
      if (record_status == BookRecordStatus::BadLength) return {BookFault::BadLength, number, length};
      return {BookFault::ExtraRecord, number, line_count};
    }
    --expected;
    if (number == chosen_number) {
      std::memcpy(chosen, line, sizeof(Move) * static_cast<std::size_t>(length));
      chosen_length = length;
      chosen_read = true;
      continue;
    }
    if (!replay_book_line(*board, line, length)) {
      tt_generation = saved_generation;
      return {BookFault::IllegalMove, number, book_legal_prefix(*board, line, length) + 1};
    }
  }

  // Step 6. The chosen line last; the file must hold exactly N complete
  // records and nothing after them.
  bool loaded = false;
  if (chosen_read && chosen_length > 0) loaded = replay_book_line(*board, chosen, chosen_length);
  tt_generation = saved_generation;
  if (truncated) return {BookFault::Truncated, number + 1};
  if (chosen_read && !loaded)
    return {BookFault::IllegalMove, chosen_number, book_legal_prefix(*board, chosen, chosen_length) + 1};
  if (!loaded || expected != 0) return {BookFault::MissingRecord, number + 1, line_count};
  return {};
}

// Tells the reason of a failed load in words.
std::string book_fault_text(const BookLoadResult& result) {
  const std::string at = "corrupt at record " + std::to_string(result.record) + ": ";
  switch (result.fault) {
    case BookFault::None:
      return "loaded";
    case BookFault::NotStartPosition:
      return "not the start position";
    case BookFault::Missing:
      return "missing";
    case BookFault::Unreadable:
      return result.detail != 0 ? "unreadable (" + std::string(std::strerror(result.detail)) + ")" : "unreadable";
    case BookFault::BadHeader:
      return "corrupt header: no line count of at least 1";
    case BookFault::BadLength:
      return at + "length byte " + std::to_string(result.detail) + " (must be 1 to " + std::to_string(BOOK_MAX_LINE) +
             ")";
    case BookFault::Truncated:
      return at + "the file ends inside it";
    case BookFault::ExtraRecord:
      return at + "more records than the " + std::to_string(result.detail) + " the header announces";
    case BookFault::IllegalMove:
      return at + "move " + std::to_string(result.detail) + " is not a legal move";
    case BookFault::MissingRecord:
      return at + "the file ends before it (the header announces " + std::to_string(result.detail) + ")";
  }
  return "unknown fault";
}

std::vector<BookReply> book_weighted_replies(const char* file_name, const std::vector<Move>& played) {
  std::vector<BookReply> replies;
  std::ifstream in(file_name, std::ios::in | std::ios::binary);
  int line_count = 0;
  if (!in || !book_read_header(in, line_count)) return replies;
  const std::size_t ply = played.size();
  Move line[BOOK_MAX_LINE];
  for (int number = 0; number < line_count; ++number) {
    int length = 0;
    if (book_read_record(in, line, length) != BookRecordStatus::Complete) break;
    if (static_cast<std::size_t>(length) <= ply) continue;
    if (!std::equal(played.begin(), played.end(), line)) continue;
    const Move next = line[ply];
    const auto known =
        std::find_if(replies.begin(), replies.end(), [next](const BookReply& r) { return r.move == next; });
    if (known == replies.end())
      replies.push_back(BookReply{next, 1});
    else
      ++known->lines;
  }
  return replies;
}

std::vector<Move> book_replies(const char* file_name, const std::vector<Move>& played) {
  std::vector<Move> replies;
  for (const BookReply& reply : book_weighted_replies(file_name, played)) replies.push_back(reply.move);
  return replies;
}
