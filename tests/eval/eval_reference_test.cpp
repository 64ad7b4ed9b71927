// The evaluation against a square-by-square restatement of its rules.
//
// The reference reads only the mailbox board, the king squares, the material
// count and the piece-square tables, and decides every pawn and rook rule by
// walking files and ranks.  The engine scores whole sets of pawns at once, so
// the two share no code beyond the tables.  Positions: random placements
// (every material band, kings on both wings and on the castling transit
// squares, crowded pawn structures) and the test-suite positions together
// with every position one move later.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "board/board_helpers.h"
#include "board/psq.h"
#include "board/tables.h"
#include "eval/eval.h"
#include "eval/placement_fixture.h"
#include "eval/suite_positions.h"
#include "search/child_walk.h"
#include "search/search_helpers.h"

namespace {

// How often each rule fired in the reference, to show the positions cover it.
struct RuleCounts {
  int shelter = 0, isolated = 0, doubled = 0, passed = 0, doubled_passed = 0, rook_behind = 0, half_open = 0, open = 0,
      bishop_pair = 0, drawn = 0;
};
RuleCounts fired;

int rank_of_square(int s) { return 8 - row_of(s); }

bool holds(const Position& position, Piece code, int file, int rank) {
  return file >= 0 && file < 8 && rank >= 1 && rank <= 8 && position.board[square_of(file, rank)] == code;
}

// True when `code` stands on one of the files [first, last] at a rank for
// which `rank_ok` holds.
template <typename RankTest>
bool on_files(const Position& position, Piece code, int first, int last, RankTest rank_ok) {
  for (int f = first; f <= last; ++f)
    for (int r = 1; r <= 8; ++r)
      if (rank_ok(r) && holds(position, code, f, r)) return true;
  return false;
}

// Shelter of one colour's king, from that colour's view.
int shelter_reference(const Position& position, int side) {
  const Bitboard king = SquareBit[position.king_square[side]];
  const int back = side == WHITE ? 1 : 8;
  const int pawn_rank = side == WHITE ? 2 : 7;
  const Piece rook = side == WHITE ? WHITE_ROOK : BLACK_ROOK;
  const Piece pawn = side == WHITE ? WHITE_PAWN : BLACK_PAWN;
  struct Wing {
    int first, last, corner_first, corner_last;
  };
  int sum = 0;
  for (const Wing w : {Wing{5, 7, 6, 7}, Wing{0, 2, 0, 1}}) {
    bool king_there = false, rook_there = false;
    for (int f = w.first; f <= w.last; ++f) {
      king_there |= (king & SquareBit[square_of(f, back)]) != 0;
      rook_there |= holds(position, rook, f, back);
    }
    if (!king_there || rook_there) continue;
    for (int f = w.first; f <= w.last; ++f) sum += holds(position, pawn, f, pawn_rank) ? 4 : 0;
    if (holds(position, pawn, w.corner_first, pawn_rank) || holds(position, pawn, w.corner_last, pawn_rank)) sum += 2;
    ++fired.shelter;
  }
  return sum;
}

// The structure terms of the pawn on `s`, from its colour's view.
int pawn_reference(const Position& position, int side, int s) {
  const Piece own = side == WHITE ? WHITE_PAWN : BLACK_PAWN;
  const Piece theirs = side == WHITE ? BLACK_PAWN : WHITE_PAWN;
  const Piece rook = side == WHITE ? WHITE_ROOK : BLACK_ROOK;
  const int f = file_of(s), r = rank_of_square(s);
  const auto ahead = [&](int rank) { return side == WHITE ? rank > r : rank < r; };
  const auto behind = [&](int rank) { return side == WHITE ? rank < r : rank > r; };
  const auto any = [](int) { return true; };
  const int advance = side == WHITE ? r - 1 : 8 - r;

  int v = 0;
  if (!on_files(position, own, f - 1, f - 1, any) && !on_files(position, own, f + 1, f + 1, any)) {
    v -= 20;
    ++fired.isolated;
  }
  const bool their_pawn_ahead = on_files(position, theirs, f - 1, f + 1, ahead);
  if (on_files(position, own, f, f, ahead) || on_files(position, own, f, f, behind)) {
    v -= 8;
    ++fired.doubled;
    if (!on_files(position, own, f, f, ahead) && !their_pawn_ahead) {
      v += 8 * advance;
      ++fired.doubled_passed;
    }
  } else if (!their_pawn_ahead) {
    v += 8 * advance;
    ++fired.passed;
    if (on_files(position, rook, f, f, behind)) {
      v += 15;
      ++fired.rook_behind;
    }
  }
  return v;
}

// The file terms of the rook on `s`, from its colour's view.
int rook_reference(const Position& position, int side, int s) {
  const Piece own = side == WHITE ? WHITE_PAWN : BLACK_PAWN;
  const Piece theirs = side == WHITE ? BLACK_PAWN : WHITE_PAWN;
  const int f = file_of(s);
  const auto any = [](int) { return true; };
  if (on_files(position, own, f, f, any)) return 0;
  if (on_files(position, theirs, f, f, any)) {
    ++fired.half_open;
    return 8;
  }
  ++fired.open;
  return 16;
}

// The evaluation rules, square by square, from the side to move's view.
int reference_evaluate(const Position& p, unsigned side_to_move) {
  const unsigned u = p.material_units;
  bool pawns = false;
  for (int s = 0; s < 64; ++s) pawns |= p.board[s] == WHITE_PAWN || p.board[s] == BLACK_PAWN;
  if (u < 4 && !pawns) {
    ++fired.drawn;
    return 0;
  }

  const PieceSquareTable king = PHASE_TABLES[KIND_KING][u];
  int score = king[p.king_square[WHITE]] - king[p.king_square[BLACK]];
  if (u >= 36) score += shelter_reference(p, WHITE) - shelter_reference(p, BLACK);

  bool bishop_on[2][2] = {};  // [colour][square colour]
  for (int s = 0; s < 64; ++s) {
    const Piece code = p.board[s];
    if (code == EMPTY) continue;
    const int side = code & 1;
    const int sign = side == WHITE ? 1 : -1;
    const int entry = side == WHITE ? s : 63 - s;
    int v = 0;
    switch (code) {
      case WHITE_PAWN:
      case BLACK_PAWN:
        v = PHASE_TABLES[KIND_PAWN][u][entry] + 100 + pawn_reference(p, side, s);
        break;
      case WHITE_KNIGHT:
      case BLACK_KNIGHT:
        v = PHASE_TABLES[KIND_KNIGHT][u][entry] + 310;
        break;
      case WHITE_BISHOP:
      case BLACK_BISHOP:
        v = PHASE_TABLES[KIND_BISHOP][u][entry] + 315;
        bishop_on[side][(file_of(s) + rank_of_square(s)) % 2] = true;  // by square colour
        break;
      case WHITE_ROOK:
      case BLACK_ROOK:
        v = PHASE_TABLES[KIND_ROOK][u][entry] + 500 + rook_reference(p, side, s);
        break;
      default:
        v = PHASE_TABLES[KIND_QUEEN][u][entry] + 920;
        break;
    }
    score += sign * v;
  }
  for (int side : {BLACK, WHITE}) {
    if (bishop_on[side][0] && bishop_on[side][1]) {
      score += side == WHITE ? 12 : -12;
      ++fired.bishop_pair;
    }
  }
  if (side_to_move == BLACK) score = -score;
  return std::clamp(score, -32767, 32767);
}

// A random placement: kings anywhere (wings and corners often), pawns in
// clusters so that doubled, isolated and passed pawns all come up, and a
// random number of pieces.
std::string random_placement(std::mt19937& rng, int& white_king, int& black_king) {
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  char board[64];
  std::fill(board, board + 64, '.');
  constexpr int WING_SQUARES[] = {G1, H1, F1, C1, B1, A1, G8, H8, F8, C8, B8, A8};
  white_king = pick(3) == 0 ? WING_SQUARES[pick(6)] : pick(64);
  do black_king = pick(3) == 0 ? WING_SQUARES[6 + pick(6)] : pick(64);
  while (black_king == white_king);
  board[white_king] = 'K';
  board[black_king] = 'k';

  // Pawns: a few files per side, one to three pawns on each, ranks 2 to 7
  // (now and then 1 or 8, which a set-up text allows).
  for (const char pawn : {'P', 'p'}) {
    const int files = pick(7);
    for (int i = 0; i < files; ++i) {
      const int file = pick(8);
      const int count = 1 + pick(3);
      for (int j = 0; j < count; ++j) {
        const int rank = pick(20) == 0 ? 1 + 7 * pick(2) : 2 + pick(6);
        const int s = square_of(file, rank);
        if (board[s] == '.') board[s] = pawn;
      }
    }
  }
  // Pieces: rooks on the back ranks often, the rest anywhere.
  const int pieces = pick(14);
  for (int i = 0; i < pieces; ++i) {
    const char letter = "NBRQnbrq"[pick(8)];
    int s = pick(64);
    if ((letter == 'R' || letter == 'r') && pick(2) == 0) s = square_of(pick(8), letter == 'R' ? 1 : 8);
    if (board[s] == '.') board[s] = letter;
  }
  return eval_fixture::placement_text(board);
}

class EvalReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::prepare();
    fired = RuleCounts{};
  }
};

TEST_F(EvalReferenceTest, RandomPlacementsScoreAsTheRulesSay) {
  std::mt19937 rng(20240607);
  int compared = 0, with_units_36 = 0, low_units = 0;
  for (int i = 0; i < 20000; ++i) {
    int white_king = 0, black_king = 0;
    const std::string placement = random_placement(rng, white_king, black_king);
    Position position = eval_fixture::place(placement);
    const unsigned side = static_cast<unsigned>(rng() % 2);
    // A king that has just castled stands on its transit square.
    if (rng() % 8 == 0 && (white_king == G1 || white_king == C1))
      position.king_square[WHITE] = white_king == G1 ? TRANSIT_WHITE_SHORT : TRANSIT_WHITE_LONG;
    if (rng() % 8 == 0 && (black_king == G8 || black_king == C8))
      position.king_square[BLACK] = black_king == G8 ? TRANSIT_BLACK_SHORT : TRANSIT_BLACK_LONG;
    ASSERT_EQ(evaluate(position, side), reference_evaluate(position, side))
        << placement << (side == WHITE ? " w" : " b") << " kings " << int{position.king_square[WHITE]} << " "
        << int{position.king_square[BLACK]};
    ++compared;
    with_units_36 += position.material_units >= 36;
    low_units += position.material_units < 15;
  }
  EXPECT_EQ(compared, 20000);
  EXPECT_GT(with_units_36, 1000);
  EXPECT_GT(low_units, 1000);
  EXPECT_GT(fired.shelter, 100);
  EXPECT_GT(fired.isolated, 1000);
  EXPECT_GT(fired.doubled, 1000);
  EXPECT_GT(fired.passed, 1000);
  EXPECT_GT(fired.doubled_passed, 100);
  EXPECT_GT(fired.rook_behind, 100);
  EXPECT_GT(fired.half_open, 100);
  EXPECT_GT(fired.open, 100);
  EXPECT_GT(fired.bishop_pair, 100);
  EXPECT_GT(fired.drawn, 10);
}

TEST_F(EvalReferenceTest, SuitePositionsAndTheirChildrenScoreAsTheRulesSay) {
  int compared = 0;
  GameState game;
  for (const char* name : {"perft.epd", "wac.epd", "bk.epd"}) {
    const std::vector<eval_fixture::Fen> positions = eval_fixture::read_positions(name);
    ASSERT_FALSE(positions.empty()) << name;
    for (const eval_fixture::Fen& f : positions) {
      const std::string fen = f.text();
      ASSERT_TRUE(kit::read_game(game, fen)) << fen;
      const Board& root = game.board;
      ASSERT_EQ(evaluate(root.position, root.side_to_move), reference_evaluate(root.position, root.side_to_move))
          << fen;
      ++compared;
      // The children as the search reaches them: made on a worker's copy.
      const auto worker = kit::worker_for(root);
      const Board& board = worker->board;
      const int children = for_each_child(*worker, [&](Move move) {
        EXPECT_EQ(evaluate(board.position, board.side_to_move), reference_evaluate(board.position, board.side_to_move))
            << fen << " after move " << kit::move_text(move);
        ++compared;
      });
      EXPECT_GT(children, 0) << fen;
    }
  }
  EXPECT_GT(compared, 5000);
  EXPECT_GT(fired.passed, 100);
  EXPECT_GT(fired.shelter, 100);
}

}  // namespace
