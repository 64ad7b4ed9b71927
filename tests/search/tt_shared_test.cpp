// The transposition table shared by search threads: an entry mixed from two
// stores, or from three stores of one position, is never taken for a
// position's entry, and threads storing and probing the same buckets at once
// only ever see whole entries.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "search/tt.h"

namespace {

constexpr std::uint64_t KEY_A = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t KEY_B = KEY_A ^ (1ull << 40);  // same bucket, other position
constexpr Move MOVE_A = make_move(G1, F3, MoveKind::Quiet);
constexpr Move MOVE_B = make_move(E2, E4, MoveKind::Quiet);

HashEntry stored_entry(std::uint64_t key, Move move, int depth, std::int16_t score) {
  tt_clear();
  tt_store_result(key, WHITE, depth, score, BOUND_EXACT, move);
  const TableRead read = tt_read(key, WHITE);
  EXPECT_EQ(read.slot, 0);
  return read.entry;
}

TEST(SharedTable, EntryMixedFromTwoStoresIsNoEntry) {
  // Two entries of the same bucket, of two positions and of one position
  // with other data; every mix of their four words that is neither of them
  // is found by neither key.
  struct Pair {
    HashEntry first, second;
  };
  const Pair pairs[] = {
      {stored_entry(KEY_A, MOVE_A, 5, 100), stored_entry(KEY_B, MOVE_B, 7, -30)},
      {stored_entry(KEY_A, MOVE_A, 5, 100), stored_entry(KEY_A, MOVE_B, 9, 240)},
      {stored_entry(KEY_A, MOVE_A, 5, 100), stored_entry(KEY_A, MOVE_A, 6, 101)},
  };
  for (const Pair& p : pairs) {
    for (unsigned mask = 1; mask < 15; ++mask) {
      tt_clear();
      HashEntry& slot = tt_slot0(KEY_A, WHITE)[0];
      slot.word1 = (mask & 1) ? p.second.word1 : p.first.word1;
      slot.word2 = (mask & 2) ? p.second.word2 : p.first.word2;
      slot.word3 = (mask & 4) ? p.second.word3 : p.first.word3;
      slot.check = (mask & 8) ? p.second.check : p.first.check;
      const bool same_as_one =
          (slot.word1 == p.first.word1 && slot.word2 == p.first.word2 && slot.word3 == p.first.word3) ||
          (slot.word1 == p.second.word1 && slot.word2 == p.second.word2 && slot.word3 == p.second.word3);
      if (same_as_one) continue;  // words equal in both stores
      EXPECT_FALSE(tt_intact(slot)) << mask;
      EXPECT_EQ(tt_read(KEY_A, WHITE).slot, -1) << mask;
      EXPECT_EQ(tt_read(KEY_B, WHITE).slot, -1) << mask;
      std::int16_t alpha = -100, beta = 100;
      const ProbeResult r = tt_probe(KEY_A, WHITE, 0, alpha, beta);
      EXPECT_FALSE(r.cutoff);
      EXPECT_EQ(r.hash_move, 0);
    }
  }
}

// The move and score of the threads' store number n of position k below.
Move move_of(unsigned k, unsigned n) {
  return make_move(static_cast<Square>(k * 8 + n % 8), static_cast<Square>(32 + n / 8), MoveKind::Quiet);
}
std::int16_t score_of(unsigned k, unsigned n) { return static_cast<std::int16_t>(k * 1000 + n * 13 - 2000); }
// Deeper than the table's deepest (127): such a store always replaces.
constexpr int DEEPER_THAN_ANY = 200;

TEST(SharedTable, NoMixOfThreeStoresOfOnePositionPassesForAnEntry) {
  // The stores of one position that the threads make below: moves and
  // scores that follow a counter, as exact values and as lower bounds.  An
  // entry made of the move word of one store, the data word of a second and
  // the check word of a third is never intact unless its words are the
  // third's: such regular data must not let the words of different stores
  // cancel out in the check.
  std::vector<HashEntry> stores;
  for (unsigned n = 0; n < 64; ++n)
    for (const bool exact : {true, false}) {
      tt_clear();
      if (exact)
        tt_store_result(KEY_A, WHITE, DEEPER_THAN_ANY, score_of(0, n), BOUND_EXACT, move_of(0, n));
      else
        tt_store_bound(KEY_A, WHITE, DEEPER_THAN_ANY, score_of(0, n), move_of(0, n));
      const TableRead read = tt_read(KEY_A, WHITE);
      ASSERT_EQ(read.slot, 0);
      stores.push_back(read.entry);
    }
  unsigned passed = 0;
  for (const HashEntry& x : stores)
    for (const HashEntry& z : stores)
      for (const HashEntry& w : stores) {
        const HashEntry mix{x.word1, x.word2, z.word3, w.check};
        if (tt_intact(mix) && !(x.word1 == w.word1 && z.word3 == w.word3)) ++passed;
      }
  EXPECT_EQ(passed, 0u) << "mixed entries taken for whole ones";
}

TEST(SharedTable, ThreadsStoringAndProbingOneBucketSeeWholeEntries) {
  // Writers store entries of four positions of one bucket, each store's
  // move and score following from the position and a counter; a store
  // deeper than the table's deepest (127) replaces a slot every time.
  // Readers check that every entry they find pairs a move with its own
  // store's score: a torn entry taken for whole would not.
  tt_clear();
  constexpr std::uint64_t KEYS[] = {KEY_A, KEY_B, KEY_A ^ (1ull << 50), KEY_A ^ (1ull << 33)};
  // The writers go on until each reader has checked enough entries.
  constexpr unsigned ENTRIES_PER_READER = 50000;
  std::atomic<bool> done{false};
  std::atomic<unsigned> wrong{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      for (unsigned i = 0; !done.load(std::memory_order_relaxed); ++i) {
        const unsigned k = (i * 3 + t) % 4;
        const unsigned n = (i / 4 + t * 17) % 64;
        if (i % 2 == 0)
          tt_store_result(KEYS[k], WHITE, DEEPER_THAN_ANY, score_of(k, n), BOUND_EXACT, move_of(k, n));
        else
          tt_store_bound(KEYS[k], WHITE, DEEPER_THAN_ANY, score_of(k, n), move_of(k, n));
      }
    });
  for (unsigned t = 0; t < 2; ++t)
    threads.emplace_back([&] {
      for (unsigned seen = 0; seen < ENTRIES_PER_READER;) {
        for (unsigned k = 0; k < 4; ++k) {
          const TableRead read = tt_read(KEYS[k], WHITE);
          if (read.slot < 0) continue;
          ++seen;
          bool whole = false;
          for (unsigned n = 0; n < 64 && !whole; ++n)
            whole = tt_move(read.entry) == move_of(k, n) && tt_score(read.entry) == score_of(k, n) &&
                    tt_depth(read.entry) == 127;
          if (!whole) wrong.fetch_add(1);
        }
      }
    });
  threads[2].join();
  threads[3].join();
  done.store(true);
  threads[0].join();
  threads[1].join();
  EXPECT_EQ(wrong.load(), 0u);
}

}  // namespace
