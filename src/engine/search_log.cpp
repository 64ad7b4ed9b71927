// The search's lines in the log file.
#include "engine/search_log.h"

#include <cstring>

#include "engine/log.h"

namespace {

// Closes a search whose root has no table entry.
constexpr char ASTERISK_LINE[] =
    "*****************************************************************************************************"
    "****************";
static_assert(sizeof(ASTERISK_LINE) == 118);

}  // namespace

void SearchLog::search_started(const char* fen) {
  depth_ = 0;
  first_move_.clear();
  log_line("-FEN:\t", fen);
}

void SearchLog::iteration_done(const IterationReport& report) {
  // The lines after the best of a search of several lines name their place.
  if (report.line > 1) {
    log_line("-E: ", report.depth, " line ", report.line, ":\t", report.score, "\t", report.pv);
    return;
  }
  depth_ = report.depth;
  score_ = report.score;
  first_move_.assign(report.pv, std::strcspn(report.pv, " "));
  log_line("-E: ", report.depth, ":\t", report.score, "\t", report.pv);
}

void SearchLog::answer_line(const IterationReport& report) {
  if (depth_ == report.depth && score_ == report.score &&
      first_move_ == std::string(report.pv, std::strcspn(report.pv, " ")))
    return;
  iteration_done(report);
}

void SearchLog::mate_found(std::int16_t score) { log_line("--- MATE: ", score); }

void SearchLog::iteration_finished_on_request() { log_line("-E: Ended ply after extra time"); }

void SearchLog::answer_changed(bool failing_low) {
  log_line("-E: DIFFERENT MOVE");
  if (failing_low) log_line("FAIL LOW !!!!!!!!!!!!! not enough time");
}

void SearchLog::search_done(bool from_table, std::int16_t score) {
  if (from_table)
    log_line("-***HT: ", score);
  else
    log_line(ASTERISK_LINE);
}
