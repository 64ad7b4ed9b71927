// The six move generators: all moves, captures and check evasions, for each
// side, reached through move_generators[2 * kind + side].
//
// A generator appends scored entries from `begin` and returns one past the
// last, or nullptr when the side to move can capture the opponent's king (the
// previous move was illegal).  Moves are pseudo-legal.  The last step of
// every generator settles a castling the opponent has just made.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "movegen/check.h"

//   bits 0-15  signed ordering score
//   bits 16-31 move
struct MoveEntry {
  std::int16_t score;
  Move move;
};
static_assert(sizeof(MoveEntry) == 4);

// Room for the longest list any position can produce: at most 64 pieces of
// one side, none with more than 27 targets.
constexpr int MAX_MOVES = 2048;

constexpr std::int16_t QUIET_SCORE = -30000;
constexpr std::int16_t SHORT_CASTLE_SCORE = -29000;
constexpr std::int16_t LONG_CASTLE_SCORE = -29500;
constexpr std::int16_t EN_PASSANT_SCORE = -9500;

constexpr int GEN_ALL = 0;
constexpr int GEN_CAPTURES = 1;
constexpr int GEN_EVASIONS = 2;

// `check` is read (and narrowed) by the evasion generators only.
using MoveGenerator = MoveEntry* (*)(Position& p, MoveEntry* begin, CheckInfo* check);
extern const MoveGenerator move_generators[6];

// True when `side` could capture the other side's king, that is exactly
// when its generators would return nullptr; with the side to move, a cheap
// legality test of the previous move that writes no list and changes nothing.
bool side_attacks_king(const Position& p, unsigned side);
inline bool side_to_move_attacks_king(const Board& b) { return side_attacks_king(b.position, b.side_to_move); }

// True when the opponent has just castled and the next generator will settle
// its king on the destination square.
inline bool opponent_castling_pending(const Board& b) {
  return (b.position.castle_flags & (b.side_to_move == WHITE ? BlackPending : WhitePending)) != 0;
}

inline MoveEntry* generate_all(Board& b, MoveEntry* begin) {
  return move_generators[2 * GEN_ALL + b.side_to_move](b.position, begin, nullptr);
}
// Generates the moves of generate_all in the same order, with the captures
// of pieces and of the king left unscored: for counting, where order does
// not matter.
MoveEntry* generate_all_unscored(Board& b, MoveEntry* begin);
inline MoveEntry* generate_captures(Board& b, MoveEntry* begin) {
  return move_generators[2 * GEN_CAPTURES + b.side_to_move](b.position, begin, nullptr);
}
inline MoveEntry* generate_evasions(Board& b, MoveEntry* begin, CheckInfo& check) {
  return move_generators[2 * GEN_EVASIONS + b.side_to_move](b.position, begin, &check);
}
