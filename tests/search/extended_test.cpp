// The extended search against oracles: over every bench and perft position
// (with every part, and with each part off in turn) it answers a legal move
// or the result word the root calls for, leaves the worker's board and stack
// as it was given, and stays inside the search stack; a check extension
// stops at the stack's bound; the table keeps mate scores relative to their
// node; every part changes what the search visits; and repetitions are draws
// before the table is asked and as soon as a line repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/notation.h"
#include "search/ext_search.h"
#include "search/search.h"
#include "search/search_helpers.h"
#include "search/stack.h"
#include "search/tt.h"
#include "search/worker_checks.h"

namespace {

const std::string BENCH_FILE = std::string(WELKOR_TEST_DATA) + "/bench.epd";

// The result word a root without a legal move calls for.
Move result_word(const Board& board) {
  return king_in_check(board.position, board.side_to_move) ? MOVE_MATED : MOVE_STALEMATE;
}

// Searches the position to `depth` with the settings on a fresh worker and
// an empty table; checks the answer against the kit's mailbox lister, the
// board and stack left behind and the deepest ply reached.  Returns the
// nodes searched.
std::uint64_t expect_sound_search(const std::string& fen, unsigned depth, const SearchSettings& settings) {
  SCOPED_TRACE(fen);
  GameState game;
  EXPECT_TRUE(kit::read_game(game, fen));
  tt_clear();
  tt_generation = 1;
  auto worker = kit::worker_for(game.board);
  const Move answer = kit::search_to_depth(*worker, depth, settings).move;
  kit::expect_root_restored(game.board, *worker, "after the search");
  EXPECT_EQ(worker->current_ply, worker->ply_stack);
  EXPECT_LT(worker->seldepth, static_cast<unsigned>(settings.extended ? EXT_MAX_PLY : PLY_STACK_SIZE));
  EXPECT_TRUE(worker->settings == SearchSettings{}) << "the settings outlive the search";
  const std::vector<Move> legal = kit::legal_moves(game.board);
  if (legal.empty())
    EXPECT_EQ(answer, result_word(game.board));
  else
    EXPECT_NE(std::find(legal.begin(), legal.end(), answer), legal.end()) << "answer " << kit::move_text(answer);
  return worker->nodes;
}

// The extended search with one part off ("" for none).
SearchSettings without(const std::string& part) {
  SearchSettings settings;
  std::string bad_word;
  EXPECT_TRUE(parse_search_parts(part.empty() ? "" : "-" + part, settings, bad_word)) << part;
  return settings;
}

const char* const SEARCH_PARTS[] = {"pvs",      "nullmove",  "lmr",      "checkext",   "futility",   "rfp",
                                    "matedist", "mobility",  "passers",  "kingattack", "aspiration", "razor",
                                    "lmp",      "histprune", "seeprune", "qsprune",    "singular",   "iir"};
const char* const PRUNING_PARTS[] = {"pvs",       "nullmove", "lmr",        "checkext",   "futility", "rfp",
                                     "mobility",  "passers",  "kingattack", "aspiration", "razor",    "lmp",
                                     "histprune", "seeprune", "qsprune",    "singular",   "iir"};

TEST(ExtendedSearch, EveryBenchPositionGetsALegalAnswerWithEachPartOff) {
  kit::prepare();
  const std::vector<std::string> fens = kit::file_lines(BENCH_FILE);
  ASSERT_EQ(fens.size(), 32u);
  for (const std::string& fen : fens) expect_sound_search(fen, 7, kit::extended_settings());
  for (const char* part : SEARCH_PARTS) {
    SCOPED_TRACE(std::string("without ") + part);
    for (const std::string& fen : fens) expect_sound_search(fen, 5, without(part));
  }
}

// The tuned evaluation in the extended search: a sound answer everywhere (a
// debug build also checks each pawn-table and evaluation-table read against
// a fresh evaluation at every node).
TEST(ExtendedSearch, EveryBenchPositionGetsALegalAnswerWithTheTunedEvaluation) {
  kit::prepare();
  SearchSettings settings;
  std::string bad_word;
  ASSERT_TRUE(parse_search_parts("tuned", settings, bad_word));
  for (const std::string& fen : kit::file_lines(BENCH_FILE)) expect_sound_search(fen, 6, settings);
}

TEST(ExtendedSearch, EveryPerftPositionGetsALegalAnswer) {
  const std::vector<kit::PerftCase> cases = kit::read_perft_file();
  ASSERT_GT(cases.size(), 200u);
  for (const kit::PerftCase& c : cases) expect_sound_search(c.fen, 4, kit::extended_settings());
}

// Lines rich in checks searched deep, with a node limit: the check
// extensions stop at the stack's bound.
TEST(ExtendedSearch, LinesOfChecksStayInsideTheStack) {
  const char* const CHECKING[] = {
      "4k3/8/8/8/8/8/q7/4K2Q w - -",  // queens that can check for ever
      "6k1/6p1/8/8/8/8/1q4P1/1Q4K1 w - -",
      "8/5k2/8/8/3Q4/8/5q2/3K4 b - -",
  };
  kit::prepare();
  for (const char* fen : CHECKING) {
    SCOPED_TRACE(fen);
    GameState game;
    ASSERT_TRUE(kit::read_game(game, fen));
    tt_clear();
    auto worker = kit::worker_for(game.board);
    SearchObserver quiet;
    SearchLimits limits{DEEPEST_ITERATION, 3000000};
    limits.settings = kit::extended_settings();
    iterative_deepening(*worker, limits, quiet);
    kit::expect_root_restored(game.board, *worker, "after the search");
    EXPECT_EQ(worker->current_ply, worker->ply_stack);
    EXPECT_LT(worker->seldepth, static_cast<unsigned>(EXT_MAX_PLY));
    EXPECT_GT(worker->iteration_depth, 8u);
  }
}

// A crowded board (nine queens a side, every capture a check or a long
// chain) searched by the extended search: the capture search, which has no
// level cap, stays inside the stack, and the search completes its
// iterations in reasonable time.
TEST(ExtendedSearch, CrowdedCaptureChainsStayInsideTheStack) {
  kit::prepare();
  for (const char* fen :
       {"qqqqqqqq/q2k4/8/8/8/8/Q2K4/QQQQQQQQ w - -", "K7/RRRRRRR1/8/NNNNNNNN/nnnnnnnn/8/rrrrrrr1/k7 w - -",
        "K7/BBBBBBB1/8/RRRRRRRR/bbbbbbbb/8/rrrrrrr1/k7 w - -"})
    for (const unsigned depth : {1u, 3u}) expect_sound_search(fen, depth, kit::extended_settings());
}

// After a mate in three is found, the table's entry for the position after
// the mating line's first move holds the mate counted from that position
// (mated in four plies) in the extended search, and counted from the root
// (five plies) in the plain one (an exact value or a bound); read back at
// ply 1 both are the same mate.
TEST(ExtendedSearch, TheTableHoldsMatesCountedFromTheirNode) {
  kit::prepare();
  const char* fen = "8/k7/8/1K6/7R/8/8/8 w - -";  // mate in three: Kc6
  for (const bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "extended" : "plain");
    GameState game;
    ASSERT_TRUE(kit::read_game(game, fen));
    tt_clear();
    tt_generation = 1;
    auto worker = kit::worker_for(game.board);
    const MoveEntry answer =
        kit::search_to_depth(*worker, extended ? 10 : 6, extended ? kit::extended_settings() : SearchSettings{});
    // The extended search may find a longer mate first at this depth; the
    // entry after its first move holds that mate counted from there.
    if (!extended) {
      ASSERT_EQ(kit::move_text(answer.move), "b5c6");
    }
    const int mate = extended ? answer.score : MATE_BASE - 5;
    ASSERT_EQ(answer.score, mate);
    ASSERT_GT(mate, TT_MATE_BOUND);
    kit::play(game, answer.move);
    const TableRead read = tt_read(game.board.position.key, game.board.side_to_move);
    ASSERT_GE(read.slot, 0) << "no entry for the position after the first move";
    EXPECT_EQ(tt_score(read.entry), extended ? -(mate + 1) : -mate);
    EXPECT_EQ(tt_score_from_table(tt_score(read.entry), extended ? 1 : 0), -mate);
  }
}

// Every pruning, reduction, extension and evaluation part does something:
// switching any one off changes the nodes the extended search visits over
// the bench positions (the mate distances, which the bench's depth seldom meets, have
// the table test above; the clock rule is the protocols').  The bench test
// compares the extended search's nodes with the plain search's.
TEST(ExtendedSearch, EveryPartChangesTheSearch) {
  kit::prepare();
  const std::vector<std::string> fens = kit::file_lines(BENCH_FILE);
  const auto total = [&](const SearchSettings& settings) {
    std::uint64_t nodes = 0;
    for (const std::string& fen : fens) nodes += expect_sound_search(fen, 8, settings);
    return nodes;
  };
  const std::uint64_t extended = total(kit::extended_settings());
  for (const char* part : PRUNING_PARTS) {
    // The three evaluation terms belong to the hand-set evaluation that the
    // tuned one replaces: they count once it is off.
    const bool term =
        std::string(part) == "mobility" || std::string(part) == "passers" || std::string(part) == "kingattack";
    if (term) {
      SearchSettings hand = without("tuned");
      std::string bad_word;
      ASSERT_TRUE(parse_search_parts(std::string("-tuned,-") + part, hand, bad_word));
      EXPECT_NE(total(hand), total(without("tuned"))) << part;
    } else {
      EXPECT_NE(total(without(part)), extended) << part;
    }
  }
  EXPECT_NE(total(without("tuned")), extended);
  EXPECT_EQ(total(without("time")), extended);
}

// A repetition is a draw before anything the table says: after the knights'
// shuffle Black's Nf6-g8 repeats the start position, for which the table
// holds a deep exact entry that White is lost.  The extended search scores
// the move a draw, as the repetition right below the root is; the plain
// search, which asks the table first, takes the entry's value (so the
// fixture does hide the repetition).
TEST(ExtendedSearch, ARepetitionIsADrawWhateverTheTableSays) {
  kit::prepare();
  constexpr std::int16_t LOST = -2000;
  for (const bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "extended" : "plain");
    GameState game;
    ASSERT_TRUE(kit::read_game(game, START_POSITION_FEN));
    for (const Move m :
         {make_move(G1, F3, MoveKind::Quiet), make_move(G8, F6, MoveKind::Quiet), make_move(F3, G1, MoveKind::Quiet)})
      kit::play(game, m);
    tt_clear();
    tt_generation = 1;
    const std::uint64_t start_key = game.board.key_history[0].key;
    tt_store_result(start_key, WHITE, 30, LOST, BOUND_EXACT, make_move(E2, E4, MoveKind::Quiet));
    auto worker = kit::worker_for(game.board);
    const Move back_move = make_move(F6, G8, MoveKind::Quiet);
    if (extended) {
      // The extended search keeps its root list to itself: the search is
      // restricted to the knight's move back, whose value is the answer's.
      SearchObserver quiet;
      worker->signals.clear();
      SearchLimits limits{4, 0};
      limits.settings = kit::extended_settings();
      limits.root_choice_count = 1;
      limits.root_choices[0] = back_move;
      iterative_deepening(*worker, limits, quiet);
      ASSERT_EQ(worker->root_moves()[0].move, back_move);
      EXPECT_EQ(worker->root_moves()[0].score, DRAW_SCORE);
      continue;
    }
    kit::search_to_depth(*worker, 4, SearchSettings{});
    const PlyRecord& root = worker->ply_stack[0];
    const MoveEntry* back =
        std::find_if(root.list_begin, root.list_end, [&](const MoveEntry& e) { return e.move == back_move; });
    ASSERT_NE(back, root.list_end);
    EXPECT_EQ(back->score, -LOST);
  }
}

// A perpetual check is a draw as soon as the line repeats the root: Black,
// a queen and a rook up, is checked by Qg5 and Qf6 for ever (Kh8 and Kg8 are
// its only moves).  At depth 3 the line Kh8 Qf6+ Kg8 Qg5+ comes back to the
// root on the fourth ply, well before the position could occur a third time.
TEST(ExtendedSearch, APerpetualCheckIsADraw) {
  kit::prepare();
  GameState game;
  ASSERT_TRUE(kit::read_game(game, "5rk1/5p1p/8/6Q1/8/8/q4PPP/6K1 b - -"));
  for (const unsigned depth : {3u, 6u}) {
    SCOPED_TRACE(depth);
    tt_clear();
    tt_generation = 1;
    auto worker = kit::worker_for(game.board);
    const MoveEntry answer = kit::search_to_depth(*worker, depth, kit::extended_settings());
    EXPECT_EQ(kit::move_text(answer.move), "g8h8");
    EXPECT_EQ(answer.score, DRAW_SCORE);
  }
}

// What the search showed: every line, completed iterations and new bests.
struct Shown {
  unsigned depth;
  int score;
  std::uint64_t nodes;
  std::string pv;
  bool completed;
  bool operator==(const Shown&) const = default;
};
class LineRecorder : public SearchObserver {
 public:
  std::vector<Shown> lines;
  void iteration_done(const IterationReport& r) override { lines.push_back({r.depth, r.score, r.nodes, r.pv, true}); }
  void best_move_changed(const IterationReport& r, bool /*lower_bound*/) override {
    lines.push_back({r.depth, r.score, r.nodes, r.pv, false});
  }
};

// Stopped by node limits from the first node on, the extended search still
// completes its first iteration, and its answer is the first move of the
// last line it showed, with that line's score and depth; no line is shown
// twice in a row.
TEST(ExtendedSearch, TheAnswerIsTheLastLineShown) {
  kit::prepare();
  const std::vector<std::string> fens = kit::file_lines(BENCH_FILE);
  for (std::size_t i = 0; i < fens.size(); i += 3) {
    for (const std::uint64_t nodes : {1ull, 700ull, 9000ull, 60000ull}) {
      SCOPED_TRACE(fens[i] + " nodes " + std::to_string(nodes));
      GameState game;
      ASSERT_TRUE(kit::read_game(game, fens[i]));
      tt_clear();
      tt_generation = 1;
      auto worker = kit::worker_for(game.board);
      LineRecorder recorder;
      worker->signals.clear();
      SearchLimits limits{DEEPEST_ITERATION, nodes};
      limits.settings = kit::extended_settings();
      iterative_deepening(*worker, limits, recorder);
      ASSERT_FALSE(recorder.lines.empty());
      const auto first_completed =
          std::find_if(recorder.lines.begin(), recorder.lines.end(), [](const Shown& l) { return l.completed; });
      ASSERT_NE(first_completed, recorder.lines.end()) << "the first iteration completes";
      EXPECT_EQ(first_completed->depth, 1u);
      const Shown& last = recorder.lines.back();
      const MoveEntry answer = worker->root_moves()[0];
      EXPECT_EQ(last.pv.substr(0, last.pv.find(' ')), kit::move_text(answer.move));
      EXPECT_EQ(last.score, answer.score);
      EXPECT_EQ(last.depth, worker->iteration_depth);
      for (std::size_t k = 1; k < recorder.lines.size(); ++k) EXPECT_FALSE(recorder.lines[k] == recorder.lines[k - 1]);
    }
  }
}

}  // namespace
