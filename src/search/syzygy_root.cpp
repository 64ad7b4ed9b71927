// The root of a search within the endgame tables.
#include "search/syzygy_root.h"

#include <cstdlib>
#include <vector>

#include "search/tt.h"

namespace {

// True for a score that tells a mate.
inline bool is_mate_score(int v) { return std::abs(v) > TT_MATE_BOUND; }

// The probes the worker and its helpers have counted.
std::uint64_t all_hits(const SearchWorker& w) {
  std::uint64_t hits = w.tb_hits.load(std::memory_order_relaxed);
  for (const SearchWorker* helper : w.helpers) hits += helper->tb_hits.load(std::memory_order_relaxed);
  return hits;
}

// Passes the search's reports on with the tables' score in place of the
// searched one (a mate found stands) and the probes of the whole search.
class TableObserver : public SearchObserver {
 public:
  TableObserver(SearchObserver& shown, const SearchWorker& worker, bool ranked, int score, std::uint64_t first_hits)
      : shown_(shown),
        worker_(worker),
        ranked_(ranked),
        score_(static_cast<std::int16_t>(score)),
        first_hits_(first_hits) {}

  void search_started(const char* fen) override { shown_.search_started(fen); }
  void iteration_done(const IterationReport& report) override { shown_.iteration_done(adjusted(report)); }
  void best_move_changed(const IterationReport& report, bool lower_bound) override {
    shown_.best_move_changed(adjusted(report), lower_bound);
  }
  void mate_found(std::int16_t score) override { shown_.mate_found(score); }
  void iteration_finished_on_request() override { shown_.iteration_finished_on_request(); }
  void answer_changed(bool failing_low) override { shown_.answer_changed(failing_low); }
  void answer_line(const IterationReport& report) override { shown_.answer_line(adjusted(report)); }
  void search_done(bool from_table, std::int16_t score) override { shown_.search_done(from_table, shown(score)); }

  // The score shown for a searched one.
  [[nodiscard]] std::int16_t shown(std::int16_t score) const {
    return ranked_ && !is_mate_score(score) ? score_ : score;
  }

 private:
  IterationReport adjusted(const IterationReport& report) const {
    IterationReport out = report;
    out.score = shown(report.score);
    out.tbhits = all_hits(worker_) - first_hits_;
    return out;
  }

  SearchObserver& shown_;
  const SearchWorker& worker_;
  bool ranked_;
  std::int16_t score_;
  std::uint64_t first_hits_;  // the probes counted before this search
};

// True when `move` is among the limits' root choices (every move when none).
bool allowed(const SearchLimits& limits, Move move) {
  if (limits.root_choice_count <= 0 || limits.root_choice_count > MAX_ROOT_CHOICES) return true;
  for (int i = 0; i < limits.root_choice_count; ++i)
    if (limits.root_choices[i] == move) return true;
  return false;
}

}  // namespace

bool syzygy_root_choices(Board& board, const SearchLimits& limits, SearchLimits& out, int& score, int& probes) {
  std::vector<SyzygyRootMove> ranked;
  probes = 0;
  if (!syzygy_probeable(board, limits.syzygy.probe_limit)) return false;
  const int n = syzygy_rank_root(board, limits.syzygy.rule50, ranked);
  probes = n;
  if (n == 0) return false;
  // Step 1. The moves the limits allow, best first.
  std::vector<SyzygyRootMove> kept;
  for (const SyzygyRootMove& m : ranked)
    if (allowed(limits, m.move)) kept.push_back(m);
  if (kept.empty()) return false;
  // Step 2. The best class: the moves of the best outcome, and among wins
  // the quickest, among losses the slowest.
  const bool rule50 = limits.syzygy.rule50;
  const SyzygyWdl best = syzygy_effective_wdl(kept[0].wdl, rule50);
  const bool by_distance = best != SyzygyWdl::Draw;
  int count = 0;
  for (const SyzygyRootMove& m : kept) {
    if (syzygy_effective_wdl(m.wdl, rule50) != best || (by_distance && m.dtz != kept[0].dtz)) break;
    if (count < MAX_ROOT_CHOICES) out.root_choices[count++] = m.move;
  }
  out.root_choice_count = count;
  score = syzygy_root_score(kept[0].wdl, kept[0].dtz, rule50);
  return true;
}

Move syzygy_iterative_deepening(SearchWorker& w, const SearchLimits& limits, SearchObserver& observer) {
  SearchLimits ranked = limits;
  ranked.syzygy_ranked = true;
  w.syzygy = limits.syzygy;
  int score = 0;
  int probes = 0;
  // Several lines show the moves of every class: the tables rank no root.
  const bool covered = limits.lines <= 1 && syzygy_root_choices(w.board, limits, ranked, score, probes);
  TableObserver shown(observer, w, covered, score, all_hits(w));
  w.tb_hits.fetch_add(static_cast<std::uint64_t>(probes), std::memory_order_relaxed);
  const Move answer = iterative_deepening(w, ranked, shown);
  MoveEntry& best = w.root_moves()[0];
  best.score = shown.shown(best.score);
  return answer;
}
