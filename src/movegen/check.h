// Check detection after a move: the checker, its line, double checks.
#pragma once

#include <cstdint>

#include "board/types.h"

// The kind of a check.  A double check holds the direct check's kind plus
// the line kind of the discovered one (5..8), in the same type.
enum CheckKind : std::uint8_t {
  CHECK_NONE = 0,
  CHECK_PAWN = 1,
  CHECK_KNIGHT = 2,
  CHECK_DIAGONAL = 3,
  CHECK_STRAIGHT = 4,
};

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
  CheckKind check_kind;
};

constexpr std::int8_t NO_CHECKER = -1;
constexpr std::int8_t DOUBLE_CHECKER = 64;

// Decides whether `move`, just made on `board`, checks the king of the side now to move,
// and fills `info`.  Returns the check kind.
CheckKind detect_check(const Board& board, CheckInfo& info, Move move);
