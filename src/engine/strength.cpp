// The strength levels: the table of limits, the choice of a move among the
// lines of a limited search and the engine's use of them.
#include "engine/strength.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "engine/engine.h"
#include "movegen/legal.h"

// The table of levels, one row every STRENGTH_ELO_STEP points from the
// bottom.  Provisional: the rows are a first guess of the limits each
// label needs, to be replaced by the figures the calibration matches
// (scripts/strength_calibrate.sh) measure against the anchor engines.
const std::array<StrengthLevel, STRENGTH_LEVEL_COUNT> StrengthLevels = {{
    //  elo     nodes  depth lines spread margin guarded
    {1000, 150, 2, 8, 260, 30000, false},
    {1200, 400, 3, 8, 180, 30000, false},
    {1400, 1200, 4, 6, 130, 300, true},
    {1600, 3500, 5, 5, 90, 240, true},
    {1800, 10000, 6, 4, 65, 180, true},
    {2000, 30000, 8, 4, 45, 130, true},
    {2200, 100000, DEEPEST_ITERATION, 3, 30, 90, true},
    {2400, 350000, DEEPEST_ITERATION, 3, 15, 60, true},
    {2600, 1200000, DEEPEST_ITERATION, 2, 8, 30, true},
}};

namespace {

// Scores at or above this are a mate in one for the side to move; at or
// below the negative bound the side to move is mated.
constexpr int MATE_IN_ONE = MATE_BASE - 1;
constexpr int MATED_BOUND = -(MATE_BASE - 512);
constexpr int MATE_WINS = MATE_BASE - 512;

// The move whose coordinate text starts the principal variation `pv`, among
// `moves`; 0 when none does.
Move pv_first_move(const char* pv, const std::vector<Move>& moves) {
  const char* end = std::strchr(pv, ' ');
  const std::string word = end == nullptr ? std::string(pv) : std::string(pv, end);
  for (const Move move : moves) {
    char text[8];
    move_to_text(text, move);
    if (word == text) return move;
  }
  return 0;
}

// A number in [0, 1) from 64 random bits.
double unit_interval(std::uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1.0p-53; }

}  // namespace

void StrengthRecorder::search_started(const char* fen) {
  iteration_.clear();
  lines.clear();
  if (shown != nullptr) shown->search_started(fen);
}

void StrengthRecorder::iteration_done(const IterationReport& report) {
  // One line: every report is a whole iteration; several: lines 1..K.
  if (report.line <= 1) iteration_.clear();
  const Move move = pv_first_move(report.pv, root_moves);
  if (move != 0) iteration_.push_back(StrengthLine{move, report.score});
  if (report.line == 0 || static_cast<int>(report.line) == searched_lines) lines = iteration_;
  if (shown != nullptr) shown->iteration_done(report);
}

void StrengthRecorder::best_move_changed(const IterationReport& report, bool lower_bound) {
  if (shown != nullptr) shown->best_move_changed(report, lower_bound);
}

void StrengthRecorder::mate_found(std::int16_t score) {
  if (shown != nullptr) shown->mate_found(score);
}

void StrengthRecorder::iteration_finished_on_request() {
  if (shown != nullptr) shown->iteration_finished_on_request();
}

void StrengthRecorder::answer_changed(bool failing_low) {
  if (shown != nullptr) shown->answer_changed(failing_low);
}

void StrengthRecorder::answer_line(const IterationReport& report) {
  if (shown != nullptr) shown->answer_line(report);
}

void StrengthRecorder::search_done(bool from_table, std::int16_t score) {
  if (shown != nullptr) shown->search_done(from_table, score);
}

int strength_clamp_elo(std::int64_t elo) {
  return static_cast<int>(std::clamp<std::int64_t>(elo, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX));
}

int strength_row(int elo) { return (strength_clamp_elo(elo) - STRENGTH_ELO_MIN) / STRENGTH_ELO_STEP; }

const StrengthLevel& strength_level(int elo) { return StrengthLevels[static_cast<std::size_t>(strength_row(elo))]; }

StrengthLine strength_choose(std::span<const StrengthLine> lines, const StrengthLevel& level, std::uint64_t draw,
                             Move free_queen) {
  const int best = lines.front().score;
  // Step 1. A mate in one is played above the lowest rows, and a free
  // queen taken unless the lines find a mate or see the capture mated.
  if (level.guarded && best >= MATE_IN_ONE) return lines.front();
  if (level.guarded && free_queen != 0 && best < MATE_WINS) {
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [free_queen](const StrengthLine& line) { return line.move == free_queen; });
    if (found == lines.end()) return StrengthLine{free_queen, best};
    if (found->score > MATED_BOUND) return *found;
  }

  // Step 2. The candidates: above the lowest rows, no mated line and none
  // further below the best than the margin (the best line always holds).
  std::vector<StrengthLine> candidates;
  for (const StrengthLine& line : lines) {
    const bool holds = !level.guarded || (line.score > MATED_BOUND && line.score >= best - level.margin);
    if (holds || candidates.empty()) candidates.push_back(line);
  }

  // Step 3. A draw weighted by exp((score - best) / spread).
  std::vector<double> weights;
  double total = 0;
  for (const StrengthLine& line : candidates) {
    const double below = std::min(static_cast<double>(best - line.score), 20.0 * level.spread);
    weights.push_back(std::exp(-below / level.spread));
    total += weights.back();
  }
  double point = unit_interval(draw) * total;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    point -= weights[i];
    if (point < 0) return candidates[i];
  }
  return candidates.back();
}

Move strength_free_queen(Board& board) {
  MoveEntry moves[MAX_MOVES];
  const int count = generate_legal_moves(board, moves);
  for (int i = 0; i < count; ++i) {
    const Move move = moves[i].move;
    const Square to = move_to(move);
    const Piece taken = board.position.board[to];
    if (is_castling(move) || (taken != WHITE_QUEEN && taken != BLACK_QUEEN)) continue;
    UndoRecord undo;
    save_undo(board, undo);
    make(board, move, undo);
    const bool defended = square_attacked(board.position, to, board.side_to_move);
    unmake(board, move, undo);
    if (!defended) return move;
  }
  return 0;
}

SearchObserver& strength_prepare(Engine& engine, Board& board, SearchLimits& limits, SearchObserver& shown) {
  StrengthRecorder& recorder = engine.strength_recorder;
  recorder.search = 0;
  if (!engine.settings.strength.limited) return shown;
  const StrengthLevel& level = strength_level(engine.settings.strength.elo);
  MoveEntry moves[MAX_MOVES];
  const int count = generate_legal_moves(board, moves);
  recorder.root_moves.clear();
  for (int i = 0; i < count; ++i) recorder.root_moves.push_back(moves[i].move);
  recorder.lines.clear();
  recorder.free_queen = strength_free_queen(board);
  recorder.level = level;
  recorder.shown = &shown;
  recorder.draw = engine.book.random();
  recorder.search = engine.thread.searches() + 1;
  limits.nodes = limits.nodes == 0 ? level.nodes : std::min(limits.nodes, level.nodes);
  limits.depth = std::min(limits.depth, level.depth);
  // One legal move needs no lines to choose from.
  limits.lines = count <= 1 ? 1 : std::min(level.lines, count);
  if (count <= 1) limits.depth = FIRST_ITERATION;
  recorder.searched_lines = limits.lines;
  return recorder;
}

std::uint32_t strength_hold_ms(const Engine& engine, Board& board, const ThinkPlan& plan) {
  if (!engine.settings.strength.limited) return 0;
  MoveEntry moves[MAX_MOVES];
  if (generate_legal_moves(board, moves) <= 1) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(plan.budget_ms) * STRENGTH_HOLD_PERCENT / 100);
}

std::optional<MoveEntry> strength_answer(const Engine& engine) {
  const StrengthRecorder& recorder = engine.strength_recorder;
  if (recorder.search == 0 || recorder.search != engine.thread.searches() || recorder.lines.empty())
    return std::nullopt;
  const StrengthLine line = strength_choose(recorder.lines, recorder.level, recorder.draw, recorder.free_queen);
  return MoveEntry{static_cast<std::int16_t>(line.score), line.move};
}
