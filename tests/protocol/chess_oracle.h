// In-process chess knowledge for the protocol tests: the engine library's
// tables and position set up in the test process, and the board tests'
// mailbox move lister (which knows nothing of the engine's generators) as
// the judge of legality.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board_helpers.h"
#include "board/notation.h"
#include "protocol/game.h"
#include "protocol/setup.h"
#include "search/stack.h"

namespace protocol_test {

inline void prepare_engine() {
  board_test::prepare();
  current_ply = ply_stack;
}

// Sets the game up from a FEN text without the book.
inline void setup(const std::string& fen) {
  prepare_engine();
  ASSERT_TRUE(set_position(fen.c_str(), false)) << fen;
}

inline std::string move_text(Move move) {
  char text[6];
  move_to_text(text, move);
  return text;
}

// Legal moves of the game position, by the independent lister.
inline std::vector<std::string> oracle_legal_texts() {
  std::vector<std::string> texts;
  for (Move m : board_test::legal_moves()) texts.push_back(move_text(m));
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Plays `moves` from `fen` as game moves; each must be legal by the
// independent lister.
inline ::testing::AssertionResult replay_legal(const std::string& fen, const std::vector<std::string>& moves) {
  prepare_engine();
  if (!set_position(fen.c_str(), false)) return ::testing::AssertionFailure() << "setup refused " << fen;
  for (const std::string& text : moves) {
    const std::vector<std::string> legal = oracle_legal_texts();
    if (!std::binary_search(legal.begin(), legal.end(), text))
      return ::testing::AssertionFailure() << text << " is not legal after the moves before it";
    const Move move = parse_coordinate_move(text.c_str());
    if (move == 0 || !apply_game_move(move)) return ::testing::AssertionFailure() << text << " does not read as a move";
  }
  return ::testing::AssertionSuccess();
}

// The key line of the log for the current position.
inline std::string key_line() {
  char text[40];
  std::snprintf(text, sizeof(text), "%x %x", static_cast<unsigned>(position.key >> 32),
                static_cast<unsigned>(position.key & 0xFFFFFFFFu));
  return text;
}

}  // namespace protocol_test
