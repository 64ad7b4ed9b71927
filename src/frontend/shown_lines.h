// The lines a front end shows of a search (xboard's thinking output, UCI's
// info lines), kept in one place so that both show the same ones:
//
// - every report becomes a line, unless it would repeat the last line
//   written word for word (the same depth, score, time, nodes and pv);
// - the answer's line once the search is over, when the last line written
//   was not already the answer's (another first move, score or depth), so
//   that the move played is always the first move of the last line shown;
// - at a ponder hit, the current line at once, and from then on the time
//   and nodes counted from the hit;
// - for a search of several lines, each line as it comes (line 1 first, the
//   line's place in the report); the answer and the current line are
//   line 1's.
//
// Reports come from the engine thread, a ponder hit from the main thread:
// one mutex keeps the lines whole and in order.
//
// In Chess960 the lines' castlings are written in the front end's notation
// (set_castling_notation, between searches): each line is replayed from the
// position the search started at.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "board/game_state.h"
#include "board/notation.h"
#include "search/search.h"

class ShownLines : public SearchObserver {
 public:
  // Time in lines is shown in units of `time_unit_ms` milliseconds (two
  // reports that round to the same time show the same line).
  explicit ShownLines(std::uint64_t time_unit_ms) : time_unit_ms_(time_unit_ms) {}

  void search_started(const char* fen) override;
  void iteration_done(const IterationReport& report) override;
  void best_move_changed(const IterationReport& report, bool lower_bound) override;
  void answer_line(const IterationReport& report) override;

  // The search under way now plays the engine's move (a ponder hit): its
  // current line is shown again, and its time and nodes count from here on;
  // `nodes` are those of the search so far.
  void count_from_now(std::uint64_t nodes);
  // The castling notation of the lines from the next search on: none for
  // the search's own (the king's two squares), else Chess960's in the form
  // given.
  void set_castling_notation(std::optional<CastlingNotation> notation);

 protected:
  // False while the lines are not to be written (they are still kept).
  [[nodiscard]] virtual bool showing() const { return true; }
  // Writes one line (time and nodes already counted as shown), under the lock.
  virtual void write(const IterationReport& report, bool lower_bound) = 0;

 private:
  // A line as shown: its numbers and the pv in the protocol's form.
  struct Line {
    bool any = false;
    unsigned depth = 0;
    std::int16_t score = 0;
    std::uint64_t nodes = 0;
    std::uint64_t time_ms = 0;
    unsigned seldepth = 0;
    std::uint64_t tbhits = 0;
    unsigned place = 0;
    bool lower_bound = false;
    std::string pv;
  };
  [[nodiscard]] Line shown_line(const IterationReport& report, bool lower_bound) const;
  [[nodiscard]] bool same_line(const Line& a, const Line& b) const;
  void show(const Line& line);

  std::mutex mutex_;
  const std::uint64_t time_unit_ms_;
  // The latest line of the search (written or not) and the last written.
  Line current_;
  Line written_;
  std::chrono::steady_clock::time_point started_{};
  std::uint64_t base_nodes_ = 0;
  std::uint64_t base_ms_ = 0;
  // Chess960: the lines' castling notation and the position searched.
  std::optional<CastlingNotation> notation_;
  std::unique_ptr<GameState> root_;
};
