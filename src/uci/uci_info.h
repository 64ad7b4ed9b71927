// The UCI engine's report of a search: after every completed iteration, and
// whenever another root move becomes the best within one,
//
//   info [multipv K] depth D seldepth S score cp X|mate N [lowerbound]
//        nodes N nps N time T hashfull H pv MOVES
//
// ("multipv K" for line K of a search of several lines, 1 the best)
// with the score from the side to move (a mate in N moves "mate N", being
// mated in N moves "mate -N"), the time in milliseconds since the search
// began (from the ponder hit on, after one) and the table's fill in permille.
// Which lines are shown is frontend/shown_lines.h's rule.  Each line is
// written whole, by one call.
#pragma once

#include <cstdio>
#include <string>

#include "frontend/shown_lines.h"
#include "search/search.h"

// The score as UCI shows it: "cp X" or "mate N".
[[nodiscard]] std::string uci_score(std::int16_t score);
// The info line of a report, with its line feed; "tbhits" only once the
// search has probed the endgame tables.
[[nodiscard]] std::string uci_info_line(const IterationReport& report, bool lower_bound, unsigned hashfull);

// Prints the info lines of the searches it observes.
class UciInfo : public ShownLines {
 public:
  explicit UciInfo(std::FILE* out) : ShownLines(1), out_(out) {}

 protected:
  void write(const IterationReport& report, bool lower_bound) override;

 private:
  std::FILE* out_;
};
