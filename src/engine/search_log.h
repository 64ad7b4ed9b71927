// The search as the log file shows it: the root position, every iteration
// with its score and principal variation ("-E: D:"; for a search of several
// lines, line 1 so and lines 2 on as "-E: D line K:"), the answer's line
// when the last iteration's line does not begin with it, and how the search
// ended.
#pragma once

#include <string>

#include "search/search.h"

class SearchLog : public SearchObserver {
 public:
  void search_started(const char* fen) override;
  void iteration_done(const IterationReport& report) override;
  void mate_found(std::int16_t score) override;
  void iteration_finished_on_request() override;
  void answer_changed(bool failing_low) override;
  void answer_line(const IterationReport& report) override;
  void search_done(bool from_table, std::int16_t score) override;

 private:
  // The depth, score and first move of the last iteration line written.
  unsigned depth_ = 0;
  std::int16_t score_ = 0;
  std::string first_move_;
};
