// Transposition table: a power of two of 32-byte buckets, each of two 16-byte
// slots, on the heap.  Its size is a power of two of MiB, from 1 MiB to 256
// GiB; 64 MiB (2^21 buckets) unless the GUI asks for another.  A position's
// bucket is indexed by the low bits of its key within the half of its side
// to move (White's buckets in the upper half); with 64 MiB, the low 20 bits.
// A slot holds the position when its key-check bits equal bits 16-63 of the
// key.  Entries of generation 0 are book entries.
//
// Until the first tt_clear or tt_resize the table is a placeholder of one
// bucket per side; tt_clear puts the default table in its place.  The table
// is replaced only while no search runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"

//   word1: bits 0-15 move, bits 16-31 key bits 16-31
//   word2: key bits 32-63
//   word3: bits 0-6 depth, 7-8 bound, 9-17 generation, 18-31 score + 8190
//   check: tt_check_word(word1, word2, word3)
//
// Several search threads share the table without locks: every word is read
// and written as a whole (relaxed atomics), and an entry whose check word
// does not match the other three (half of one store and half of another,
// read while a thread writes) is taken for an empty slot.  An empty slot,
// all zero, is intact.
struct alignas(16) HashEntry {
  std::uint32_t word1;
  std::uint32_t word2;
  std::uint32_t word3;
  std::uint32_t check;
};
static_assert(sizeof(HashEntry) == 16);

struct HashBucket {
  HashEntry slot[2];
};
static_assert(sizeof(HashBucket) == 32);

constexpr std::uint32_t TT_DEFAULT_MEGABYTES = 64;
// Each half is indexed by at most the low 32 bits of the key.
constexpr std::uint32_t TT_MAX_MEGABYTES = 1u << 18;
constexpr int SCORE_BIAS = 8190;
// What an entry's score is: the exact value or one of its bounds.
enum Bound : std::uint8_t { BOUND_EXACT = 0, BOUND_LOWER = 1, BOUND_UPPER = 2 };

// Scores beyond this distance from zero are mate scores: the search's mates
// lie within its stack's plies of its mate base.
constexpr int TT_MATE_BOUND = 8000;

// A mate score of a node `ply` plies below the root, counted from the root,
// as the extended search stores it: counted from the node, so that the
// entry holds wherever the position comes again.  Other scores stay as
// they are, and so does every score at ply 0 (the plain search stores
// scores as it finds them).
constexpr int tt_score_to_table(int score, int ply) {
  return score > TT_MATE_BOUND ? score + ply : score < -TT_MATE_BOUND ? score - ply : score;
}
// The score of an entry read at a node `ply` plies below the root: a mate
// counted from the node counted from the root again.
constexpr int tt_score_from_table(int score, int ply) {
  return score > TT_MATE_BOUND ? score - ply : score < -TT_MATE_BOUND ? score + ply : score;
}

// The probe's answer that an entry ends the node; never stored.
constexpr Move MOVE_HASH_CUTOFF = 0x30C3;

extern std::uint16_t tt_generation;

inline Move tt_move(const HashEntry& e) { return static_cast<Move>(e.word1 & 0xFFFF); }
inline unsigned tt_depth(const HashEntry& e) { return e.word3 & 0x7F; }
inline Bound tt_bound(const HashEntry& e) { return static_cast<Bound>((e.word3 >> 7) & 3); }
inline unsigned tt_entry_generation(const HashEntry& e) { return (e.word3 >> 9) & 0x1FF; }
inline std::int16_t tt_score(const HashEntry& e) {
  return static_cast<std::int16_t>(static_cast<int>(e.word3 >> 18) - SCORE_BIAS);
}

// Result of a probe.  cutoff: the entry ends the node with `score`.
struct ProbeResult {
  bool cutoff;
  std::int16_t score;
  Move hash_move;   // 0 if none
  int entry_depth;  // 0 if no entry
};

// Empties every slot; the first call makes the default table.  A table of
// 32 MiB or more is emptied by several threads at once (at most 8, and no
// more than hardware_threads()), so that even gigabytes take a fraction of a
// second on a machine with several cores.
void tt_clear();
// The table size for a request of `megabytes` MiB: the largest power of two
// not above it, at least 1 and at most TT_MAX_MEGABYTES.
[[nodiscard]] std::uint32_t tt_megabytes_for(std::uint64_t megabytes);
// Replaces the table by an empty one of `megabytes` MiB (a size that
// tt_megabytes_for returns).  False, with the table as it was, when the
// memory cannot be had.  No search may run meanwhile.
[[nodiscard]] bool tt_resize(std::uint32_t megabytes);
// The table's size in MiB; 0 for the placeholder.
[[nodiscard]] std::uint32_t tt_megabytes();
// The buckets, White's half after Black's, and their number.
[[nodiscard]] HashBucket* tt_buckets();
[[nodiscard]] std::size_t tt_bucket_count();
// How full the table is, in permille: the used slots among the first
// thousand (all of them in a smaller table).  Book entries count as used.
[[nodiscard]] unsigned tt_permille_used();
// Starts loading the bucket of the position of `key` with `side` to move into
// the cache, for a probe soon after.
void tt_prefetch(std::uint64_t key, unsigned side);
// A copy of the position's entry, read safely while searches write the
// table, and where it was found: slot 0 or 1 of its bucket, -1 when neither
// holds the position.
struct TableRead {
  int slot;
  HashEntry entry;
};
[[nodiscard]] TableRead tt_read(std::uint64_t key, unsigned side);
// The check word of an entry's three words: a multiplicative mix, in which
// the words of different stores do not cancel out as they can in a plain
// XOR (the move of one store against the bound of another).  All zero for
// the empty slot.
[[nodiscard]] constexpr std::uint32_t tt_check_word(std::uint32_t word1, std::uint32_t word2, std::uint32_t word3) {
  std::uint64_t h = ((static_cast<std::uint64_t>(word1) << 32) | word2) * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29) ^ word3) * 0xBF58476D1CE4E5B9ull;
  return static_cast<std::uint32_t>(h >> 32);
}
static_assert(tt_check_word(0, 0, 0) == 0);
// True when the entry's check word matches its other words.
[[nodiscard]] inline bool tt_intact(const HashEntry& e) { return e.check == tt_check_word(e.word1, e.word2, e.word3); }
// Slot 0 of the bucket if it holds the position, else slot 1, else nullptr.
// For callers that look at the table while no search runs.
HashEntry* tt_find(std::uint64_t key, unsigned side);
// Slot 0 of the position's bucket, whatever it holds.
HashEntry* tt_slot0(std::uint64_t key, unsigned side);
// Probes the position of `key` with `side` to move at `depth`; may narrow
// alpha and beta.  The entry's score is read for a node `ply` plies below
// the root (tt_score_from_table; 0 takes it as stored).
ProbeResult tt_probe(std::uint64_t key, unsigned side, int depth, std::int16_t& alpha, std::int16_t& beta, int ply = 0);
// Stores a lower bound after a cutoff.
void tt_store_bound(std::uint64_t key, unsigned side, int depth, std::int16_t score, Move move);
// Stores the result of a completed node (exact or upper bound).
void tt_store_result(std::uint64_t key, unsigned side, int depth, std::int16_t score, Bound bound, Move move);
// Stores a node's result the extended search's way: an entry of the same
// position is replaced unless it is much deeper and the new one is no exact
// score, and keeps its move when the new one has none; another position's
// entry gives way by depth and age.  Book entries stay.
void tt_store_replacing(std::uint64_t key, unsigned side, int depth, int score, Bound bound, Move move);
// Writes a book move for the position into slot 0 of its bucket.
void tt_store_book(std::uint64_t key, unsigned side, Move move);
