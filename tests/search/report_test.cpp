// Search log texts: the FEN of the position after game and search moves, and
// the principal variation read back from slot 0 of the transposition table.
#include "search/report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "board/tables.h"
#include "protocol/game.h"
#include "protocol/setup.h"
#include "search/search.h"
#include "search/search_helpers.h"
#include "search/stack.h"
#include "search/tt.h"

namespace {

class ReportTest : public test_support::SearchLineTest {
 protected:
  using SearchLineTest::play;

  static Move parse(const char* text) {
    const Move m = parse_coordinate_move_live(text);
    EXPECT_NE(m, 0) << text;
    return m;
  }

  // Plays a move the way the search does.
  void play(const char* text) { play(parse(text)); }

  // Plays a move as a game move: the game snapshot follows, and a castling
  // is settled at once.
  static void play_game_move(const char* text) { ASSERT_TRUE(apply_game_move(parse(text))) << text; }

  // Stores a line of exact entries, one per position, from the current position.
  void store_line(const std::vector<const char*>& moves) {
    for (const char* text : moves) {
      tt_store_result(5, 0, BOUND_EXACT, parse(text));
      play(text);
    }
    while (!made_.empty()) take_back();
  }

  static std::string pv(unsigned n) {
    std::memset(pv_buffer, 'x', sizeof(pv_buffer));
    pv_text(pv_buffer, n);
    return pv_buffer;
  }
  static std::string fen() {
    char buffer[128];
    std::memset(buffer, 'x', sizeof(buffer));
    fen_write(buffer);
    return buffer;
  }
};

// The board state pv_text must leave as it found it.
struct Snapshot {
  Position pos;
  std::uint32_t side;
  KeyRecord* top;
  PlyRecord* ply;
  static Snapshot take() { return {position, side_to_move, history_top, current_ply}; }
  bool operator==(const Snapshot& o) const {
    const Position& a = pos;
    const Position& b = o.pos;
    for (int i = 0; i < 13; ++i)
      if (a.sets[i] != b.sets[i]) return false;
    return a.occupied == b.occupied && a.rot_files == b.rot_files && a.rot_diag_a1h8 == b.rot_diag_a1h8 &&
           a.rot_diag_a8h1 == b.rot_diag_a8h1 && a.key == b.key &&
           std::memcmp(a.board, b.board, sizeof(a.board)) == 0 && a.king_square[0] == b.king_square[0] &&
           a.king_square[1] == b.king_square[1] && a.castle_flags == b.castle_flags && a.ep_square == b.ep_square &&
           a.material_units == b.material_units && side == o.side && top == o.top && ply == o.ply;
  }
};

TEST_F(ReportTest, FenAfterGameMoves) {
  struct Case {
    const char* start;
    std::vector<const char*> moves;
    std::vector<const char*> fens;  // after each move
  };
  const std::vector<Case> cases = {
      {START_POSITION_FEN,
       {"e2e4", "c7c5", "g1f3", "d7d5"},
       {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
        "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6",
        "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -",
        "rnbqkbnr/pp2pppp/8/2pp4/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq d6"}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -",
       {"e1f1", "a8b8", "h1h8"},
       {"r3k2r/8/8/8/8/8/8/R4K1R b kq -", "1r2k2r/8/8/8/8/8/8/R4K1R w k -", "1r2k2R/8/8/8/8/8/8/R4K2 b - -"}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -",
       {"e1g1", "e8c8"},
       {"r3k2r/8/8/8/8/8/8/R4RK1 b kq -", "2kr3r/8/8/8/8/8/8/R4RK1 w - -"}},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", {"h8h1"}, {"r3k3/8/8/8/8/8/8/R3K2r w Qq -"}},
      {"4k3/8/8/8/8/8/8/R3K2R w K -", {"a1a2"}, {"4k3/8/8/8/8/8/R7/4K2R b K -"}},
  };
  for (const Case& c : cases) {
    set_up(c.start);
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      play_game_move(c.moves[i]);
      EXPECT_EQ(fen(), c.fens[i]) << c.start << " after " << c.moves[i];
    }
  }
}

// Right after a castling made in the search the king stands on its transit
// square and the castling colour's letters are gone.
TEST_F(ReportTest, FenRightAfterACastlingInTheSearch) {
  set_up("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  play("e1g1");
  game_snapshot.side = side_to_move;
  EXPECT_EQ(position.king_square[WHITE], TRANSIT_WHITE_SHORT);
  EXPECT_EQ(fen(), "r3k2r/8/8/8/8/8/8/R4RK1 b kq -");
  play("e8c8");
  game_snapshot.side = side_to_move;
  EXPECT_EQ(fen(), "2kr3r/8/8/8/8/8/8/R4RK1 w - -");
}

TEST_F(ReportTest, PvFollowsSlotZero) {
  set_up(START_POSITION_FEN);
  store_line({"e2e4", "e7e5", "g1f3"});
  const Snapshot before = Snapshot::take();
  struct Case {
    unsigned n;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0, ""},
      {1, "e2e4 "},
      {2, "e2e4 e7e5 "},
      {3, "e2e4 e7e5 g1f3 "},
      {4, "e2e4 e7e5 g1f3 NOE "},
      {63, "e2e4 e7e5 g1f3 NOE "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pv(c.n), c.text) << c.n;
    EXPECT_TRUE(Snapshot::take() == before);
  }
}

TEST_F(ReportTest, PvOfAnEmptyTable) {
  set_up(START_POSITION_FEN);
  EXPECT_EQ(pv(5), "NOE ");
  EXPECT_EQ(pv(0), "");
}

// Only slot 0 counts: the position held in slot 1 gives "NOE ".
TEST_F(ReportTest, PvIgnoresSlotOne) {
  set_up(START_POSITION_FEN);
  tt_store_result(5, 0, BOUND_EXACT, parse("d2d4"));
  HashEntry* slot0 = tt_slot0(position.key, side_to_move);
  ASSERT_EQ(tt_find(position.key, side_to_move), slot0);
  EXPECT_EQ(pv(1), "d2d4 ");
  slot0[1] = slot0[0];
  slot0[0].word2 ^= 1;  // another position now holds slot 0
  ASSERT_EQ(tt_find(position.key, side_to_move), slot0 + 1);
  EXPECT_EQ(pv(3), "NOE ");
}

TEST_F(ReportTest, PvEndsAtMateAndStalemate) {
  set_up(START_POSITION_FEN);
  store_line({"f2f3", "e7e5", "g2g4", "d8h4"});
  for (const char* m : {"f2f3", "e7e5", "g2g4", "d8h4"}) play(m);
  tt_store_result(3, -8100, BOUND_EXACT, MOVE_MATED);
  while (!made_.empty()) take_back();
  EXPECT_EQ(pv(8), "f2f3 e7e5 g2g4 d8h4 # ");
  EXPECT_EQ(pv(4), "f2f3 e7e5 g2g4 d8h4 ");

  set_up("7k/5Q2/6K1/8/8/8/8/8 b - -");
  tt_store_result(4, 0, BOUND_EXACT, MOVE_STALEMATE);
  EXPECT_EQ(pv(6), "1/2 - 1/2 (stalemate)");
  set_up("7k/6Q1/6K1/8/8/8/8/8 b - -");
  tt_store_result(2, -8100, BOUND_EXACT, MOVE_MATED);
  EXPECT_EQ(pv(1), "# ");
}

// An entry without a move, or with a move this position does not have (a
// colliding or stale entry), ends the line without being played.
TEST_F(ReportTest, PvEndsAtAnEntryWithoutAPlayableMove) {
  set_up(START_POSITION_FEN);
  store_line({"e2e4"});
  play("e2e4");
  tt_store_result(0, 15, BOUND_UPPER, 0);  // a quiescence entry: stand pat stayed best
  take_back();
  const Snapshot before = Snapshot::take();
  EXPECT_EQ(pv(5), "e2e4 ");
  EXPECT_TRUE(Snapshot::take() == before);

  struct Case {
    Move move;
    const char* why;
  };
  const std::vector<Case> cases = {
      {make_move(E2, E5, MoveKind::Quiet), "no such pawn move"},
      {make_move(E7, E5, MoveKind::Quiet), "a move of the other side"},
      {make_move(G1, F3, MoveKind::Capture), "right squares, wrong kind"},
      {WHITE_SHORT_CASTLE_MOVE, "castling through pieces"},
      {make_move(A8, B8, MoveKind::Quiet), "a move of a black rook"},
  };
  for (const Case& c : cases) {
    set_up(START_POSITION_FEN);
    tt_store_result(5, 0, BOUND_EXACT, c.move);
    const Snapshot start = Snapshot::take();
    EXPECT_EQ(pv(5), "") << c.why;
    EXPECT_TRUE(Snapshot::take() == start) << c.why;
  }
}

// Castlings in the line: the position is restored exactly, pending castling
// states included.
TEST_F(ReportTest, PvThroughCastlingsRestoresThePosition) {
  set_up("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq -");
  store_line({"e1g1", "e8c8", "a2a3"});
  const Snapshot before = Snapshot::take();
  EXPECT_EQ(pv(10), "e1g1 e8c8 a2a3 NOE ");
  EXPECT_TRUE(Snapshot::take() == before);
  // From a position right after a castling (pending state).
  play("e1g1");
  const Snapshot pending = Snapshot::take();
  EXPECT_EQ(pv(10), "e8c8 a2a3 NOE ");
  EXPECT_TRUE(Snapshot::take() == pending);
}

// A cycle of entries runs until n moves, and never past the search stack.
TEST_F(ReportTest, PvOfARepeatingCycle) {
  set_up(START_POSITION_FEN);
  store_line({"g1f3", "g8f6", "f3g1", "f6g8"});
  const Snapshot before = Snapshot::take();
  EXPECT_EQ(pv(8), "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 ");
  EXPECT_EQ(pv(63).size(), 63u * 5u);
  const std::string longest = pv(1000);
  EXPECT_EQ(longest.size(), static_cast<std::size_t>(PLY_STACK_SIZE - 1) * 5u);
  EXPECT_LT(longest.size(), sizeof(pv_buffer));
  EXPECT_TRUE(Snapshot::take() == before);
}

// A promotion is written with its letter.
TEST_F(ReportTest, PvWithAPromotion) {
  set_up("8/4P3/8/8/8/8/k7/7K w - -");
  store_line({"e7e8q", "a2b2", "e8e5"});
  EXPECT_EQ(pv(4), "e7e8q a2b2 e8e5 NOE ");
}

}  // namespace
