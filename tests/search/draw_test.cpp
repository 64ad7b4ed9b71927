// Draws by rule: material, the fifty-move counter and repetitions, on real
// move sequences and on prepared key histories.
#include "search/draw.h"

#include <gtest/gtest.h>

#include <vector>

#include "board/board_helpers.h"
#include "board/makemove.h"
#include "board/zobrist.h"

namespace {

constexpr Move NG1F3 = make_move(G1, F3, MoveKind::Quiet);
constexpr Move NG8F6 = make_move(G8, F6, MoveKind::Quiet);
constexpr Move NF3G1 = make_move(F3, G1, MoveKind::Quiet);
constexpr Move NF6G8 = make_move(F6, G8, MoveKind::Quiet);

class DrawTest : public kit::GameTest {
 protected:
  void play_all(const std::vector<Move>& moves) {
    for (Move m : moves) play(m);
  }

  // Fills the board's history with `records` distinct keys whose counters
  // run up to `top_counter` at the top record, and makes the top the current
  // position.  The moves played before are forgotten: the next setup starts
  // afresh.
  void prepare_history(int records, unsigned top_counter) {
    game.moves.clear();
    for (int i = 0; i < records; ++i) {
      board.key_history[i].key = 0xABCDEF0000000000ull + static_cast<std::uint64_t>(i) * 0x10001ull;
      const int c = static_cast<int>(top_counter) - (records - 1 - i);
      board.key_history[i].reversible_plies = static_cast<std::uint16_t>(c < 0 ? 0 : c);
    }
    board.history_top = board.key_history + records - 1;
    position.key = board.history_top->key;
  }
};

TEST_F(DrawTest, KnightShuffleRepeatsTheStartPosition) {
  set_up(START_POSITION_FEN);
  EXPECT_FALSE(draw_by_rule(board, 1));
  play_all({NG1F3, NG8F6, NF3G1});
  EXPECT_EQ(board.history_top->reversible_plies, 3);
  EXPECT_FALSE(draw_by_rule(board, 1));
  play(NF6G8);
  EXPECT_EQ(board.history_top->reversible_plies, 4);
  EXPECT_TRUE(draw_by_rule(board, 1));
  EXPECT_FALSE(draw_by_rule(board, 2));
  play_all({NG1F3, NG8F6, NF3G1});
  EXPECT_FALSE(draw_by_rule(board, 2));
  EXPECT_TRUE(draw_by_rule(board, 1));  // the position after Nf3-g1 occurred 4 plies back
  play(NF6G8);
  EXPECT_EQ(board.history_top->reversible_plies, 8);
  EXPECT_TRUE(draw_by_rule(board, 1));
  EXPECT_TRUE(draw_by_rule(board, 2));
  EXPECT_EQ(board.history_depth(), 8);
}

// A pass (the search's null move) starts a new line for the repetition
// rule: the start position reached again through two passes is no
// repetition of the one before them, while a position repeated after the
// passes is one; taking the passes back restores the rule's view.
TEST_F(DrawTest, RepetitionsDoNotReachAcrossAPass) {
  set_up(START_POSITION_FEN);
  const std::uint64_t start = position.key;
  play_all({NG1F3, NG8F6, NF3G1});
  UndoRecord black_pass, white_pass;
  make_null(board, black_pass);
  make_null(board, white_pass);
  EXPECT_EQ(board.history_top->reversible_plies, 0);
  play(NF6G8);
  // The start position with White to move, its first occurrence 6 plies back
  // beyond the passes.
  ASSERT_EQ(position.key, start);
  ASSERT_EQ(board.key_history[0].key, start);
  EXPECT_EQ(board.history_top->reversible_plies, 1);
  EXPECT_FALSE(draw_by_rule(board, 1));
  // The same shuffle after the passes repeats the positions after them: the
  // one the passes left, then the start.
  play_all({NG1F3, NG8F6, NF3G1});
  EXPECT_EQ(position.key, board.key_history[5].key);
  EXPECT_TRUE(draw_by_rule(board, 1));
  play(NF6G8);
  EXPECT_EQ(board.history_top->reversible_plies, 5);
  EXPECT_TRUE(draw_by_rule(board, 1));
  EXPECT_FALSE(draw_by_rule(board, 2));
  for (int i = 0; i < 5; ++i) take_back();
  unmake_null(board, white_pass);
  unmake_null(board, black_pass);
  // Without the passes the shuffle repeats the start at once.
  play(NF6G8);
  EXPECT_EQ(board.history_top->reversible_plies, 4);
  EXPECT_TRUE(draw_by_rule(board, 1));
}

// The extended search's count: after the knights' shuffle the start
// position has occurred once before, four plies back.  That one occurrence
// is a draw for a node right below the root and for a node whose line from
// the root holds it (the root four plies back or nearer), not for a node
// whose root came after it; after a second shuffle, two occurrences are a
// draw anywhere.  The counter and material rules are draw_by_rule's.
TEST_F(DrawTest, TheExtendedSearchCountsARepetitionOnItsLineOnce) {
  set_up(START_POSITION_FEN);
  play_all({NG1F3, NG8F6, NF3G1, NF6G8});
  const struct {
    int ply;
    bool drawn;
  } once[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, true}, {5, true}, {40, true}};
  for (const auto& c : once) EXPECT_EQ(draw_in_search(board, c.ply), c.drawn) << "ply " << c.ply;
  play_all({NG1F3, NG8F6, NF3G1, NF6G8});
  for (const int ply : {1, 2, 3, 4, 5, 8}) EXPECT_TRUE(draw_in_search(board, ply)) << "ply " << ply;
  // Never a draw with no earlier occurrence, whatever the ply.
  play(make_move(E2, E4, MoveKind::Quiet));
  for (const int ply : {1, 2, 9}) EXPECT_FALSE(draw_in_search(board, ply)) << "ply " << ply;
  prepare_history(120, 100);
  EXPECT_TRUE(draw_in_search(board, 3));
  prepare_history(120, 99);
  EXPECT_FALSE(draw_in_search(board, 3));
  set_up("4k3/8/8/8/8/8/8/2B1K3 w - -");
  EXPECT_TRUE(draw_in_search(board, 2));
}

TEST_F(DrawTest, RepeatsAfterLooksAtThePositionAQuietMoveMakes) {
  set_up(START_POSITION_FEN);
  play_all({NG1F3, NG8F6, NF3G1});
  const Board before = board;
  const KeyRecord above = board.history_top[1];
  EXPECT_TRUE(repeats_after(board, NF6G8, 1));
  EXPECT_FALSE(repeats_after(board, NF6G8, 2));
  EXPECT_FALSE(repeats_after(board, make_move(F6, E4, MoveKind::Quiet), 1));
  EXPECT_FALSE(repeats_after(board, make_move(H7, H6, MoveKind::Quiet), 1));
  // The board is read, not changed, not even the record above the top.
  kit::expect_same_board(before, board, "after repeats_after");
  EXPECT_EQ(board.history_top[1].key, above.key);
  // Agrees with making the move and asking draw_by_rule.
  play(NF6G8);
  EXPECT_TRUE(draw_by_rule(board, 1));
  EXPECT_FALSE(draw_by_rule(board, 2));
}

TEST_F(DrawTest, RepeatsAfterAKingMoveUsesTheKingKeys) {
  set_up("4k3/8/8/8/8/8/r7/4K2R w - -");
  play_all(
      {make_move(E1, D1, MoveKind::Quiet), make_move(E8, D8, MoveKind::Quiet), make_move(D1, E1, MoveKind::Quiet)});
  EXPECT_TRUE(repeats_after(board, make_move(D8, E8, MoveKind::Quiet), 1));
  EXPECT_FALSE(repeats_after(board, make_move(D8, E7, MoveKind::Quiet), 1));
  EXPECT_FALSE(repeats_after(board, make_move(A2, A3, MoveKind::Quiet), 1));
}

TEST_F(DrawTest, RepeatsAfterIgnoresEveryNonQuietKind) {
  set_up(START_POSITION_FEN);
  play_all({NG1F3, NG8F6, NF3G1});
  // The same squares as the repeating move, other kinds: never a repetition.
  for (MoveKind kind : {MoveKind::Capture, MoveKind::EnPassant, MoveKind::PromoteQueen, MoveKind::CapturePromoteKnight,
                        MoveKind::BlackShortCastle}) {
    EXPECT_FALSE(repeats_after(board, make_move(F6, G8, kind), 1));
  }
  // Even with the counter about to pass 100.
  prepare_history(120, 99);
  EXPECT_TRUE(repeats_after(board, make_move(B8, C6, MoveKind::Quiet), 2));
  EXPECT_FALSE(repeats_after(board, make_move(B8, C6, MoveKind::Capture), 2));
  EXPECT_FALSE(repeats_after(board, make_move(B7, B8, MoveKind::PromoteQueen), 2));
}

TEST_F(DrawTest, FiftyMoveCounter) {
  set_up(START_POSITION_FEN);
  // The keys at the given distances below the top equal the top's.
  struct Case {
    const char* why;
    unsigned counter;
    std::vector<int> same_key_at;
    std::uint8_t count;
    bool drawn;
  };
  const Case cases[] = {
      {"counter 100: drawn without any key comparison", 100, {}, 1, true},
      {"counter 100, asked for two repetitions", 100, {}, 2, true},
      {"counter 99: decided by the keys", 99, {}, 1, false},
      {"98 plies back: within reach", 99, {98}, 1, true},
      {"one repetition is not two", 99, {98}, 2, false},
      {"two repetitions", 99, {98, 40}, 2, true},
      {"odd distances hold the other side to move and never count", 99, {3}, 1, false},
      {"a key before the last irreversible move does not count", 20, {22}, 1, false},
      {"a key right at the last irreversible move counts", 20, {22, 20}, 1, true},
      {"counters under 4 never repeat", 3, {2}, 1, false},
  };
  for (const Case& c : cases) {
    prepare_history(150, c.counter);
    for (int distance : c.same_key_at) board.key_history[149 - distance].key = board.history_top->key;
    EXPECT_EQ(draw_by_rule(board, c.count), c.drawn) << c.why;
  }
  // repeats_after at counter 99: any quiet move reaches 100.
  prepare_history(150, 99);
  EXPECT_TRUE(repeats_after(board, NG1F3, 2));
  EXPECT_TRUE(repeats_after(board, make_move(E2, E4, MoveKind::Quiet), 2));
  prepare_history(150, 98);
  EXPECT_FALSE(repeats_after(board, NG1F3, 2));
}

// At the very top of the history the position after the move is judged
// without a record being written past the end.
TEST_F(DrawTest, RepeatsAfterAtTheEndOfTheHistory) {
  set_up(START_POSITION_FEN);
  prepare_history(KEY_HISTORY_SIZE, 50);
  EXPECT_FALSE(repeats_after(board, NG1F3, 1));
  // The position after Ng1-f3 stood 4 plies before it (record 1020 of 1024).
  const std::uint64_t after = position.key ^ ZobristKeys[WHITE_KNIGHT][G1] ^ ZobristKeys[WHITE_KNIGHT][F3];
  board.key_history[KEY_HISTORY_SIZE - 4].key = after;
  EXPECT_TRUE(repeats_after(board, NG1F3, 1));
  EXPECT_FALSE(repeats_after(board, NG1F3, 2));
  EXPECT_FALSE(repeats_after(board, make_move(B1, C3, MoveKind::Quiet), 1));
  board.key_history[KEY_HISTORY_SIZE - 10].key = after;
  EXPECT_TRUE(repeats_after(board, NG1F3, 2));
  prepare_history(KEY_HISTORY_SIZE, 99);
  EXPECT_TRUE(repeats_after(board, NG1F3, 2));
  EXPECT_EQ(board.history_depth(), KEY_HISTORY_SIZE - 1);
}

TEST_F(DrawTest, MaterialDraws) {
  struct Case {
    const char* fen;
    bool drawn;
  };
  const std::vector<Case> cases = {
      {"8/8/8/4k3/8/8/8/4K3 w - -", true},      // bare kings
      {"8/8/8/4k3/8/8/8/4KN2 w - -", true},     // king and knight
      {"8/8/8/4k3/8/8/8/4KB2 b - -", true},     // king and bishop
      {"8/8/3n4/4k3/8/8/8/4KB2 w - -", false},  // bishop against knight: 6 units
      {"8/8/8/4k3/8/8/3P4/4K3 w - -", false},   // a white pawn
      {"8/3p4/8/4k3/8/8/8/4K3 w - -", false},   // a black pawn
      {"8/8/8/4k3/8/8/8/2N1KN2 w - -", false},  // two knights: 6 units
      {"8/8/8/4k3/8/8/8/4K2R w - -", false},    // a rook
  };
  for (const Case& c : cases) {
    set_up(c.fen);
    EXPECT_EQ(draw_by_rule(board, 1), c.drawn) << c.fen;
    EXPECT_EQ(draw_by_rule(board, 2), c.drawn) << c.fen;
  }
  // Too little material is a draw whatever the counter.
  set_up("8/8/8/4k3/8/8/8/4KN2 w - -");
  prepare_history(10, 0);
  EXPECT_TRUE(draw_by_rule(board, 2));
  EXPECT_TRUE(repeats_after(board, make_move(F1, G3, MoveKind::Quiet), 2));
}

}  // namespace
