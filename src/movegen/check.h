// Check detection after a move: the checker, its line, double checks.
#pragma once

#include <cstdint>

#include "board/types.h"

//   checkers        the checking piece(s)
//   check_line      a sliding checker's attack set (narrowed to the
//                   interposition squares by the evasion generator)
//   checker_square  square of a single checker, -1 none, 64 double check
//   check_kind      0 none, 1 pawn, 2 knight, 3 diagonal, 4 straight;
//                   a double check adds 3 or 4 to the direct check's kind
struct CheckInfo {
  Bitboard checkers;
  Bitboard check_line;
  std::int8_t checker_square;
  std::uint8_t check_kind;
};

constexpr std::uint8_t CHECK_NONE = 0;
constexpr std::uint8_t CHECK_PAWN = 1;
constexpr std::uint8_t CHECK_KNIGHT = 2;
constexpr std::uint8_t CHECK_DIAGONAL = 3;
constexpr std::uint8_t CHECK_STRAIGHT = 4;
constexpr std::int8_t NO_CHECKER = -1;
constexpr std::int8_t DOUBLE_CHECKER = 64;

// Decides whether `move`, just made, checks the king of the side now to move,
// and fills `info`.  Returns the check kind.
std::uint8_t detect_check(CheckInfo& info, Move move);
