// Make and unmake: the edge cases of every move kind, and round trips that
// must restore every field of the position.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board_helpers.h"

namespace {
using namespace kit;

std::uint64_t z(unsigned row, unsigned square) { return ZobristKeys[row][square]; }

class MakeMoveTest : public GameTest {
 protected:
  // Sets `fen` up and plays `move`; `check(before, side)` then looks at the
  // position after it, given the position and side to move before it.  Every
  // invariant must hold after the move, and taking it back must restore every
  // field of the board.
  template <typename Check>
  void play_and_take_back(const char* fen, Move move, const char* what, Check check) {
    set_up(fen);
    const Board before = board;
    play(move);
    check(before.position, before.side_to_move);
    EXPECT_TRUE(position_ok(board, before.position.castle_flags));
    take_back();
    expect_taken_back(before, what);
  }

  void expect_taken_back(const Board& before, const std::string& what) { kit::expect_same_board(before, board, what); }
};

TEST_F(MakeMoveTest, EveryMoveOfTheStartPositionRoundTrips) {
  set_up(START_POSITION_FEN);
  const Board before = board;
  const auto moves = pseudo_moves(board);
  ASSERT_EQ(moves.size(), 20u);
  for (Move m : moves) {
    play(m);
    EXPECT_TRUE(position_ok(board)) << move_text(m);
    EXPECT_EQ(position.key, scratch_key(position)) << move_text(m);
    EXPECT_EQ(board.history_depth(), 1);
    EXPECT_EQ(board.key_history[0].move, m);
    EXPECT_EQ(board.key_history[0].key, before.position.key);
    EXPECT_EQ(board.history_top->key, position.key);
    EXPECT_EQ(board.side_to_move, static_cast<std::uint32_t>(BLACK));
    take_back();
    expect_taken_back(before, move_text(m));
  }
}

TEST_F(MakeMoveTest, DoublePushSetsTheEnPassantSquareForOnePly) {
  set_up(START_POSITION_FEN);
  const std::uint64_t start = position.key;
  play(make_move(E2, E4, MoveKind::Quiet));
  EXPECT_EQ(position.ep_square, E3);
  EXPECT_EQ(position.ep_square, 44);
  EXPECT_EQ(position.key, start ^ z(WHITE_PAWN, E2) ^ z(WHITE_PAWN, E4) ^ z(0, 44));
  play(make_move(G8, F6, MoveKind::Quiet));
  EXPECT_EQ(position.ep_square, 0);
  EXPECT_EQ(position.key, start ^ z(WHITE_PAWN, E2) ^ z(WHITE_PAWN, E4) ^ z(BLACK_KNIGHT, G8) ^ z(BLACK_KNIGHT, F6));
  EXPECT_EQ(board.history_top->key, position.key);
  take_back();
  EXPECT_EQ(position.ep_square, 44);
  EXPECT_EQ(position.key, start ^ z(WHITE_PAWN, E2) ^ z(WHITE_PAWN, E4) ^ z(0, 44));
  take_back();
  EXPECT_EQ(position.ep_square, 0);
  EXPECT_EQ(position.key, start);
}

TEST_F(MakeMoveTest, ReversiblePlyCounter) {
  set_up("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/RN2K2R w KQkq -");
  struct Step {
    Move move;
    unsigned plies;
  };
  const Step steps[] = {
      {make_move(B1, C3, MoveKind::Quiet), 1},                                           // knight: +1
      {make_move(A7, A6, MoveKind::Quiet), 0},                                           // pawn push: 0
      {make_move(C3, B5, MoveKind::Quiet), 1}, {make_move(H8, G8, MoveKind::Quiet), 2},  // rook: +1
      {make_move(B5, A7, MoveKind::Quiet), 3}, {BLACK_LONG_CASTLE_MOVE, 0},              // castling: 0
      {make_move(A7, B5, MoveKind::Quiet), 1},
  };
  for (const Step& s : steps) {
    play(s.move);
    EXPECT_EQ(board.history_top->reversible_plies, s.plies) << move_text(s.move);
    EXPECT_TRUE(position_ok(board)) << move_text(s.move);
  }
}

// The four castlings from a position with all rights.
TEST_F(MakeMoveTest, CastlingMovesKingRookFlagsAndKey) {
  struct Case {
    const char* fen;
    Move move;
    Square king_from, king_to, rook_from, rook_to, transit;
    Piece rook, king_row;
    std::uint16_t flags_set, right_lost;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", WHITE_SHORT_CASTLE_MOVE, E1, G1, H1, F1, 65, WHITE_ROOK, WHITE_KING, 0x45,
       WhiteLong},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", WHITE_LONG_CASTLE_MOVE, E1, C1, A1, D1, 64, WHITE_ROOK, WHITE_KING, 0x86,
       WhiteShort},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", BLACK_SHORT_CASTLE_MOVE, E8, G8, H8, F8, 67, BLACK_ROOK, BLACK_KING, 0x128,
       BlackLong},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", BLACK_LONG_CASTLE_MOVE, E8, C8, A8, D8, 66, BLACK_ROOK, BLACK_KING, 0x230,
       BlackShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(move_text(c.move));
    play_and_take_back(c.fen, c.move, "castling round trip", [&](const Position& before, unsigned side) {
      EXPECT_EQ(position.castle_flags, (27 & ~c.right_lost) | c.flags_set);
      EXPECT_EQ(position.key, before.key ^ z(c.king_row, c.king_from) ^ z(c.king_row, c.king_to) ^
                                  z(c.rook, c.rook_from) ^ z(c.rook, c.rook_to) ^ castle_right_key(c.right_lost));
      EXPECT_EQ(position.king_square[side], c.transit);
      EXPECT_EQ(position.king_square[side ^ 1], before.king_square[side ^ 1]);
      EXPECT_EQ(position.board[c.rook_to], c.rook);
      EXPECT_EQ(position.board[c.rook_from], EMPTY);
      EXPECT_EQ(position.board[c.king_from], EMPTY);
      EXPECT_EQ(position.board[c.king_to], EMPTY);
      const Bitboard own = position.sets[BLACK_PIECES + side];
      EXPECT_TRUE(own & SquareBit[c.king_to]);
      EXPECT_TRUE(own & SquareBit[c.rook_to]);
      EXPECT_FALSE(own & SquareBit[c.king_from]);
      EXPECT_FALSE(own & SquareBit[c.rook_from]);
      EXPECT_EQ(board.history_top->reversible_plies, 0);
    });
  }
}

// Captures and quiet moves on the rooks' corners and the kings' squares.
TEST_F(MakeMoveTest, RightsLostByRookAndKingMovesAndCornerCaptures) {
  struct Case {
    const char* fen;
    Move move;
    std::uint16_t flags_after;
    std::uint16_t rights_keyed;  // rights whose key the move XORs
  };
  const Case cases[] = {
      // A bishop takes the rook on h8: Black's short right goes.
      {"r3k2r/8/8/8/8/8/1B6/R3K2R w KQkq -", make_move(B2, H8, MoveKind::Capture), 27 & ~BlackShort, BlackShort},
      // A knight takes the rook on a1.
      {"r3k2r/8/8/8/8/1n6/8/R3K2R b KQkq -", make_move(B3, A1, MoveKind::Capture), 27 & ~WhiteLong, WhiteLong},
      // The rook on h1 takes the rook on h8: both corners' rights go.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", make_move(H1, H8, MoveKind::Capture), 27 & ~(WhiteShort | BlackShort),
       WhiteShort | BlackShort},
      // Rook moves from a8 and from h1.
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", make_move(A8, B8, MoveKind::Quiet), 27 & ~BlackLong, BlackLong},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", make_move(H1, H4, MoveKind::Quiet), 27 & ~WhiteShort, WhiteShort},
      // King moves lose both rights of the colour.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", make_move(E1, E2, MoveKind::Quiet), 27 & ~(WhiteShort | WhiteLong),
       WhiteShort | WhiteLong},
      {"r3k2r/8/8/8/8/8/8/R3K2R b Kk -", make_move(E8, F8, MoveKind::Quiet), WhiteShort, BlackShort},
      // A right already gone is not keyed again.
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qk -", make_move(H1, H8, MoveKind::Capture), WhiteLong, BlackShort},
      // A capturing promotion on a8 takes Black's long right.
      {"r3k3/1P6/8/8/8/8/8/4K3 w q -", make_move(B7, A8, MoveKind::CapturePromoteKnight), 0, BlackLong},
      // A rook from a2 keeps White's rights; its capture on a8 takes Black's long right.
      {"r3k2r/8/8/8/8/8/R7/4K2R w Kkq -", make_move(A2, A8, MoveKind::Capture), WhiteShort | BlackShort, BlackLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    SCOPED_TRACE(move_text(c.move));
    play_and_take_back(c.fen, c.move, "round trip", [&](const Position&, unsigned) {
      EXPECT_EQ(position.castle_flags, c.flags_after);
      std::uint64_t expected = scratch_key(position);
      for (std::uint16_t r : {WhiteShort, WhiteLong, BlackShort, BlackLong})
        if (c.rights_keyed & r) expected ^= castle_right_key(r);
      EXPECT_EQ(position.key, expected);
    });
  }
}

TEST_F(MakeMoveTest, CornerCaptureDuringPendingCastlingChangesNoFlag) {
  // Black has just castled short (king on its transit square, rook on f8);
  // its short right bit stays set under the pending bit, and a piece taken
  // on h8 must leave the flags alone.
  set_up("5rkn/8/8/8/8/8/1B6/4K3 w - -");
  position.castle_flags = BlackShort | BlackPending | BlackCastledShort;
  position.king_square[BLACK] = TRANSIT_BLACK_SHORT;
  ASSERT_TRUE(position_ok(board));
  const std::uint64_t key = position.key;
  play(make_move(B2, H8, MoveKind::Capture));
  EXPECT_EQ(position.castle_flags, BlackShort | BlackPending | BlackCastledShort);
  EXPECT_EQ(position.key, key ^ z(WHITE_BISHOP, B2) ^ z(WHITE_BISHOP, H8) ^ z(BLACK_KNIGHT, H8));
  EXPECT_TRUE(position_ok(board));
}

TEST_F(MakeMoveTest, EnPassantCaptureRemovesTheVictimEverywhere) {
  struct Case {
    const char* fen;
    Move move;
    Square victim;
    Piece mover, victim_code;
  };
  const Case cases[] = {
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", make_move(E5, D6, MoveKind::EnPassant), D5, WHITE_PAWN, BLACK_PAWN},
      {"4k3/8/8/8/5pP1/8/8/4K3 b - g3", make_move(F4, G3, MoveKind::EnPassant), G4, BLACK_PAWN, WHITE_PAWN},
      {"4k3/8/8/8/Pp6/8/8/4K3 b - a3", make_move(B4, A3, MoveKind::EnPassant), A4, BLACK_PAWN, WHITE_PAWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    play_and_take_back(c.fen, c.move, "en passant round trip", [&](const Position& before, unsigned side) {
      EXPECT_NE(before.ep_square, 0);
      EXPECT_EQ(position.board[c.victim], EMPTY);
      EXPECT_EQ(position.board[move_to(c.move)], c.mover);
      EXPECT_EQ(position.board[move_from(c.move)], EMPTY);
      EXPECT_FALSE(position.sets[c.victim_code] & SquareBit[c.victim]);
      EXPECT_FALSE(position.sets[BLACK_PIECES + (side ^ 1)] & SquareBit[c.victim]);
      EXPECT_FALSE(position.occupied & SquareBit[c.victim]);
      EXPECT_FALSE(position.rot_files & RotBitFiles[c.victim]);
      EXPECT_FALSE(position.rot_diag_a1h8 & RotBitA1H8[c.victim]);
      EXPECT_FALSE(position.rot_diag_a8h1 & RotBitA8H1[c.victim]);
      EXPECT_EQ(position.material_units, before.material_units - 1);
      EXPECT_EQ(game.moves.back().undo.captured_piece, c.victim_code);
      EXPECT_EQ(position.key, scratch_key(position));
    });
  }
}

TEST_F(MakeMoveTest, PromotionsChangeMaterialByTheirUnits) {
  struct Case {
    const char* fen;
    Move move;
    Piece promoted;
    int units_change;
  };
  const Case cases[] = {
      {"4k3/1P6/8/8/8/8/8/4K3 w - -", make_move(B7, B8, MoveKind::PromoteQueen), WHITE_QUEEN, 8},
      {"4k3/1P6/8/8/8/8/8/4K3 w - -", make_move(B7, B8, MoveKind::PromoteKnight), WHITE_KNIGHT, 2},
      {"4k3/1P6/8/8/8/8/8/4K3 w - -", make_move(B7, B8, MoveKind::PromoteRook), WHITE_ROOK, 4},
      {"4k3/1P6/8/8/8/8/8/4K3 w - -", make_move(B7, B8, MoveKind::PromoteBishop), WHITE_BISHOP, 2},
      // A queen taking a rook: 8 - 5.
      {"r3k3/1P6/8/8/8/8/8/4K3 w - -", make_move(B7, A8, MoveKind::CapturePromoteQueen), WHITE_QUEEN, 3},
      {"r3k3/1P6/8/8/8/8/8/4K3 w - -", make_move(B7, A8, MoveKind::CapturePromoteBishop), WHITE_BISHOP, -3},
      {"4k3/8/8/8/8/8/6p1/4K2N b - -", make_move(G2, H1, MoveKind::CapturePromoteRook), BLACK_ROOK, 1},
      {"4k3/8/8/8/8/8/6p1/4K3 b - -", make_move(G2, G1, MoveKind::PromoteKnight), BLACK_KNIGHT, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    SCOPED_TRACE(move_text(c.move));
    play_and_take_back(c.fen, c.move, "promotion round trip", [&](const Position& before, unsigned side) {
      const Piece pawn = static_cast<Piece>(BLACK_PAWN - side);
      EXPECT_EQ(game.moves.back().undo.units_change, c.units_change);
      EXPECT_EQ(position.material_units, before.material_units + c.units_change);
      EXPECT_EQ(position.board[move_to(c.move)], c.promoted);
      EXPECT_EQ(position.board[move_from(c.move)], EMPTY);
      EXPECT_EQ(game.moves.back().undo.saved_piece_set, before.sets[pawn]);
      EXPECT_EQ(position.key, scratch_key(position));
      EXPECT_EQ(board.history_top->reversible_plies, 0);
    });
  }
}

// Depth-two round trips over every position of the perft file: every move
// and every reply restores every field, and every position reached keeps
// the invariants.
TEST_F(MakeMoveTest, RoundTripsOverThePerftPositions) {
  const auto cases = read_perft_file();
  ASSERT_GT(cases.size(), 200u);
  long checked = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    set_up(c.fen);
    const std::uint16_t rights = position.castle_flags;
    settle_castling(position);
    const Board root = board;
    for (Move m : pseudo_moves(board)) {
      play(m);
      ASSERT_TRUE(position_ok(board, rights)) << move_text(m);
      settle_castling(position);
      const Board child = board;
      for (Move reply : pseudo_moves(board)) {
        play(reply);
        ASSERT_TRUE(position_ok(board, rights)) << move_text(m) << " " << move_text(reply);
        take_back();
        expect_taken_back(child, "reply " + move_text(m) + " " + move_text(reply));
        if (::testing::Test::HasFailure()) return;
        ++checked;
      }
      take_back();
      expect_taken_back(root, "move " + move_text(m));
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(checked, 50000);
}

// The key predicted before a quiet move or a capture is the key make gives,
// over two plies of every perft position: rights lost by a rook or king
// move or a corner capture, double pushes, an en-passant square that ends.
TEST_F(MakeMoveTest, KeyAfterPredictsTheKeyOfQuietMovesAndCaptures) {
  long checked = 0;
  const auto expect_predicted = [&](Move m, const std::string& what) {
    const MoveKind kind = move_kind(m);
    const bool exact = kind == MoveKind::Quiet || kind == MoveKind::Capture;
    const std::uint64_t predicted = key_after(board, m);
    play(m);
    if (exact) {
      EXPECT_EQ(predicted, position.key) << what;
      ++checked;
    }
  };
  for (const auto& c : read_perft_file()) {
    SCOPED_TRACE(c.fen);
    set_up(c.fen);
    settle_castling(position);
    for (Move m : pseudo_moves(board)) {
      expect_predicted(m, move_text(m));
      settle_castling(position);
      for (Move reply : pseudo_moves(board)) {
        expect_predicted(reply, move_text(m) + " " + move_text(reply));
        take_back();
      }
      take_back();
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(checked, 50000);
}

// Legal move counts at depths 1 and 2 of the perft file, with this file's
// own mailbox lister and the attack test: a fault in make or unmake that
// corrupts the board shows up as a wrong count.
TEST_F(MakeMoveTest, ShallowPerftCountsMatch) {
  for (const auto& c : read_perft_file()) {
    SCOPED_TRACE(c.fen);
    set_up(c.fen);
    std::uint64_t depth1 = 0, depth2 = 0;
    for (Move m : legal_moves(board)) {
      ++depth1;
      play(m);
      depth2 += legal_moves(board).size();
      take_back();
    }
    ASSERT_GE(c.counts.size(), 2u);
    EXPECT_EQ(depth1, c.counts[0]);
    EXPECT_EQ(depth2, c.counts[1]);
  }
}

TEST_F(MakeMoveTest, KeyHistoryRecordsFollowMakeAndUnmake) {
  set_up(START_POSITION_FEN);
  const Move line[] = {make_move(G1, F3, MoveKind::Quiet), make_move(G8, F6, MoveKind::Quiet),
                       make_move(E2, E4, MoveKind::Quiet), make_move(F6, E4, MoveKind::Capture)};
  const unsigned plies[] = {1, 2, 0, 0};
  std::uint64_t keys[5] = {position.key};
  for (int i = 0; i < 4; ++i) {
    play(line[i]);
    keys[i + 1] = position.key;
    EXPECT_EQ(board.key_history[i].move, line[i]);
    EXPECT_EQ(board.history_depth(), i + 1);
    EXPECT_EQ(board.key_history[i + 1].key, position.key);
    EXPECT_EQ(board.key_history[i + 1].reversible_plies, plies[i]);
    // The game's undo record of the move holds the key it was made from.
    ASSERT_EQ(game.moves.size(), static_cast<std::size_t>(i + 1));
    EXPECT_EQ(game.moves[i].move, line[i]);
    EXPECT_EQ(game.moves[i].undo.saved_key, keys[i]);
  }
  // The records below the top are untouched by the moves above them.
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(board.key_history[i].key, keys[i]) << i;
  for (int i = 3; i >= 0; --i) {
    take_back();
    EXPECT_EQ(board.history_depth(), i);
    EXPECT_EQ(position.key, keys[i]);
    EXPECT_EQ(board.key_history[i].key, keys[i]);
  }
}

// A pass (the search's null move) over every perft position and every
// position one pseudo-legal move after it, whenever neither king stands in
// check: the pieces stay, the side to move and the key change as a pass
// demands, the key history gains one record, and taking the pass back
// restores every field; a move made and taken back above the pass leaves it
// intact.
TEST_F(MakeMoveTest, NullMoveRoundTripsOverThePerftPositions) {
  const auto cases = read_perft_file();
  ASSERT_GT(cases.size(), 200u);
  long passes = 0, replies = 0, with_en_passant = 0;
  const auto pass_and_take_back = [&](const std::string& what) {
    const Board before = board;
    const int depth = board.history_depth();
    UndoRecord undo;
    make_null(board, undo);
    EXPECT_TRUE(position_ok(board)) << what;
    EXPECT_EQ(board.side_to_move, before.side_to_move ^ 1u) << what;
    EXPECT_EQ(position.ep_square, 0) << what;
    const std::uint64_t ep_key = before.position.ep_square == 0 ? 0 : ZobristKeys[0][before.position.ep_square];
    EXPECT_EQ(position.key, before.position.key ^ ep_key) << what;
    EXPECT_EQ(position.occupied, before.position.occupied) << what;
    for (int s = 0; s < 64; ++s) ASSERT_EQ(position.board[s], before.position.board[s]) << what;
    EXPECT_EQ(position.castle_flags, before.position.castle_flags) << what;
    EXPECT_EQ(board.history_depth(), depth + 1) << what;
    EXPECT_EQ(board.key_history[depth].move, 0) << what;
    EXPECT_EQ(board.key_history[depth].key, before.position.key) << what;
    EXPECT_EQ(board.history_top->key, position.key) << what;
    EXPECT_EQ(board.history_top->reversible_plies, 0) << what;
    // Moves of the other side above the pass.
    if (!king_in_check(position, board.side_to_move ^ 1u)) {
      const Board passed = board;
      for (Move reply : pseudo_moves(board)) {
        play(reply);
        // The count goes on from the pass: 1 after a quiet piece move, 0 after a
        // pawn move, a capture or a castling.
        const Piece moved = position.board[move_to(reply)];
        const bool quiet =
            move_kind(reply) == MoveKind::Quiet && moved != piece_of(board.side_to_move ^ 1u, PieceKind::Pawn);
        EXPECT_EQ(board.history_top->reversible_plies, quiet ? 1 : 0) << what << " " << move_text(reply);
        take_back();
        kit::expect_same_board(passed, board, what + " after the reply " + move_text(reply));
        ++replies;
      }
    }
    unmake_null(board, undo);
    expect_taken_back(before, what + " pass taken back");
    with_en_passant += before.position.ep_square != 0;
    ++passes;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    set_up(c.fen);
    settle_castling(position);
    if (!king_in_check(position, board.side_to_move)) pass_and_take_back("root");
    if (::testing::Test::HasFailure()) return;
    for (Move m : pseudo_moves(board)) {
      play(m);
      settle_castling(position);
      if (!king_in_check(position, board.side_to_move) && !king_in_check(position, board.side_to_move ^ 1u))
        pass_and_take_back("after " + move_text(m));
      take_back();
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(passes, 2500);
  EXPECT_GT(replies, 50000);
  EXPECT_GT(with_en_passant, 50);
}

TEST_F(MakeMoveTest, UnmakeOfAResultWordStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  set_up(START_POSITION_FEN);
  UndoRecord undo;
  save_undo(board, undo);
  EXPECT_DEATH(unmake(board, 0x3000, undo), "result word");
  EXPECT_DEATH(unmake(board, 0x3041, undo), "result word");
}

// save_undo keeps what unmake restores, the mover's colour set among it.
TEST(MakeUnmake, SaveUndoCopiesWhatUnmakeRestores) {
  auto board = std::make_unique<Board>();
  Position& position = board->position;
  position.occupied = 0x1111;
  position.rot_files = 0x2222;
  position.rot_diag_a1h8 = 0x3333;
  position.rot_diag_a8h1 = 0x4444;
  position.sets[BLACK_PIECES] = 0x5555;
  position.sets[WHITE_PIECES] = 0x6666;
  position.key = 0x123456789ull;
  position.castle_flags = 0x1B;
  position.ep_square = 44;
  for (unsigned side : {0u, 1u}) {
    board->side_to_move = side;
    UndoRecord r;
    save_undo(*board, r);
    EXPECT_EQ(r.saved_occupied, 0x1111u);
    EXPECT_EQ(r.saved_rot_files, 0x2222u);
    EXPECT_EQ(r.saved_rot_diag_a1h8, 0x3333u);
    EXPECT_EQ(r.saved_rot_diag_a8h1, 0x4444u);
    EXPECT_EQ(r.saved_side_set, side == WHITE ? 0x6666u : 0x5555u);
    EXPECT_EQ(r.saved_key, 0x123456789ull);
    EXPECT_EQ(r.saved_castle_flags, 0x1B);
    EXPECT_EQ(r.saved_ep_square, 44);
  }
}

}  // namespace
