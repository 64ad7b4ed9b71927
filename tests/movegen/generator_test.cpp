// The full and the capture generator: exact lists (order, kinds, scores),
// the king-capture test, castling and its settling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movegen_support.h"

namespace {

using namespace movegen_test;
using List = std::vector<std::string>;

// Entries "e2e4/kind/score" without the score, to find one move in a list.
const MoveEntry* find(const std::vector<MoveEntry>& list, const std::string& move_and_kind) {
  for (const MoveEntry& e : list)
    if (entry_text(e).rfind(move_and_kind + "/", 0) == 0) return &e;
  return nullptr;
}

std::string exchange_text(const Board& board, const char* move, Piece piece, Square from, Square to) {
  return std::string(move) + std::to_string(exchange_on(board, piece, from, to));
}

struct ListCase {
  const char* name;
  const char* fen;
  int kind;  // GEN_ALL or GEN_CAPTURES
  List expected;
};

const List KING_E1_MOVES = {"e1f1/0/-30000", "e1d1/0/-30000", "e1f2/0/-30000", "e1e2/0/-30000", "e1d2/0/-30000"};

List concat(List a, const List& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const ListCase LIST_CASES[] = {
    {"start position: knights by square, then double and single pushes from the h-file",
     START_POSITION_FEN,
     GEN_ALL,
     {"g1h3/0/-30000", "g1f3/0/-30000", "b1c3/0/-30000", "b1a3/0/-30000", "h2h4/0/-30000",
      "g2g4/0/-30000", "f2f4/0/-30000", "e2e4/0/-30000", "d2d4/0/-30000", "c2c4/0/-30000",
      "b2b4/0/-30000", "a2a4/0/-30000", "h2h3/0/-30000", "g2g3/0/-30000", "f2f3/0/-30000",
      "e2e3/0/-30000", "d2d3/0/-30000", "c2c3/0/-30000", "b2b3/0/-30000", "a2a3/0/-30000"}},
    {"capture-promotions towards a8, then c8, push promotions after the pieces", "r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
     GEN_ALL,
     concat({"b7a8/8/-8901", "b7a8/9/-29505", "b7a8/10/-29525", "b7a8/11/-29550", "b7c8/8/-9091", "b7c8/9/-29695",
             "b7c8/10/-29715", "b7c8/11/-29740", "b7b8/4/-9401", "b7b8/5/-30005", "b7b8/6/-30025", "b7b8/7/-30050"},
            KING_E1_MOVES)},
    {"two en-passant captures, one per direction", "4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1", GEN_ALL,
     concat({"f5e6/2/-9500", "d5e6/2/-9500", "f5f6/0/-30000", "d5d6/0/-30000"}, KING_E1_MOVES)},
    {"en-passant square without an adjacent pawn", "4k3/8/8/4p3/8/8/8/4K3 w - e6 0 1", GEN_ALL, KING_E1_MOVES},
    {"black pawns: captures towards a1 first, promotions on rank 1",
     "4k3/8/8/8/8/8/1p6/R1N1K3 b - - 0 1",
     GEN_ALL,
     {"b2a1/8/-8901", "b2a1/9/-29505", "b2a1/10/-29525", "b2a1/11/-29550", "b2c1/8/-9091", "b2c1/9/-29695",
      "b2c1/10/-29715", "b2c1/11/-29740", "b2b1/4/-9401", "b2b1/5/-30005", "b2b1/6/-30025", "b2b1/7/-30050",
      "e8f7/0/-30000", "e8e7/0/-30000", "e8d7/0/-30000", "e8f8/0/-30000", "e8d8/0/-30000"}},
    {"castling: short before long, pieces in the way block",
     "r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1",
     GEN_ALL,
     {"b1d2/0/-30000", "b1c3/0/-30000", "b1a3/0/-30000", "h1h8/1/-9500",  "h1g1/0/-30000",
      "h1f1/0/-30000", "h1h2/0/-30000", "h1h3/0/-30000", "h1h4/0/-30000", "h1h5/0/-30000",
      "h1h6/0/-30000", "h1h7/0/-30000", "a1a8/1/-9500",  "a1a2/0/-30000", "a1a3/0/-30000",
      "a1a4/0/-30000", "a1a5/0/-30000", "a1a6/0/-30000", "a1a7/0/-30000", "e1f1/0/-30000",
      "e1d1/0/-30000", "e1f2/0/-30000", "e1e2/0/-30000", "e1d2/0/-30000", "e1g1/13/-29000"}},
    {"captures: the promotion push onto a rook's line is dropped", "r6k/4P3/8/8/8/8/8/4K3 w - - 0 1", GEN_CAPTURES, {}},
    {"captures: four capture-promotions per target, whatever the exchange",
     "2r1r2k/3P4/8/8/8/8/8/K7 w - - 0 1",
     GEN_CAPTURES,
     {"d7c8/8/-8901", "d7c8/9/-29505", "d7c8/10/-29525", "d7c8/11/-29550", "d7e8/8/-8901", "d7e8/9/-29505",
      "d7e8/10/-29525", "d7e8/11/-29550"}},
    {"captures: a queen taking a pawn defended by a pawn is dropped",
     "4k3/2p5/3p4/8/8/8/8/3QK3 w - - 0 1",
     GEN_CAPTURES,
     {}},
    {"captures: no capture at all gives an empty list", START_POSITION_FEN, GEN_CAPTURES, {}},
    {"captures: the king never takes a defended piece", "4k3/8/8/8/1b6/8/3n4/4K3 w - - 0 1", GEN_CAPTURES, {}},
};

using Generators = MovegenTest;
using Castling = MovegenTest;

TEST_F(Generators, ExactListsOfEdgeCases) {
  for (const ListCase& c : LIST_CASES) {
    SCOPED_TRACE(c.name);
    set_up(c.fen);
    bool refused = true;
    const List got = list_text(generate(board, c.kind, nullptr, &refused));
    EXPECT_FALSE(refused);
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(Generators, ExchangeScoredEntries) {
  // A queen promotion push that survives: one entry, exchange-scored.
  set_up("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(list_text(generate(board, GEN_CAPTURES)), List{exchange_text(board, "e7e8/4/", WHITE_PAWN, E7, E8)});
  // A knight taking an undefended pawn: by exchange, in the winning band.
  set_up("4k3/8/3p4/8/4N3/8/8/4K3 w - - 0 1");
  const List captures = list_text(generate(board, GEN_CAPTURES));
  EXPECT_EQ(captures, List{exchange_text(board, "e4d6/1/", WHITE_KNIGHT, E4, D6)});
  EXPECT_EQ(list_text(generate(board, GEN_ALL)).at(0), captures.at(0));
  // The king takes an undefended knight.
  set_up("4k3/8/8/8/8/8/3n4/4K3 w - - 0 1");
  EXPECT_EQ(list_text(generate(board, GEN_CAPTURES)), List{exchange_text(board, "e1d2/1/", WHITE_KING, E1, D2)});
}

TEST_F(Generators, CaptureScoresByValueOrExchange) {
  set_up("4k3/8/2b1p3/8/3N4/3q4/r3P3/R3K3 w - - 0 1");
  const std::vector<MoveEntry> all = generate(board, GEN_ALL);
  ASSERT_NE(find(all, "d4c6/1"), nullptr);
  EXPECT_EQ(find(all, "d4c6/1")->score, 315 - 9810);   // knight takes bishop by value
  EXPECT_EQ(find(all, "e2d3/1")->score, 920 - 9600);   // pawn takes queen
  EXPECT_EQ(find(all, "a1a2/1")->score, 500 - 10000);  // rook takes rook
  // Knight takes pawn: below the threshold, so by exchange evaluation.
  EXPECT_EQ(find(all, "d4e6/1")->score, exchange_on(board, WHITE_KNIGHT, D4, E6));
  // The captures generator scores them the same way.
  const std::vector<MoveEntry> captures = generate(board, GEN_CAPTURES);
  EXPECT_EQ(find(captures, "d4c6/1")->score, 315 - 9810);
  EXPECT_EQ(find(captures, "e2d3/1")->score, 920 - 9600);
  // Captures first for each piece (knight: c6 and e6 before its quiet moves).
  EXPECT_EQ(list_text(all).at(0).substr(0, 6), "e2d3/1");
}

// Plays the move "e2e4/kind" of the side to move from `fen` and tells
// whether the opponent's generator `kind` refuses the position after it.
bool refused_after(GameState& game, const char* fen, const std::string& move, int kind) {
  EXPECT_TRUE(kit::read_game(game, fen)) << fen;
  Board& board = game.board;
  const std::vector<MoveEntry> list = generate(board, GEN_ALL);
  const MoveEntry* e = find(list, move);
  EXPECT_NE(e, nullptr) << move;
  if (e == nullptr) return false;
  const Move m = e->move;
  kit::play(game, m);
  CheckInfo info{SquareBit[A1], 0, static_cast<std::int8_t>(A1), CHECK_STRAIGHT};
  bool refused = false;
  generate(board, kind, kind == GEN_EVASIONS ? &info : nullptr, &refused);
  kit::take_back(game);
  return refused;
}

TEST_F(Generators, ACapturableKingRefusesTheList) {
  // The pinned rook leaves: Black's queen attacks the king.  Black's knight
  // is generated before the queen, so entries were already written.
  for (int kind : {GEN_ALL, GEN_CAPTURES, GEN_EVASIONS})
    EXPECT_TRUE(refused_after(game, "4k3/8/8/8/8/8/8/q2RK1n1 w - - 0 1", "d1d5/0", kind)) << kind;
  EXPECT_FALSE(refused_after(game, "4k3/8/8/8/8/8/8/q2RK1n1 w - - 0 1", "d1c1/0", GEN_ALL));
  // The king steps next to a pawn, onto a knight's square, along a rook's line.
  EXPECT_TRUE(refused_after(game, "4k3/8/8/8/8/8/2p5/4K3 w - - 0 1", "e1d1/0", GEN_ALL));
  EXPECT_FALSE(refused_after(game, "4k3/8/8/8/8/8/2p5/4K3 w - - 0 1", "e1f1/0", GEN_ALL));
  EXPECT_TRUE(refused_after(game, "4k3/8/8/8/8/3n4/8/4K3 w - - 0 1", "e1f2/0", GEN_CAPTURES));
  EXPECT_TRUE(refused_after(game, "4k3/8/8/8/8/8/7r/4K3 w - - 0 1", "e1e2/0", GEN_ALL));
}

// The unscored full list, for counting, holds the moves of the full list in
// the same order, refuses the same positions and settles castlings the same
// way: on every reference position and every position one move later.
TEST_F(Generators, UnscoredListIsTheFullListWithoutScores) {
  static MoveEntry scored[MAX_MOVES];
  static MoveEntry unscored[MAX_MOVES];
  int compared = 0;
  const auto compare = [&](const std::string& where) {
    Board with_scores = board;
    Board without_scores = board;
    const MoveEntry* scored_end = generate_all(with_scores, scored);
    const MoveEntry* unscored_end = generate_all_unscored(without_scores, unscored);
    ASSERT_EQ(scored_end == nullptr, unscored_end == nullptr) << where;
    ASSERT_TRUE(same_board(with_scores, without_scores, where));
    if (scored_end == nullptr) return;
    ASSERT_EQ(scored_end - scored, unscored_end - unscored) << where;
    for (long i = 0; i < scored_end - scored; ++i) ASSERT_EQ(scored[i].move, unscored[i].move) << where << " " << i;
    ++compared;
  };
  for (const PerftCase& c : read_perft_file()) {
    set_up(c.fen);
    compare(c.fen);
    for (const MoveEntry& e : generate(board, GEN_ALL)) {
      play(e.move);
      compare(c.fen + " " + entry_text(e));
      take_back();
    }
  }
  EXPECT_GT(compared, 2500);
}

// Castles with White from `fen`, then runs Black's generator `kind`.
bool refused_after_white_castles(GameState& game, const char* fen, Move castle, int kind) {
  EXPECT_TRUE(kit::read_game(game, fen)) << fen;
  Board& board = game.board;
  const std::vector<MoveEntry> list = generate(board, GEN_ALL);
  bool generated = false;
  for (const MoveEntry& e : list) generated |= e.move == castle;
  EXPECT_TRUE(generated) << fen;
  kit::play(game, castle);
  CheckInfo info{};
  const bool in_check = detect_check(board, info, castle) != 0;
  bool refused = false;
  generate(board, in_check ? GEN_EVASIONS : kind, in_check ? &info : nullptr, &refused);
  kit::take_back(game);
  return refused;
}

struct CastleCase {
  const char* name;
  const char* fen;
  Move castle;
  bool refused;
};

const CastleCase CASTLE_CASES[] = {
    {"knight attacks f1", "4k3/8/8/8/8/4n3/8/4K2R w K - 0 1", WHITE_SHORT_CASTLE_MOVE, true},
    {"nothing attacks e1, f1, g1", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", WHITE_SHORT_CASTLE_MOVE, false},
    {"bishop attacks g1: into check", "4k3/8/8/2b5/8/8/8/4K2R w K - 0 1", WHITE_SHORT_CASTLE_MOVE, true},
    {"rook attacks e1: castling out of check", "4k3/8/8/8/8/8/8/r3K2R w K - 0 1", WHITE_SHORT_CASTLE_MOVE, true},
    {"pawn d2 attacks e1 (empty after castling): out of check", "4k3/8/8/8/8/8/3p4/4K2R w K - 0 1",
     WHITE_SHORT_CASTLE_MOVE, true},
    {"pawn f2 attacks e1 and g1", "4k3/8/8/8/8/8/5p2/4K2R w K - 0 1", WHITE_SHORT_CASTLE_MOVE, true},
    {"pawn g2 attacks f1: through check", "4k3/8/8/8/8/8/6p1/4K2R w K - 0 1", WHITE_SHORT_CASTLE_MOVE, true},
    {"pawn c2 attacks b1 and d1 only", "4k3/8/8/8/8/8/2p5/4K2R w K - 0 1", WHITE_SHORT_CASTLE_MOVE, false},
    {"long: pawn c2 attacks d1", "4k3/8/8/8/8/8/2p5/R3K3 w Q - 0 1", WHITE_LONG_CASTLE_MOVE, true},
    {"long: pawn a2 attacks b1 only", "4k3/8/8/8/8/8/p7/R3K3 w Q - 0 1", WHITE_LONG_CASTLE_MOVE, false},
    {"long: knight a3 attacks b1 only", "4k3/8/8/8/8/n7/8/R3K3 w Q - 0 1", WHITE_LONG_CASTLE_MOVE, false},
    {"next to the king on g2", "8/8/8/8/8/8/6k1/4K2R w K - 0 1", WHITE_SHORT_CASTLE_MOVE, true},
    {"long: next to the king on b2", "8/8/8/8/8/8/1k6/R3K3 w Q - 0 1", WHITE_LONG_CASTLE_MOVE, true},
    {"long: king on b3 does not touch c1", "8/8/8/8/8/1k6/8/R3K3 w Q - 0 1", WHITE_LONG_CASTLE_MOVE, false},
    {"castling with check, pawn d2 attacked e1: evasions refuse", "8/8/8/5k2/8/8/3p4/4K2R w K - 0 1",
     WHITE_SHORT_CASTLE_MOVE, true},
};

TEST_F(Castling, TheOpponentsGeneratorsRefuteEveryIllegalCastling) {
  for (const CastleCase& c : CASTLE_CASES) {
    for (int kind : {GEN_ALL, GEN_CAPTURES}) {
      SCOPED_TRACE(std::string(c.name) + (kind == GEN_ALL ? " (all)" : " (captures)"));
      EXPECT_EQ(refused_after_white_castles(game, c.fen, c.castle, kind), c.refused);
    }
  }
}

TEST_F(Castling, BlackCastlingIsRefutedTheSameWay) {
  for (const char* fen :
       {"4k2r/3P4/8/8/8/8/8/4K3 b k - 0 1", "4k2r/8/8/8/8/8/8/4K1R1 b k - 0 1", "4k2r/6K1/8/8/8/8/8/8 b k - 0 1"}) {
    set_up(fen);
    play(BLACK_SHORT_CASTLE_MOVE);
    bool refused = false;
    generate(board, GEN_ALL, nullptr, &refused);
    EXPECT_TRUE(refused) << fen;
    take_back();
  }
}

TEST_F(Castling, TheOpponentsGeneratorSettlesACastling) {
  for (int kind : {GEN_ALL, GEN_CAPTURES}) {
    set_up("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    play(WHITE_SHORT_CASTLE_MOVE);
    EXPECT_EQ(position.king_square[WHITE], TRANSIT_WHITE_SHORT);
    EXPECT_EQ(position.castle_flags, WhiteShort | WhitePending | WhiteCastledShort);
    bool refused = true;
    generate(board, kind, nullptr, &refused);
    EXPECT_FALSE(refused);
    EXPECT_EQ(position.king_square[WHITE], G1);
    EXPECT_EQ(position.castle_flags, WhiteCastledShort);
    take_back();
    EXPECT_EQ(position.king_square[WHITE], E1);
    EXPECT_EQ(position.castle_flags, WhiteShort | WhiteLong);
  }
  set_up("r3k3/8/8/8/8/8/8/4K3 b q - 0 1");
  play(BLACK_LONG_CASTLE_MOVE);
  EXPECT_EQ(position.king_square[BLACK], TRANSIT_BLACK_LONG);
  generate(board, GEN_ALL);
  EXPECT_EQ(position.king_square[BLACK], C8);
  EXPECT_EQ(position.castle_flags, BlackCastledLong);
  take_back();
}

TEST_F(Castling, NoCastlingWhileOwnCastlingPendingOrRightsLost) {
  set_up("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  auto castlings = [this] {
    int n = 0;
    for (const MoveEntry& e : generate(board, GEN_ALL)) n += is_castling(e.move);
    return n;
  };
  EXPECT_EQ(castlings(), 2);
  position.castle_flags |= WhitePending;
  EXPECT_EQ(castlings(), 0);
  set_up("r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1");
  EXPECT_EQ(castlings(), 0);
  set_up("r3k2r/8/8/8/8/8/8/R3K2R b KQk - 0 1");
  EXPECT_EQ(castlings(), 1);
}

}  // namespace
