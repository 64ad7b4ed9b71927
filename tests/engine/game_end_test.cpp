// The game's end around the engine's move as a value: mates either way, a
// stalemate, each draw by rule, and a game that goes on.
#include "engine/game_end.h"

#include <gtest/gtest.h>

#include <string>

#include "board/board_helpers.h"

namespace {

TEST(GameEnd, PositionsAroundTheEnginesMove) {
  const struct {
    const char* what;
    const char* fen;
    bool engine_has_moved;
    GameEnd end;
    unsigned side_to_move;
  } cases[] = {
      {"no move, in check", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 1 1", false, GameEnd::Mated, BLACK},
      {"no move, no check", "7k/8/5KQ1/8/8/8/8/8 b - - 0 1", false, GameEnd::Stalemate, BLACK},
      {"the engine's move mates", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 1 1", true, GameEnd::Mates, BLACK},
      {"a mate on the hundredth half move is a mate", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 60", true, GameEnd::Mates,
       BLACK},
      {"fifty moves", "8/8/8/4k3/8/8/3RK3/8 b - - 100 80", true, GameEnd::DrawByRule, BLACK},
      {"one move short of fifty", "8/8/8/4k3/8/8/3RK3/8 b - - 99 80", true, GameEnd::None, BLACK},
      {"two bare kings", "8/8/8/4k3/8/8/4K3/8 w - - 0 1", true, GameEnd::DrawByRule, WHITE},
      {"the game goes on", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", true, GameEnd::None, BLACK},
  };
  for (const auto& c : cases) {
    GameState game;
    ASSERT_TRUE(kit::read_game(game, c.fen)) << c.what;
    const GameOutcome outcome = c.engine_has_moved ? outcome_after_move(game.board) : outcome_without_move(game.board);
    EXPECT_EQ(outcome.end, c.end) << c.what;
    EXPECT_EQ(outcome.side_to_move, c.side_to_move) << c.what;
  }
}

// The position after the engine's move seen twice before is a draw; seen
// once before, the game goes on.
TEST(GameEnd, ThirdOccurrenceIsADraw) {
  GameState game;
  ASSERT_TRUE(kit::read_game(game, "6k1/8/8/8/8/8/8/R5K1 w - - 0 1"));
  const char* const shuffle[] = {"a1a2", "g8g7", "a2a1", "g7g8"};
  for (int round = 1; round <= 2; ++round) {
    for (const char* text : shuffle) {
      EXPECT_EQ(outcome_after_move(game.board).end, GameEnd::None) << round << " " << text;
      Move move = 0;
      for (const Move legal : kit::legal_moves(game.board))
        if (kit::move_text(legal) == text) move = legal;
      ASSERT_NE(move, 0) << text;
      kit::play(game, move);
    }
  }
  EXPECT_EQ(outcome_after_move(game.board).end, GameEnd::DrawByRule);
}

}  // namespace
