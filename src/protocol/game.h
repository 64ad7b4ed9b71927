// Game moves, a new game and the engine's turn.
//
// The game lives on the main thread, in a GameState the command loop owns.
// Legality of a move comes from movegen/legal.h; the searches run on the
// engine thread on a copy of the game's board.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board/game_state.h"
#include "board/types.h"
#include "engine/book_state.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/setup.h"
#include "movegen/legal.h"
#include "search/search.h"

// Prepares the shared tables for a game just set up (prepare_game_tables);
// a book that cannot be loaded prints `book_error`, "tellusererror BOOK
// ERROR!" for xboard, with the places tried in short and "; playing without
// a book", and logs `book_error` with each file tried and why it did not
// load.
constexpr char XBOARD_BOOK_ERROR[] = "tellusererror BOOK ERROR!";
void prepare_tables_for_game(const GameState& game, bool load_book, const char* book_error = XBOARD_BOOK_ERROR);
// Sets a new game up from a FEN/EPD text (set_position) and, when the text
// is accepted, prepares the tables for it and clears the engine's history.
// A text whose EPD move cannot be read prints "Warning cannot recognize
// move: MOVE" (print_setup_warning).
[[nodiscard]] bool start_game(GameState& game, const char* text, bool load_book);
// The warning line of a setup whose EPD move cannot be read; nothing for
// any other result.
void print_setup_warning(const SetupResult& setup);

// The move a coordinate word names against the board's snapshot (the GUI's
// view): four characters, or five whose last is the letter, in either case,
// of the promotion the move makes; 0 for any other word ("g1f3x", "e1e2q"
// for a king, "e1e2=").  The move still has to be tested for legality.
[[nodiscard]] Move read_move_word(const Board& board, const char* word);
// Plays a move into the game; false (and nothing happens) for 0.  The
// engine's search history starts afresh and the new key goes to the log, so
// the engine must be idle.
bool apply_game_move(GameState& game, Move move);
// Plays a move into the game as apply_game_move does, but leaves the
// engine's history and the log alone: for a copy of the game that the engine
// ponders on, and for the reply a ponder search was right about while that
// search goes on.
bool play_game_move(GameState& game, Move move);
// Writes the game position's key to the log, in hexadecimal.
void log_game_key(const Board& board);
// Starts a search of `board` on the engine thread that reports to the log
// and the thinking output, as the search of the engine's move does.  The
// engine must be idle.
void engine_search_game(const Board& board, const SearchLimits& limits);
// The reply the engine's last search expects to its move, just played into
// the game: the second move of its principal variation when the first is
// the move played, else the table's move for the position.  0 when there is
// none or it is not legal.  The engine must be idle.
[[nodiscard]] Move expected_reply(GameState& game);
// The answer of the engine's last search, for the board it searched: the
// worker's best root move when it is legal, else the legal root move with
// the best score, else the first legal move by ordering; move 0 when the
// side to move has no legal move.  The engine must be idle.
[[nodiscard]] MoveEntry engine_answer(Board& board);
// Plays the engine's move: a book move, or a timed search on the engine
// thread with the engine's settings, waited for here (the budget of its
// clock, then any extra time for a fail low).  False when the game is over
// (its result line printed).
bool engine_turn(GameState& game, Engine& engine);
// The move number of the side to move's next move, counting from the move
// number of the game's set-up position (a FEN's sixth field, 1 when absent;
// a move of each side makes a move number).
[[nodiscard]] std::uint32_t game_move_number(const GameState& game);
// The engine's move in two halves, for a caller that reads commands while the
// engine thinks: begin plays a book move (no plan) or starts the search and
// gives the plan of its think by the engine's clock (whose move number it
// sets);
// finish stops the search and plays its answer, with the result line when the
// game is over (false then, true while the game goes on).  abandon stops the
// search and plays nothing.
[[nodiscard]] std::optional<ThinkPlan> engine_begin_turn(GameState& game, Engine& engine);
bool engine_finish_turn(GameState& game);
void engine_abandon_turn();

// Takes back the last `plies` game moves and restores the game as it stood
// before them: the position, the side to move, the key history (repetitions
// and the fifty-move count), the GUI's view, the game's `left_book` and, for a game
// from the book's start, the book entries of the table.  False (and nothing
// changes) when the game has fewer moves.  The engine must be idle.
[[nodiscard]] bool take_back_plies(GameState& game, int plies);
// "undo" (one ply) and "remove" (two): stops any search and takes the moves
// back, or prints "Error (command not legal now): COMMAND" and changes
// nothing when the game has too few moves (false).  The engine's mode is kept.
bool take_back_command(GameState& game, int plies, const char* command);

// Removes an en-passant square that the side to move cannot use: one left
// behind when the GUI changed the side to move, or one a set-up text placed
// on the wrong rank or without the pawn that passed it.
void drop_stale_en_passant(Board& board);
// Keeps room on the key history for a game move and a full search above it:
// when the stack runs high, the records that repetition and the fifty-move
// rule can still reach are moved down to its bottom.
void keep_key_history_room(Board& board);
