// The extended search's evaluation: colour symmetry over the perft and
// test-suite positions, its trace against its value, each term's count on a
// small position worked out by hand, the endgame scale, and the pawn table
// against a fresh computation over every node of a tree.
#include "eval/ext_eval.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/board_helpers.h"
#include "eval/suite_positions.h"
#include "movegen/legal.h"

namespace {

using eval_fixture::Fen;
using eval_fixture::mirrored;
using eval_fixture::read_positions;

// The weights the tests evaluate with: the hand-set ones, whatever the
// tuner has written (restored after each test).
class ExtEvalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::prepare();
    saved_ = ExtWeights;
  }
  void TearDown() override { ExtWeights = saved_; }

  static std::unique_ptr<GameState> game_of(const std::string& fen) {
    auto game = std::make_unique<GameState>();
    EXPECT_TRUE(kit::read_game(*game, fen)) << fen;
    return game;
  }

 private:
  ExtWeightTable saved_{};
};

// The score the trace's coefficients give, computed the evaluation's way.
int traced_score(const ExtEvalTrace& t) {
  int mg = 0, eg = 0;
  for (int i = 0; i < EXT_WEIGHT_COUNT; ++i) {
    mg += t.coefficients[i] * ExtWeights[i].mg;
    eg += t.coefficients[i] * ExtWeights[i].eg;
  }
  return (mg * t.phase * EXT_SCALE_FULL + eg * t.scale * (EXT_PHASE_FULL - t.phase)) /
         (EXT_PHASE_FULL * EXT_SCALE_FULL);
}

class ExtEvalSuiteTest : public ExtEvalTest, public ::testing::WithParamInterface<const char*> {};

// Mirrored twins (ranks flipped, colours and side swapped) score alike from
// the side to move's view, and their coefficients are each other's negation;
// the trace reproduces the value, with the tuned and the hand-set weights.
TEST_P(ExtEvalSuiteTest, TwinsScoreAlikeAndTheTraceGivesTheValue) {
  const std::vector<Fen> positions = read_positions(GetParam());
  ASSERT_GT(positions.size(), 20u);
  auto cache = std::make_unique<ExtEvalCache>();
  auto trace = std::make_unique<ExtEvalTrace>();
  auto twin_trace = std::make_unique<ExtEvalTrace>();
  for (const ExtWeightTable& weights : {ExtTunedWeights, ext_hand_weights()}) {
    ExtWeights = weights;
    cache->clear();  // its entries hold values of the weights before
    int nonzero = 0;
    for (const Fen& f : positions) {
      const auto game = game_of(f.text());
      const auto twin = game_of(mirrored(f).text());
      const Position& p = game->board.position;
      const unsigned side = game->board.side_to_move;
      const int score = ext_evaluate(p, side, *cache);
      nonzero += score != 0;
      EXPECT_EQ(score, ext_evaluate(twin->board.position, twin->board.side_to_move, *cache))
          << f.text() << "  mirrored: " << mirrored(f).text();

      ext_evaluate_trace(p, side, *trace);
      ext_evaluate_trace(twin->board.position, twin->board.side_to_move, *twin_trace);
      for (int i = 0; i < EXT_WEIGHT_COUNT; ++i)
        ASSERT_EQ(trace->coefficients[i], -twin_trace->coefficients[i]) << f.text() << " weight " << i;
      EXPECT_EQ(trace->score, side == WHITE ? score : -score) << f.text();
      if (!trace->drawn && trace->score > -EXT_EVAL_LIMIT && trace->score < EXT_EVAL_LIMIT) {
        EXPECT_EQ(traced_score(*trace), trace->score) << f.text();
      }
    }
    EXPECT_GT(nonzero, static_cast<int>(positions.size()) * 3 / 4);
  }
}

INSTANTIATE_TEST_SUITE_P(DataFiles, ExtEvalSuiteTest, ::testing::Values("perft.epd", "wac.epd", "bk.epd"));

// One weight's coefficient in a position, White's count minus Black's.
struct TermCase {
  const char* fen;
  ExtTerm term;
  int entry;  // within the group
  int count;
};

// Each term counted on a small position, worked out by hand.
TEST_F(ExtEvalTest, EachTermCountsWhatItNames) {
  constexpr int A1 = 56, G1 = 62, E1 = 60;  // square-table entries (0 = a8)
  const TermCase cases[] = {
      // Material and squares: a black piece reads its square flipped.  (A
      // board with too little material to mate counts nothing: the small
      // boards keep a pawn.)
      {"4k2r/8/8/8/8/8/8/3QK3 w - -", ExtTerm::Material, 5, 1},
      {"4k2r/8/8/8/8/8/8/3QK3 w - -", ExtTerm::Material, 4, -1},
      {"n3k3/8/8/8/8/8/P7/4K3 w - -", ExtTerm::KnightSquare, A1, -1},
      {"4k3/8/8/8/8/8/P7/6K1 w - -", ExtTerm::KingSquare, G1, 1},
      {"4k3/8/8/8/8/8/P7/6K1 w - -", ExtTerm::KingSquare, E1, -1},
      // Mobility: a1 knight b3 c2; a1 rook a2..a8 and b1..d1, not its own king.
      {"4k3/8/8/8/8/8/7P/N3K3 w - -", ExtTerm::KnightMobility, 2, 1},
      {"4k3/8/8/8/8/8/8/R3K3 w - -", ExtTerm::RookMobility, 10, 1},
      // A square guarded by an enemy pawn is no mobility: b7 guards a6.
      {"4k3/1p6/8/8/8/8/8/R3K3 w - -", ExtTerm::RookMobility, 9, 1},
      {"4k3/7p/8/8/3B4/8/8/4K3 w - -", ExtTerm::BishopMobility, 13, 1},
      {"4k3/8/8/8/8/8/8/3QK3 w - -", ExtTerm::QueenMobility, 17, 1},
      // Pawn structure: d3 backward (e4 is ahead, c5 guards d4), c5
      // isolated, e4 passed and supported; king distances to e5: 4 and 3
      // times (rank 4 - 2); e8's king stops e4's path.
      {"4k3/8/8/2p5/4P3/3P4/8/4K3 w - -", ExtTerm::Backward, 0, 1},
      {"4k3/8/8/2p5/4P3/3P4/8/4K3 w - -", ExtTerm::Isolated, 0, -1},
      {"4k3/8/8/2p5/4P3/3P4/8/4K3 w - -", ExtTerm::Passed, 3, 1},
      {"4k3/8/8/2p5/4P3/3P4/8/4K3 w - -", ExtTerm::Supported, 3, 1},
      {"4k3/8/8/2p5/4P3/3P4/8/4K3 w - -", ExtTerm::PassedSupported, 0, 1},
      {"4k3/8/8/2p5/4P3/3P4/8/4K3 w - -", ExtTerm::PassedOwnKing, 0, 4},
      {"4k3/8/8/2p5/4P3/3P4/8/4K3 w - -", ExtTerm::PassedTheirKing, 0, 3},
      {"4k3/8/8/2p5/4P3/3P4/8/4K3 w - -", ExtTerm::PassedFree, 3, 0},
      {"4k3/8/8/2p5/4P3/3P4/8/4K3 w - -", ExtTerm::Phalanx, 3, 0},
      // Doubled: the rear pawn; both isolated.
      {"4k3/8/8/8/8/4P3/4P3/4K3 w - -", ExtTerm::Doubled, 0, 1},
      {"4k3/8/8/8/8/4P3/4P3/4K3 w - -", ExtTerm::Isolated, 0, 2},
      {"4k3/8/8/8/8/4P3/4P3/4K3 w - -", ExtTerm::Passed, 3 - 1, 1},
      // A phalanx, both passed, d4's path free, e4's stopped by the king.
      {"4k3/8/8/8/3PP3/8/8/4K3 w - -", ExtTerm::Phalanx, 3, 2},
      {"4k3/8/8/8/3PP3/8/8/4K3 w - -", ExtTerm::Passed, 3, 2},
      {"4k3/8/8/8/3PP3/8/8/4K3 w - -", ExtTerm::PassedFree, 3, 1},
      {"4k3/8/8/8/8/P7/8/R3K3 w - -", ExtTerm::RookBehindPasser, 0, 1},
      // Shelter and storm on the king's file and the two beside it.
      {"6k1/8/8/8/8/6P1/5P1P/6K1 w - -", ExtTerm::Shelter, 1, 2},
      {"6k1/8/8/8/8/6P1/5P1P/6K1 w - -", ExtTerm::Shelter, 2, 1},
      {"6k1/8/8/8/8/6P1/5P1P/6K1 w - -", ExtTerm::Shelter, 0, -3},
      {"6k1/8/8/8/8/6P1/5P1P/6K1 w - -", ExtTerm::Storm, 0, 3},
      {"6k1/8/8/8/8/6P1/5P1P/6K1 w - -", ExtTerm::Storm, 5, -1},
      {"6k1/8/8/8/8/6P1/5P1P/6K1 w - -", ExtTerm::Storm, 6, -2},
      // King attack: knight g5 (f7, h7) and queen h5 (h7, h8, f7) on g8's
      // squares, none guarded but by the king; g6 and e8 are safe queen checks.
      {"6k1/8/8/6NQ/8/8/8/4K3 w - -", ExtTerm::KingAttackers, 2, 1},
      {"6k1/8/8/6NQ/8/8/8/4K3 w - -", ExtTerm::KingAttackers, 5, 1},
      {"6k1/8/8/6NQ/8/8/8/4K3 w - -", ExtTerm::KingZoneAttacks, 0, 5},
      {"6k1/8/8/6NQ/8/8/8/4K3 w - -", ExtTerm::KingWeakSquares, 0, 3},
      {"6k1/8/8/6NQ/8/8/8/4K3 w - -", ExtTerm::SafeCheck, 5, 1},
      {"6k1/8/8/6NQ/8/8/8/4K3 w - -", ExtTerm::SafeCheck, 2, 0},
      // Without the queen the attack does not count.
      {"6k1/8/8/6NB/8/8/8/4K3 w - -", ExtTerm::KingAttackers, 2, 0},
      // Checks: the d1 queen checks from e2; from d8 the king guards it.
      {"4k3/8/8/8/8/8/8/3QK3 w - -", ExtTerm::SafeCheck, 5, 1},
      {"4k3/8/8/8/8/8/8/3QK3 b - -", ExtTerm::SafeCheck, 5, 1},
      // Threats and hanging pieces.
      {"4k3/8/8/3n4/4P3/8/8/4K3 w - -", ExtTerm::PawnThreat, 2, 1},
      {"r3k3/8/8/8/8/8/8/4K2B w - -", ExtTerm::MinorThreat, 4, 1},
      {"r3k3/8/8/8/8/8/8/4K2B w - -", ExtTerm::Hanging, 0, 1},
      {"4k3/p7/8/8/8/8/8/R3K3 w - -", ExtTerm::RookThreat, 1, 1},
      {"4k3/p7/8/8/8/8/8/R3K3 w - -", ExtTerm::Hanging, 0, 1},
      {"2n1k3/p7/8/8/8/8/8/R3K3 w - -", ExtTerm::Hanging, 0, 0},  // c8 guards a7
      // Files.
      {"4k3/8/8/8/8/8/8/R3K3 w - -", ExtTerm::RookOpen, 0, 1},
      {"4k3/p7/8/8/8/8/8/R3K3 w - -", ExtTerm::RookHalfOpen, 0, 1},
      {"4k3/p7/8/8/8/8/8/R3K3 w - -", ExtTerm::RookOpen, 0, 0},
      {"4k3/p7/8/8/8/8/P7/R3K3 w - -", ExtTerm::RookHalfOpen, 0, 0},
      {"4k3/8/8/8/8/8/8/Q3K3 w - -", ExtTerm::QueenOpen, 0, 1},
      {"4k3/p7/8/8/8/8/8/Q3K3 w - -", ExtTerm::QueenHalfOpen, 0, 1},
      // The bishop pair needs both square colours.
      {"4k3/8/8/8/8/8/8/2B1KB2 w - -", ExtTerm::BishopPair, 0, 1},
      {"4k3/8/8/8/8/8/8/B1B1K3 w - -", ExtTerm::BishopPair, 0, 0},
      // Outposts: on rank 5, guarded by d4, no enemy pawn can chase it; f7
      // can, from f6.
      {"4k3/8/8/4N3/3P4/8/8/4K3 w - -", ExtTerm::KnightOutpost, 0, 1},
      {"4k3/5p2/8/4N3/3P4/8/8/4K3 w - -", ExtTerm::KnightOutpost, 0, 0},
      {"4k3/8/8/4N3/8/8/8/4K3 w - -", ExtTerm::KnightOutpost, 0, 0},
      {"4k3/8/8/3p4/4b3/8/8/4K3 w - -", ExtTerm::BishopOutpost, 0, -1},
      // Tempo.
      {"4k3/8/8/8/8/8/8/R3K3 w - -", ExtTerm::Tempo, 0, 1},
      {"4k3/8/8/8/8/8/8/R3K3 b - -", ExtTerm::Tempo, 0, -1},
  };
  auto trace = std::make_unique<ExtEvalTrace>();
  for (const TermCase& c : cases) {
    const auto game = game_of(c.fen);
    ext_evaluate_trace(game->board.position, game->board.side_to_move, *trace);
    const int group = static_cast<int>(c.term);
    EXPECT_EQ(trace->coefficients[ext_term_offset(c.term) + c.entry], c.count)
        << c.fen << "  " << ExtTermGroups[group].name << "[" << c.entry << "]";
  }
}

// A weight moves the score by its count times its value: on a board of
// pawns alone (phase 0, scale whole) only the endgame value counts.
TEST_F(ExtEvalTest, AWeightMovesTheScoreByItsCount) {
  auto cache = std::make_unique<ExtEvalCache>();
  const auto game = game_of("4k3/8/8/8/3PP3/8/8/4K3 w - -");  // no pieces: phase 0
  const int index = ext_term_offset(ExtTerm::Phalanx) + 3;
  const int before = ext_evaluate(game->board.position, WHITE, *cache);
  ExtWeights[index].eg += 7;
  cache->clear();
  EXPECT_EQ(ext_evaluate(game->board.position, WHITE, *cache), before + 2 * 7);
  ExtWeights[index].mg += 100;  // phase 0: the middle-game value does not count
  cache->clear();
  EXPECT_EQ(ext_evaluate(game->board.position, WHITE, *cache), before + 2 * 7);
}

// The endgame scale and the drawn boards.
TEST_F(ExtEvalTest, DrawishEndgamesAreScaled) {
  ExtWeights = ext_hand_weights();
  const struct {
    const char* fen;
    int scale;
    bool drawn;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/R3Kb2 w - -", EXT_SCALE_FULL / 4, false},           // a rook against a bishop
      {"4k3/p7/8/8/8/8/8/2B1K3 w - -", 0, false},                           // a bishop cannot win against a pawn
      {"4k3/8/8/8/8/8/8/2N1K3 w - -", EXT_SCALE_FULL, true},                // too little to mate
      {"4k3/p7/8/8/8/8/P7/2B1Kb2 w - -", EXT_SCALE_FULL / 2, false},        // opposite bishops alone
      {"4k3/p7/8/8/8/8/P7/R1B1Kbr1 w - -", EXT_SCALE_FULL * 3 / 4, false},  // with rooks
      {"4k3/p7/8/8/8/8/P7/1B2Kb2 w - -", EXT_SCALE_FULL, false},            // bishops of one colour
      {"4k2r/8/8/8/8/8/8/Q3K3 w - -", EXT_SCALE_FULL, false},               // a queen against a rook
  };
  auto trace = std::make_unique<ExtEvalTrace>();
  auto cache = std::make_unique<ExtEvalCache>();
  for (const auto& c : cases) {
    const auto game = game_of(c.fen);
    ext_evaluate_trace(game->board.position, game->board.side_to_move, *trace);
    EXPECT_EQ(trace->drawn, c.drawn) << c.fen;
    if (c.drawn) {
      EXPECT_EQ(ext_evaluate(game->board.position, WHITE, *cache), 0) << c.fen;
    } else {
      EXPECT_EQ(trace->scale, c.scale) << c.fen;
    }
  }
}

// Walks the legal move tree below the board and checks at every node that
// the shared pawn table gives the value of a fresh computation.
void walk(Board& board, int depth, ExtEvalCache& shared, long& nodes) {
  const Position& p = board.position;
  ExtEvalCache fresh;
  ExtPawnEntry expected = ext_pawn_entry(p);
  const int value = ext_evaluate(p, board.side_to_move, shared);
  ++nodes;
  ASSERT_EQ(value, ext_evaluate(p, board.side_to_move, fresh));
  bool found = false;
  for (const ExtPawnEntry& e : shared.entries)
    if (e.white_pawns == p.sets[WHITE_PAWN] && e.black_pawns == p.sets[BLACK_PAWN] && e.kings == expected.kings) {
      ASSERT_EQ(e.mg, expected.mg);
      ASSERT_EQ(e.eg, expected.eg);
      ASSERT_EQ(e.passed[WHITE], expected.passed[WHITE]);
      ASSERT_EQ(e.passed[BLACK], expected.passed[BLACK]);
      found = true;
    }
  ASSERT_TRUE(found);
  if (depth == 0) return;
  std::vector<MoveEntry> moves(MAX_MOVES);
  const int n = generate_legal_moves(board, moves.data());
  for (int i = 0; i < n; ++i) {
    UndoRecord undo;
    save_undo(board, undo);
    make(board, moves[i].move, undo);
    walk(board, depth - 1, shared, nodes);
    unmake(board, moves[i].move, undo);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST_F(ExtEvalTest, ThePawnTableGivesTheFreshValueAtEveryNode) {
  const char* const fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
      "rnbqkbnr/pp1ppppp/8/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq c6",
  };
  auto shared = std::make_unique<ExtEvalCache>();
  long nodes = 0;
  for (const char* fen : fens) {
    const auto game = game_of(fen);
    auto board = std::make_unique<Board>(game->board);
    walk(*board, 2, *shared, nodes);
    ASSERT_FALSE(HasFatalFailure()) << fen;
  }
  EXPECT_GT(nodes, 1000);
}

}  // namespace
