// The lines of a search as a front end shows them.
#include "frontend/shown_lines.h"

#include <utility>

#include "board/fen.h"
#include "engine/pv_text.h"
#include "engine/setup.h"
#include "frontend/castling_text.h"

namespace {

std::uint64_t counted_from(std::uint64_t value, std::uint64_t base) { return value > base ? value - base : 0; }

// The first move of a pv in the protocol's form.
std::string first_move(const std::string& pv) { return pv.substr(0, pv.find(' ')); }

}  // namespace

void ShownLines::search_started(const char* fen) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // The position searched, for the lines of a Chess960 notation.
  root_.reset();
  if (notation_) {
    auto root = std::make_unique<GameState>();
    if (set_position(*root, fen, FenCastling::Chess960)) root_ = std::move(root);
  }
  current_ = Line{};
  written_ = Line{};
  started_ = std::chrono::steady_clock::now();
  base_nodes_ = 0;
  base_ms_ = 0;
}

void ShownLines::iteration_done(const IterationReport& report) {
  const std::lock_guard<std::mutex> lock(mutex_);
  show(shown_line(report, false));
}

void ShownLines::best_move_changed(const IterationReport& report, bool lower_bound) {
  const std::lock_guard<std::mutex> lock(mutex_);
  show(shown_line(report, lower_bound));
}

void ShownLines::answer_line(const IterationReport& report) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const Line line = shown_line(report, false);
  if (current_.any && current_.depth == line.depth && current_.score == line.score &&
      first_move(current_.pv) == first_move(line.pv))
    return;
  show(line);
}

void ShownLines::set_castling_notation(std::optional<CastlingNotation> notation) {
  const std::lock_guard<std::mutex> lock(mutex_);
  notation_ = notation;
}

void ShownLines::count_from_now(std::uint64_t nodes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto elapsed = std::chrono::steady_clock::now() - started_;
  base_ms_ = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  base_nodes_ = nodes;
  if (!current_.any) return;
  Line line = current_;
  line.nodes = 0;
  line.time_ms = 0;
  show(line);
}

ShownLines::Line ShownLines::shown_line(const IterationReport& report, bool lower_bound) const {
  char pv[PV_BUFFER_SIZE];
  thinking_pv(report.pv, pv);
  Line line;
  line.any = true;
  line.depth = report.depth;
  line.score = report.score;
  line.nodes = counted_from(report.nodes, base_nodes_);
  line.time_ms = counted_from(report.time_ms, base_ms_);
  line.seldepth = report.seldepth;
  line.tbhits = report.tbhits;
  line.place = report.line;
  line.lower_bound = lower_bound && pv[0] != '\0';
  line.pv = notation_ && root_ ? line_in_notation(*root_, pv, *notation_) : std::string(pv);
  return line;
}

bool ShownLines::same_line(const Line& a, const Line& b) const {
  return a.any && b.any && a.place == b.place && a.depth == b.depth && a.score == b.score && a.nodes == b.nodes &&
         a.time_ms / time_unit_ms_ == b.time_ms / time_unit_ms_ && a.lower_bound == b.lower_bound && a.pv == b.pv;
}

void ShownLines::show(const Line& line) {
  // The lines after the best of a search of several lines are no answer.
  if (line.place <= 1) current_ = line;
  if (!showing() || same_line(line, written_)) return;
  written_ = line;
  write(IterationReport{line.depth, line.score, line.nodes, line.time_ms, line.pv.c_str(), line.seldepth, line.tbhits,
                        line.place},
        line.lower_bound);
}
