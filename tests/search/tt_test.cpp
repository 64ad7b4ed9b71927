// Transposition table: entry layout, probe outcomes, the two replacement
// schemes, the book write and the table's sizes.
#include "search/tt.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uint64_t KEY = 0x9E3779B97F4A7C15ull;
// Same bucket (low 20 bits and side), different key-check bits.
constexpr std::uint64_t OTHER_KEY = KEY ^ (1ull << 40);
constexpr std::uint64_t THIRD_KEY = KEY ^ (1ull << 17);  // bits 16-19 are in both index and check
constexpr Move MOVE_A = make_move(G1, F3, MoveKind::Quiet);
constexpr Move MOVE_B = make_move(E2, E4, MoveKind::Quiet);
constexpr Move MOVE_C = make_move(D7, D5, MoveKind::Quiet);

// The default table: 2^21 buckets, each side's half indexed by 20 key bits.
constexpr std::uint32_t DEFAULT_BUCKETS = 1u << 21;

std::uint32_t bucket_index(std::uint64_t key, unsigned side) {
  return static_cast<std::uint32_t>(key & 0xFFFFF) + (side << 20);
}

// Builds an entry word by word, as the table holds it.
HashEntry raw_entry(std::uint64_t key, Move move, unsigned depth, unsigned bound, unsigned generation, int score) {
  HashEntry e{};
  e.word1 = static_cast<std::uint32_t>(key & 0xFFFF0000u) | move;
  e.word2 = static_cast<std::uint32_t>(key >> 32);
  e.word3 = depth | (bound << 7) | (generation << 9) | (static_cast<std::uint32_t>(score + 8190) << 18);
  e.check = tt_check_word(e.word1, e.word2, e.word3);
  return e;
}

bool same_entry(const HashEntry& a, const HashEntry& b) {
  return a.word1 == b.word1 && a.word2 == b.word2 && a.word3 == b.word3 && a.check == b.check;
}

// One store of MOVE_B for the position at KEY: a result store (exact, upper)
// or a bound store (lower) at a depth.
struct Store {
  bool result_store;
  int depth;
  Bound bound;

  // Stores `score` and returns the entry the store writes when it is kept.
  HashEntry run(int score, unsigned generation) const {
    if (result_store)
      tt_store_result(KEY, WHITE, depth, static_cast<std::int16_t>(score), bound, MOVE_B);
    else
      tt_store_bound(KEY, WHITE, depth, static_cast<std::int16_t>(score), MOVE_B);
    return raw_entry(KEY, MOVE_B, static_cast<unsigned>(depth), bound, generation, score);
  }
};

class TranspositionTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (tt_megabytes() != TT_DEFAULT_MEGABYTES) {
      ASSERT_TRUE(tt_resize(TT_DEFAULT_MEGABYTES));
    }
    tt_clear();
    tt_generation = 1;
    ASSERT_EQ(tt_bucket_count(), DEFAULT_BUCKETS);
  }
  void TearDown() override {
    if (tt_megabytes() != TT_DEFAULT_MEGABYTES) {
      ASSERT_TRUE(tt_resize(TT_DEFAULT_MEGABYTES));
    }
    tt_clear();
    tt_generation = 1;
  }
  static HashBucket& bucket(std::uint64_t key = KEY, unsigned side = WHITE) {
    return tt_buckets()[bucket_index(key, side)];
  }
};

TEST_F(TranspositionTableTest, ClearZeroesEveryWord) {
  HashBucket* const table = tt_buckets();
  table[0].slot[0] = raw_entry(KEY, MOVE_A, 5, 1, 1, 100);
  table[DEFAULT_BUCKETS - 1].slot[1] = raw_entry(KEY, MOVE_A, 5, 1, 1, 100);
  table[DEFAULT_BUCKETS - 1].slot[1].check = 7;
  tt_clear();
  for (std::uint32_t i : {0u, 12345u, DEFAULT_BUCKETS / 2, DEFAULT_BUCKETS - 1})
    for (const HashEntry& e : table[i].slot) {
      EXPECT_EQ(e.word1, 0u);
      EXPECT_EQ(e.word2, 0u);
      EXPECT_EQ(e.word3, 0u);
      EXPECT_EQ(e.check, 0u);
    }
}

// Every field of a stored entry lands in its bits.
TEST_F(TranspositionTableTest, StoredEntryHasTheBitLayout) {
  struct Case {
    int depth;
    int score;
    Bound bound;
    Move move;
    std::uint16_t generation;
    std::uint32_t score_field;
  };
  const std::vector<Case> cases = {
      {3, -8190, BOUND_EXACT, MOVE_A, 1, 0},    {3, 8190, BOUND_UPPER, MOVE_B, 1, 16380},
      {63, 0, BOUND_EXACT, MOVE_C, 1, 8190},    {0, -8099, BOUND_UPPER, 0x3000, 1, 91},
      {7, 123, BOUND_EXACT, 0x3041, 300, 8313}, {1, -1, BOUND_UPPER, MOVE_A, 511, 8189},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    tt_clear();
    tt_generation = c.generation;
    tt_store_result(KEY, WHITE, c.depth, static_cast<std::int16_t>(c.score), c.bound, c.move);
    const HashEntry& e = bucket().slot[0];
    EXPECT_EQ(e.word1, static_cast<std::uint32_t>((KEY & 0xFFFF0000u) | c.move));
    EXPECT_EQ(e.word2, static_cast<std::uint32_t>(KEY >> 32));
    EXPECT_EQ(e.word3 & 0x7F, static_cast<std::uint32_t>(c.depth));
    EXPECT_EQ((e.word3 >> 7) & 3, c.bound);
    EXPECT_EQ((e.word3 >> 9) & 0x1FF, c.generation);
    EXPECT_EQ(e.word3 >> 18, c.score_field);
    EXPECT_EQ(tt_score(e), c.score);
    EXPECT_EQ(tt_move(e), c.move);
  }
  // A lower bound through the bound store.
  tt_clear();
  tt_generation = 1;
  tt_store_bound(KEY, WHITE, 9, -250, MOVE_B);
  EXPECT_TRUE(same_entry(bucket().slot[0], raw_entry(KEY, MOVE_B, 9, BOUND_LOWER, 1, -250)));
}

TEST_F(TranspositionTableTest, BucketComesFromLowKeyBitsAndSide) {
  HashBucket* const table = tt_buckets();
  tt_store_result(KEY, WHITE, 4, 10, BOUND_EXACT, MOVE_A);
  EXPECT_TRUE(same_entry(table[(KEY & 0xFFFFF) + (1u << 20)].slot[0], raw_entry(KEY, MOVE_A, 4, BOUND_EXACT, 1, 10)));
  EXPECT_EQ(table[KEY & 0xFFFFF].slot[0].word1, 0u);  // Black's half untouched
  tt_store_result(KEY, BLACK, 4, 20, BOUND_EXACT, MOVE_B);
  EXPECT_EQ(tt_move(table[KEY & 0xFFFFF].slot[0]), MOVE_B);
  EXPECT_EQ(tt_find(KEY, BLACK), &table[KEY & 0xFFFFF].slot[0]);
  EXPECT_EQ(tt_find(KEY, WHITE), &table[(KEY & 0xFFFFF) + (1u << 20)].slot[0]);
  EXPECT_EQ(tt_slot0(OTHER_KEY, WHITE), &bucket().slot[0]);
}

// The size for a request: the largest power of two of MiB within it, at
// least 1 MiB and at most the largest table.
TEST(TranspositionTableSize, LargestPowerOfTwoWithinTheRequest) {
  const struct {
    std::uint64_t requested;
    std::uint32_t megabytes;
  } cases[] = {
      {0, 1},
      {1, 1},
      {2, 2},
      {3, 2},
      {64, 64},
      {65, 64},
      {100, 64},
      {127, 64},
      {128, 128},
      {4096, 4096},
      {4097, 4096},
      {(1u << 18) - 1, 1u << 17},
      {1u << 18, TT_MAX_MEGABYTES},
      {999999999, TT_MAX_MEGABYTES},
      {UINT64_MAX, TT_MAX_MEGABYTES},
  };
  EXPECT_EQ(TT_MAX_MEGABYTES, 1u << 18);
  for (const auto& c : cases) EXPECT_EQ(tt_megabytes_for(c.requested), c.megabytes) << c.requested;
}

// A table of every small size indexes each side's half by the key bits its
// mask keeps, holds what is stored in it, and starts empty.
TEST_F(TranspositionTableTest, ResizedTableIndexesByItsMask) {
  const std::uint64_t keys[] = {KEY, OTHER_KEY, THIRD_KEY, 0x0123456789ABCDEFull, ~KEY};
  for (const std::uint32_t megabytes : {1u, 2u, 4u, 16u, 128u}) {
    SCOPED_TRACE(megabytes);
    tt_store_result(KEY, WHITE, 4, 10, BOUND_EXACT, MOVE_A);
    ASSERT_TRUE(tt_resize(megabytes));
    EXPECT_EQ(tt_megabytes(), megabytes);
    const std::size_t buckets = std::size_t{megabytes} << 15;  // 32-byte buckets
    ASSERT_EQ(tt_bucket_count(), buckets);
    HashBucket* const table = tt_buckets();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table) % 64, 0u);
    // Step 1. Nothing of the old table is left.
    EXPECT_EQ(tt_find(KEY, WHITE), nullptr);
    for (const std::size_t i : {std::size_t{0}, buckets / 2 - 1, buckets / 2, buckets - 1})
      for (const HashEntry& e : table[i].slot) EXPECT_EQ(e.word1 | e.word2 | e.word3 | e.check, 0u) << i;
    // Step 2. Each key and side has the bucket the mask gives.
    const std::size_t half = buckets / 2;
    for (const std::uint64_t key : keys)
      for (const unsigned side : {BLACK, WHITE}) {
        const std::size_t index = side * half + (key & (half - 1));
        EXPECT_EQ(tt_slot0(key, side), &table[index].slot[0]) << std::hex << key << " " << side;
      }
    // Step 3. A stored entry is found, by its own key and side only.
    tt_store_result(KEY, BLACK, 6, -35, BOUND_EXACT, MOVE_C);
    const HashEntry* found = tt_find(KEY, BLACK);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(same_entry(*found, raw_entry(KEY, MOVE_C, 6, BOUND_EXACT, 1, -35)));
    EXPECT_EQ(tt_find(KEY, WHITE), nullptr);
    EXPECT_EQ(tt_find(OTHER_KEY, BLACK), nullptr);
    // Step 4. A clear empties the whole resized table.
    table[buckets - 1].slot[1].check = 9;
    tt_clear();
    EXPECT_EQ(tt_find(KEY, BLACK), nullptr);
    EXPECT_EQ(table[buckets - 1].slot[1].check, 0u);
  }
}

// True when every byte of the table is zero.
bool whole_table_empty() {
  static const unsigned char zeros[1 << 16] = {};
  const auto* bytes = reinterpret_cast<const unsigned char*>(tt_buckets());
  const std::size_t size = tt_bucket_count() * sizeof(HashBucket);
  for (std::size_t at = 0; at < size; at += sizeof(zeros)) {
    const std::size_t length = size - at < sizeof(zeros) ? size - at : sizeof(zeros);
    if (std::memcmp(bytes + at, zeros, length) != 0) return false;
  }
  return true;
}

// Large tables are emptied by several threads in pieces: whatever the
// number of CPUs the process may use (one, three, all), a resize gives a
// table empty to its last byte, and a clear empties one full of junk.
TEST_F(TranspositionTableTest, LargeTablesAreEmptiedWholeOnAnyNumberOfCpus) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  std::vector<cpu_set_t> masks{all};
  cpu_set_t some;
  CPU_ZERO(&some);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < 3; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &some);
      if (++taken == 1 || taken == 3) masks.push_back(some);
    }
  for (cpu_set_t& mask : masks) {
    SCOPED_TRACE(std::to_string(CPU_COUNT(&mask)) + " CPUs");
    ASSERT_EQ(sched_setaffinity(0, sizeof(mask), &mask), 0);
    for (const std::uint32_t megabytes : {32u, 128u}) {
      SCOPED_TRACE(std::to_string(megabytes) + " MiB");
      std::memset(static_cast<void*>(tt_buckets()), 0xA5, tt_bucket_count() * sizeof(HashBucket));
      ASSERT_TRUE(tt_resize(megabytes));
      EXPECT_TRUE(whole_table_empty());
      std::memset(static_cast<void*>(tt_buckets()), 0xA5, tt_bucket_count() * sizeof(HashBucket));
      tt_clear();
      EXPECT_TRUE(whole_table_empty());
      EXPECT_EQ(tt_find(KEY, WHITE), nullptr);
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
}

// A size the table cannot take is refused, and the table stays as it was.
TEST_F(TranspositionTableTest, ImpossibleSizesKeepTheTable) {
  tt_store_result(KEY, WHITE, 4, 10, BOUND_EXACT, MOVE_A);
  HashBucket* const table = tt_buckets();
  for (const std::uint32_t megabytes : {0u, 3u, 48u, 100u, TT_MAX_MEGABYTES + 1, TT_MAX_MEGABYTES * 2, UINT32_MAX}) {
    EXPECT_FALSE(tt_resize(megabytes)) << megabytes;
    EXPECT_EQ(tt_buckets(), table);
    EXPECT_EQ(tt_megabytes(), TT_DEFAULT_MEGABYTES);
    const HashEntry* kept = tt_find(KEY, WHITE);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(tt_move(*kept), MOVE_A);
  }
}

TEST_F(TranspositionTableTest, FindLooksAtSlotZeroThenSlotOne) {
  HashBucket& b = bucket();
  EXPECT_EQ(tt_find(KEY, WHITE), nullptr);
  b.slot[1] = raw_entry(KEY, MOVE_A, 2, BOUND_EXACT, 1, 0);
  EXPECT_EQ(tt_find(KEY, WHITE), &b.slot[1]);
  b.slot[0] = raw_entry(KEY, MOVE_B, 2, BOUND_EXACT, 1, 0);
  EXPECT_EQ(tt_find(KEY, WHITE), &b.slot[0]);
  // Keys differing only in the check bits (high or 16-19) share nothing.
  EXPECT_EQ(tt_find(OTHER_KEY, WHITE), nullptr);
  EXPECT_EQ(tt_find(KEY ^ (1ull << 63), WHITE), nullptr);
  b.slot[0] = raw_entry(THIRD_KEY, MOVE_B, 2, BOUND_EXACT, 1, 0);
  EXPECT_EQ(tt_find(KEY, WHITE), &b.slot[1]);
}

struct ProbeCase {
  const char* name;
  unsigned entry_depth;
  unsigned bound;
  int entry_score;
  int node_depth;
  int alpha, beta;
  bool cutoff;
  int score;  // when cut off
  int alpha_after, beta_after;
  Move hash_move;
  int reported_depth;
};

TEST_F(TranspositionTableTest, ProbeOutcomes) {
  const Move C = MOVE_HASH_CUTOFF;
  const std::vector<ProbeCase> cases = {
      {"exact too shallow", 4, BOUND_EXACT, 77, 5, -100, 100, false, 0, -100, 100, MOVE_A, 4},
      {"exact deep enough", 4, BOUND_EXACT, 77, 4, -100, 100, true, 77, -100, 100, C, 4},
      {"exact deeper", 9, BOUND_EXACT, -300, 4, -100, 100, true, -300, -100, 100, C, 9},
      {"lower raises alpha", 6, BOUND_LOWER, 50, 6, 0, 100, false, 0, 50, 100, MOVE_A, 6},
      {"lower cuts", 6, BOUND_LOWER, 50, 6, 0, 40, true, 50, 0, 40, C, 6},
      {"lower equal beta cuts", 6, BOUND_LOWER, 40, 6, 0, 40, true, 40, 0, 40, C, 6},
      {"lower below alpha", 6, BOUND_LOWER, -20, 6, 0, 40, false, 0, 0, 40, MOVE_A, 6},
      {"lower equal alpha", 6, BOUND_LOWER, 0, 6, 0, 40, false, 0, 0, 40, MOVE_A, 6},
      {"upper cuts", 6, BOUND_UPPER, -20, 3, 0, 100, true, -20, 0, 100, C, 6},
      {"upper equal alpha cuts", 6, BOUND_UPPER, 0, 3, 0, 100, true, 0, 0, 100, C, 6},
      {"upper lowers beta", 6, BOUND_UPPER, 50, 3, 0, 100, false, 0, 0, 50, MOVE_A, 6},
      {"upper above beta", 6, BOUND_UPPER, 150, 3, 0, 100, false, 0, 0, 100, MOVE_A, 6},
      {"upper equal beta", 6, BOUND_UPPER, 100, 3, 0, 100, false, 0, 0, 100, MOVE_A, 6},
      {"bound value 3", 6, 3, 0, 3, -10, 10, false, 0, -10, 10, MOVE_A, 6},
      {"quiescence level 0", 0, BOUND_EXACT, 12, 0, -100, 100, true, 12, -100, 100, C, 0},
      {"quiescence level -5", 0, BOUND_UPPER, -400, -5, -100, 100, true, -400, -100, 100, C, 0},
      {"too shallow lower", 2, BOUND_LOWER, 500, 3, 0, 100, false, 0, 0, 100, MOVE_A, 2},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    tt_clear();
    bucket().slot[0] = raw_entry(KEY, MOVE_A, c.entry_depth, c.bound, 1, c.entry_score);
    std::int16_t alpha = static_cast<std::int16_t>(c.alpha);
    std::int16_t beta = static_cast<std::int16_t>(c.beta);
    const ProbeResult r = tt_probe(KEY, WHITE, c.node_depth, alpha, beta);
    EXPECT_EQ(r.cutoff, c.cutoff);
    if (c.cutoff) {
      EXPECT_EQ(r.score, c.score);
    }
    EXPECT_EQ(r.hash_move, c.hash_move);
    EXPECT_EQ(r.entry_depth, c.reported_depth);
    EXPECT_EQ(alpha, c.alpha_after);
    EXPECT_EQ(beta, c.beta_after);
  }
}

// Mate scores move with the node's ply: a mate counted from the root
// becomes one counted from the node in the table and is counted from the
// root again where it is read, at any ply; other scores never move, nor
// does any score at ply 0.
TEST(TableMateScores, MateScoresAreKeptRelativeToTheirNode) {
  const struct {
    int score, ply, stored;
  } cases[] = {
      {8095, 3, 8098},                        // mate 5 plies from the root, 2 from a node at ply 3
      {-8095, 3, -8098},                      // mated likewise
      {8099, 1, 8100},                        // mate right below a node at ply 1
      {8095, 0, 8095},   {-8095, 0, -8095},   // the root, and the plain search
      {8001, 10, 8011},                       // the smallest mate score there can be
      {8000, 10, 8000},  {-8000, 10, -8000},  // evaluations stay
      {0, 40, 0},        {-350, 7, -350},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.score) + " at ply " + std::to_string(c.ply));
    EXPECT_EQ(tt_score_to_table(c.score, c.ply), c.stored);
    EXPECT_EQ(tt_score_from_table(c.stored, c.ply), c.score);
  }
  // A probe reads the entry for its own node: the mate stored from ply 3
  // (two plies below that node) is five plies from the root there and four
  // plies at ply 2, and decides a cutoff by that value.
  tt_clear();
  tt_generation = 1;
  tt_store_result(KEY, WHITE, 4, static_cast<std::int16_t>(tt_score_to_table(8095, 3)), BOUND_EXACT, MOVE_A);
  for (const auto& [ply, score] : {std::pair{3, 8095}, std::pair{2, 8096}, std::pair{9, 8089}, std::pair{0, 8098}}) {
    std::int16_t alpha = -100, beta = 100;
    const ProbeResult r = tt_probe(KEY, WHITE, 4, alpha, beta, ply);
    EXPECT_TRUE(r.cutoff) << ply;
    EXPECT_EQ(r.score, score) << ply;
  }
  // A lower bound of a mate narrows alpha by the mate's value at the node.
  tt_clear();
  tt_store_bound(KEY, WHITE, 6, static_cast<std::int16_t>(tt_score_to_table(8091, 5)), MOVE_B);
  std::int16_t alpha = 8000, beta = 8094;
  const ProbeResult r = tt_probe(KEY, WHITE, 6, alpha, beta, 2);
  EXPECT_TRUE(r.cutoff) << "8094 at ply 2 reaches beta";
  EXPECT_EQ(r.score, 8094);
  alpha = 8000;
  beta = 8099;
  const ProbeResult narrowed = tt_probe(KEY, WHITE, 6, alpha, beta, 2);
  EXPECT_FALSE(narrowed.cutoff);
  EXPECT_EQ(alpha, 8094);
}

TEST_F(TranspositionTableTest, ProbeWithoutEntryOrOfTheOtherSide) {
  bucket(KEY, BLACK).slot[0] = raw_entry(KEY, MOVE_A, 9, BOUND_EXACT, 1, 5);
  bucket().slot[0] = raw_entry(OTHER_KEY, MOVE_B, 9, BOUND_EXACT, 1, 5);
  std::int16_t alpha = -30, beta = 30;
  const ProbeResult r = tt_probe(KEY, WHITE, 1, alpha, beta);
  EXPECT_FALSE(r.cutoff);
  EXPECT_EQ(r.hash_move, 0);
  EXPECT_EQ(r.entry_depth, 0);
  EXPECT_EQ(alpha, -30);
  EXPECT_EQ(beta, 30);
}

TEST_F(TranspositionTableTest, ProbeFindsAnEntryInSlotOne) {
  bucket().slot[0] = raw_entry(OTHER_KEY, MOVE_B, 9, BOUND_EXACT, 1, 5);
  bucket().slot[1] = raw_entry(KEY, MOVE_C, 3, BOUND_EXACT, 1, -44);
  std::int16_t alpha = -100, beta = 100;
  const ProbeResult r = tt_probe(KEY, WHITE, 2, alpha, beta);
  EXPECT_TRUE(r.cutoff);
  EXPECT_EQ(r.score, -44);
  EXPECT_EQ(r.hash_move, MOVE_HASH_CUTOFF);
}

// A book entry gives its move and nothing else, at any depth.
TEST_F(TranspositionTableTest, BookEntryGivesOnlyItsMove) {
  struct Case {
    HashEntry before;  // slot 0 before the book write
    int node_depth;
  };
  const std::vector<Case> cases = {
      {HashEntry{}, 0},                                            // fresh table, quiescence
      {HashEntry{}, -3},                                           // deeper quiescence level
      {HashEntry{}, 4},                                            // main search
      {raw_entry(OTHER_KEY, MOVE_A, 12, BOUND_LOWER, 1, 900), 2},  // keeps a deep lower bound's fields
      {raw_entry(KEY, MOVE_A, 8, BOUND_UPPER, 1, -900), 1},        // keeps an upper bound's fields
  };
  for (const Case& c : cases) {
    tt_clear();
    bucket().slot[0] = c.before;
    tt_store_book(KEY, WHITE, MOVE_C);
    std::int16_t alpha = -50, beta = 50;
    const ProbeResult r = tt_probe(KEY, WHITE, c.node_depth, alpha, beta);
    EXPECT_FALSE(r.cutoff);
    EXPECT_EQ(r.hash_move, MOVE_C);
    EXPECT_EQ(r.entry_depth, 0);
    EXPECT_EQ(alpha, -50);
    EXPECT_EQ(beta, 50);
  }
}

TEST_F(TranspositionTableTest, BookWriteKeepsDepthBoundAndScore) {
  HashBucket& b = bucket();
  b.slot[0] = raw_entry(OTHER_KEY, MOVE_A, 12, BOUND_LOWER, 1, 900);
  b.slot[1] = raw_entry(OTHER_KEY ^ (1ull << 50), MOVE_B, 3, BOUND_UPPER, 1, 7);
  const HashEntry slot1 = b.slot[1];
  tt_store_book(KEY, WHITE, MOVE_C);
  EXPECT_TRUE(same_entry(b.slot[0], raw_entry(KEY, MOVE_C, 12, BOUND_LOWER, 0, 900)));
  EXPECT_TRUE(same_entry(b.slot[1], slot1));
  EXPECT_EQ(tt_find(KEY, WHITE), &b.slot[0]);
  // On a cleared table: depth 0, exact, score field 0, generation 0.
  tt_clear();
  tt_store_book(KEY, WHITE, MOVE_C);
  EXPECT_EQ(b.slot[0].word3, 0u);
  EXPECT_EQ(tt_entry_generation(b.slot[0]), 0u);
}

TEST_F(TranspositionTableTest, StoresOverTheSamePosition) {
  struct Case {
    const char* name;
    HashEntry slot0;
    Store store;
    bool replaced;
  };
  const HashEntry lower6 = raw_entry(KEY, MOVE_A, 6, BOUND_LOWER, 1, 10);
  const HashEntry exact6 = raw_entry(KEY, MOVE_A, 6, BOUND_EXACT, 1, 10);
  const HashEntry upper6 = raw_entry(KEY, MOVE_A, 6, BOUND_UPPER, 1, 10);
  const std::vector<Case> cases = {
      {"bound, same depth", lower6, {false, 6, BOUND_LOWER}, false},
      {"bound, shallower", lower6, {false, 5, BOUND_LOWER}, false},
      {"bound, deeper", lower6, {false, 7, BOUND_LOWER}, true},
      {"bound over exact, same depth", exact6, {false, 6, BOUND_LOWER}, false},
      {"exact over lower, same depth", lower6, {true, 6, BOUND_EXACT}, true},
      {"exact over upper, same depth", upper6, {true, 6, BOUND_EXACT}, true},
      {"exact over exact, same depth", exact6, {true, 6, BOUND_EXACT}, false},
      {"upper over lower, same depth", lower6, {true, 6, BOUND_UPPER}, false},
      {"upper, deeper", exact6, {true, 7, BOUND_UPPER}, true},
      {"exact, shallower", upper6, {true, 5, BOUND_EXACT}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tt_clear();
    HashBucket& b = bucket();
    b.slot[0] = c.slot0;
    const HashEntry slot1 = raw_entry(OTHER_KEY, MOVE_C, 0, BOUND_EXACT, 0, 0);  // worth keeping never checked
    b.slot[1] = slot1;
    const HashEntry fresh = c.store.run(-33, 1);
    EXPECT_TRUE(same_entry(b.slot[0], c.replaced ? fresh : c.slot0));
    EXPECT_TRUE(same_entry(b.slot[1], slot1));  // slot 1 is never touched when slot 0 holds the position
  }
}

// Storing a new position: slot 0 is pushed into slot 1, or slot 1 is taken,
// or nothing is stored.
TEST_F(TranspositionTableTest, StoresOfANewPosition) {
  enum Outcome { PushSlot0, IntoSlot1, Nothing };
  struct Case {
    const char* name;
    HashEntry slot0, slot1;
    std::uint16_t generation;
    Store store;
    Outcome outcome;
  };
  const HashEntry other_lower3 = raw_entry(OTHER_KEY, MOVE_A, 3, BOUND_LOWER, 1, 1);
  const HashEntry other_exact3 = raw_entry(OTHER_KEY, MOVE_A, 3, BOUND_EXACT, 1, 1);
  const HashEntry other_lower4 = raw_entry(OTHER_KEY, MOVE_A, 4, BOUND_LOWER, 1, 1);
  const HashEntry third_deep = raw_entry(THIRD_KEY, MOVE_C, 5, BOUND_LOWER, 1, 2);
  const HashEntry third_lower3 = raw_entry(THIRD_KEY, MOVE_C, 3, BOUND_LOWER, 1, 2);
  const HashEntry third_exact3 = raw_entry(THIRD_KEY, MOVE_C, 3, BOUND_EXACT, 1, 2);
  const HashEntry empty{};
  const HashEntry book_other = raw_entry(OTHER_KEY, MOVE_A, 0, BOUND_EXACT, 0, -8190);
  const HashEntry this_in_slot1 = raw_entry(KEY, MOVE_C, 9, BOUND_EXACT, 1, 2);
  const std::vector<Case> cases = {
      {"bound deeper pushes", other_lower3, third_deep, 1, {false, 4, BOUND_LOWER}, PushSlot0},
      {"bound worth 0 tries slot 1", other_lower3, empty, 1, {false, 3, BOUND_LOWER}, IntoSlot1},
      {"bound worth 0, slot 1 deep", other_lower3, third_deep, 1, {false, 3, BOUND_LOWER}, Nothing},
      {"bound worth 0 over exact", other_exact3, third_deep, 1, {false, 3, BOUND_LOWER}, Nothing},
      {"bound worth 0, slot 1 worth 0", other_lower3, third_lower3, 1, {false, 3, BOUND_LOWER}, Nothing},
      {"result exact worth 0 over lower pushes", other_lower3, third_deep, 1, {true, 3, BOUND_EXACT}, PushSlot0},
      {"result upper worth 0 over lower", other_lower3, third_deep, 1, {true, 3, BOUND_UPPER}, Nothing},
      {"result exact worth 0 over exact", other_exact3, third_lower3, 1, {true, 3, BOUND_EXACT}, IntoSlot1},
      {"result exact over two exact", other_exact3, third_exact3, 1, {true, 3, BOUND_EXACT}, Nothing},
      {"result upper deeper pushes", other_exact3, third_exact3, 1, {true, 4, BOUND_UPPER}, PushSlot0},
      {"result upper worth 0 into empty", other_exact3, empty, 1, {true, 3, BOUND_UPPER}, IntoSlot1},
      {"older generation counts", other_exact3, third_deep, 2, {false, 3, BOUND_LOWER}, PushSlot0},
      {"age balances depth", other_lower4, third_deep, 2, {false, 3, BOUND_LOWER}, Nothing},
      {"book entry of another position", book_other, third_deep, 1, {false, 0, BOUND_LOWER}, PushSlot0},
      {"quiescence over book entry", book_other, third_deep, 1, {true, 0, BOUND_UPPER}, PushSlot0},
      {"slot 1's key is not compared", other_lower3, this_in_slot1, 1, {false, 4, BOUND_LOWER}, PushSlot0},
      {"slot 1 holding it deeper", other_exact3, this_in_slot1, 1, {true, 3, BOUND_EXACT}, Nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tt_clear();
    tt_generation = c.generation;
    HashBucket& b = bucket();
    b.slot[0] = c.slot0;
    b.slot[1] = c.slot1;
    const HashEntry fresh = c.store.run(66, c.generation);
    switch (c.outcome) {
      case PushSlot0:
        EXPECT_TRUE(same_entry(b.slot[0], fresh));
        EXPECT_TRUE(same_entry(b.slot[1], c.slot0));
        break;
      case IntoSlot1:
        EXPECT_TRUE(same_entry(b.slot[0], c.slot0));
        EXPECT_TRUE(same_entry(b.slot[1], fresh));
        break;
      case Nothing:
        EXPECT_TRUE(same_entry(b.slot[0], c.slot0));
        EXPECT_TRUE(same_entry(b.slot[1], c.slot1));
        break;
    }
  }
}

// Store then probe: what the search writes it reads back.
TEST_F(TranspositionTableTest, StoreThenProbeRoundTrip) {
  for (int score : {-8190, -8100, -1, 0, 1, 8099, 8190}) {
    tt_clear();
    tt_store_result(KEY, WHITE, 5, static_cast<std::int16_t>(score), BOUND_EXACT, MOVE_A);
    std::int16_t alpha = -8190, beta = 8190;
    const ProbeResult r = tt_probe(KEY, WHITE, 5, alpha, beta);
    EXPECT_TRUE(r.cutoff);
    EXPECT_EQ(r.score, score);
  }
}

}  // namespace
