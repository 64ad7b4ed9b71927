// Exchange evaluation: every band of the result, x-rays, the king, the
// promotion push, and the order among attackers of one type.
#include "movegen/exchange.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "movegen_support.h"

namespace {

using namespace movegen_test;

int pst(const Position& p, Piece piece, unsigned s) { return pst_value(p, piece, s); }

struct ExchangeCase {
  const char* name;
  const char* fen;
  Piece piece;
  Square from;
  Square to;
  // The expected score, computed from the piece-square values of the set-up
  // position.
  std::function<int(const Position&)> expected;
};

const ExchangeCase CASES[] = {
    {"knight takes an undefended pawn", "4k3/8/3p4/8/4N3/8/8/4K3 w - - 0 1", WHITE_KNIGHT, E4, D6,
     [](const Position& p) {
       return 100 + pst(p, WHITE_KNIGHT, D6) - pst(p, WHITE_KNIGHT, E4) + pst(p, BLACK_PAWN, D6) - 9500;
     }},
    {"knight takes a pawn defended by a pawn: early end for the defender", "4k3/2p5/3p4/8/4N3/8/8/4K3 w - - 0 1",
     WHITE_KNIGHT, E4, D6,
     [](const Position& p) { return 50 - 210 + pst(p, WHITE_KNIGHT, D6) - pst(p, WHITE_KNIGHT, E4) - 30000; }},
    {"knight takes a knight defended by a pawn: nothing gained", "4k3/2p5/3n4/8/4N3/8/8/4K3 w - - 0 1", WHITE_KNIGHT,
     E4, D6, [](const Position& p) { return pst(p, WHITE_KNIGHT, D6) - pst(p, WHITE_KNIGHT, E4) - 29985; }},
    {"rook takes a pawn defended by a queen, second rook behind as x-ray", "4k3/8/8/3p3q/8/8/3R4/3RK3 w - - 0 1",
     WHITE_ROOK, D2, D5,
     [](const Position& p) {
       return 100 + pst(p, WHITE_ROOK, D5) - pst(p, WHITE_ROOK, D2) + pst(p, BLACK_PAWN, D5) - 9500;
     }},
    {"rook takes the same pawn without the second rook: loses the rook", "4k3/8/8/3p3q/8/8/3R4/4K3 w - - 0 1",
     WHITE_ROOK, D2, D5,
     [](const Position& p) { return -400 + pst(p, WHITE_ROOK, D5) - pst(p, WHITE_ROOK, D2) - 30000; }},
    {"king takes a defended knight", "4k3/8/8/8/1b6/8/3n4/4K3 w - - 0 1", WHITE_KING, E1, D2,
     [](const Position&) { return -32767; }},
    {"king takes an undefended knight", "4k3/8/8/8/8/8/3n4/4K3 w - - 0 1", WHITE_KING, E1, D2,
     [](const Position& p) {
       return 310 + pst(p, WHITE_KING, D2) - pst(p, WHITE_KING, E1) + pst(p, BLACK_KNIGHT, D2) - 9500;
     }},
    {"pawn pushes to an unattacked e8", "8/4P3/8/8/8/8/k7/4K3 w - - 0 1", WHITE_PAWN, E7, E8,
     [](const Position& p) { return 800 + pst(p, WHITE_QUEEN, E8) - pst(p, WHITE_PAWN, E7) - 9500; }},
    {"pawn pushes to e8 attacked by an undefended-against rook", "r7/4P3/8/8/8/8/k7/4K3 w - - 0 1", WHITE_PAWN, E7, E8,
     [](const Position& p) { return -120 + pst(p, WHITE_QUEEN, E8) - pst(p, WHITE_PAWN, E7) - 30000; }},
    {"of two bishops the one on the higher square recaptures first and uncovers a bishop",
     "k7/5B2/2b1b3/3n4/4P3/8/8/7K w - - 0 1", WHITE_PAWN, E4, D5,
     [](const Position& p) {
       return 310 + pst(p, WHITE_PAWN, D5) - pst(p, WHITE_PAWN, E4) + pst(p, BLACK_KNIGHT, D5) - 9500;
     }},
    {"a rook behind a capturing queen still recaptures", "k2q4/3r4/8/3p4/5N2/8/3Q4/3R3K w - - 0 1", WHITE_KNIGHT, F4,
     D5,
     [](const Position& p) {
       return 100 + pst(p, WHITE_KNIGHT, D5) - pst(p, WHITE_KNIGHT, F4) + pst(p, BLACK_PAWN, D5) - 9500;
     }},
    {"black knight takes an undefended pawn, values read unturned", "4k3/8/8/4n3/8/3P4/8/4K3 b - - 0 1", BLACK_KNIGHT,
     E5, D3,
     [](const Position& p) {
       return 100 + pst(p, BLACK_KNIGHT, D3) - pst(p, BLACK_KNIGHT, E5) + pst(p, WHITE_PAWN, D3) - 9500;
     }},
    {"queen takes a pawn defended by a pawn", "4k3/2p5/3p4/8/8/8/8/3QK3 w - - 0 1", WHITE_QUEEN, D1, D6,
     [](const Position& p) { return 50 - 820 + pst(p, WHITE_QUEEN, D6) - pst(p, WHITE_QUEEN, D1) - 30000; }},
};

using ExchangeScore = MovegenTest;

TEST_F(ExchangeScore, TableOfCases) {
  for (const ExchangeCase& c : CASES) {
    SCOPED_TRACE(c.name);
    set_up(c.fen);
    EXPECT_EQ(exchange_on(board, c.piece, c.from, c.to), c.expected(position));
  }
}

}  // namespace
