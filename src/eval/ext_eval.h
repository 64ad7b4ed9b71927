// The extended search's evaluation: every weight a middle-game/endgame pair
// in one table, blended by the pieces left (knights and bishops count 1,
// rooks 2, queens 4, up to 24) and scaled in drawish endgames.
//
// The weights live in ExtWeights, one entry per parameter, grouped by term
// (ExtTermGroups gives each group's name and size, in table order).  The
// evaluation is linear in the weights: for every position it is the sum of
// weight times coefficient (White's count minus Black's) over the table,
// blended by phase and scaled, which ext_evaluate_trace reports for the
// tuner.  What depends only on the pawns and the kings (pawn structure,
// passed pawns' rank and king distances, shelter and storm) is kept in a
// per-search pawn table, ExtEvalCache, that each search worker owns.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "board/types.h"

// A weight: its middle-game and its endgame value, in centipawns.
struct EvalWeight {
  int mg;
  int eg;
  bool operator==(const EvalWeight&) const = default;
};

// The groups of the weight table, in order.  Tables by piece kind are
// indexed by PieceKind (0 king .. 5 queen); tables by rank by the rank
// from the side's own view (0 = its first rank); square tables by the
// square as White sees it (0 = a8), a black piece reading its square
// flipped to White's side.
enum class ExtTerm : std::uint8_t {
  Material,    // by kind
  PawnSquare,  // piece-square tables
  KnightSquare,
  BishopSquare,
  RookSquare,
  QueenSquare,
  KingSquare,
  KnightMobility,  // by squares reached (not own, not guarded by enemy pawns)
  BishopMobility,
  RookMobility,
  QueenMobility,
  Doubled,           // a pawn with an own pawn ahead on its file
  Isolated,          // no own pawn on the files beside
  Backward,          // no own pawn beside at or behind it, its stop square guarded by an enemy pawn
  Supported,         // by rank: guarded by an own pawn
  Phalanx,           // by rank: an own pawn beside on the same rank
  Passed,            // by rank
  PassedFree,        // by rank: nothing stands on the way to the last rank
  PassedSupported,   // a passer guarded by an own pawn
  PassedOwnKing,     // per square of the own king's distance to the stop square, times (rank - 2)
  PassedTheirKing,   // the same for the enemy king
  RookBehindPasser,  // an own rook behind the passer on its file
  Shelter,           // by rank of the nearest own pawn on the king's file and the two beside (0: none)
  Storm,             // by rank of the nearest enemy pawn there, from the king's side (0: none)
  KingAttackers,     // by kind, with two or more attackers and a queen: pieces reaching the king's squares
  KingZoneAttacks,   // the same condition: king squares attacked, counted per attacker
  KingWeakSquares,   // the same condition: king squares attacked and guarded by nothing but the king
  SafeCheck,         // by kind: a check from a square the enemy does not guard
  PawnThreat,        // by kind of the enemy piece a pawn attacks
  MinorThreat,       // by kind of the enemy piece a knight or bishop attacks
  RookThreat,        // by kind of the enemy piece a rook attacks
  Hanging,           // an enemy piece attacked and not guarded
  RookOpen,          // a rook on a file without pawns
  RookHalfOpen,      // a rook on a file without own pawns
  QueenOpen,
  QueenHalfOpen,
  BishopPair,
  KnightOutpost,  // on ranks 4 to 6, guarded by an own pawn, out of the enemy pawns' reach
  BishopOutpost,
  Tempo,  // the side to move
  Count
};

struct ExtTermGroup {
  const char* name;
  int size;
};
inline constexpr ExtTermGroup ExtTermGroups[] = {
    {"material", 6},
    {"pawn_square", 64},
    {"knight_square", 64},
    {"bishop_square", 64},
    {"rook_square", 64},
    {"queen_square", 64},
    {"king_square", 64},
    {"knight_mobility", 9},
    {"bishop_mobility", 14},
    {"rook_mobility", 15},
    {"queen_mobility", 28},
    {"doubled", 1},
    {"isolated", 1},
    {"backward", 1},
    {"supported", 8},
    {"phalanx", 8},
    {"passed", 8},
    {"passed_free", 8},
    {"passed_supported", 1},
    {"passed_own_king", 1},
    {"passed_their_king", 1},
    {"rook_behind_passer", 1},
    {"shelter", 8},
    {"storm", 8},
    {"king_attackers", 6},
    {"king_zone_attacks", 1},
    {"king_weak_squares", 1},
    {"safe_check", 6},
    {"pawn_threat", 6},
    {"minor_threat", 6},
    {"rook_threat", 6},
    {"hanging", 1},
    {"rook_open", 1},
    {"rook_half_open", 1},
    {"queen_open", 1},
    {"queen_half_open", 1},
    {"bishop_pair", 1},
    {"knight_outpost", 1},
    {"bishop_outpost", 1},
    {"tempo", 1},
};
static_assert(sizeof(ExtTermGroups) / sizeof(ExtTermGroups[0]) == static_cast<int>(ExtTerm::Count));

// The index of a group's first weight in the table.
constexpr int ext_term_offset(ExtTerm term) {
  int offset = 0;
  for (int g = 0; g < static_cast<int>(term); ++g) offset += ExtTermGroups[g].size;
  return offset;
}
constexpr int EXT_WEIGHT_COUNT = ext_term_offset(ExtTerm::Count);

using ExtWeightTable = std::array<EvalWeight, EXT_WEIGHT_COUNT>;

// The weights the evaluation reads: the compiled-in tuned weights until a
// tool (the tuner, a test) writes others.  The pawn tables hold values of
// the weights they were filled with: clear them after a change.
extern ExtWeightTable ExtWeights;
// The weights as tuned and committed (src/eval/ext_weights.cpp).
extern const ExtWeightTable ExtTunedWeights;
// The hand-set start of the tuning: magnitudes of the default evaluation
// and its three extended terms.
ExtWeightTable ext_hand_weights();

// Phase and scale: 24 phase points with every piece on the board; an
// endgame scale of 64 leaves the endgame part whole.
constexpr int EXT_PHASE_FULL = 24;
constexpr int EXT_SCALE_FULL = 64;
// No evaluation goes beyond this, far below any mate score.
constexpr int EXT_EVAL_LIMIT = 4000;

// One entry of the pawn table: the pawns and kings it was computed for, and
// what they give (White's view), with each side's passed pawns.
struct ExtPawnEntry {
  Bitboard white_pawns;
  Bitboard black_pawns;
  Bitboard passed[2];  // [BLACK], [WHITE]
  int mg;
  int eg;
  std::uint16_t kings;  // white king square | black king square << 8
};

// The tables of one search worker: the pawn table, and the evaluations of
// recent positions, each a word of the position's key (with the side to
// move) whose low 16 bits are replaced by the score.
struct ExtEvalCache {
  static constexpr int ENTRIES = 1 << 13;
  static constexpr int SCORE_ENTRIES = 1 << 14;
  std::vector<ExtPawnEntry> entries;
  std::vector<std::uint64_t> scores;
  ExtEvalCache() : entries(ENTRIES), scores(SCORE_ENTRIES) {}
  void clear() {
    entries.assign(ENTRIES, ExtPawnEntry{});
    scores.assign(SCORE_ENTRIES, 0);
  }
};

// The evaluation of the position from the side to move's view.
[[nodiscard]] int ext_evaluate(const Position& p, unsigned side_to_move, ExtEvalCache& cache);

// The evaluation as a linear function of the weights: the coefficients
// (White minus Black) of every weight, the phase, the endgame scale and the
// score White's view, exactly as ext_evaluate computes it without the
// rounding of the blend.  A drawn board (too little material) has every
// coefficient 0.
struct ExtEvalTrace {
  std::array<std::int16_t, EXT_WEIGHT_COUNT> coefficients;
  int phase;
  int scale;
  int score;  // White's view
  bool drawn;
};
void ext_evaluate_trace(const Position& p, unsigned side_to_move, ExtEvalTrace& trace);

// The pawn-table part of the evaluation computed afresh (White's view), for
// the check of the table's entries.
[[nodiscard]] ExtPawnEntry ext_pawn_entry(const Position& p);
