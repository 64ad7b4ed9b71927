// Move notation: coordinate text both ways, SAN read.
#include "board/notation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

#include "board_helpers.h"
#include "movegen/legal.h"

namespace {
using namespace kit;

class NotationTest : public GameTest {};

// A text read in a position, and the move word it must give (0: no move).
struct ReadCase {
  const char* fen;
  const char* text;
  Move expected;
};

struct Reader {
  const char* name;
  Move (*read)(Board&, const char*);
};

// Every reader gives every case its word, and reading leaves the board as
// it was.
template <std::size_t N>
void expect_reads(const ReadCase (&cases)[N], std::initializer_list<Reader> readers) {
  GameState game;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " / " + c.text);
    ASSERT_TRUE(read_game(game, c.fen));
    const Board before = game.board;
    for (const Reader& r : readers) {
      EXPECT_EQ(r.read(game.board, c.text), c.expected) << r.name;
      expect_same_board(before, game.board, r.name);
    }
  }
}

Move read_snapshot(Board& board, const char* text) { return parse_coordinate_move(board, text); }
Move read_live(Board& board, const char* text) { return parse_coordinate_move_live(board, text); }
Move read_san(Board& board, const char* text) { return parse_san_move(board, text); }

TEST_F(NotationTest, MoveToText) {
  struct Case {
    Move move;
    const char* text;
  };
  const Case cases[] = {
      {WHITE_SHORT_CASTLE_MOVE, "e1g1"},
      {WHITE_LONG_CASTLE_MOVE, "e1c1"},
      {BLACK_SHORT_CASTLE_MOVE, "e8g8"},
      {BLACK_LONG_CASTLE_MOVE, "e8c8"},
      {make_move(D7, E8, MoveKind::CapturePromoteKnight), "d7e8n"},
      {make_move(E2, E4, MoveKind::Quiet), "e2e4"},
      {make_move(A8, H1, MoveKind::Capture), "a8h1"},
      {make_move(H1, A8, MoveKind::Quiet), "h1a8"},
      {make_move(E5, D6, MoveKind::EnPassant), "e5d6"},
      {make_move(B7, B8, MoveKind::PromoteQueen), "b7b8q"},
      {make_move(B7, B8, MoveKind::PromoteKnight), "b7b8n"},
      {make_move(B7, B8, MoveKind::PromoteRook), "b7b8r"},
      {make_move(B7, B8, MoveKind::PromoteBishop), "b7b8b"},
      {make_move(G2, H1, MoveKind::CapturePromoteQueen), "g2h1q"},
      {make_move(G2, F1, MoveKind::CapturePromoteRook), "g2f1r"},
      {make_move(G2, F1, MoveKind::CapturePromoteBishop), "g2f1b"},
      // A plain king move from e1 to g1 is written like the castling.
      {make_move(E1, G1, MoveKind::Quiet), "e1g1"},
  };
  for (const Case& c : cases) {
    char buffer[6];
    std::memset(buffer, 'X', sizeof(buffer));
    char* end = move_to_text(buffer, c.move);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(end, buffer + std::strlen(c.text));
    EXPECT_EQ(*end, '\0');
  }
}

// Coordinate tokens against the game snapshot.
TEST_F(NotationTest, ParseCoordinateMove) {
  const char* castles = "r3k2r/1P4P1/8/3pP3/8/8/1p4p1/R3K2R w KQkq d6";
  const char* black_castles = "r3k2r/1P4P1/8/8/3Pp3/8/1p4p1/R3K2R b KQkq d3";
  const ReadCase cases[] = {
      {castles, "e1g1", WHITE_SHORT_CASTLE_MOVE},
      {castles, "e1c1", WHITE_LONG_CASTLE_MOVE},
      {black_castles, "e8g8", BLACK_SHORT_CASTLE_MOVE},
      {black_castles, "e8c8", BLACK_LONG_CASTLE_MOVE},
      // Without the right the king's two squares are a plain king move.
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", "e1g1", make_move(E1, G1, MoveKind::Quiet)},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - -", "e1c1", make_move(E1, C1, MoveKind::Quiet)},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQ -", "e8g8", make_move(E8, G8, MoveKind::Quiet)},
      // Promotions, lower-case letters only.
      {castles, "b7b8q", make_move(B7, B8, MoveKind::PromoteQueen)},
      {castles, "b7b8n", make_move(B7, B8, MoveKind::PromoteKnight)},
      {castles, "b7a8r", make_move(B7, A8, MoveKind::CapturePromoteRook)},
      {castles, "g7h8b", make_move(G7, H8, MoveKind::CapturePromoteBishop)},
      {black_castles, "g2h1q", make_move(G2, H1, MoveKind::CapturePromoteQueen)},
      {black_castles, "b2b1n", make_move(B2, B1, MoveKind::PromoteKnight)},
      {castles, "b7b8Q", 0},
      {castles, "b7b8x", 0},
      {castles, "b7b8 ", 0},
      {castles, "e5e6\n", 0},
      // A plain four-character pawn token is read as it stands.
      {castles, "b7b8", make_move(B7, B8, MoveKind::Quiet)},
      {castles, "b7a8", make_move(B7, A8, MoveKind::Capture)},
      // En passant onto the en-passant square; not elsewhere.
      {castles, "e5d6", make_move(E5, D6, MoveKind::EnPassant)},
      {black_castles, "e4d3", make_move(E4, D3, MoveKind::EnPassant)},
      {castles, "e5f6", make_move(E5, F6, MoveKind::Quiet)},
      {castles, "e5e6", make_move(E5, E6, MoveKind::Quiet)},
      // Pieces: kind 1 onto an occupied square, also with any trailing text.
      {castles, "a1a8", make_move(A1, A8, MoveKind::Capture)},
      {castles, "a1a8junk", make_move(A1, A8, MoveKind::Capture)},
      {castles, "h1h7", make_move(H1, H7, MoveKind::Quiet)},
      // A move onto a king's square reads as kind 0: kings are not on the board.
      {"4k3/8/8/8/8/8/8/4K2R w - -", "h1h8", make_move(H1, H8, MoveKind::Quiet)},
      {"4k3/4R3/8/8/8/8/8/4K3 b - -", "e7e8", make_move(E7, E8, MoveKind::Quiet)},
      // Not moves.
      {castles, "", 0},
      {castles, "e", 0},
      {castles, "e2", 0},
      {castles, "e2e", 0},
      {castles, "i2e4", 0},
      {castles, "e9e4", 0},
      {castles, "e2e0", 0},
      {castles, "E2E4", 0},
      {castles, "e2-e4", 0},
      {castles, "quit", 0},
      {castles, "new", 0},
  };
  expect_reads(cases, {{"snapshot", read_snapshot}, {"live", read_live}});
}

TEST_F(NotationTest, SnapshotAndLiveReadersUseTheirOwnPosition) {
  set_up("r3k2r/8/8/8/8/8/4P3/R3K2R w KQkq -");
  // The search changes the live position only.
  play(make_move(E2, E4, MoveKind::Quiet));
  play(make_move(E8, F8, MoveKind::Quiet));
  // e4: a pawn on the live board only; the black rights are gone only there.
  EXPECT_EQ(parse_coordinate_move(board, "e2e3"), make_move(E2, E3, MoveKind::Quiet));
  EXPECT_EQ(parse_coordinate_move_live(board, "e2e3"), make_move(E2, E3, MoveKind::Quiet));
  EXPECT_EQ(parse_coordinate_move(board, "e8g8"), BLACK_SHORT_CASTLE_MOVE);
  EXPECT_EQ(parse_coordinate_move_live(board, "e8g8"), make_move(E8, G8, MoveKind::Quiet));
  EXPECT_EQ(parse_coordinate_move(board, "e4e5q"), make_move(E4, E5, MoveKind::Quiet));
  EXPECT_EQ(parse_coordinate_move_live(board, "e4e5q"), make_move(E4, E5, MoveKind::PromoteQueen));
}

// Every legal move of every perft position survives text and back.
TEST_F(NotationTest, CoordinateRoundTripOverThePerftPositions) {
  long moves = 0;
  for (const auto& c : read_perft_file()) {
    set_up(c.fen);
    for (Move m : legal_moves(board)) {
      const std::string text = move_text(m);
      EXPECT_EQ(parse_coordinate_move(board, text.c_str()), m) << c.fen << " " << text;
      EXPECT_EQ(parse_coordinate_move_live(board, text.c_str()), m) << c.fen << " " << text;
      ++moves;
    }
  }
  EXPECT_GT(moves, 2500);
}

TEST_F(NotationTest, ParseSanMove) {
  const char* knights = "4k3/8/8/8/8/5N2/8/1N2K3 w - -";
  const char* rooks = "4k3/8/8/8/8/8/R7/R3K3 w - -";
  const char* promote = "r3k3/1P6/8/8/8/8/6p1/4K2R w K -";
  const char* black_promote = "r3k3/1P6/8/8/8/8/6p1/4K2R b - -";
  const ReadCase cases[] = {
      {START_POSITION_FEN, "e4", make_move(E2, E4, MoveKind::Quiet)},
      {START_POSITION_FEN, "e3", make_move(E2, E3, MoveKind::Quiet)},
      {START_POSITION_FEN, "Nf3", make_move(G1, F3, MoveKind::Quiet)},
      {START_POSITION_FEN, "Nf3!?", make_move(G1, F3, MoveKind::Quiet)},
      {START_POSITION_FEN, "e2e4", make_move(E2, E4, MoveKind::Quiet)},
      {START_POSITION_FEN, "Ng1f3", make_move(G1, F3, MoveKind::Quiet)},
      {START_POSITION_FEN, "Nf6", 0},
      // Castling is read from the right alone, without looking at the squares.
      {START_POSITION_FEN, "O-O", WHITE_SHORT_CASTLE_MOVE},
      {START_POSITION_FEN, "", 0},
      {START_POSITION_FEN, "Zz9", 0},
      {START_POSITION_FEN, "e4e5e6", 0},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", "e5", make_move(E7, E5, MoveKind::Quiet)},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", "Nc6", make_move(B8, C6, MoveKind::Quiet)},
      // Disambiguation by file and by rank; without it, ambiguity gives 0.
      {knights, "Nbd2", make_move(B1, D2, MoveKind::Quiet)},
      {knights, "Nfd2", make_move(F3, D2, MoveKind::Quiet)},
      {knights, "Nd2", 0},
      {knights, "Ncd2", 0},
      {knights, "N3d2", make_move(F3, D2, MoveKind::Quiet)},
      {knights, "N1d2", make_move(B1, D2, MoveKind::Quiet)},
      {knights, "N?d2", 0},
      {rooks, "R1a3", 0},  // the rook on a2 blocks the one on a1
      {rooks, "Ra3", make_move(A2, A3, MoveKind::Quiet)},
      {rooks, "Rb2", make_move(A2, B2, MoveKind::Quiet)},
      {rooks, "R1b1", make_move(A1, B1, MoveKind::Quiet)},
      {rooks, "Rb1", make_move(A1, B1, MoveKind::Quiet)},
      {rooks, "Kd2", make_move(E1, D2, MoveKind::Quiet)},
      // Marks are dropped: exd5 reads as ed5, Qh4# as Qh4.
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "exd5", make_move(E4, D5, MoveKind::Capture)},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "ed5", make_move(E4, D5, MoveKind::Capture)},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "fd5", 0},
      {"4k3/8/8/3p4/4P3/8/8/4K3 b - -", "dxe4", make_move(D5, E4, MoveKind::Capture)},
      {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq -", "Qh4#", make_move(D8, H4, MoveKind::Quiet)},
      {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq -", "Qxh4", make_move(D8, H4, MoveKind::Quiet)},
      // Castling words, both spellings.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "O-O", WHITE_SHORT_CASTLE_MOVE},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "0-0", WHITE_SHORT_CASTLE_MOVE},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "O-O-O", WHITE_LONG_CASTLE_MOVE},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "0-0-0", WHITE_LONG_CASTLE_MOVE},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "O-O+", BLACK_SHORT_CASTLE_MOVE},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "0-0-0", BLACK_LONG_CASTLE_MOVE},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQk -", "0-0-0", 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w kq -", "O-O", 0},
      // Promotions.
      {promote, "b8=Q", make_move(B7, B8, MoveKind::PromoteQueen)},
      {promote, "b8Q", make_move(B7, B8, MoveKind::PromoteQueen)},
      {promote, "b8n", make_move(B7, B8, MoveKind::PromoteKnight)},
      {promote, "b8=R+", make_move(B7, B8, MoveKind::PromoteRook)},
      {promote, "bxa8=Q", make_move(B7, A8, MoveKind::CapturePromoteQueen)},
      {promote, "ba8B", make_move(B7, A8, MoveKind::CapturePromoteBishop)},
      {promote, "b7b8q", make_move(B7, B8, MoveKind::PromoteQueen)},
      {promote, "b7b8Q", 0},
      {promote, "da8Q", 0},
      {black_promote, "gxh1=Q", make_move(G2, H1, MoveKind::CapturePromoteQueen)},
      {black_promote, "g1=N", make_move(G2, G1, MoveKind::PromoteKnight)},
      {black_promote, "gxf1=Q", make_move(G2, F1, MoveKind::CapturePromoteQueen)},
      // En passant by SAN gives the en-passant word.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "exd6", make_move(E5, D6, MoveKind::EnPassant)},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "exd6e.p.", 0},
      // Only nine characters are read.
      {START_POSITION_FEN, "Nf3!!!!!!", make_move(G1, F3, MoveKind::Quiet)},
      {START_POSITION_FEN, "Nf3!!!!!!e", make_move(G1, F3, MoveKind::Quiet)},
      {START_POSITION_FEN, "Nf3!!!!!!e4e4e4e4", make_move(G1, F3, MoveKind::Quiet)},
      {START_POSITION_FEN, "Nf3!!!!!e", 0},
  };
  expect_reads(cases, {{"SAN", read_san}});
}

// With a filter, SAN names the one candidate the filter accepts: a legality
// test lets a pinned piece drop out; a filter that refuses the only
// candidate leaves no move.
TEST_F(NotationTest, ParseSanMoveWithAFilter) {
  struct Case {
    const char* fen;
    const char* text;
    SanMoveFilter filter;
    Move expected;
  };
  const SanMoveFilter refuse_all = [](Board&, Move) { return false; };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/1N2KN1r w - -", "Nd2", nullptr, 0},
      {"4k3/8/8/8/8/8/8/1N2KN1r w - -", "Nd2", is_legal_move, make_move(B1, D2, MoveKind::Quiet)},
      {"4k3/8/8/8/8/8/8/1N2KN1r w - -", "Nf1d2", is_legal_move, make_move(F1, D2, MoveKind::Quiet)},
      {"4k3/8/8/8/8/8/8/1N2K3 w - -", "Nd2", refuse_all, 0},
      {"4k3/8/8/8/8/8/8/1N2K3 w - -", "Nd2", is_legal_move, make_move(B1, D2, MoveKind::Quiet)},
      {"4k3/8/8/2p1p3/3P4/8/8/4K3 w - -", "dxe5", nullptr, make_move(D4, E5, MoveKind::Capture)},
      {"4k3/8/8/2p1p3/3P4/8/8/4K3 w - -", "dxe5", refuse_all, 0},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "exd6", is_legal_move, make_move(E5, D6, MoveKind::EnPassant)},
  };
  for (const Case& c : cases) {
    set_up(c.fen);
    const Board before = board;
    EXPECT_EQ(parse_san_move(board, c.text, c.filter), c.expected) << c.fen << " " << c.text;
    // A filter that tries the move on the board takes it back.
    kit::expect_same_board(before, board, std::string(c.fen) + " " + c.text);
  }
}

// Every move of the test suites' bm lists reads as a legal move.
TEST_F(NotationTest, TestSuiteMovesReadAsLegalMoves) {
  int read = 0;
  for (const char* file : {"/wac.epd", "/bk.epd"}) {
    std::ifstream in(std::string(WELKOR_TEST_DATA) + file);
    std::string line;
    while (std::getline(in, line)) {
      const auto bm = line.find(" bm ");
      if (bm == std::string::npos) continue;
      set_up(line.substr(0, bm));
      const auto moves = legal_moves(board);
      std::istringstream list(line.substr(bm + 4, line.find(';', bm) - bm - 4));
      std::string san;
      while (list >> san) {
        const Move m = parse_san_move(board, san.c_str());
        EXPECT_NE(std::find(moves.begin(), moves.end(), m), moves.end()) << line << " : " << san;
        ++read;
      }
    }
  }
  EXPECT_EQ(read, 351);
}

}  // namespace
