// The thinking lines: scores in the protocol's convention, the principal
// variation's moves, the line itself.
#include "xboard/thinking_output.h"

#include <cstdio>
#include <cstring>

namespace {

// The thinking line of a report whose principal variation is already in the
// protocol's form.
// Once the search has probed the endgame tables, their probes follow the
// nodes and a tab comes before the pv (the protocol's optional fields, of
// which the last number is the probes).
void format_line(char* out, const IterationReport& report, const char* pv, bool lower_bound) {
  char probes[32] = "";
  if (report.tbhits != 0)
    std::snprintf(probes, sizeof probes, " %llu\t", static_cast<unsigned long long>(report.tbhits));
  const char* const separator = report.tbhits != 0 ? probes : pv[0] == '\0' ? "" : " ";
  std::snprintf(out, THINKING_LINE_SIZE, "%u %ld %llu %llu%s%s%s\n", report.depth, thinking_score(report.score),
                static_cast<unsigned long long>(report.time_ms / 10), static_cast<unsigned long long>(report.nodes),
                separator, pv, lower_bound && pv[0] != '\0' ? "!" : "");
}

}  // namespace

void format_thinking_line(char* out, const IterationReport& report, bool lower_bound) {
  char pv[PV_BUFFER_SIZE];
  thinking_pv(report.pv, pv);
  format_line(out, report, pv, lower_bound);
}

std::string ThinkingOutput::leading_move() const {
  const std::lock_guard<std::mutex> lock(leading_mutex_);
  return leading_;
}

void ThinkingOutput::search_started(const char* fen) {
  {
    const std::lock_guard<std::mutex> lock(leading_mutex_);
    leading_[0] = '\0';
  }
  ShownLines::search_started(fen);
}

void ThinkingOutput::iteration_done(const IterationReport& report) {
  note_leading(report);
  ShownLines::iteration_done(report);
}

void ThinkingOutput::best_move_changed(const IterationReport& report, bool lower_bound) {
  note_leading(report);
  ShownLines::best_move_changed(report, lower_bound);
}

void ThinkingOutput::note_leading(const IterationReport& report) {
  // Of several lines, the best one's move leads.
  if (report.line > 1) return;
  char pv[PV_BUFFER_SIZE];
  thinking_pv(report.pv, pv);
  // The line's first move is the one "hint" names.
  const std::size_t length = std::strcspn(pv, " ");
  if (length > 0 && length < sizeof(leading_)) {
    const std::lock_guard<std::mutex> lock(leading_mutex_);
    std::memcpy(leading_, pv, length);
    leading_[length] = '\0';
  }
}

void ThinkingOutput::write(const IterationReport& report, bool lower_bound) {
  char line[THINKING_LINE_SIZE];
  format_line(line, report, report.pv, lower_bound);
  std::fputs(line, out_);
}
