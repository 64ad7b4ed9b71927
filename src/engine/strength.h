// Playing strength below the engine's full strength, for human players.
//
// A level is an Elo figure between STRENGTH_ELO_MIN and STRENGTH_ELO_MAX; the
// table StrengthLevels gives, every 200 points from the bottom, the node
// budget and the depth cap of the search of a move, the lines (best root
// moves) it searches, how widely the move is drawn from them by their scores
// (a softmax whose spread grows at the lower levels) and how far below the
// best a line may score and still be played.  A level between two rows plays
// as the row below it.  The choice draws from the engine's random source
// (the book's generator, which --book-seed fixes), one number per move.
//
// The guards: a side with one legal move plays it without waiting; above
// the two lowest rows a mate in one is always played, and a line that is
// mated or scores more than the row's margin below the best (a queen left
// en prise, a free queen not taken) is never chosen while another holds.
// The limited engine thinks for a share of its time plan, as a player does:
// after its search it waits until STRENGTH_HOLD_PERCENT of the plan's
// budget has passed (a stop, a "move now" or quit ends the wait at once).
// Analysis is never limited, and a limited engine does not ponder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "board/types.h"
#include "engine/clock.h"
#include "movegen/movegen.h"
#include "search/search.h"

struct Engine;

// The levels' range.  The top is provisional, until the matches measure
// the engine's full strength at 40 moves in 1 minute.
constexpr int STRENGTH_ELO_MIN = 1000;
constexpr int STRENGTH_ELO_MAX = 2600;
constexpr int STRENGTH_ELO_STEP = 200;
// The share of the time plan's budget a limited engine's move takes at least.
constexpr std::uint32_t STRENGTH_HOLD_PERCENT = 50;

// One row of the table of levels.
struct StrengthLevel {
  int elo;
  std::uint64_t nodes;  // node budget of the search of a move
  unsigned depth;       // deepest iteration
  int lines;            // root moves searched with their lines
  int spread;           // softmax spread of the choice, in centipawns
  int margin;           // the farthest below the best a chosen line may score
  bool guarded;         // mate in one, free queen and blunder guards on
};
constexpr int STRENGTH_LEVEL_COUNT = (STRENGTH_ELO_MAX - STRENGTH_ELO_MIN) / STRENGTH_ELO_STEP + 1;
extern const std::array<StrengthLevel, STRENGTH_LEVEL_COUNT> StrengthLevels;

// The user's choice: full strength, or a level.
struct StrengthSettings {
  bool limited = false;
  int elo = STRENGTH_ELO_MAX;
};

// One line of a finished search: its first move and its score.
struct StrengthLine {
  Move move;
  int score;
};

// Records the lines of the last completed iteration of a limited search,
// passing everything on to the observer that shows the search.
class StrengthRecorder : public SearchObserver {
 public:
  void search_started(const char* fen) override;
  void iteration_done(const IterationReport& report) override;
  void best_move_changed(const IterationReport& report, bool lower_bound) override;
  void mate_found(std::int16_t score) override;
  void iteration_finished_on_request() override;
  void answer_changed(bool failing_low) override;
  void answer_line(const IterationReport& report) override;
  void search_done(bool from_table, std::int16_t score) override;

  SearchObserver* shown = nullptr;
  // The engine thread's search count of the limited search (0: none).
  std::uint64_t search = 0;
  StrengthLevel level{};
  std::uint64_t draw = 0;  // the random number of this move's choice
  int searched_lines = 1;
  // The moves of the root and the lines of the last completed iteration.
  std::vector<Move> root_moves;
  // A capture of a queen that no piece can take back (0: none).
  Move free_queen = 0;
  std::vector<StrengthLine> lines;

 private:
  std::vector<StrengthLine> iteration_;
};

// An Elo figure kept within the levels' range.
[[nodiscard]] int strength_clamp_elo(std::int64_t elo);
// The row a level plays by: the highest at or below it.
[[nodiscard]] const StrengthLevel& strength_level(int elo);
// The index of a level's row, 0 the lowest.
[[nodiscard]] int strength_row(int elo);
// The line a level plays among `lines` (best first, at least one), drawn
// with `draw` (any 64-bit number): the guards first (a mate in one, then
// `free_queen` unless the lines find a mate or see it lose), then the
// softmax.
[[nodiscard]] StrengthLine strength_choose(std::span<const StrengthLine> lines, const StrengthLevel& level,
                                           std::uint64_t draw, Move free_queen = 0);
// A legal capture on `board` that wins a queen no piece can take back; 0
// when there is none.
[[nodiscard]] Move strength_free_queen(Board& board);
// For a search that plays a move on `board`: when the engine's strength is
// limited, narrows `limits` to the level's and returns the recorder that
// will pick the move (pass it to the search); else returns `shown`.  Call it
// just before the engine thread's search.
[[nodiscard]] SearchObserver& strength_prepare(Engine& engine, Board& board, SearchLimits& limits,
                                               SearchObserver& shown);
// The least time a limited engine's move on `board` takes, for its time
// plan; 0 at full strength and for a side with one legal move.
[[nodiscard]] std::uint32_t strength_hold_ms(const Engine& engine, Board& board, const ThinkPlan& plan);
// The move the limited search that ran last picked, with its score; none
// when that search was not limited or found no line.
[[nodiscard]] std::optional<MoveEntry> strength_answer(const Engine& engine);
