// The extended search's evaluation.
#include "eval/ext_eval.h"

#include <cassert>

#include "board/material.h"
#include "board/tables.h"
#include "board/types.h"
#include "eval/fills.h"

namespace {

constexpr int MATERIAL = ext_term_offset(ExtTerm::Material);
constexpr int PAWN_SQUARE = ext_term_offset(ExtTerm::PawnSquare);
constexpr int KING_SQUARE = ext_term_offset(ExtTerm::KingSquare);
constexpr int KNIGHT_MOBILITY = ext_term_offset(ExtTerm::KnightMobility);
constexpr int BISHOP_MOBILITY = ext_term_offset(ExtTerm::BishopMobility);
constexpr int ROOK_MOBILITY = ext_term_offset(ExtTerm::RookMobility);
constexpr int QUEEN_MOBILITY = ext_term_offset(ExtTerm::QueenMobility);
constexpr int DOUBLED = ext_term_offset(ExtTerm::Doubled);
constexpr int ISOLATED = ext_term_offset(ExtTerm::Isolated);
constexpr int BACKWARD = ext_term_offset(ExtTerm::Backward);
constexpr int SUPPORTED = ext_term_offset(ExtTerm::Supported);
constexpr int PHALANX = ext_term_offset(ExtTerm::Phalanx);
constexpr int PASSED = ext_term_offset(ExtTerm::Passed);
constexpr int PASSED_FREE = ext_term_offset(ExtTerm::PassedFree);
constexpr int PASSED_SUPPORTED = ext_term_offset(ExtTerm::PassedSupported);
constexpr int PASSED_OWN_KING = ext_term_offset(ExtTerm::PassedOwnKing);
constexpr int PASSED_THEIR_KING = ext_term_offset(ExtTerm::PassedTheirKing);
constexpr int ROOK_BEHIND_PASSER = ext_term_offset(ExtTerm::RookBehindPasser);
constexpr int SHELTER = ext_term_offset(ExtTerm::Shelter);
constexpr int STORM = ext_term_offset(ExtTerm::Storm);
constexpr int KING_ATTACKERS = ext_term_offset(ExtTerm::KingAttackers);
constexpr int KING_ZONE_ATTACKS = ext_term_offset(ExtTerm::KingZoneAttacks);
constexpr int KING_WEAK_SQUARES = ext_term_offset(ExtTerm::KingWeakSquares);
constexpr int SAFE_CHECK = ext_term_offset(ExtTerm::SafeCheck);
constexpr int PAWN_THREAT = ext_term_offset(ExtTerm::PawnThreat);
constexpr int MINOR_THREAT = ext_term_offset(ExtTerm::MinorThreat);
constexpr int ROOK_THREAT = ext_term_offset(ExtTerm::RookThreat);
constexpr int HANGING = ext_term_offset(ExtTerm::Hanging);
constexpr int ROOK_OPEN = ext_term_offset(ExtTerm::RookOpen);
constexpr int ROOK_HALF_OPEN = ext_term_offset(ExtTerm::RookHalfOpen);
constexpr int QUEEN_OPEN = ext_term_offset(ExtTerm::QueenOpen);
constexpr int QUEEN_HALF_OPEN = ext_term_offset(ExtTerm::QueenHalfOpen);
constexpr int BISHOP_PAIR = ext_term_offset(ExtTerm::BishopPair);
constexpr int KNIGHT_OUTPOST = ext_term_offset(ExtTerm::KnightOutpost);
constexpr int BISHOP_OUTPOST = ext_term_offset(ExtTerm::BishopOutpost);
constexpr int TEMPO = ext_term_offset(ExtTerm::Tempo);
constexpr int EXT_PAWN_SLOT_BITS = 13;
static_assert(ExtEvalCache::ENTRIES == 1 << EXT_PAWN_SLOT_BITS);
// Mixed into the key of a position with White to move.
constexpr std::uint64_t WHITE_TO_MOVE_KEY = 0x5A17E3C94B2D1F68ULL;

constexpr int square_table(PieceKind kind) {
  return PAWN_SQUARE + 64 * (kind == PieceKind::King ? 5 : static_cast<int>(kind) - 1);
}
static_assert(square_table(PieceKind::King) == KING_SQUARE);

// Set-wise shifts.  Square s is bit 63 - s, so bit 8k + 7 - f is file f on
// rank k + 1: rank 8 is the top byte and file a the top bit of each byte.
constexpr Bitboard LIGHT_SQUARES = [] {
  Bitboard b = 0;
  for (int s = 0; s < 64; ++s)
    if ((file_of(s) + row_of(s)) % 2 == 0) b |= square_bit(s);
  return b;
}();
template <int SIDE>
constexpr Bitboard push(Bitboard b) {
  return SIDE == WHITE ? b << 8 : b >> 8;
}
template <int SIDE>
constexpr Bitboard pawn_attacks(Bitboard pawns) {
  return beside(push<SIDE>(pawns));
}
static_assert(pawn_attacks<WHITE>(square_bit(E4)) == (square_bit(D5) | square_bit(F5)));
static_assert(ahead_of<BLACK>(square_bit(E4)) == (square_bit(E3) | square_bit(E2) | square_bit(E1)));

// Ranks 4 to 6 from each side's view, where an outpost can be.
constexpr Bitboard OUTPOST_RANKS[2] = {0x000000FFFFFF0000ULL, 0x0000FFFFFF000000ULL};
static_assert((OUTPOST_RANKS[WHITE] & square_bit(E6)) && !(OUTPOST_RANKS[WHITE] & square_bit(E3)) &&
              (OUTPOST_RANKS[BLACK] & square_bit(E3)) && !(OUTPOST_RANKS[BLACK] & square_bit(E6)));

inline unsigned square_of_bit(Bitboard b) { return 63u - static_cast<unsigned>(__builtin_ctzll(b)); }
// The square as White sees it: a black piece's square flipped.
template <int SIDE>
constexpr unsigned relative_square(unsigned s) {
  return SIDE == WHITE ? s : s ^ 56;
}
// The rank from the side's own view, 0 = its first rank.
template <int SIDE>
constexpr int relative_rank(unsigned s) {
  return SIDE == WHITE ? 7 - row_of(s) : row_of(s);
}
inline int distance(unsigned a, unsigned b) {
  const int files = file_of(a) > file_of(b) ? file_of(a) - file_of(b) : file_of(b) - file_of(a);
  const int rows = row_of(a) > row_of(b) ? row_of(a) - row_of(b) : row_of(b) - row_of(a);
  return files > rows ? files : rows;
}

// The running sums of the middle-game and endgame parts (White's view), and
// the coefficients when a trace is taken.
template <bool TRACE>
struct Sum {
  static constexpr bool TRACED = TRACE;
  int mg = 0;
  int eg = 0;
  std::int16_t* trace = nullptr;
};
using PlainSum = Sum<false>;
using TracedSum = Sum<true>;

// Adds `count` times a weight for `SIDE`.
template <int SIDE, class S>
inline void add(S& s, int index, int count = 1) {
  constexpr int SIGN = SIDE == WHITE ? 1 : -1;
  s.mg += SIGN * count * ExtWeights[index].mg;
  s.eg += SIGN * count * ExtWeights[index].eg;
  if constexpr (S::TRACED) s.trace[index] = static_cast<std::int16_t>(s.trace[index] + SIGN * count);
}

// Step A. Pawns and kings of one side: what the pawn table keeps.
template <int US, class S>
void pawn_terms(const Position& p, S& s, Bitboard& passed_out) {
  constexpr int THEM = US == WHITE ? BLACK : WHITE;
  const Bitboard own = p.sets[piece_of(US, PieceKind::Pawn)];
  const Bitboard theirs = p.sets[piece_of(THEM, PieceKind::Pawn)];
  const unsigned own_king = real_king_square(p.king_square[US]);
  const unsigned their_king = real_king_square(p.king_square[THEM]);
  const Bitboard own_attacks = pawn_attacks<US>(own);
  const Bitboard their_attacks = pawn_attacks<THEM>(theirs);
  const Bitboard their_span = behind<US>(theirs);  // a pawn of theirs stands ahead on the file
  Bitboard passed = 0;
  for (Bitboard b = own; b; b &= b - 1) {
    const unsigned sq = square_of_bit(b);
    const Bitboard bit = square_bit(sq);
    const int rank = relative_rank<US>(sq);
    const Bitboard files_beside = beside(file_fill(bit));
    add<US>(s, PAWN_SQUARE + static_cast<int>(relative_square<US>(sq)));
    if (ahead_of<US>(bit) & own) add<US>(s, DOUBLED);
    if (!(files_beside & own)) {
      add<US>(s, ISOLATED);
    } else if (!(files_beside & own & (behind<US>(bit) | beside(bit) | behind<US>(beside(bit)))) &&
               (push<US>(bit) & their_attacks)) {
      add<US>(s, BACKWARD);
    }
    if (bit & own_attacks) add<US>(s, SUPPORTED + rank);
    if (beside(bit) & own) add<US>(s, PHALANX + rank);
    if (!(bit & (their_span | beside(their_span))) && !(ahead_of<US>(bit) & own)) {
      passed |= bit;
      add<US>(s, PASSED + rank);
      if (bit & own_attacks) add<US>(s, PASSED_SUPPORTED);
      const int weight = rank > 2 ? rank - 2 : 0;
      if (weight) {
        const unsigned stop = US == WHITE ? sq - 8 : sq + 8;
        add<US>(s, PASSED_OWN_KING, weight * distance(own_king, stop));
        add<US>(s, PASSED_THEIR_KING, weight * distance(their_king, stop));
      }
    }
  }
  passed_out = passed;

  // Shelter and storm on the king's file and the two beside it (b to g for a
  // king on the edge).
  const int king_file = file_of(own_king) < 1 ? 1 : file_of(own_king) > 6 ? 6 : file_of(own_king);
  const int king_rank = relative_rank<US>(own_king);
  for (int f = king_file - 1; f <= king_file + 1; ++f) {
    const Bitboard file = FILE_A >> f;
    int nearest_own = 0;
    int nearest_theirs = 0;
    for (Bitboard b = own & file; b; b &= b - 1) {
      const int r = relative_rank<US>(square_of_bit(b));
      if (r >= king_rank && (nearest_own == 0 || r < nearest_own)) nearest_own = r;
    }
    for (Bitboard b = theirs & file; b; b &= b - 1) {
      const int r = relative_rank<US>(square_of_bit(b));
      if (r >= king_rank && (nearest_theirs == 0 || r < nearest_theirs)) nearest_theirs = r;
    }
    add<US>(s, SHELTER + nearest_own);
    add<US>(s, STORM + nearest_theirs);
  }
  add<US>(s, KING_SQUARE + static_cast<int>(relative_square<US>(own_king)));
}

// What one side's pieces attack, by kind.
struct Attacks {
  Bitboard by_kind[6];  // by PieceKind
  Bitboard all;
  Bitboard twice;
};

inline void note_attacks(Attacks& a, PieceKind kind, Bitboard attacks) {
  a.twice |= a.all & attacks;
  a.all |= attacks;
  a.by_kind[static_cast<int>(kind)] |= attacks;
}

// Step B. The pieces of one side: material, squares, mobility, files,
// outposts, and what reaches the enemy king.
template <int US, class S>
void piece_terms(const Position& p, S& s, Attacks& a, const Bitboard passed[2], int& attackers, int attacker_kinds[6],
                 int& zone_attacks) {
  constexpr int THEM = US == WHITE ? BLACK : WHITE;
  const Bitboard own_pawns = p.sets[piece_of(US, PieceKind::Pawn)];
  const Bitboard their_pawns = p.sets[piece_of(THEM, PieceKind::Pawn)];
  const unsigned own_king = real_king_square(p.king_square[US]);
  const unsigned their_king = real_king_square(p.king_square[THEM]);
  const Bitboard own_pieces = p.sets[BLACK_PIECES + US];
  const Bitboard area = ~own_pieces & ~pawn_attacks<THEM>(their_pawns);
  const Bitboard zone = KingAttacks[their_king] | square_bit(their_king);
  const Bitboard outposts = OUTPOST_RANKS[US] & pawn_attacks<US>(own_pawns) & ~beside(ahead_of<THEM>(their_pawns));
  const Bitboard own_files = file_fill(own_pawns);
  const Bitboard pawn_files = own_files | file_fill(their_pawns);

  add<US>(s, MATERIAL + static_cast<int>(PieceKind::Pawn), popcount(own_pawns));
  note_attacks(a, PieceKind::Pawn, pawn_attacks<US>(own_pawns));
  note_attacks(a, PieceKind::King, KingAttacks[own_king]);

  auto reach = [&](PieceKind kind, Bitboard attacks) {
    note_attacks(a, kind, attacks);
    if (attacks & zone) {
      ++attackers;
      ++attacker_kinds[static_cast<int>(kind)];
      zone_attacks += popcount(attacks & zone);
    }
    return popcount(attacks & area);
  };

  const Bitboard knights = p.sets[piece_of(US, PieceKind::Knight)];
  add<US>(s, MATERIAL + static_cast<int>(PieceKind::Knight), popcount(knights));
  add<US>(s, KNIGHT_OUTPOST, popcount(knights & outposts));
  for (Bitboard b = knights; b; b &= b - 1) {
    const unsigned sq = square_of_bit(b);
    add<US>(s, square_table(PieceKind::Knight) + static_cast<int>(relative_square<US>(sq)));
    add<US>(s, KNIGHT_MOBILITY + reach(PieceKind::Knight, KnightAttacks[sq]));
  }

  const Bitboard bishops = p.sets[piece_of(US, PieceKind::Bishop)];
  add<US>(s, MATERIAL + static_cast<int>(PieceKind::Bishop), popcount(bishops));
  add<US>(s, BISHOP_OUTPOST, popcount(bishops & outposts));
  if ((bishops & LIGHT_SQUARES) && (bishops & ~LIGHT_SQUARES)) add<US>(s, BISHOP_PAIR);
  for (Bitboard b = bishops; b; b &= b - 1) {
    const unsigned sq = square_of_bit(b);
    add<US>(s, square_table(PieceKind::Bishop) + static_cast<int>(relative_square<US>(sq)));
    add<US>(s, BISHOP_MOBILITY + reach(PieceKind::Bishop, diagonal_attacks(p, sq)));
  }

  const Bitboard rooks = p.sets[piece_of(US, PieceKind::Rook)];
  add<US>(s, MATERIAL + static_cast<int>(PieceKind::Rook), popcount(rooks));
  add<US>(s, ROOK_OPEN, popcount(rooks & ~pawn_files));
  add<US>(s, ROOK_HALF_OPEN, popcount(rooks & ~own_files & pawn_files));
  add<US>(s, ROOK_BEHIND_PASSER, popcount(passed[US] & ahead_of<US>(rooks)));
  for (Bitboard b = rooks; b; b &= b - 1) {
    const unsigned sq = square_of_bit(b);
    add<US>(s, square_table(PieceKind::Rook) + static_cast<int>(relative_square<US>(sq)));
    add<US>(s, ROOK_MOBILITY + reach(PieceKind::Rook, straight_attacks(p, sq)));
  }

  const Bitboard queens = p.sets[piece_of(US, PieceKind::Queen)];
  add<US>(s, MATERIAL + static_cast<int>(PieceKind::Queen), popcount(queens));
  add<US>(s, QUEEN_OPEN, popcount(queens & ~pawn_files));
  add<US>(s, QUEEN_HALF_OPEN, popcount(queens & ~own_files & pawn_files));
  for (Bitboard b = queens; b; b &= b - 1) {
    const unsigned sq = square_of_bit(b);
    add<US>(s, square_table(PieceKind::Queen) + static_cast<int>(relative_square<US>(sq)));
    const int reached = reach(PieceKind::Queen, queen_attacks(p, sq));
    add<US>(s, QUEEN_MOBILITY + (reached < 27 ? reached : 27));
  }

  // Passed pawns whose way to the last rank is empty.
  for (Bitboard b = passed[US]; b; b &= b - 1) {
    const unsigned sq = square_of_bit(b);
    if (!(ahead_of<US>(square_bit(sq)) & p.occupied)) add<US>(s, PASSED_FREE + relative_rank<US>(sq));
  }
}

// Step C. Threats and the attack on the enemy king, once both sides'
// attacks are known.
template <int US, class S>
void attack_terms(const Position& p, S& s, const Attacks& ours, const Attacks& theirs, int attackers,
                  const int attacker_kinds[6], int zone_attacks) {
  constexpr int THEM = US == WHITE ? BLACK : WHITE;
  const unsigned their_king = real_king_square(p.king_square[THEM]);
  const Bitboard own_pieces = p.sets[BLACK_PIECES + US];
  const Bitboard their_pieces = p.sets[BLACK_PIECES + THEM] & ~SquareBit[p.king_square[THEM]];  // without the king

  // Threats by kind of the piece attacked.
  const Bitboard minor_attacks =
      ours.by_kind[static_cast<int>(PieceKind::Knight)] | ours.by_kind[static_cast<int>(PieceKind::Bishop)];
  for (int k = 1; k <= 5; ++k) {
    const Bitboard victims = p.sets[piece_of(THEM, static_cast<PieceKind>(k))] & ours.all;
    if (!victims) continue;
    if (k >= 2) add<US>(s, PAWN_THREAT + k, popcount(victims & ours.by_kind[static_cast<int>(PieceKind::Pawn)]));
    add<US>(s, MINOR_THREAT + k, popcount(victims & minor_attacks));
    add<US>(s, ROOK_THREAT + k, popcount(victims & ours.by_kind[static_cast<int>(PieceKind::Rook)]));
  }
  add<US>(s, HANGING, popcount(their_pieces & ours.all & ~theirs.all));

  // The king: pieces reaching its squares, with two or more of them and a
  // queen of the attacker's.
  const Bitboard zone = KingAttacks[their_king] | square_bit(their_king);
  if (attackers >= 2 && p.sets[piece_of(US, PieceKind::Queen)]) {
    for (int k = 2; k <= 5; ++k) add<US>(s, KING_ATTACKERS + k, attacker_kinds[k]);
    add<US>(s, KING_ZONE_ATTACKS, zone_attacks);
    const Bitboard guarded_by_others = theirs.all & ~(theirs.by_kind[0] & ~theirs.twice);
    add<US>(s, KING_WEAK_SQUARES, popcount(zone & ours.all & ~guarded_by_others));
  }

  // Checks from squares the enemy does not guard.
  const Bitboard safe = ~theirs.all & ~own_pieces;
  const Bitboard diagonal = diagonal_attacks(p, their_king);
  const Bitboard straight = straight_attacks(p, their_king);
  const Bitboard checks[6] = {0, 0, KnightAttacks[their_king], diagonal, straight, diagonal | straight};
  for (int k = 2; k <= 5; ++k)
    if (ours.by_kind[k] & checks[k] & safe) add<US>(s, SAFE_CHECK + k);
}

// The non-pawn material of one side by the usual values.
template <int SIDE>
inline int piece_material(const Position& p) {
  return 300 * popcount(p.sets[piece_of(SIDE, PieceKind::Knight)] | p.sets[piece_of(SIDE, PieceKind::Bishop)]) +
         500 * popcount(p.sets[piece_of(SIDE, PieceKind::Rook)]) +
         900 * popcount(p.sets[piece_of(SIDE, PieceKind::Queen)]);
}

// Step D. The endgame scale, out of EXT_SCALE_FULL: a side without pawns
// that is at most a minor piece up wins little or nothing; opposite-coloured
// bishops draw more often, the more so alone.
int endgame_scale(const Position& p, int eg) {
  const bool white_strong = eg > 0;
  const Bitboard strong_pawns = p.sets[white_strong ? WHITE_PAWN : BLACK_PAWN];
  const int white_material = piece_material<WHITE>(p);
  const int black_material = piece_material<BLACK>(p);
  const int strong = white_strong ? white_material : black_material;
  const int weak = white_strong ? black_material : white_material;
  if (!strong_pawns && strong - weak <= 300) return strong <= 300 ? 0 : EXT_SCALE_FULL / 4;
  const Bitboard wb = p.sets[WHITE_BISHOP];
  const Bitboard bb = p.sets[BLACK_BISHOP];
  if (popcount(wb) == 1 && popcount(bb) == 1 && !(wb & LIGHT_SQUARES) != !(bb & LIGHT_SQUARES)) {
    const bool bishops_alone = white_material == 300 && black_material == 300;
    return bishops_alone ? EXT_SCALE_FULL / 2 : EXT_SCALE_FULL * 3 / 4;
  }
  return EXT_SCALE_FULL;
}

inline int game_phase(const Position& p) {
  const int phase =
      popcount(p.sets[WHITE_KNIGHT] | p.sets[BLACK_KNIGHT] | p.sets[WHITE_BISHOP] | p.sets[BLACK_BISHOP]) +
      2 * popcount(p.sets[WHITE_ROOK] | p.sets[BLACK_ROOK]) + 4 * popcount(p.sets[WHITE_QUEEN] | p.sets[BLACK_QUEEN]);
  return phase < EXT_PHASE_FULL ? phase : EXT_PHASE_FULL;
}

inline std::uint16_t king_word(const Position& p) {
  return static_cast<std::uint16_t>(real_king_square(p.king_square[WHITE]) | real_king_square(p.king_square[BLACK])
                                                                                 << 8);
}

template <class S>
ExtPawnEntry fresh_pawn_entry(const Position& p, std::int16_t* trace) {
  S s;
  s.trace = trace;
  ExtPawnEntry e{};
  e.white_pawns = p.sets[WHITE_PAWN];
  e.black_pawns = p.sets[BLACK_PAWN];
  e.kings = king_word(p);
  pawn_terms<WHITE>(p, s, e.passed[WHITE]);
  pawn_terms<BLACK>(p, s, e.passed[BLACK]);
  e.mg = s.mg;
  e.eg = s.eg;
  return e;
}

// The table's slot for a set of pawns and the kings: the top bits of a
// multiplicative hash (the low bits of a product see only the low bits of
// its factors, the first ranks).
inline std::size_t pawn_slot(Bitboard white_pawns, Bitboard black_pawns, std::uint16_t kings) {
  std::uint64_t h = white_pawns * 0x9E3779B97F4A7C15ULL ^ black_pawns * 0xC2B2AE3D27D4EB4FULL ^
                    (kings + 1ULL) * 0x165667B19E3779F9ULL;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  return static_cast<std::size_t>(h >> (64 - EXT_PAWN_SLOT_BITS));
}

// The whole evaluation, White's view, with the pawn part given.
template <class S>
int evaluate_with(const Position& p, unsigned side_to_move, const ExtPawnEntry& pawns, S& s, int* phase_out,
                  int* scale_out) {
  s.mg += pawns.mg;
  s.eg += pawns.eg;
  Attacks attacks[2] = {};
  int attackers[2] = {0, 0};
  int attacker_kinds[2][6] = {};
  int zone_attacks[2] = {0, 0};
  piece_terms<WHITE>(p, s, attacks[WHITE], pawns.passed, attackers[WHITE], attacker_kinds[WHITE], zone_attacks[WHITE]);
  piece_terms<BLACK>(p, s, attacks[BLACK], pawns.passed, attackers[BLACK], attacker_kinds[BLACK], zone_attacks[BLACK]);
  attack_terms<WHITE>(p, s, attacks[WHITE], attacks[BLACK], attackers[WHITE], attacker_kinds[WHITE],
                      zone_attacks[WHITE]);
  attack_terms<BLACK>(p, s, attacks[BLACK], attacks[WHITE], attackers[BLACK], attacker_kinds[BLACK],
                      zone_attacks[BLACK]);
  if (side_to_move == WHITE)
    add<WHITE>(s, TEMPO);
  else
    add<BLACK>(s, TEMPO);

  const int phase = game_phase(p);
  const int scale = endgame_scale(p, s.eg);
  if (phase_out) *phase_out = phase;
  if (scale_out) *scale_out = scale;
  return (s.mg * phase * EXT_SCALE_FULL + s.eg * scale * (EXT_PHASE_FULL - phase)) / (EXT_PHASE_FULL * EXT_SCALE_FULL);
}

inline int clamp_score(int score) {
  return score > EXT_EVAL_LIMIT ? EXT_EVAL_LIMIT : score < -EXT_EVAL_LIMIT ? -EXT_EVAL_LIMIT : score;
}

}  // namespace

ExtPawnEntry ext_pawn_entry(const Position& p) { return fresh_pawn_entry<PlainSum>(p, nullptr); }

int ext_evaluate(const Position& p, unsigned side_to_move, ExtEvalCache& cache) {
  // Step 1. Too little material and no pawns: a draw.
  if (too_little_material(p)) return 0;

  // Step 2. A position evaluated before (the key leaves out the side to move).
  const std::uint64_t key = p.key ^ (side_to_move == WHITE ? WHITE_TO_MOVE_KEY : 0);
  std::uint64_t& remembered = cache.scores[key & (ExtEvalCache::SCORE_ENTRIES - 1)];
#ifdef NDEBUG
  if (((remembered ^ key) >> 16) == 0) return static_cast<std::int16_t>(remembered & 0xFFFF);
#endif

  // Step 3. The pawn table's entry, computed when missing.
  const Bitboard white_pawns = p.sets[WHITE_PAWN];
  const Bitboard black_pawns = p.sets[BLACK_PAWN];
  const std::uint16_t kings = king_word(p);
  ExtPawnEntry& entry = cache.entries[pawn_slot(white_pawns, black_pawns, kings)];
  if (entry.white_pawns != white_pawns || entry.black_pawns != black_pawns || entry.kings != kings)
    entry = fresh_pawn_entry<PlainSum>(p, nullptr);
#ifndef NDEBUG
  const ExtPawnEntry fresh = fresh_pawn_entry<PlainSum>(p, nullptr);
  assert(fresh.mg == entry.mg && fresh.eg == entry.eg && fresh.passed[WHITE] == entry.passed[WHITE] &&
         fresh.passed[BLACK] == entry.passed[BLACK]);
#endif

  // Step 4. The pieces, threats and kings; then the blend and the side's view.
  PlainSum s;
  const int white_score = clamp_score(evaluate_with(p, side_to_move, entry, s, nullptr, nullptr));
  const int score = side_to_move == WHITE ? white_score : -white_score;
  assert(((remembered ^ key) >> 16) != 0 || static_cast<std::int16_t>(remembered & 0xFFFF) == score);
  remembered = (key & ~0xFFFFULL) | static_cast<std::uint16_t>(score);
  return score;
}

void ext_evaluate_trace(const Position& p, unsigned side_to_move, ExtEvalTrace& trace) {
  trace.coefficients.fill(0);
  trace.phase = game_phase(p);
  trace.scale = EXT_SCALE_FULL;
  trace.score = 0;
  trace.drawn = too_little_material(p);
  if (trace.drawn) return;
  const ExtPawnEntry pawns = fresh_pawn_entry<TracedSum>(p, trace.coefficients.data());
  TracedSum rest;
  rest.trace = trace.coefficients.data();
  trace.score = clamp_score(evaluate_with(p, side_to_move, pawns, rest, &trace.phase, &trace.scale));
}
