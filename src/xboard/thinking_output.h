// Thinking output: while the GUI has asked for it ("post"), the engine shows
// how its search goes, one line per completed iteration and one whenever
// another root move becomes the best within an iteration (an analysis of
// several lines: one line per line and iteration, the best first, and none
// within an iteration):
//
//   depth score time nodes pv
//
// The score is in centipawns from the side to move; a mate in N moves is
// 100000 + N and being mated in N moves -100000 - N.  The time is in
// centiseconds since the search began, the nodes are those of this search,
// and the pv holds the coordinate moves of the principal variation, without
// the search's own marks for a line that ends in the table, in mate or in
// stalemate.  A "!" right after the pv marks a lower bound (a root move that
// failed high).  Which lines are shown (none twice, the answer's last, the
// current one again at a ponder hit) is frontend/shown_lines.h's rule.
// Lines are written whole, each by one call; "post" and "nopost" may arrive
// from the main thread at any time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/pv_text.h"
#include "frontend/shown_lines.h"
#include "search/report.h"
#include "search/search.h"

// Room for a whole line: the pv and four numbers with their blanks.
constexpr std::size_t THINKING_LINE_SIZE = PV_BUFFER_SIZE + 96;
// Writes the line for a report, with its line feed, into `out`
// (THINKING_LINE_SIZE bytes).
void format_thinking_line(char* out, const IterationReport& report, bool lower_bound);

// Prints the thinking lines of the searches it observes while posting is on.
class ThinkingOutput : public ShownLines {
 public:
  explicit ThinkingOutput(std::FILE* out) : ShownLines(10), out_(out) {}
  // "post" and "nopost".
  void set_posting(bool on) { posting_.store(on, std::memory_order_relaxed); }
  [[nodiscard]] bool posting() const { return posting_.load(std::memory_order_relaxed); }

  // The first move of the latest line reported by the search under way (or
  // the last one), in coordinate notation; empty before its first report.
  // Kept whether or not posting is on; readable from any thread.
  [[nodiscard]] std::string leading_move() const;

  void search_started(const char* fen) override;
  void iteration_done(const IterationReport& report) override;
  void best_move_changed(const IterationReport& report, bool lower_bound) override;

 protected:
  [[nodiscard]] bool showing() const override { return posting(); }
  void write(const IterationReport& report, bool lower_bound) override;

 private:
  void note_leading(const IterationReport& report);
  std::FILE* out_;
  std::atomic<bool> posting_{false};
  mutable std::mutex leading_mutex_;
  char leading_[8] = {};
};
