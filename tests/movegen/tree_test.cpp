// Oracles over the trees of every reference position: make and unmake
// round trips with consistent sets and keys, check detection against a
// board walk, and the evasion lists against the full lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "board/attacks.h"
#include "movegen_support.h"

namespace {

using namespace movegen_test;

constexpr std::uint16_t RIGHT_BITS = WhiteShort | WhiteLong | BlackShort | BlackLong;

// Checks what make must leave behind: consistent sets, the incremental key
// equal to the key from scratch, the key history record.
::testing::AssertionResult after_make(const Board& board, Move move, const Board& before, std::uint16_t setup_rights) {
  const Position& position = board.position;
  if (auto r = kit::position_ok(board, setup_rights); !r) return r << " after move " << entry_text(MoveEntry{0, move});
  if (position.key != scratch_key(position, setup_rights))
    return ::testing::AssertionFailure() << "key differs from the key from scratch after "
                                         << entry_text(MoveEntry{0, move});
  if (board.history_depth() != before.history_depth() + 1)
    return ::testing::AssertionFailure() << "history_top not advanced";
  if (board.history_top->key != position.key) return ::testing::AssertionFailure() << "history key";
  if ((board.history_top - 1)->move != move) return ::testing::AssertionFailure() << "history move";
  if (board.side_to_move != (before.side_to_move ^ 1)) return ::testing::AssertionFailure() << "side_to_move";
  return ::testing::AssertionSuccess();
}

using MakeUnmake = MovegenTest;

TEST_F(MakeUnmake, RoundTripsEveryMoveOfEveryReferencePositionAtDepthsOneAndTwo) {
  const auto cases = read_perft_file();
  long moves_checked = 0;
  for (const PerftCase& c : cases) {
    SCOPED_TRACE(c.fen);
    set_up(c.fen);
    const std::uint16_t rights = position.castle_flags & RIGHT_BITS;
    ASSERT_EQ(position.key, scratch_key(position, rights));
    const std::vector<MoveEntry> root = generate(board, GEN_ALL);
    const Board root_state = board;
    for (const MoveEntry& first : root) {
      play(first.move);
      ASSERT_TRUE(after_make(board, first.move, root_state, rights));
      bool refused = false;
      const std::vector<MoveEntry> replies = generate(board, GEN_ALL, nullptr, &refused);
      const Board child_state = board;
      for (const MoveEntry& second : replies) {
        play(second.move);
        ASSERT_TRUE(after_make(board, second.move, child_state, rights));
        take_back();
        ASSERT_TRUE(same_board(child_state, board, entry_text(first) + " " + entry_text(second)));
        ++moves_checked;
      }
      take_back();
      ASSERT_TRUE(same_board(root_state, board, entry_text(first)));
      ++moves_checked;
    }
  }
  EXPECT_GT(moves_checked, 50000);
}

// Does the piece on `from` attack square `target`? (board walk)
bool piece_attacks_square(const Position& position, unsigned from, unsigned target) {
  const Piece p = piece_on(position, from);
  if (p == EMPTY) return false;
  const int df = file_of(target) - file_of(from), dr = row_of(target) - row_of(from);
  const int type = (p + 1) / 2;  // 1 pawn, 2 knight, 3 bishop, 4 rook, 5 queen, 6 king
  switch (type) {
    case 1:
      return std::abs(df) == 1 && dr == ((p & 1) ? -1 : 1);
    case 2:
      return std::abs(df * dr) == 2;
    case 6:
      return std::max(std::abs(df), std::abs(dr)) == 1;
    default:
      break;
  }
  const bool straight = df == 0 || dr == 0;
  const bool diagonal = std::abs(df) == std::abs(dr);
  if ((df == 0 && dr == 0) || (type == 3 && !diagonal) || (type == 4 && !straight) || (!straight && !diagonal))
    return false;
  const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
  for (int f = file_of(from) + sf, r = row_of(from) + sr;
       f != static_cast<int>(file_of(target)) || r != static_cast<int>(row_of(target)); f += sf, r += sr)
    if (piece_on(position, 8 * r + f) != EMPTY) return false;
  return true;
}

// The legal moves of a list, by the engine's own test, sorted.
std::vector<Move> legal_moves(GameState& game, const std::vector<MoveEntry>& list) {
  std::vector<Move> out;
  for (const MoveEntry& e : list)
    if (legal_by_generator(game, e.move)) out.push_back(e.move);
  std::sort(out.begin(), out.end());
  return out;
}

struct TreeStats {
  long nodes = 0;
  long checks = 0;
  long double_checks = 0;
};

void walk_children(GameState& game, const std::vector<MoveEntry>& list, int depth, TreeStats& stats);

// Walks the legal tree; at every node checks detect_check against the board
// walk and, in check, the evasion list against the full list.
void walk(GameState& game, int depth, Move last, TreeStats& stats) {
  Board& board = game.board;
  const Position& position = board.position;
  ++stats.nodes;
  CheckInfo info{};
  const std::uint8_t kind = detect_check(board, info, last);
  const bool in_check = brute_in_check(board);
  ASSERT_EQ(kind != 0, in_check) << "after " << entry_text(MoveEntry{0, last});
  ASSERT_EQ(kind, info.check_kind);
  // The same answer as the attack test of the board code.
  ASSERT_EQ(in_check, king_in_check(position, board.side_to_move));
  const unsigned king = real_king(position.king_square[board.side_to_move]);
  if (in_check) {
    ++stats.checks;
    ASSERT_NE(info.checkers, 0u);
    for (Bitboard b = info.checkers; b; b &= b - 1)
      ASSERT_TRUE(piece_attacks_square(position, lowest_square(b), king))
          << "false checker after " << entry_text(MoveEntry{0, last});
    if (info.checker_square == DOUBLE_CHECKER) {
      ++stats.double_checks;
      ASSERT_EQ(popcount(info.checkers), 2);
      ASSERT_EQ(info.check_line, 0u);
      ASSERT_GE(info.check_kind, 4);
    } else {
      ASSERT_EQ(info.checkers, SquareBit[static_cast<unsigned>(info.checker_square)]);
      const Piece checker = position.board[static_cast<unsigned>(info.checker_square)];
      const int type = (checker + 1) / 2;
      if (type == 1) {
        ASSERT_EQ(info.check_kind, CHECK_PAWN);
      }
      if (type == 2) {
        ASSERT_EQ(info.check_kind, CHECK_KNIGHT);
      }
      if (type >= 3) {
        const bool straight = file_of(king) == file_of(static_cast<unsigned>(info.checker_square)) ||
                              row_of(king) == row_of(static_cast<unsigned>(info.checker_square));
        ASSERT_EQ(info.check_kind, straight ? CHECK_STRAIGHT : CHECK_DIAGONAL);
        ASSERT_NE(info.check_line & SquareBit[king], 0u);
      }
    }
  }

  bool refused = false;
  const std::vector<MoveEntry> all = generate(board, GEN_ALL, nullptr, &refused);
  ASSERT_FALSE(refused);
  if (in_check) {
    // The evasions keep every legal answer, and only answers.
    CheckInfo copy = info;
    const std::vector<MoveEntry> evasions = generate(board, GEN_EVASIONS, &copy, &refused);
    ASSERT_FALSE(refused);
    ASSERT_EQ(legal_moves(game, evasions), legal_moves(game, all)) << "after " << entry_text(MoveEntry{0, last});
  }
  if (depth == 0) return;
  walk_children(game, all, depth, stats);
}

// Makes every move of `list` and walks below each legal one.
void walk_children(GameState& game, const std::vector<MoveEntry>& list, int depth, TreeStats& stats) {
  static MoveEntry probe[MAX_MOVES];
  for (const MoveEntry& e : list) {
    kit::play(game, e.move);
    // The opponent's generator decides legality (and settles a castling, as
    // it does in the search).
    if (generate_all(game.board, probe) != nullptr) walk(game, depth - 1, e.move, stats);
    kit::take_back(game);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

using CheckDetection = MovegenTest;

TEST_F(CheckDetection, AgreesWithABoardWalkOverTheReferenceTrees) {
  const auto cases = read_perft_file();
  TreeStats stats;
  for (const PerftCase& c : cases) {
    SCOPED_TRACE(c.fen);
    set_up(c.fen);
    const Board before = board;
    const int depth = c.counts.size() >= 3 && c.counts[2] <= 200000 ? 3 : 2;
    walk_children(game, generate(board, GEN_ALL), depth, stats);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(same_board(before, board, "after the walk"));
  }
  std::printf("tree nodes %ld, checks %ld, double checks %ld\n", stats.nodes, stats.checks, stats.double_checks);
  EXPECT_GT(stats.nodes, 1000000);
  EXPECT_GT(stats.checks, 10000);
  EXPECT_GT(stats.double_checks, 10);
}

}  // namespace
