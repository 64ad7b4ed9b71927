// The engine's own state beneath both front ends, printing nothing: the
// settings of its searches, the game's clock, the game itself, the engine
// thread with its search workers and the log of their searches.  Each front end holds one Engine and hands it to the
// game's operations (engine/game.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "board/fen.h"
#include "board/game_state.h"
#include "engine/book_state.h"
#include "engine/clock.h"
#include "engine/engine_thread.h"
#include "engine/search_log.h"
#include "engine/strength.h"
#include "search/search.h"
#include "search/syzygy.h"

struct EngineSettings {
  // The deepest iteration of the engine's own searches: DEEPEST_ITERATION
  // unless the GUI has set another.
  unsigned depth_limit = DEEPEST_ITERATION;
  // The settings of the engine's own searches (its moves, ponders and
  // analyses): the plain search until an option switches the extended one on.
  SearchSettings search;
  // The searches' use of the endgame tables (when some are loaded).
  SyzygyOptions syzygy;
  // The lines of the engine's analyses (MultiPV, 1 to MAX_SEARCH_LINES); a
  // search that plays on the game's clock shows one, whatever this says.
  int lines = 1;
  // Full strength, or a level for a human player (engine/strength.h).
  StrengthSettings strength;
};

struct Engine {
  EngineSettings settings;
  // The game's clock as the GUI gave it.
  ClockState clock;
  // The engine thread, its worker and its helpers.
  EngineThread thread;
  // The log's view of the engine's own searches (its moves, ponders and
  // analyses); the front end pairs it with its protocol's output.
  SearchLog search_log;
  // The opening book the game's setup loaded into the table.
  BookState book;
  // Chess960: the game's positions are read with Chess960 castling rights
  // (K and Q name the outermost rooks) and the opening book, whose lines are
  // standard chess, is neither loaded nor played.
  bool chess960 = false;
  // The folders of the endgame tables loaded (empty: none).
  std::string syzygy_path;
  // The lines of the last limited search, and its choice among them.
  StrengthRecorder strength_recorder;

  // The game the GUI and the engine play, as the front end set it up.
  [[nodiscard]] GameState& game() { return *game_; }
  [[nodiscard]] const GameState& game() const { return *game_; }

 private:
  std::unique_ptr<GameState> game_ = std::make_unique<GameState>();
};

// How the engine's mode reads the castling letters of a position.
[[nodiscard]] inline FenCastling fen_castling(const Engine& engine) {
  return engine.chess960 ? FenCastling::Chess960 : FenCastling::Standard;
}

// The depth cap of a requested depth: kept between FIRST_ITERATION (the
// shortest search the engine makes) and DEEPEST_ITERATION.
[[nodiscard]] unsigned depth_cap(std::uint64_t depth);
// The clock rule that goes with the search settings: the moves-left rule
// for the extended search with its "time" part, else the standard rule.
[[nodiscard]] ClockRule clock_rule(const SearchSettings& settings);
// The limits of the search of the engine's move.
[[nodiscard]] SearchLimits move_search_limits(const EngineSettings& settings);
// Limits with no depth or node cap, for the engine's own searches: its
// search settings and its use of the tables.
[[nodiscard]] SearchLimits engine_search_limits(const EngineSettings& settings);
// What a change of the endgame tables found, and the folders whose tables
// stayed loaded because the new path gave none (empty: none stayed).
struct TablesChange {
  SyzygyLoad load;
  std::string kept;
};
// Stops any search and loads the endgame tables of the folders in `paths`
// (separated by ':'; empty: none), replacing those loaded; a path that
// gives no table leaves the tables loaded before.
[[nodiscard]] TablesChange load_endgame_tables(Engine& engine, const std::string& paths);
// The line that tells the user what a change of the tables found.
[[nodiscard]] std::string tables_change_text(const TablesChange& change);
