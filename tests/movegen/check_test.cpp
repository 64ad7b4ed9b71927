// Check detection: the record for each kind of check, double checks,
// castling checks, and the discovered checks of every moving piece.
#include <gtest/gtest.h>

#include <string>

#include "movegen_support.h"

namespace {

using namespace movegen_test;

enum class Line { None, Straight, Diagonal };

struct CheckCase {
  const char* name;
  const char* fen;
  const char* move;  // "e2e4/kind", played from fen
  std::uint8_t kind;
  int checker_square;    // -1 none, 64 double check
  const char* checkers;  // square names
  Line line;             // check_line: the checker's attacks along this line type
};

const CheckCase CASES[] = {
    {"no check", START_POSITION_FEN, "e2e4/0", 0, -1, "", Line::None},
    {"knight check", "r3k2r/ppp2ppp/8/1N6/8/8/PPP2PPP/R3K2R w KQkq - 0 1", "b5d6/0", CHECK_KNIGHT, D6, "d6",
     Line::None},
    {"pawn check", "8/8/8/5k2/3p1p2/8/4P3/4K3 w - - 0 1", "e2e4/0", CHECK_PAWN, E4, "e4", Line::None},
    {"pawn takes with check and opens the rook's file: double check", "8/8/4k3/3p4/4P3/8/8/4RK2 w - - 0 1", "e4d5/1",
     CHECK_PAWN + CHECK_STRAIGHT, 64, "d5 e1", Line::None},
    {"knight check and discovered rook check", "r3k2r/ppp2ppp/8/8/4N3/8/PPP2PPP/R3R1K1 w kq - 0 1", "e4f6/0",
     CHECK_KNIGHT + CHECK_STRAIGHT, 64, "f6 e1", Line::None},
    {"bishop check", "4k3/8/8/8/8/8/8/4KB2 w - - 0 1", "f1b5/0", CHECK_DIAGONAL, B5, "b5", Line::Diagonal},
    {"rook check", "r6k/8/8/8/R7/2N5/3P4/4K3 b - - 0 1", "a8e8/0", CHECK_STRAIGHT, E8, "e8", Line::Straight},
    {"queen check on a file", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1e2/0", CHECK_STRAIGHT, E2, "e2", Line::Straight},
    {"queen check on a diagonal", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1a4/0", CHECK_DIAGONAL, A4, "a4", Line::Diagonal},
    {"bishop move uncovers a rook on the rank", "8/8/8/R1B4k/8/8/8/K7 w - - 0 1", "c5e3/0", CHECK_STRAIGHT, A5, "a5",
     Line::Straight},
    {"rook move uncovers a bishop", "7k/8/8/8/3R4/8/1B6/K7 w - - 0 1", "d4d1/0", CHECK_DIAGONAL, B2, "b2",
     Line::Diagonal},
    // A bishop, rook or queen that stands between its own slider and the
    // enemy king already attacks that king, so in a legal position only a
    // promoting pawn opens a line its new piece's own rule leaves out.
    {"queen promotion off the king's lines uncovers a rook", "8/R2P3k/8/8/8/8/8/K7 w - - 0 1", "d7d8/4", CHECK_STRAIGHT,
     A7, "a7", Line::Straight},
    {"bishop promotion uncovers a bishop", "3B4/2P5/8/k7/8/8/8/7K w - - 0 1", "c7c8/7", CHECK_DIAGONAL, D8, "d8",
     Line::Diagonal},
    {"rook promotion checks", "8/3P4/8/8/8/8/8/K2k4 w - - 0 1", "d7d8/6", CHECK_STRAIGHT, D8, "d8", Line::Straight},
    {"knight promotion checks", "8/3P4/4k3/8/8/8/8/K7 w - - 0 1", "d7d8/5", CHECK_KNIGHT, D8, "d8", Line::None},
    {"en passant uncovers a bishop through the captured pawn's square", "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", "c4d3/2",
     CHECK_DIAGONAL, C5, "c5", Line::Diagonal},
    {"en passant that exposes its own king checks nobody", "8/8/8/8/k2pP2R/8/8/4K3 b - e3 0 1", "d4e3/2", 0, -1, "",
     Line::None},
    {"king move uncovers a rook", "4k3/8/8/8/8/8/4K3/4R3 w - - 0 1", "e2d2/0", CHECK_STRAIGHT, E1, "e1",
     Line::Straight},
    {"king move uncovers a bishop", "7k/8/8/8/8/2K5/8/B7 w - - 0 1", "c3d3/0", CHECK_DIAGONAL, A1, "a1",
     Line::Diagonal},
    {"white castles short, rook f1 checks on the open file", "8/8/8/5k2/8/8/8/4K2R w K - 0 1", "e1g1/13",
     CHECK_STRAIGHT, F1, "f1", Line::Straight},
    {"white castles short, a piece on f3 blocks", "8/8/8/5k2/8/5N2/8/4K2R w K - 0 1", "e1g1/13", 0, -1, "", Line::None},
    {"white castles long, rook d1 checks", "8/8/3k4/8/8/8/8/R3K3 w Q - 0 1", "e1c1/15", CHECK_STRAIGHT, D1, "d1",
     Line::Straight},
    {"black castles short, rook f8 checks", "4k2r/8/8/8/8/5K2/8/8 b k - 0 1", "e8g8/12", CHECK_STRAIGHT, F8, "f8",
     Line::Straight},
    {"black castles long, rook d8 checks on the file", "r3k3/8/8/8/8/8/8/3K4 b q - 0 1", "e8c8/14", CHECK_STRAIGHT, D8,
     "d8", Line::Straight},
};

using DetectCheck = MovegenTest;

TEST_F(DetectCheck, TableOfCases) {
  for (const CheckCase& c : CASES) {
    SCOPED_TRACE(c.name);
    Move move = 0;
    ASSERT_TRUE(set_up_and_play(c.fen, c.move, &move)) << c.move;
    CheckInfo info{~0ull, ~0ull, 7, static_cast<CheckKind>(99)};
    const std::uint8_t kind = detect_check(board, info, move);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(info.check_kind, c.kind);
    EXPECT_EQ(info.checker_square, c.checker_square);
    EXPECT_EQ(info.checkers, squares(c.checkers));
    if (c.kind != 0 && c.line != Line::None) {
      EXPECT_EQ(info.check_line,
                brute_line_attacks(position, static_cast<unsigned>(c.checker_square), c.line == Line::Straight));
    }
    if (c.kind != 0 && c.line == Line::None) {
      EXPECT_EQ(info.check_line, 0u);
    }
    EXPECT_EQ(c.kind != 0, brute_in_check(board));
    take_back();
  }
}

}  // namespace
