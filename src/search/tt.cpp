// Transposition table: probing, the two replacement schemes and the book write.
#include "search/tt.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "search/threads.h"

constexpr std::size_t BUCKETS_PER_MEGABYTE = (std::size_t{1} << 20) / sizeof(HashBucket);
// Buckets start on a cache line, so that a probe reads one line.  Tables of
// 2 MiB and more start on a 2 MiB boundary, so that the kernel can back them
// with huge pages: a probe then rarely misses the address translation cache.
constexpr std::size_t LINE_ALIGNMENT = 64;
constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{2} << 20;
// A table this large or larger is zeroed by several threads at once, at most
// CLEAR_THREADS: a single thread takes seconds to touch gigabytes of fresh
// pages, which would hold up every command meanwhile.
constexpr std::size_t PARALLEL_CLEAR_BYTES = std::size_t{32} << 20;
constexpr int CLEAR_THREADS = 8;

// Every setup sets it to 1; starting at 1 keeps search entries apart from
// book entries (generation 0) even before the first setup.
std::uint16_t tt_generation = 1;

namespace {

constexpr int MAX_STORED_DEPTH = 0x7F;

// Where a probe looks: the first bucket of each side's half and the mask of
// the key bits that index a half.  Kept together, so that one cache line
// serves every probe.
struct TableView {
  HashBucket* half[2];
  std::uint32_t index_mask;
};

// The table before the first clear or resize: one bucket per side.
HashBucket PlaceholderBuckets[2];
TableView view{{&PlaceholderBuckets[0], &PlaceholderBuckets[1]}, 0};
// The heap table, when there is one, and its size.
HashBucket* table_memory = nullptr;
std::uint32_t table_megabytes = 0;

inline HashBucket& bucket_of(std::uint64_t key, unsigned side) {
  return view.half[side][static_cast<std::uint32_t>(key) & view.index_mask];
}

inline std::uint32_t key_low_check(std::uint64_t key) { return static_cast<std::uint32_t>(key) & 0xFFFF0000u; }
inline std::uint32_t key_high_check(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }

// Every word of the table is read and written whole, so that threads may
// share it; relaxed order: the check word finds a mix of two stores.
inline std::uint32_t load_word(const std::uint32_t& word) {
  return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(word)).load(std::memory_order_relaxed);
}
inline void store_word(std::uint32_t& word, std::uint32_t value) {
  std::atomic_ref<std::uint32_t>(word).store(value, std::memory_order_relaxed);
}

// A copy of a slot, taken word by word.
inline HashEntry load_entry(const HashEntry& slot) {
  return HashEntry{load_word(slot.word1), load_word(slot.word2), load_word(slot.word3), load_word(slot.check)};
}
inline void store_entry(HashEntry& slot, const HashEntry& e) {
  store_word(slot.word1, e.word1);
  store_word(slot.word2, e.word2);
  store_word(slot.word3, e.word3);
  store_word(slot.check, e.check);
}

// True when a copy of a slot is intact and holds the position of `key`.
inline bool holds(const HashEntry& e, std::uint64_t key) {
  return (e.word1 & 0xFFFF0000u) == key_low_check(key) && e.word2 == key_high_check(key) && tt_intact(e);
}

// Worth of replacing a slot by a new entry of depth d, as a signed 16-bit number.
inline std::int16_t worth(const HashEntry& e, int depth) {
  return static_cast<std::int16_t>((depth - static_cast<int>(tt_depth(e))) +
                                   (static_cast<int>(tt_generation) - static_cast<int>(tt_entry_generation(e))));
}

// Fills a slot with the current position's entry.
inline void write_entry(HashEntry& slot, std::uint64_t key, int depth, int score, Bound bound, Move move) {
  const auto d = static_cast<std::uint32_t>(std::clamp(depth, 0, MAX_STORED_DEPTH));
  const auto field = static_cast<std::uint32_t>(std::clamp(score, -SCORE_BIAS, SCORE_BIAS) + SCORE_BIAS);
  HashEntry e;
  e.word1 = key_low_check(key) | move;
  e.word2 = key_high_check(key);
  e.word3 = d | (bound << 7) | ((tt_generation & 0x1FFu) << 9) | (field << 18);
  e.check = tt_check_word(e.word1, e.word2, e.word3);
  store_entry(slot, e);
}

// Zeroes `bytes` bytes from `memory`: a large table in one piece for each
// thread the machine runs at once (the calling thread takes the last one, and
// any piece whose thread cannot be started).
void zero_memory(void* memory, std::size_t bytes) {
  const int threads = bytes >= PARALLEL_CLEAR_BYTES ? std::min(hardware_threads(), CLEAR_THREADS) : 1;
  auto* const first = static_cast<unsigned char*>(memory);
  const std::size_t piece = bytes / static_cast<std::size_t>(threads);
  std::vector<std::thread> helpers;
  std::size_t done = 0;
  for (int i = 0; i + 1 < threads; ++i, done += piece) {
    try {
      helpers.emplace_back([first, done, piece] { std::memset(first + done, 0, piece); });
    } catch (const std::system_error&) {
      break;
    }
  }
  std::memset(first + done, 0, bytes - done);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace

// Empties every slot of the table; the first call makes the default table,
// empty from the start (the placeholder stays when even that cannot be had).
void tt_clear() {
  if (table_memory == nullptr && tt_resize(TT_DEFAULT_MEGABYTES)) return;
  zero_memory(tt_buckets(), tt_bucket_count() * sizeof(HashBucket));
}

// Returns the largest power of two of MiB within the request and the limits.
std::uint32_t tt_megabytes_for(std::uint64_t megabytes) {
  std::uint32_t size = 1;
  while (size < TT_MAX_MEGABYTES && std::uint64_t{size} * 2 <= megabytes) size *= 2;
  return size;
}

// Allocates and empties a table of the given size, then frees the old one.
bool tt_resize(std::uint32_t megabytes) {
  if (megabytes == 0 || megabytes > TT_MAX_MEGABYTES || (megabytes & (megabytes - 1)) != 0) return false;
  const std::size_t buckets = std::size_t{megabytes} * BUCKETS_PER_MEGABYTE;
  const std::size_t bytes = buckets * sizeof(HashBucket);
  const std::size_t alignment = bytes >= HUGE_PAGE_BYTES ? HUGE_PAGE_BYTES : LINE_ALIGNMENT;
  void* memory = std::aligned_alloc(alignment, bytes);
  if (memory == nullptr) return false;
#if defined(MADV_HUGEPAGE)
  // Only a hint: without huge pages the table works the same, more slowly.
  if (alignment == HUGE_PAGE_BYTES) (void)madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  zero_memory(memory, bytes);
  std::free(table_memory);
  table_memory = static_cast<HashBucket*>(memory);
  table_megabytes = megabytes;
  view.half[0] = table_memory;
  view.half[1] = table_memory + buckets / 2;
  view.index_mask = static_cast<std::uint32_t>(buckets / 2 - 1);
  return true;
}

std::uint32_t tt_megabytes() { return table_megabytes; }

HashBucket* tt_buckets() { return view.half[0]; }

std::size_t tt_bucket_count() { return table_memory != nullptr ? table_megabytes * BUCKETS_PER_MEGABYTE : 2; }

void tt_prefetch(std::uint64_t key, unsigned side) { __builtin_prefetch(&bucket_of(key, side)); }

// Reads slot 0, then slot 1 of the position's bucket.
TableRead tt_read(std::uint64_t key, unsigned side) {
  const HashBucket& b = bucket_of(key, side);
  for (int s = 0; s < 2; ++s) {
    // The key words first: most probes end there.
    const HashEntry& slot = b.slot[s];
    HashEntry e;
    e.word1 = load_word(slot.word1);
    e.word2 = load_word(slot.word2);
    if ((e.word1 & 0xFFFF0000u) != key_low_check(key) || e.word2 != key_high_check(key)) continue;
    e.word3 = load_word(slot.word3);
    e.check = load_word(slot.check);
    if (tt_intact(e)) return TableRead{s, e};
  }
  return TableRead{-1, HashEntry{}};
}

// Returns the slot that holds the position, slot 0 first, or nullptr.
HashEntry* tt_find(std::uint64_t key, unsigned side) {
  const int slot = tt_read(key, side).slot;
  return slot < 0 ? nullptr : &bucket_of(key, side).slot[slot];
}

// Returns slot 0 of the position's bucket, whatever it holds.
HashEntry* tt_slot0(std::uint64_t key, unsigned side) { return &bucket_of(key, side).slot[0]; }

// Looks a position up for a node of the given depth.
ProbeResult tt_probe(std::uint64_t key, unsigned side, int depth, std::int16_t& alpha, std::int16_t& beta, int ply) {
  ProbeResult r{false, 0, 0, 0};
  const TableRead read = tt_read(key, side);
  if (read.slot < 0) return r;
  const HashEntry& e = read.entry;
  r.hash_move = tt_move(e);
  // A book entry carries a move, not a searched score.
  if (tt_entry_generation(e) == 0) return r;
  r.entry_depth = static_cast<int>(tt_depth(e));
  if (r.entry_depth < depth) return r;

  const auto score = static_cast<std::int16_t>(tt_score_from_table(tt_score(e), ply));
  switch (tt_bound(e)) {
    case BOUND_EXACT:
      r.cutoff = true;
      break;
    case BOUND_LOWER:
      if (score >= beta)
        r.cutoff = true;
      else if (score > alpha)
        alpha = score;
      break;
    case BOUND_UPPER:
      if (score <= alpha)
        r.cutoff = true;
      else if (score < beta)
        beta = score;
      break;
    default:
      break;
  }
  if (r.cutoff) {
    r.hash_move = MOVE_HASH_CUTOFF;
    r.score = score;
  }
  return r;
}

// Stores a lower bound after a cutoff.
void tt_store_bound(std::uint64_t key, unsigned side, int depth, std::int16_t score, Move move) {
  HashBucket& b = bucket_of(key, side);
  const HashEntry s0 = load_entry(b.slot[0]);
  if (holds(s0, key)) {
    if (depth > static_cast<int>(tt_depth(s0))) write_entry(b.slot[0], key, depth, score, BOUND_LOWER, move);
    return;
  }
  if (worth(s0, depth) > 0) {
    store_entry(b.slot[1], s0);
    write_entry(b.slot[0], key, depth, score, BOUND_LOWER, move);
  } else if (worth(load_entry(b.slot[1]), depth) > 0) {
    write_entry(b.slot[1], key, depth, score, BOUND_LOWER, move);
  }
}

// Stores the result of a completed node (exact or upper bound).
void tt_store_result(std::uint64_t key, unsigned side, int depth, std::int16_t score, Bound bound, Move move) {
  HashBucket& b = bucket_of(key, side);
  const HashEntry s0 = load_entry(b.slot[0]);
  const bool exact = bound == BOUND_EXACT;
  if (holds(s0, key)) {
    const int held = static_cast<int>(tt_depth(s0));
    if (depth > held || (depth == held && exact && tt_bound(s0) != BOUND_EXACT))
      write_entry(b.slot[0], key, depth, score, bound, move);
    return;
  }
  const auto wins = [&](const HashEntry& e) {
    const std::int16_t w = worth(e, depth);
    return w > 0 || (w == 0 && exact && tt_bound(e) != BOUND_EXACT);
  };
  if (wins(s0)) {
    store_entry(b.slot[1], s0);
    write_entry(b.slot[0], key, depth, score, bound, move);
  } else if (wins(load_entry(b.slot[1]))) {
    write_entry(b.slot[1], key, depth, score, bound, move);
  }
}

// Stores a result, replacing the position's own entry or the weaker slot.
void tt_store_replacing(std::uint64_t key, unsigned side, int depth, int score, Bound bound, Move move) {
  constexpr int DEPTH_MARGIN = 3;
  constexpr int AGE_WEIGHT = 8;
  HashBucket& b = bucket_of(key, side);
  const HashEntry entries[2] = {load_entry(b.slot[0]), load_entry(b.slot[1])};
  for (int s = 0; s < 2; ++s) {
    const HashEntry& e = entries[s];
    if (!holds(e, key)) continue;
    if (tt_entry_generation(e) == 0) return;
    if (move == 0) move = tt_move(e);
    if (bound == BOUND_EXACT || depth + DEPTH_MARGIN > static_cast<int>(tt_depth(e)) ||
        tt_entry_generation(e) != (tt_generation & 0x1FFu))
      write_entry(b.slot[s], key, depth, score, bound, move);
    return;
  }
  const auto worth_keeping = [](const HashEntry& e) {
    if ((e.word1 | e.word2 | e.word3) == 0) return -1000;
    if (tt_entry_generation(e) == 0) return 1000;
    const int age = (static_cast<int>(tt_generation) - static_cast<int>(tt_entry_generation(e))) & 0x1FF;
    return static_cast<int>(tt_depth(e)) - AGE_WEIGHT * age;
  };
  const int victim = worth_keeping(entries[1]) < worth_keeping(entries[0]) ? 1 : 0;
  if (worth_keeping(entries[victim]) >= 1000) return;
  write_entry(b.slot[victim], key, depth, score, bound, move);
}

// Writes a book move for a position into slot 0 of its bucket, keeping the
// slot's depth, bound and score fields.
void tt_store_book(std::uint64_t key, unsigned side, Move move) {
  HashEntry& slot = bucket_of(key, side).slot[0];
  HashEntry e = load_entry(slot);
  e.word1 = key_low_check(key) | move;
  e.word2 = key_high_check(key);
  e.word3 &= ~(0x1FFu << 9);
  e.check = tt_check_word(e.word1, e.word2, e.word3);
  store_entry(slot, e);
}

unsigned tt_permille_used() {
  constexpr std::size_t SAMPLE_BUCKETS = 500;
  const std::size_t buckets = tt_bucket_count() < SAMPLE_BUCKETS ? tt_bucket_count() : SAMPLE_BUCKETS;
  const HashBucket* const table = tt_buckets();
  std::size_t used = 0;
  for (std::size_t b = 0; b < buckets; ++b)
    for (const HashEntry& slot : table[b].slot) {
      const HashEntry e = load_entry(slot);
      if ((e.word1 | e.word2 | e.word3) != 0) ++used;
    }
  return static_cast<unsigned>(used * 1000 / (2 * buckets));
}
