// New best root moves within an iteration: reported between the iteration's
// start and its completion, with node counts in order, each with a line of
// legal moves that starts with the new best; in the mate positions a move
// reported with the shortest mate's score is one that mates that fast.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/notation.h"
#include "search/search.h"
#include "search/search_helpers.h"
#include "search/tt.h"

namespace {

const std::string BENCH_FILE = std::string(WELKOR_TEST_DATA) + "/bench.epd";

struct Event {
  bool change;  // a new best root move; else a completed iteration
  unsigned depth;
  std::int16_t score;
  std::uint64_t nodes;
  std::vector<std::string> line;  // the moves of the pv, without the search's marks
  bool lower_bound;
};

// Records the completed iterations and the new best root moves in order.
class Recorder : public SearchObserver {
 public:
  void iteration_done(const IterationReport& r) override { add(false, r, false); }
  void best_move_changed(const IterationReport& r, bool lower_bound) override { add(true, r, lower_bound); }
  std::vector<Event> events;

 private:
  void add(bool change, const IterationReport& r, bool lower_bound) {
    std::istringstream words(r.pv);
    std::vector<std::string> line;
    for (std::string w; words >> w && w != "NOE" && w != "#" && w != "1/2";) line.push_back(w);
    events.push_back(Event{change, r.depth, r.score, r.nodes, line, lower_bound});
  }
};

// Plays the line from the position; every move must be legal by the kit's
// own lister.
::testing::AssertionResult line_is_legal(const std::string& fen, const std::vector<std::string>& line) {
  GameState game;
  if (!kit::read_game(game, fen)) return ::testing::AssertionFailure() << "setup refused " << fen;
  for (const std::string& text : line) {
    Move found = 0;
    for (Move m : kit::legal_moves(game.board))
      if (kit::move_text(m) == text) found = m;
    if (found == 0) return ::testing::AssertionFailure() << text << " is not legal in the line";
    kit::play(game, found);
  }
  return ::testing::AssertionSuccess();
}

// Searches the position to `depth` on an empty table; the recorded events.
std::vector<Event> search_events(const std::string& fen, unsigned depth) {
  GameState game;
  EXPECT_TRUE(kit::read_game(game, fen)) << fen;
  tt_clear();
  tt_generation = 1;
  auto worker = kit::worker_for(game.board);
  Recorder recorder;
  worker->signals.clear();
  iterative_deepening(*worker, SearchLimits{depth, 0}, recorder);
  EXPECT_EQ(worker->observer, nullptr) << "the observer outlives its search";
  return recorder.events;
}

// Every new best lies inside an iteration that then completes with its depth;
// node counts never go down; every reported line is legal and a new best's
// line is never empty.
::testing::AssertionResult events_in_order(const std::string& fen, const std::vector<Event>& events) {
  std::uint64_t nodes = 0;
  unsigned completed = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    if (e.nodes < nodes) return ::testing::AssertionFailure() << "event " << i << ": the node count went down";
    nodes = e.nodes;
    if (e.depth <= completed)
      return ::testing::AssertionFailure() << "event " << i << ": depth of a completed iteration";
    if (!e.change) completed = e.depth;
    if (e.change && i + 1 == events.size())
      return ::testing::AssertionFailure() << "event " << i << ": a new best after the last iteration";
    if (e.change && e.line.empty())
      return ::testing::AssertionFailure() << "event " << i << ": a new best without a move";
    if (e.line.size() > e.depth)
      return ::testing::AssertionFailure() << "event " << i << ": a line longer than the depth";
    if (::testing::AssertionResult legal = line_is_legal(fen, e.line); !legal) return legal << " (event " << i << ")";
  }
  // Each new best belongs to the iteration that completes next.
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!events[i].change) continue;
    std::size_t next = i + 1;
    while (next < events.size() && events[next].change) ++next;
    if (next == events.size() || events[next].depth != events[i].depth)
      return ::testing::AssertionFailure() << "event " << i << ": its iteration did not complete";
  }
  return ::testing::AssertionSuccess();
}

TEST(RootReport, NewBestMovesOfTheBenchPositions) {
  kit::prepare();
  std::ifstream in(BENCH_FILE);
  int positions = 0, changes = 0, bounds = 0;
  for (std::string fen; std::getline(in, fen);) {
    if (fen.empty()) continue;
    SCOPED_TRACE(fen);
    ++positions;
    const std::vector<Event> events = search_events(fen, 5);
    EXPECT_TRUE(events_in_order(fen, events));
    // An iteration searches the last one's best move first (the table's move
    // of the root), so its first new best is another move.
    std::string last_best;
    bool first_of_iteration = true;
    for (const Event& e : events) {
      changes += e.change;
      bounds += e.lower_bound;
      if (e.change && first_of_iteration && !last_best.empty()) {
        EXPECT_NE(e.line.front(), last_best) << "depth " << e.depth;
      }
      first_of_iteration = !e.change;
      if (!e.change) last_best = e.line.empty() ? "" : e.line.front();
    }
  }
  EXPECT_GE(positions, 30);
  // Move ordering is not perfect: some root moves overtake the first.
  EXPECT_GT(changes, 0);
  std::printf("%d positions, %d new best moves, %d of them failing high\n", positions, changes, bounds);
}

TEST(RootReport, ShortestMateScoresBelongToMatingMoves) {
  kit::prepare();
  int checked = 0;
  for (const kit::MateCase& c : kit::read_mate_cases()) {
    SCOPED_TRACE(c.fen);
    const unsigned depth = 2 * static_cast<unsigned>(c.moves_to_mate);
    const std::vector<Event> events = search_events(c.fen, depth);
    EXPECT_TRUE(events_in_order(c.fen, events));
    const auto shortest = static_cast<std::int16_t>(MATE_BASE - (2 * c.moves_to_mate - 1));
    for (const Event& e : events) {
      if (!e.change) continue;
      EXPECT_LE(e.score, shortest) << "a mate faster than the shortest";
      if (e.score != shortest) continue;
      ++checked;
      bool listed = false;
      for (const std::string& m : c.mating_moves) listed = listed || m == e.line.front();
      EXPECT_TRUE(listed) << e.line.front() << " reported as mating in " << c.moves_to_mate;
    }
    // The search ends on the mate: its last iteration has the mate's score.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().score, shortest);
    EXPECT_FALSE(events.back().change);
  }
  EXPECT_GT(checked, 0) << "no mating move was ever found after the first root move";
}

}  // namespace
