// The hand-set weights the tuning of the extended evaluation starts from:
// the material and piece-square tables of the default evaluation, and the
// magnitudes of its pawn, file, shelter and extended terms.
#include "board/psq.h"
#include "eval/ext_eval.h"

namespace {

// Sets a group's weights from two tables of its size (middle game, endgame).
template <std::size_t N>
void set_group(ExtWeightTable& w, ExtTerm term, const std::array<int, N>& mg, const std::array<int, N>& eg) {
  static_assert(N > 0);
  const int offset = ext_term_offset(term);
  for (std::size_t i = 0; i < N; ++i) w[offset + static_cast<int>(i)] = {mg[i], eg[i]};
}

void set_one(ExtWeightTable& w, ExtTerm term, int mg, int eg) { w[ext_term_offset(term)] = {mg, eg}; }

void set_squares(ExtWeightTable& w, ExtTerm term, const std::int16_t* mg, const std::int16_t* eg) {
  const int offset = ext_term_offset(term);
  for (int s = 0; s < 64; ++s) w[offset + s] = {mg[s], eg[s]};
}

// Mobility around a usual count: `per_square` for each square beyond it.
void set_mobility(ExtWeightTable& w, ExtTerm term, int usual, int mg_per_square, int eg_per_square) {
  const int offset = ext_term_offset(term);
  for (int n = 0; n < ExtTermGroups[static_cast<int>(term)].size; ++n)
    w[offset + n] = {mg_per_square * (n - usual), eg_per_square * (n - usual)};
}

}  // namespace

ExtWeightTable ext_hand_weights() {
  ExtWeightTable w{};
  set_group<6>(w, ExtTerm::Material, {0, 100, 310, 315, 500, 920}, {0, 100, 310, 315, 500, 920});
  // The pawn tables' last rank is never read; clear it.
  std::array<std::int16_t, 64> pawn_mg{}, pawn_eg{};
  for (int s = 8; s < 56; ++s) {
    pawn_mg[s] = PAWN_TABLE_OPENING[s];
    pawn_eg[s] = PAWN_TABLE_ENDING[s];
  }
  set_squares(w, ExtTerm::PawnSquare, pawn_mg.data(), pawn_eg.data());
  set_squares(w, ExtTerm::KnightSquare, KNIGHT_TABLE_OPENING.data(), KNIGHT_TABLE_LATE.data());
  set_squares(w, ExtTerm::BishopSquare, BISHOP_TABLE_OPENING.data(), BISHOP_TABLE_LATE.data());
  set_squares(w, ExtTerm::RookSquare, ROOK_TABLE_OPENING.data(), ROOK_TABLE_LATE.data());
  set_squares(w, ExtTerm::QueenSquare, QUEEN_TABLE_OPENING.data(), QUEEN_TABLE_LATE.data());
  set_squares(w, ExtTerm::KingSquare, KING_TABLE_OPENING.data(), KING_TABLE_ENDING.data());
  set_mobility(w, ExtTerm::KnightMobility, 4, 4, 4);
  set_mobility(w, ExtTerm::BishopMobility, 6, 5, 5);
  set_mobility(w, ExtTerm::RookMobility, 6, 2, 4);
  set_mobility(w, ExtTerm::QueenMobility, 12, 1, 2);
  set_one(w, ExtTerm::Doubled, -10, -20);
  set_one(w, ExtTerm::Isolated, -20, -20);
  set_one(w, ExtTerm::Backward, -8, -10);
  set_group<8>(w, ExtTerm::Supported, {0, 0, 4, 6, 10, 16, 24, 0}, {0, 0, 4, 6, 10, 16, 24, 0});
  set_group<8>(w, ExtTerm::Phalanx, {0, 0, 3, 5, 8, 14, 20, 0}, {0, 0, 3, 5, 8, 14, 20, 0});
  set_group<8>(w, ExtTerm::Passed, {0, 8, 16, 29, 44, 64, 88, 0}, {0, 12, 24, 40, 64, 96, 138, 0});
  set_group<8>(w, ExtTerm::PassedFree, {0, 0, 0, 2, 5, 10, 20, 0}, {0, 0, 0, 2, 5, 10, 20, 0});
  set_one(w, ExtTerm::PassedSupported, 5, 10);
  set_one(w, ExtTerm::PassedOwnKing, 0, -3);
  set_one(w, ExtTerm::PassedTheirKing, 0, 3);
  set_one(w, ExtTerm::RookBehindPasser, 15, 15);
  set_group<8>(w, ExtTerm::Shelter, {-12, 0, 8, 4, 0, -2, -4, 0}, {0, 0, 0, 0, 0, 0, 0, 0});
  set_group<8>(w, ExtTerm::Storm, {0, -5, -20, -10, -5, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0});
  set_group<6>(w, ExtTerm::KingAttackers, {0, 0, 12, 12, 18, 30}, {0, 0, 0, 0, 0, 0});
  set_one(w, ExtTerm::KingZoneAttacks, 3, 0);
  set_one(w, ExtTerm::KingWeakSquares, 5, 0);
  set_group<6>(w, ExtTerm::SafeCheck, {0, 0, 20, 15, 25, 20}, {0, 0, 5, 5, 5, 5});
  set_group<6>(w, ExtTerm::PawnThreat, {0, 0, 40, 40, 40, 50}, {0, 0, 30, 30, 30, 40});
  set_group<6>(w, ExtTerm::MinorThreat, {0, 5, 20, 20, 40, 40}, {0, 15, 20, 20, 30, 40});
  set_group<6>(w, ExtTerm::RookThreat, {0, 3, 15, 15, 0, 40}, {0, 15, 20, 20, 0, 40});
  set_one(w, ExtTerm::Hanging, 20, 15);
  set_one(w, ExtTerm::RookOpen, 16, 16);
  set_one(w, ExtTerm::RookHalfOpen, 8, 8);
  set_one(w, ExtTerm::QueenOpen, 3, 3);
  set_one(w, ExtTerm::QueenHalfOpen, 2, 2);
  set_one(w, ExtTerm::BishopPair, 15, 30);
  set_one(w, ExtTerm::KnightOutpost, 15, 8);
  set_one(w, ExtTerm::BishopOutpost, 8, 4);
  set_one(w, ExtTerm::Tempo, 10, 5);
  return w;
}
