// Zobrist keys and the rotated sets: the incremental key must equal the key
// computed from scratch under the key rules, after setup and after any line
// of moves, with the castling rights lost along the line keyed once each.
#include <gtest/gtest.h>

#include <random>

#include "board_helpers.h"

namespace {
using namespace kit;

class KeysTest : public GameTest {};

// The castling rights of a line, followed by the rules of chess, and the
// keys of the rights lost so far.
struct RightsModel {
  unsigned rights;         // rights not yet used or lost
  std::uint64_t lost_key;  // XOR of the keys of the rights lost

  // Updates the model for a move about to be made on `board`.
  void apply(const Board& board, Move m) {
    const Position& position = board.position;
    const unsigned side = board.side_to_move;
    const unsigned own = side == WHITE ? (WhiteShort | WhiteLong) : (BlackShort | BlackLong);
    unsigned lost = 0;
    if (is_castling(m)) {
      const bool is_short = m == WHITE_SHORT_CASTLE_MOVE || m == BLACK_SHORT_CASTLE_MOVE;
      const unsigned used = side == WHITE ? (is_short ? WhiteShort : WhiteLong) : (is_short ? BlackShort : BlackLong);
      // The right used is spent without a key; the other one is lost.
      rights &= ~used;
      lost = own & ~used;
    } else {
      const unsigned from = move_from(m), to = move_to(m);
      if (real_king(position.king_square[side]) == from) lost |= own;
      for (unsigned s : {from, to}) {
        if (s == A1) lost |= WhiteLong;
        if (s == H1) lost |= WhiteShort;
        if (s == A8) lost |= BlackLong;
        if (s == H8) lost |= BlackShort;
      }
    }
    lost &= rights;
    for (std::uint16_t r : {WhiteShort, WhiteLong, BlackShort, BlackLong})
      if (lost & r) lost_key ^= castle_right_key(r);
    rights &= ~lost;
  }
};

TEST_F(KeysTest, SetupBuildsRotationsAndKeyFromScratch) {
  int positions = 0;
  for (const auto& c : read_perft_file()) {
    SCOPED_TRACE(c.fen);
    set_up(c.fen);
    EXPECT_EQ(position.rot_files, rotate_files(position.occupied));
    EXPECT_EQ(position.rot_diag_a1h8, rotate_a1h8(position.occupied));
    EXPECT_EQ(position.rot_diag_a8h1, rotate_a8h1(position.occupied));
    EXPECT_EQ(position.key, scratch_key(position));
    EXPECT_EQ(board.history_depth(), 0);
    EXPECT_EQ(board.key_history[0].key, position.key);
    EXPECT_TRUE(position_ok(board));
    ++positions;
  }
  EXPECT_GT(positions, 200);
}

// Random legal lines from every perft position: after every move the key
// equals the from-scratch key with the lost rights' keys, the rights still
// held agree with the model, and unmaking the whole line restores the key.
TEST_F(KeysTest, IncrementalKeyMatchesScratchKeyAlongRandomLines) {
  std::mt19937 random(20240521);
  long moves_checked = 0;
  for (const auto& c : read_perft_file()) {
    SCOPED_TRACE(c.fen);
    set_up(c.fen);
    const Board start = board;
    for (int line = 0; line < 4; ++line) {
      RightsModel model{position.castle_flags & 0x1Bu, 0};
      for (int ply = 0; ply < 40; ++ply) {
        const auto moves = legal_moves(board);
        if (moves.empty()) break;
        const Move m = moves[random() % moves.size()];
        model.apply(board, m);
        play(m);
        ASSERT_EQ(position.key, scratch_key(position) ^ model.lost_key)
            << "after " << move_text(m) << " at ply " << ply;
        ASSERT_EQ(board.history_top->key, position.key);
        settle_castling(position);
        const unsigned f = position.castle_flags;
        const unsigned held = f & 0x1B & ~((f & WhitePending ? 3u : 0u) | (f & BlackPending ? 0x18u : 0u));
        ASSERT_EQ(held, model.rights) << "after " << move_text(m);
        ++moves_checked;
      }
      while (!game.moves.empty()) take_back();
      // Unmaking the whole line restores the setup exactly.
      kit::expect_same_board(start, board, "line taken back");
    }
  }
  EXPECT_GT(moves_checked, 20000);
}

// Plays a line of coordinate moves (all legal) from a setup, in a game of
// its own.
std::uint64_t key_after(const char* fen, std::initializer_list<const char*> moves) {
  GameState game;
  EXPECT_TRUE(read_game(game, fen)) << fen;
  for (const char* text : moves) {
    Move found = 0;
    for (Move m : legal_moves(game.board))
      if (move_text(m) == text) found = m;
    EXPECT_NE(found, 0) << text;
    if (found == 0) break;
    play(game, found);
  }
  return game.board.position.key;
}

TEST_F(KeysTest, TranspositionsShareTheirKey) {
  const char* castle_fen = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq -";
  struct Case {
    const char* fen;
    std::initializer_list<const char*> first, second;
    bool same;
  };
  const Case cases[] = {
      {START_POSITION_FEN, {"g1f3", "g8f6", "b1c3"}, {"b1c3", "g8f6", "g1f3"}, true},
      // The en-passant key of a double push is gone after the reply.
      {START_POSITION_FEN, {"e2e4", "e7e5", "g1f3"}, {"e2e3", "e7e6", "e3e4", "e6e5", "g1f3"}, true},
      {START_POSITION_FEN, {"e2e4", "e7e5"}, {"e2e3", "e7e6", "e3e4", "e6e5"}, false},
      // Rights lost in different ways but the same ones: same key.
      {castle_fen,
       {"e1f1", "e8f8", "f1e1", "f8e8"},
       {"h1g1", "a8b8", "g1h1", "b8a8", "a1b1", "h8g8", "b1a1", "g8h8"},
       true},
      // The same squares with different rights lost: different keys.
      {castle_fen, {"h1g1", "e8f8", "g1h1", "f8e8"}, {"e1f1", "e8f8", "f1e1", "f8e8"}, false},
  };
  for (const Case& c : cases) {
    const std::uint64_t a = key_after(c.fen, c.first);
    const std::uint64_t b = key_after(c.fen, c.second);
    EXPECT_EQ(a == b, c.same) << c.fen;
  }
}

TEST_F(KeysTest, SidesWithTheSamePiecesShareTheKey) {
  set_up("4k3/8/8/3p4/8/8/8/4K3 w - -");
  const std::uint64_t white = position.key;
  set_up("4k3/8/8/3p4/8/8/8/4K3 b - -");
  EXPECT_EQ(position.key, white);
}

}  // namespace
