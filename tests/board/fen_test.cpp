// FEN text: the writer against the reader, the start-position key and the
// position facts read from a set-up board.
#include "board/fen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board_helpers.h"
#include "board/material.h"
#include "board/position.h"

namespace {

using kit::read_perft_file;

class FenTest : public kit::GameTest {
 protected:
  std::string written() const {
    char buffer[FEN_BUFFER_SIZE];
    std::memset(buffer, 'x', sizeof(buffer));
    fen_write(board, buffer);
    EXPECT_NE(std::memchr(buffer, '\0', sizeof(buffer)), nullptr);
    return buffer;
  }
};

TEST_F(FenTest, StartPosition) {
  set_up(START_POSITION_FEN);
  EXPECT_EQ(written(), START_POSITION_FEN);
  EXPECT_EQ(position.key, START_POSITION_KEY);
}

// Every position of the perft file comes back as its first four fields, and
// only the start position's placement has the start key.
TEST_F(FenTest, WriterRoundTripsThePerftPositions) {
  int checked = 0;
  for (const auto& c : read_perft_file()) {
    std::size_t end = 0;
    for (int field = 0; field < 4 && end != std::string::npos; ++field) end = c.fen.find(' ', end + (field > 0));
    const std::string four = c.fen.substr(0, end);
    set_up(four);
    EXPECT_EQ(written(), four);
    const bool start_placement = four.rfind("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR ", 0) == 0;
    EXPECT_EQ(position.key == START_POSITION_KEY, start_placement) << four;
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

// The en-passant target: right rank for the side to move, the passed pawn
// beyond it, the square and the pawn's start square empty (kings count).
TEST_F(FenTest, EnPassantTargetValidity) {
  struct Case {
    const char* fen;
    Square square;
    bool valid;
  };
  const Case cases[] = {
      {"4k3/8/8/3pP3/8/8/8/4K3 w - -", D6, true},
      {"4k3/8/8/3pP3/8/8/8/4K3 b - -", D6, false},    // wrong side to move
      {"4k3/8/8/4P3/8/8/8/4K3 w - -", D6, false},     // no pawn passed it
      {"4k3/8/3n4/3pP3/8/8/8/4K3 w - -", D6, false},  // target occupied
      {"4k3/3n4/8/3pP3/8/8/8/4K3 w - -", D7, false},  // wrong rank
      {"4k3/3n4/8/3pP3/8/8/8/4K3 w - -", D6, false},  // start square occupied
      {"8/3k4/8/3pP3/8/8/8/4K3 w - -", D6, false},    // a king on the start square
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - -", D3, true},
      {"4k3/8/8/8/3Pp3/8/3K4/8 b - -", D3, false},  // a king on the start square
  };
  for (const Case& c : cases) {
    set_up(c.fen);
    EXPECT_EQ(en_passant_target_valid(position, board.side_to_move, c.square), c.valid) << c.fen;
  }
}

TEST_F(FenTest, TooLittleMaterial) {
  struct Case {
    const char* fen;
    bool drawn;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - -", true},     {"4k3/8/8/8/8/8/8/4KN2 w - -", true},
      {"4k3/8/8/8/8/8/8/2B1KB2 w - -", false}, {"4k3/8/8/8/8/8/4P3/4K3 w - -", false},
      {"4k3/8/8/8/8/8/8/4KR2 w - -", false},   {"3bk3/8/8/8/8/8/8/4KN2 w - -", false},
  };
  for (const Case& c : cases) {
    set_up(c.fen);
    EXPECT_EQ(too_little_material(position), c.drawn) << c.fen;
  }
}

}  // namespace
