// Static evaluation of a position.
#include "eval/eval.h"

#include "board/psq.h"
#include "board/tables.h"
#include "board/types.h"
#include "eval/fills.h"

namespace {

// Light squares: h1 is light, a1 dark, so a square is light when file + row is even.
constexpr Bitboard LIGHT_SQUARES = [] {
  Bitboard b = 0;
  for (int s = 0; s < 64; ++s)
    if ((file_of(s) + row_of(s)) % 2 == 0) b |= square_bit(s);
  return b;
}();
static_assert(!(LIGHT_SQUARES & square_bit(A1)) && (LIGHT_SQUARES & square_bit(H1)));

// King shelter zones: the corner squares a king must touch, the rooks that
// spoil the shelter, the shelter pawns and the two pawns nearest the corner.
constexpr Bitboard WHITE_KING_WING = square_bit(F1) | square_bit(G1) | square_bit(H1);
constexpr Bitboard WHITE_QUEEN_WING = square_bit(A1) | square_bit(B1) | square_bit(C1);
constexpr Bitboard BLACK_KING_WING = square_bit(F8) | square_bit(G8) | square_bit(H8);
constexpr Bitboard BLACK_QUEEN_WING = square_bit(A8) | square_bit(B8) | square_bit(C8);
constexpr Bitboard WHITE_KING_SHELTER = square_bit(F2) | square_bit(G2) | square_bit(H2);
constexpr Bitboard WHITE_KING_CORNER = square_bit(G2) | square_bit(H2);
constexpr Bitboard WHITE_QUEEN_SHELTER = square_bit(A2) | square_bit(B2) | square_bit(C2);
constexpr Bitboard WHITE_QUEEN_CORNER = square_bit(A2) | square_bit(B2);
constexpr Bitboard BLACK_KING_SHELTER = square_bit(F7) | square_bit(G7) | square_bit(H7);
constexpr Bitboard BLACK_KING_CORNER = square_bit(G7) | square_bit(H7);
constexpr Bitboard BLACK_QUEEN_SHELTER = square_bit(A7) | square_bit(B7) | square_bit(C7);
constexpr Bitboard BLACK_QUEEN_CORNER = square_bit(A7) | square_bit(B7);

// Scores a king's pawn shelter on one wing: a bonus per shelter pawn and an
// extra one for a pawn next to the corner; nothing while an own rook still
// stands on that wing's back rank.
inline int shelter(Bitboard king, Bitboard wing, Bitboard rooks, Bitboard pawns, Bitboard zone, Bitboard corner) {
  if (!(king & wing) || (rooks & wing)) return 0;
  return SHELTER_PAWN_BONUS * popcount(pawns & zone) + ((pawns & corner) ? SHELTER_EXTRA_BONUS : 0);
}

// Sums the table entries of a set of pieces; a black piece reads the table
// turned by 180 degrees.  Square s is bit 63 - s, so a black piece's entry
// 63 - s is its bit number and a white piece's entry s is the bit number
// XOR 63; the loop works on bit numbers without making squares of them.
template <bool IS_WHITE>
inline int placement(Bitboard pieces, PieceSquareTable table) {
  int sum = 0;
  for (; pieces; pieces &= pieces - 1) {
    const auto bit = static_cast<unsigned>(__builtin_ctzll(pieces));
    sum += table[IS_WHITE ? bit ^ 63 : bit];
  }
  return sum;
}

// Bytes whose rank index (rank - 1) has bit 0, 1 or 2 set.
constexpr Bitboard RANK_INDEX_BIT0 = 0xFF00FF00FF00FF00ULL;
constexpr Bitboard RANK_INDEX_BIT1 = 0xFFFF0000FFFF0000ULL;
constexpr Bitboard RANK_INDEX_BIT2 = 0xFFFFFFFF00000000ULL;

// Sum over a set of pawns of rank - 1 (White) or 8 - rank (Black): the
// passed-pawn steps, 1 on the pawn's second rank up to 6 on its seventh.
template <int SIDE>
inline int advance_sum(Bitboard pawns) {
  if constexpr (SIDE == WHITE)
    return popcount(pawns & RANK_INDEX_BIT0) + 2 * popcount(pawns & RANK_INDEX_BIT1) +
           4 * popcount(pawns & RANK_INDEX_BIT2);
  else
    return popcount(pawns & ~RANK_INDEX_BIT0) + 2 * popcount(pawns & ~RANK_INDEX_BIT1) +
           4 * popcount(pawns & ~RANK_INDEX_BIT2);
}

// Pawn structure of one side, from that side's view: isolated and doubled
// pawns, passed pawns (of doubled ones only the front pawn) and a rook behind
// a passer that is alone on its file.  Every pawn test of the per-square
// masks is done for all pawns at once.
template <int SIDE>
inline int pawn_structure(Bitboard own, Bitboard theirs, Bitboard own_rooks) {
  const Bitboard isolated = own & ~beside(file_fill(own));
  const Bitboard behind_own = behind<SIDE>(own);  // an own pawn stands ahead
  const Bitboard doubled = own & (ahead_of<SIDE>(own) | behind_own);
  const Bitboard their_reach = behind<SIDE>(theirs);  // a pawn of theirs stands ahead
  const Bitboard passed = own & ~behind_own & ~(their_reach | beside(their_reach));
  const Bitboard rook_behind = passed & ~doubled & ahead_of<SIDE>(own_rooks);
  return -ISOLATED_PAWN_PENALTY * popcount(isolated) - DOUBLED_PAWN_PENALTY * popcount(doubled) +
         PASSED_PAWN_STEP * advance_sum<SIDE>(passed) + ROOK_BEHIND_PASSER_BONUS * popcount(rook_behind);
}

// Rooks on files without own pawns (half-open), and without any pawn (open).
inline int rook_files(Bitboard rooks, Bitboard own_pawns, Bitboard their_pawns) {
  const Bitboard half_open = rooks & ~file_fill(own_pawns);
  const Bitboard open = half_open & ~file_fill(their_pawns);
  return ROOK_HALF_OPEN_BONUS * popcount(half_open) + (ROOK_OPEN_BONUS - ROOK_HALF_OPEN_BONUS) * popcount(open);
}

}  // namespace

// Evaluates a position from the point of view of the side to move.
std::int16_t evaluate(const Position& p, unsigned side_to_move) {
  const unsigned u = p.material_units;
  const Bitboard white_pawns = p.sets[WHITE_PAWN];
  const Bitboard black_pawns = p.sets[BLACK_PAWN];
  const Bitboard white_rooks = p.sets[WHITE_ROOK];
  const Bitboard black_rooks = p.sets[BLACK_ROOK];

  // Step 1. Too little material and no pawns: a draw.
  if (too_little_material(p)) return 0;

  // Step 2. Kings (a king on a transit square reads its destination's entry).
  const PieceSquareTable king_table = PHASE_TABLES[KIND_KING][u];
  const int white_king = p.king_square[WHITE];
  const int black_king = p.king_square[BLACK];
  int score = king_table[white_king] - king_table[black_king];

  // Step 3. King shelter while enough material is left for an attack.
  if (u >= SHELTER_UNITS_MIN) {
    const Bitboard wk = SquareBit[white_king];
    const Bitboard bk = SquareBit[black_king];
    score += shelter(wk, WHITE_KING_WING, white_rooks, white_pawns, WHITE_KING_SHELTER, WHITE_KING_CORNER);
    score += shelter(wk, WHITE_QUEEN_WING, white_rooks, white_pawns, WHITE_QUEEN_SHELTER, WHITE_QUEEN_CORNER);
    score -= shelter(bk, BLACK_KING_WING, black_rooks, black_pawns, BLACK_KING_SHELTER, BLACK_KING_CORNER);
    score -= shelter(bk, BLACK_QUEEN_WING, black_rooks, black_pawns, BLACK_QUEEN_SHELTER, BLACK_QUEEN_CORNER);
  }

  // Step 4. Pawns: material, placement and structure.
  const PieceSquareTable pawn_table = PHASE_TABLES[KIND_PAWN][u];
  score += placement<true>(white_pawns, pawn_table) + PAWN_VALUE * popcount(white_pawns);
  score += pawn_structure<WHITE>(white_pawns, black_pawns, white_rooks);

  // Step 5. Black pawns, the mirror image.
  score -= placement<false>(black_pawns, pawn_table) + PAWN_VALUE * popcount(black_pawns);
  score -= pawn_structure<BLACK>(black_pawns, white_pawns, black_rooks);

  // Step 6. Knights.
  const PieceSquareTable knight_table = PHASE_TABLES[KIND_KNIGHT][u];
  score += placement<true>(p.sets[WHITE_KNIGHT], knight_table) + KNIGHT_VALUE * popcount(p.sets[WHITE_KNIGHT]);
  score -= placement<false>(p.sets[BLACK_KNIGHT], knight_table) + KNIGHT_VALUE * popcount(p.sets[BLACK_KNIGHT]);

  // Step 7. Bishops and the bishop pair (bishops on both square colours).
  const PieceSquareTable bishop_table = PHASE_TABLES[KIND_BISHOP][u];
  const Bitboard white_bishops = p.sets[WHITE_BISHOP];
  const Bitboard black_bishops = p.sets[BLACK_BISHOP];
  score += placement<true>(white_bishops, bishop_table) + BISHOP_VALUE * popcount(white_bishops);
  if ((white_bishops & LIGHT_SQUARES) && (white_bishops & ~LIGHT_SQUARES)) score += BISHOP_PAIR_BONUS;
  score -= placement<false>(black_bishops, bishop_table) + BISHOP_VALUE * popcount(black_bishops);
  if ((black_bishops & LIGHT_SQUARES) && (black_bishops & ~LIGHT_SQUARES)) score -= BISHOP_PAIR_BONUS;

  // Step 8. Rooks on half-open and open files.
  const PieceSquareTable rook_table = PHASE_TABLES[KIND_ROOK][u];
  score += placement<true>(white_rooks, rook_table) + ROOK_VALUE * popcount(white_rooks);
  score += rook_files(white_rooks, white_pawns, black_pawns);
  score -= placement<false>(black_rooks, rook_table) + ROOK_VALUE * popcount(black_rooks);
  score -= rook_files(black_rooks, black_pawns, white_pawns);

  // Step 9. Queens.
  const PieceSquareTable queen_table = PHASE_TABLES[KIND_QUEEN][u];
  score += placement<true>(p.sets[WHITE_QUEEN], queen_table) + QUEEN_VALUE * popcount(p.sets[WHITE_QUEEN]);
  score -= placement<false>(p.sets[BLACK_QUEEN], queen_table) + QUEEN_VALUE * popcount(p.sets[BLACK_QUEEN]);

  // Step 10. Side to move's view.  Only a set-up board crowded with far more
  // pieces than a game can reach leaves the 16-bit range: saturate there.
  if (!side_to_move) score = -score;
  if (score > 32767) score = 32767;
  if (score < -32767) score = -32767;
  return static_cast<std::int16_t>(score);
}

namespace {

// The weights of the extended terms: middle game (all 24 phase points on
// the board) and endgame (none), blended linearly in between.
constexpr int PHASE_FULL = 24;
struct Weight {
  int middle;
  int end;
};
// Mobility per square reached beyond a piece's usual count.
constexpr Weight KNIGHT_MOBILITY{4, 4};
constexpr Weight BISHOP_MOBILITY{5, 5};
constexpr Weight ROOK_MOBILITY{2, 4};
constexpr Weight QUEEN_MOBILITY{1, 2};
constexpr int KNIGHT_USUAL_SQUARES = 4;
constexpr int BISHOP_USUAL_SQUARES = 6;
constexpr int ROOK_USUAL_SQUARES = 6;
constexpr int QUEEN_USUAL_SQUARES = 12;
// Passed pawns by advance step (1 on the pawn's second rank to 6 on its
// seventh), added to the evaluation's own step bonus.
constexpr Weight PASSER_BONUS[7] = {{0, 0}, {0, 4}, {0, 8}, {5, 16}, {12, 32}, {24, 56}, {40, 90}};
// A passer whose way to the last rank is empty.
constexpr int FREE_PASSER_BONUS[7] = {0, 0, 2, 5, 10, 20, 35};
// Endgame: per step of the passer and per square the enemy king stands
// farther from the stop square than the own king.
constexpr int PASSER_KING_DISTANCE = 2;
// King attack: the weight of each attacker kind, and the bonus by the sum
// of the weights (counted only for two or more attackers and a queen of the
// attacking side).
constexpr int KNIGHT_ATTACK_WEIGHT = 2;
constexpr int BISHOP_ATTACK_WEIGHT = 2;
constexpr int ROOK_ATTACK_WEIGHT = 3;
constexpr int QUEEN_ATTACK_WEIGHT = 5;
constexpr int KING_ATTACK_CAP = 400;

inline int blend(Weight w, int phase) { return (w.middle * phase + w.end * (PHASE_FULL - phase)) / PHASE_FULL; }

inline int distance(unsigned a, unsigned b) {
  const int files = file_of(a) > file_of(b) ? file_of(a) - file_of(b) : file_of(b) - file_of(a);
  const int rows = row_of(a) > row_of(b) ? row_of(a) - row_of(b) : row_of(b) - row_of(a);
  return files > rows ? files : rows;
}

// The squares the pawns of a side attack.
template <int SIDE>
constexpr Bitboard pawn_attacks(Bitboard pawns) {
  return SIDE == WHITE ? beside(pawns << 8) : beside(pawns >> 8);
}

// The board square of a set bit's number.
inline unsigned square_of_bit(Bitboard b) { return 63u - static_cast<unsigned>(__builtin_ctzll(b)); }

// What one side's pieces reach and how they bear on the enemy king.
struct Reach {
  int mobility_middle = 0;
  int mobility_end = 0;
  int attackers = 0;
  int attack_weight = 0;
};

inline void add_reach(Reach& r, Bitboard attacks, Bitboard area, Bitboard king_zone, int usual, Weight weight,
                      int attack_weight) {
  const int beyond = popcount(attacks & area) - usual;
  r.mobility_middle += weight.middle * beyond;
  r.mobility_end += weight.end * beyond;
  if (attacks & king_zone) {
    ++r.attackers;
    r.attack_weight += attack_weight;
  }
}

// Mobility and king attack of one side, from that side's view.
template <int SIDE>
int reach_terms(const Position& p, const EvalTerms& terms, int phase) {
  constexpr unsigned THEM = SIDE == WHITE ? BLACK : WHITE;
  const Bitboard own = p.sets[BLACK_PIECES + SIDE];
  const Bitboard their_pawns = p.sets[piece_of(THEM, PieceKind::Pawn)];
  const Bitboard area = ~own & ~pawn_attacks < SIDE == WHITE ? BLACK : WHITE > (their_pawns);
  const unsigned their_king = real_king_square(p.king_square[THEM]);
  const Bitboard king_zone = KingAttacks[their_king] | square_bit(their_king);
  Reach r;
  for (Bitboard b = p.sets[piece_of(SIDE, PieceKind::Knight)]; b; b &= b - 1)
    add_reach(r, KnightAttacks[square_of_bit(b)], area, king_zone, KNIGHT_USUAL_SQUARES, KNIGHT_MOBILITY,
              KNIGHT_ATTACK_WEIGHT);
  for (Bitboard b = p.sets[piece_of(SIDE, PieceKind::Bishop)]; b; b &= b - 1)
    add_reach(r, diagonal_attacks(p, square_of_bit(b)), area, king_zone, BISHOP_USUAL_SQUARES, BISHOP_MOBILITY,
              BISHOP_ATTACK_WEIGHT);
  for (Bitboard b = p.sets[piece_of(SIDE, PieceKind::Rook)]; b; b &= b - 1)
    add_reach(r, straight_attacks(p, square_of_bit(b)), area, king_zone, ROOK_USUAL_SQUARES, ROOK_MOBILITY,
              ROOK_ATTACK_WEIGHT);
  const Bitboard queens = p.sets[piece_of(SIDE, PieceKind::Queen)];
  for (Bitboard b = queens; b; b &= b - 1)
    add_reach(r, queen_attacks(p, square_of_bit(b)), area, king_zone, QUEEN_USUAL_SQUARES, QUEEN_MOBILITY,
              QUEEN_ATTACK_WEIGHT);
  int score = 0;
  if (terms.mobility) score += blend(Weight{r.mobility_middle, r.mobility_end}, phase);
  if (terms.king_attack && queens && r.attackers >= 2) {
    const int bonus = r.attack_weight * r.attack_weight * 3 / 2;
    score += (bonus < KING_ATTACK_CAP ? bonus : KING_ATTACK_CAP) * phase / PHASE_FULL;
  }
  return score;
}

// The passed pawns of one side beyond the evaluation's own bonus, from that
// side's view.
template <int SIDE>
int passer_terms(const Position& p, int phase) {
  constexpr unsigned THEM = SIDE == WHITE ? BLACK : WHITE;
  const Bitboard own = p.sets[piece_of(SIDE, PieceKind::Pawn)];
  const Bitboard theirs = p.sets[piece_of(THEM, PieceKind::Pawn)];
  const Bitboard their_reach = behind<SIDE>(theirs);
  const Bitboard passed = own & ~behind<SIDE>(own) & ~(their_reach | beside(their_reach));
  const unsigned own_king = real_king_square(p.king_square[SIDE]);
  const unsigned their_king = real_king_square(p.king_square[THEM]);
  int middle = 0, end = 0;
  for (Bitboard b = passed; b; b &= b - 1) {
    const unsigned s = square_of_bit(b);
    const int step = SIDE == WHITE ? 7 - row_of(s) : row_of(s);  // 1 on the second rank .. 6 on the seventh
    middle += PASSER_BONUS[step].middle;
    end += PASSER_BONUS[step].end;
    if (!(ahead_of<SIDE>(square_bit(s)) & p.occupied)) {
      middle += FREE_PASSER_BONUS[step];
      end += FREE_PASSER_BONUS[step];
    }
    const unsigned stop = SIDE == WHITE ? s - 8 : s + 8;
    end += PASSER_KING_DISTANCE * step * (distance(their_king, stop) - distance(own_king, stop));
  }
  return blend(Weight{middle, end}, phase);
}

}  // namespace

int evaluation_terms(const Position& p, const EvalTerms& terms) {
  if (!terms.any()) return 0;
  int phase = popcount(p.sets[WHITE_KNIGHT] | p.sets[BLACK_KNIGHT] | p.sets[WHITE_BISHOP] | p.sets[BLACK_BISHOP]) +
              2 * popcount(p.sets[WHITE_ROOK] | p.sets[BLACK_ROOK]) +
              4 * popcount(p.sets[WHITE_QUEEN] | p.sets[BLACK_QUEEN]);
  if (phase > PHASE_FULL) phase = PHASE_FULL;
  int score = 0;
  if (terms.mobility || terms.king_attack)
    score += reach_terms<WHITE>(p, terms, phase) - reach_terms<BLACK>(p, terms, phase);
  if (terms.passers) score += passer_terms<WHITE>(p, phase) - passer_terms<BLACK>(p, phase);
  return score;
}

std::int16_t evaluate(const Position& p, unsigned side_to_move, const EvalTerms& terms) {
  const std::int16_t plain = evaluate(p, side_to_move);
  if (!terms.any() || too_little_material(p)) return plain;
  const int terms_score = evaluation_terms(p, terms);
  int score = plain + (side_to_move ? terms_score : -terms_score);
  if (score > 32767) score = 32767;
  if (score < -32767) score = -32767;
  return static_cast<std::int16_t>(score);
}
