// The thinking lines: scores in the protocol's convention, the principal
// variation's moves, the line itself.
#include "protocol/thinking_output.h"

#include <cstring>

#include "search/stack.h"

namespace {

// The longest mate the search can score: a mated node lies at most this many
// plies below the root (the deepest quiescence record).
constexpr int LONGEST_MATE_PLIES = PLY_STACK_SIZE;

// True for a coordinate move: from-square, to-square and an optional
// promotion letter.
bool is_coordinate_move(const char* word, std::size_t length) {
  if (length != 4 && length != 5) return false;
  for (int i = 0; i < 4; i += 2) {
    if (word[i] < 'a' || word[i] > 'h' || word[i + 1] < '1' || word[i + 1] > '8') return false;
  }
  return length == 4 || std::strchr("qrbn", word[4]) != nullptr;
}

}  // namespace

ThinkingOutput thinking_output(stdout);

long thinking_score(std::int16_t score) {
  // Winning: the mated node lies `plies` below the root, an odd number for a
  // mate the side to move gives.  Losing: an even number.  Moves are counted
  // as the side to move's own.
  if (score <= MATE_BASE && score >= MATE_BASE - LONGEST_MATE_PLIES) {
    const long plies = MATE_BASE - score;
    return MATE_SHOWN + (plies + 1) / 2;
  }
  if (score >= -MATE_BASE && score <= LONGEST_MATE_PLIES - MATE_BASE) {
    const long plies = MATE_BASE + score;
    return -MATE_SHOWN - (plies + 1) / 2;
  }
  return score;
}

void thinking_pv(const char* pv, char* out) {
  char* const begin = out;
  char* const end = out + PV_BUFFER_SIZE - 1;
  *out = '\0';
  for (const char* at = pv;;) {
    while (*at == ' ') ++at;
    if (*at == '\0') break;
    const std::size_t length = std::strcspn(at, " ");
    if (!is_coordinate_move(at, length)) break;
    const std::size_t blank = out == begin ? 0 : 1;
    if (out + blank + length > end) break;
    if (blank != 0) *out++ = ' ';
    std::memcpy(out, at, length);
    out += length;
    *out = '\0';
    at += length;
  }
}

namespace {

// The thinking line of a report whose principal variation is already in the
// protocol's form.
void format_line(char* out, const IterationReport& report, const char* pv, bool lower_bound) {
  const char* const separator = pv[0] == '\0' ? "" : " ";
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
