// Search stack and move ordering: position saving, marks, the two-phase
// selection, killers and history.
#include "search/stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "search/search.h"

namespace {

// A move with distinct from-to bits per index (kind quiet unless given).
Move test_move(int i, MoveKind kind = MoveKind::Quiet) { return make_move((i * 7) % 64, (i * 13 + 5) % 64, kind); }

// Ordering on a record deep in a worker's stack, with the worker's history;
// `side_` stands for the side to move whose counters the history phase reads.
class OrderingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    worker_->history.clear();
    record_ = &worker_->ply_stack[7];
    record_->killer1 = 0;
    record_->killer2 = 0;
  }

  HistoryTable& history() { return worker_->history; }
  void add_history(unsigned side, Move move, unsigned depth) { worker_->history.add(side, move, depth); }
  void clear_history() { worker_->history.clear(); }

  // Puts a list into the move stack and points the record at it.
  void load(const std::vector<MoveEntry>& entries) {
    MoveEntry* begin = worker_->move_stack + 1000;
    std::copy(entries.begin(), entries.end(), begin);
    record_->list_begin = record_->list_cursor = begin;
    record_->list_end = begin + entries.size();
  }

  // Runs the move loop as a search does, returning the moves in the order
  // they are searched.  `after_first` runs once the first move is chosen.
  template <typename F>
  std::vector<Move> search_order(OrderVariant variant, F after_first) {
    std::vector<Move> order;
    SelectState state;
    record_->list_cursor = record_->list_begin;
    while (record_->list_cursor < record_->list_end) {
      select_next_move(*record_, state, variant, worker_->history.counts[side_]);
      order.push_back(record_->list_cursor->move);
      if (order.size() == 1) after_first();
      ++record_->list_cursor;
    }
    return order;
  }
  std::vector<Move> search_order(OrderVariant variant) {
    return search_order(variant, [] {});
  }

  std::unique_ptr<SearchWorker> worker_ = std::make_unique<SearchWorker>();
  PlyRecord* record_ = nullptr;
  unsigned side_ = WHITE;
};

TEST(SearchStack, ResetPutsTheStackInItsStartState) {
  auto worker = std::make_unique<SearchWorker>();
  worker->ply_stack[0].killer1 = test_move(1);
  worker->ply_stack[70].killer2 = test_move(2);
  worker->ply_stack[71].list_begin = worker->move_stack + 5;
  worker->current_ply = worker->ply_stack + 9;
  worker->reset_stack();
  EXPECT_EQ(worker->current_ply, worker->ply_stack);
  for (const PlyRecord& r : worker->ply_stack) {
    EXPECT_EQ(r.killer1, 0);
    EXPECT_EQ(r.killer2, 0);
    EXPECT_EQ(r.list_begin, nullptr);
  }
}

TEST_F(OrderingTest, MainMarksNeedAHashMove) {
  const Move hash = test_move(1), k1 = test_move(2), k2 = test_move(3), other = test_move(4);
  record_->killer1 = k1;
  record_->killer2 = k2;
  const std::vector<MoveEntry> list = {{-30000, other}, {-30000, k2}, {-30000, k1}, {-9000, hash}};

  load(list);
  mark_ordering_moves(*record_, 0, OrderVariant::Main);
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(record_->list_begin[i].score, list[i].score);

  load(list);
  mark_ordering_moves(*record_, hash, OrderVariant::Main);
  EXPECT_EQ(record_->list_begin[0].score, -30000);
  EXPECT_EQ(record_->list_begin[1].score, KILLER2_SCORE);
  EXPECT_EQ(record_->list_begin[2].score, KILLER1_SCORE);
  EXPECT_EQ(record_->list_begin[3].score, HASH_MOVE_SCORE);
}

TEST_F(OrderingTest, KillerEqualToTheHashMoveIsMarkedOnceAsHashMove) {
  const Move hash = test_move(1);
  for (OrderVariant v : {OrderVariant::Main, OrderVariant::Quiescence}) {
    record_->killer1 = hash;
    record_->killer2 = hash;
    load({{-30000, test_move(5)}, {-30000, hash}});
    mark_ordering_moves(*record_, hash, v);
    EXPECT_EQ(record_->list_begin[1].score, HASH_MOVE_SCORE);
    EXPECT_EQ(record_->list_begin[0].score, -30000);
  }
}

TEST_F(OrderingTest, QuiescenceMarksAddKillerBonuses) {
  const Move hash = test_move(1), k1 = test_move(2), k2 = test_move(3);
  record_->killer1 = k1;
  record_->killer2 = k2;
  // Without a hash move the killers still get their bonus.
  load({{200, k1}, {-100, k2}, {300, test_move(4)}});
  mark_ordering_moves(*record_, 0, OrderVariant::Quiescence);
  EXPECT_EQ(record_->list_begin[0].score, 200 + QS_KILLER1_BONUS);
  EXPECT_EQ(record_->list_begin[1].score, -100 + QS_KILLER2_BONUS);
  EXPECT_EQ(record_->list_begin[2].score, 300);

  load({{200, k1}, {-100, k2}, {50, hash}});
  mark_ordering_moves(*record_, hash, OrderVariant::Quiescence);
  EXPECT_EQ(record_->list_begin[0].score, 1700);
  EXPECT_EQ(record_->list_begin[1].score, 900);
  EXPECT_EQ(record_->list_begin[2].score, HASH_MOVE_SCORE);
}

// Orders of hand-made lists, ties included.  Ties go to the entry earliest in
// the list as it stands after earlier swaps.
TEST_F(OrderingTest, ScorePhaseOrder) {
  struct Case {
    const char* name;
    std::vector<std::int16_t> scores;
    std::vector<int> order;  // indexes into the original list
  };
  const std::vector<Case> cases = {
      {"descending", {30, 20, 10}, {0, 1, 2}},
      {"ascending", {10, 20, 30}, {2, 1, 0}},
      {"mixed", {-9500, 30000, 400, -9998, 100}, {1, 2, 4, 0, 3}},
      {"earliest of equal", {5, 9, 9, 1}, {1, 2, 0, 3}},
      {"swap moves a tied entry back", {5, 5, 9}, {2, 1, 0}},
      {"all equal", {7, 7, 7, 7}, {0, 1, 2, 3}},
      {"limit stays in score phase", {-10000, -9999}, {1, 0}},
      {"single", {-30000}, {0}},
  };
  for (OrderVariant v : {OrderVariant::Main, OrderVariant::Quiescence}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<MoveEntry> list;
      for (std::size_t i = 0; i < c.scores.size(); ++i) list.push_back({c.scores[i], test_move(static_cast<int>(i))});
      load(list);
      std::vector<Move> expected;
      for (int i : c.order) expected.push_back(test_move(i));
      EXPECT_EQ(search_order(v), expected);
    }
  }
}

TEST_F(OrderingTest, HistoryPhaseOrdersWeakMovesByHistoryPlusScore) {
  side_ = WHITE;
  const Move quiet_a = test_move(1), quiet_b = test_move(2), quiet_c = test_move(3);
  const Move weak_capture = test_move(4, MoveKind::Capture);
  add_history(WHITE, quiet_b, 10);  // 100
  add_history(WHITE, quiet_c, 3);   // 9
  add_history(BLACK, quiet_a, 20);  // the other side's half does not count
  load({{-30000, quiet_a},
        {-30000, quiet_b},
        {-10500, weak_capture},
        {-30000, quiet_c},
        {500, test_move(5)},
        {-10000, test_move(6)}});
  const std::vector<Move> expected = {test_move(5), test_move(6), weak_capture, quiet_b, quiet_c, quiet_a};
  EXPECT_EQ(search_order(OrderVariant::Main), expected);
  // A score of exactly -10000 is still taken by score, ahead of any key.
  clear_history();
  add_history(WHITE, quiet_a, 200);  // key 43000 against the limit move's 23000
  load({{-30000, quiet_a}, {HISTORY_PHASE_LIMIT, test_move(6)}});
  EXPECT_EQ(search_order(OrderVariant::Main), (std::vector<Move>{test_move(6), quiet_a}));
  load({{-30000, quiet_a}, {HISTORY_PHASE_LIMIT - 1, test_move(6)}});
  EXPECT_EQ(search_order(OrderVariant::Main), (std::vector<Move>{quiet_a, test_move(6)}));
  // Quiescence never leaves the score phase: the capture's swap to the front
  // puts quiet_b ahead of quiet_a among the equal scores.
  load({{-30000, quiet_a}, {-30000, quiet_b}, {-10500, weak_capture}, {-30000, quiet_c}});
  EXPECT_EQ(search_order(OrderVariant::Quiescence), (std::vector<Move>{weak_capture, quiet_b, quiet_a, quiet_c}));
}

// A capture scored -10500 (key 22500 + its count) precedes a quiet move (key
// 3000 + its count) unless the quiet move's count is higher by more than
// 19500.  At exactly 19500 the keys tie, and the capture, already brought to
// the cursor by the score phase, is the earlier entry.
TEST_F(OrderingTest, WeakCaptureAgainstQuietMoveByHistory) {
  side_ = BLACK;
  const Move capture = test_move(8, MoveKind::Capture), quiet = test_move(9);
  struct Case {
    std::uint32_t quiet_count, capture_count;
    bool quiet_listed_first;
    bool quiet_searched_first;
  };
  const std::vector<Case> cases = {
      {0, 0, true, false},       {19499, 0, true, false},    {19500, 0, true, false},
      {19500, 0, false, false},  {19501, 0, false, true},    {19501, 0, true, true},
      {20000, 600, true, false}, {20100, 600, false, false}, {20101, 600, false, true},
  };
  for (const Case& c : cases) {
    clear_history();
    history().counts[BLACK][quiet & 0xFFF] = c.quiet_count;
    history().counts[BLACK][capture & 0xFFF] = c.capture_count;
    const MoveEntry q{QUIET_SCORE, quiet}, x{-10500, capture};
    load(c.quiet_listed_first ? std::vector<MoveEntry>{q, x} : std::vector<MoveEntry>{x, q});
    const std::vector<Move> order = search_order(OrderVariant::Main);
    EXPECT_EQ(order.front(), c.quiet_searched_first ? quiet : capture)
        << c.quiet_count << " " << c.capture_count << " " << c.quiet_listed_first;
  }
}

TEST_F(OrderingTest, EqualHistoryKeysGoToTheEarliestEntry) {
  side_ = WHITE;
  add_history(WHITE, test_move(3), 2);  // key 3004 = the others' 3000 + 4
  load({{-29996, test_move(0)}, {-30000, test_move(1)}, {-29996, test_move(2)}, {-30000, test_move(3)}});
  // Keys: 3004, 3000, 3004, 3004: the first pick swaps entry 0 with itself.
  EXPECT_EQ(search_order(OrderVariant::Main),
            (std::vector<Move>{test_move(0), test_move(2), test_move(3), test_move(1)}));
  // Tie moved by a swap: keys 1, 1, 5 -> 5, then the entry swapped to the back is last.
  clear_history();
  add_history(WHITE, test_move(2), 2);
  load({{-30000, test_move(0)}, {-30000, test_move(1)}, {-30000, test_move(2)}});
  EXPECT_EQ(search_order(OrderVariant::Main), (std::vector<Move>{test_move(2), test_move(1), test_move(0)}));
}

TEST_F(OrderingTest, HistoryKeysAreFixedAtTheSwitch) {
  side_ = WHITE;
  add_history(WHITE, test_move(1), 5);  // 25
  add_history(WHITE, test_move(2), 4);  // 16
  load({{-30000, test_move(0)}, {-30000, test_move(1)}, {-30000, test_move(2)}, {-30000, test_move(3)}});
  // A history update after the switch (a cutoff deeper down) changes nothing.
  const auto order = search_order(OrderVariant::Main, [this] { add_history(WHITE, test_move(3), 100); });
  EXPECT_EQ(order, (std::vector<Move>{test_move(1), test_move(2), test_move(0), test_move(3)}));
}

TEST_F(OrderingTest, WithoutHashMoveKillersRankByHistoryOnly) {
  side_ = WHITE;
  const Move k1 = test_move(1), k2 = test_move(2);
  record_->killer1 = k1;
  record_->killer2 = k2;
  add_history(WHITE, test_move(3), 3);
  add_history(WHITE, k2, 2);
  load({{-30000, k1}, {-30000, k2}, {-30000, test_move(3)}, {-500, test_move(4)}});
  mark_ordering_moves(*record_, 0, OrderVariant::Main);
  EXPECT_EQ(search_order(OrderVariant::Main), (std::vector<Move>{test_move(4), test_move(3), k2, k1}));
  // With a hash move the killers come right after the captures.
  load({{-30000, k1}, {-30000, k2}, {-30000, test_move(3)}, {-500, test_move(4)}, {-30000, test_move(5)}});
  mark_ordering_moves(*record_, test_move(5), OrderVariant::Main);
  EXPECT_EQ(search_order(OrderVariant::Main), (std::vector<Move>{test_move(5), test_move(4), k1, k2, test_move(3)}));
}

// Cross-check against an independent ordering: with distinct scores and keys
// the main search takes every entry at or above the limit by score, then the
// rest by history + score + bias; quiescence takes all by score.
TEST_F(OrderingTest, RandomListsMatchASortedReference) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    clear_history();
    side_ = round & 1;
    const int n = 1 + static_cast<int>(rng() % 120);
    std::vector<int> pool(65536);
    for (int i = 0; i < 65536; ++i) pool[i] = i - 32768;
    std::shuffle(pool.begin(), pool.end(), rng);  // distinct scores
    std::vector<MoveEntry> list;
    std::vector<std::uint32_t> keys;
    std::vector<std::uint32_t> used_keys;
    for (int i = 0; i < n; ++i) {
      const Move m = static_cast<Move>((i * 37) % 4096);  // distinct from-to pairs
      const auto score = static_cast<std::int16_t>(pool[i]);
      std::uint32_t count = rng() % 50000;
      history().counts[side_][m] = count;
      const std::uint32_t key = count + static_cast<std::uint32_t>(static_cast<std::int32_t>(score)) + 33000;
      if (std::find(used_keys.begin(), used_keys.end(), key) != used_keys.end()) {
        history().counts[side_][m] = 0;
        continue;  // keep keys distinct among weak moves too (rare)
      }
      used_keys.push_back(key);
      list.push_back({score, m});
      keys.push_back(key);
    }
    std::vector<int> idx(list.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int>(i);
    auto main_before = [&](int a, int b) {
      const bool strong_a = list[a].score >= HISTORY_PHASE_LIMIT, strong_b = list[b].score >= HISTORY_PHASE_LIMIT;
      if (strong_a != strong_b) return strong_a;
      return strong_a ? list[a].score > list[b].score : keys[a] > keys[b];
    };
    std::vector<int> main_idx = idx, qs_idx = idx;
    std::sort(main_idx.begin(), main_idx.end(), main_before);
    std::sort(qs_idx.begin(), qs_idx.end(), [&](int a, int b) { return list[a].score > list[b].score; });
    std::vector<Move> main_expected, qs_expected;
    for (int i : main_idx) main_expected.push_back(list[i].move);
    for (int i : qs_idx) qs_expected.push_back(list[i].move);
    load(list);
    EXPECT_EQ(search_order(OrderVariant::Main), main_expected) << "round " << round;
    load(list);
    EXPECT_EQ(search_order(OrderVariant::Quiescence), qs_expected) << "round " << round;
  }
}

// The longest list a position can have still fits the key slots.
TEST_F(OrderingTest, FullLengthListInHistoryPhase) {
  side_ = WHITE;
  std::vector<MoveEntry> list;
  for (int i = 0; i < MAX_MOVES; ++i) list.push_back({QUIET_SCORE, static_cast<Move>(i)});
  history().counts[WHITE][MAX_MOVES - 1] = 10;
  history().counts[WHITE][700] = 5;
  load(list);
  const std::vector<Move> order = search_order(OrderVariant::Main);
  ASSERT_EQ(order.size(), static_cast<std::size_t>(MAX_MOVES));
  EXPECT_EQ(order[0], MAX_MOVES - 1);
  EXPECT_EQ(order[1], 700);
  std::vector<Move> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < MAX_MOVES; ++i) EXPECT_EQ(sorted[i], i);
}

TEST(Killers, RecordKillerRule) {
  struct Case {
    Move k1, k2, move, k1_after, k2_after;
  };
  const Move a = test_move(1), b = test_move(2), c = test_move(3);
  const std::vector<Case> cases = {
      {0, 0, a, a, 0},  // first killer
      {a, 0, b, b, a},  // shifts down
      {a, b, c, c, a},  // oldest drops out
      {a, b, a, a, b},  // already killer1: unchanged
      {a, b, b, b, a},  // killer2 comes back to the top
  };
  PlyRecord r{};
  for (const Case& c2 : cases) {
    r.killer1 = c2.k1;
    r.killer2 = c2.k2;
    record_killer(r, c2.move);
    EXPECT_EQ(r.killer1, c2.k1_after);
    EXPECT_EQ(r.killer2, c2.k2_after);
  }
}

TEST(History, AddsDepthSquaredPerSideAndFromTo) {
  auto table = std::make_unique<HistoryTable>();
  table->clear();
  const Move quiet = make_move(E2, E4, MoveKind::Quiet);
  const Move capture_same_squares = make_move(E2, E4, MoveKind::Capture);
  table->add(WHITE, quiet, 3);
  table->add(WHITE, capture_same_squares, 4);
  table->add(BLACK, quiet, 5);
  EXPECT_EQ(table->counts[WHITE][quiet & 0xFFF], 9u + 16u);
  EXPECT_EQ(table->counts[BLACK][quiet & 0xFFF], 25u);
  EXPECT_EQ(table->counts[WHITE][make_move(E4, E2, MoveKind::Quiet)], 0u);
  table->clear();
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(table->counts[side][i], 0u);
}

}  // namespace
