// The engine's analysis of one position for the tools.
#include "tools/analysis.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include "board/notation.h"
#include "engine/engine_thread.h"
#include "movegen/legal.h"
#include "search/search.h"
#include "tools/pgn_board.h"

namespace {

// Keeps the principal variation of the search's last word: its answer
// line, else its last completed iteration; for several lines, the lines of
// the last completed iteration, best first.
class LineRecorder : public SearchObserver {
 public:
  void iteration_done(const IterationReport& report) override {
    if (report.line == 0) return keep(report);
    // Line 1 begins an iteration's lines.
    if (report.line == 1) lines_.clear();
    lines_.push_back(Kept{report.pv != nullptr ? report.pv : "", report.depth, report.score});
    if (report.line == 1) keep(report);
    lines = lines_;
  }
  void answer_line(const IterationReport& report) override { keep(report); }
  std::string pv;
  unsigned depth = 0;
  struct Kept {
    std::string pv;
    unsigned depth;
    int score;
  };
  // The last iteration's lines, whole (a search of several lines only).
  std::vector<Kept> lines;

 private:
  void keep(const IterationReport& report) {
    pv = report.pv != nullptr ? report.pv : "";
    depth = report.depth;
  }
  std::vector<Kept> lines_;
};

// The legal move of the board whose coordinate text is `word`; 0 when none is.
Move legal_move_named(Board& board, const std::string& word) {
  MoveEntry legal[MAX_MOVES];
  const int count = generate_legal_moves(board, legal);
  for (int i = 0; i < count; ++i) {
    char text[8];
    move_to_text(text, legal[i].move);
    if (word == text) return legal[i].move;
  }
  return 0;
}

// The moves of a principal variation's text from the board, up to the
// first word that is no legal move there; the line must start with `first`
// unless it is 0.
std::vector<Move> line_moves(const Board& start, const std::string& pv, Move first) {
  auto board = std::make_unique<Board>(start);
  std::vector<Move> moves;
  std::istringstream words(pv);
  for (std::string word; words >> word;) {
    const Move m = legal_move_named(*board, word);
    if (m == 0 || (moves.empty() && first != 0 && m != first)) break;
    moves.push_back(m);
    play_on_board(*board, m);
  }
  if (moves.empty() && first != 0) moves.push_back(first);
  return moves;
}

}  // namespace

PositionAnalysis analyse_position(Engine& engine, const Board& board, const AnalysisLimits& limits) {
  PositionAnalysis analysis;
  // Step 1. A position without legal moves is over.
  auto probe = std::make_unique<Board>(board);
  MoveEntry legal[MAX_MOVES];
  if (generate_legal_moves(*probe, legal) == 0) {
    const bool mated = side_to_move_in_check(*probe);
    analysis.end = mated ? PositionEnd::Mated : PositionEnd::Stalemate;
    analysis.score = mated ? -MATE_BASE : DRAW_SCORE;
    return analysis;
  }

  // Step 2. The search, within its limits.
  LineRecorder recorder;
  SearchLimits search;
  search.depth = limits.depth != 0 ? limits.depth : DEEPEST_ITERATION;
  search.nodes = limits.nodes;
  search.settings = limits.settings;
  search.lines = limits.lines;
  engine.thread.search(board, search, recorder);
  if (limits.time_ms != 0) {
    if (!engine.thread.wait(limits.time_ms)) engine.thread.stop();
  } else {
    engine.thread.wait_idle();
  }

  // Step 3. Its answer and line.
  const MoveEntry answer = engine.thread.worker().root_moves()[0];
  AnalysedLine line;
  line.score = answer.score;
  line.depth = recorder.depth;
  const bool real_move = answer.move != 0 && answer.move != MOVE_MATED && answer.move != MOVE_STALEMATE &&
                         is_legal_move(*probe, answer.move);
  line.moves = line_moves(board, recorder.pv, real_move ? answer.move : 0);
  if (line.moves.empty()) line.moves.push_back(legal[0].move);
  analysis.score = line.score;
  analysis.lines.push_back(std::move(line));

  // Step 4. The other lines of a search of several, after the answer's.
  for (std::size_t k = 1; k < recorder.lines.size(); ++k) {
    const LineRecorder::Kept& kept = recorder.lines[k];
    AnalysedLine other;
    other.score = kept.score;
    other.depth = kept.depth;
    other.moves = line_moves(board, kept.pv, 0);
    const bool fresh = !other.moves.empty() && std::none_of(analysis.lines.begin(), analysis.lines.end(),
                                                            [&other](const AnalysedLine& earlier) {
                                                              return earlier.moves.front() == other.moves.front();
                                                            });
    if (fresh) analysis.lines.push_back(std::move(other));
  }
  return analysis;
}

std::string analysis_text(const PositionAnalysis& analysis) {
  std::string text = std::to_string(static_cast<int>(analysis.end)) + " " + std::to_string(analysis.score);
  for (const AnalysedLine& line : analysis.lines) {
    text += " | ";
    text += std::to_string(line.score);
    text += ' ';
    text += std::to_string(line.depth);
    for (Move m : line.moves) {
      text += ' ';
      text += std::to_string(m);
    }
  }
  return text;
}

bool analysis_from_text(const std::string& text, PositionAnalysis& analysis) {
  analysis = PositionAnalysis{};
  std::istringstream in(text);
  int end = 0;
  if (!(in >> end >> analysis.score) || end < 0 || end > 2) return false;
  analysis.end = static_cast<PositionEnd>(end);
  std::string word;
  while (in >> word) {
    if (word != "|") return false;
    AnalysedLine line;
    if (!(in >> line.score >> line.depth)) return false;
    // The moves run to the next bar or the end.
    for (;;) {
      const auto mark = in.tellg();
      std::string next;
      if (!(in >> next)) break;
      if (next == "|") {
        in.seekg(mark);
        break;
      }
      line.moves.push_back(static_cast<Move>(std::stoul(next)));
    }
    analysis.lines.push_back(std::move(line));
  }
  return true;
}
