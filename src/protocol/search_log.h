// The search as the log file shows it: the root position, every iteration
// with its score and principal variation, and how the search ended.
#pragma once

#include "search/search.h"

class SearchLog : public SearchObserver {
 public:
  void search_started(const char* fen) override;
  void iteration_done(const IterationReport& report) override;
  void mate_found(std::int16_t score) override;
  void iteration_finished_on_request() override;
  void answer_changed(bool failing_low) override;
  void search_done(bool from_table, std::int16_t score) override;
};

// The one log observer of the engine's searches.
extern SearchLog search_log;
