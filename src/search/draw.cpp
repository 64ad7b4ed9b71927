// Draws by rule: too little material, the fifty-move rule and repetitions.
#include "search/draw.h"

#include <algorithm>

#include "board/material.h"
#include "board/zobrist.h"

namespace {

constexpr std::uint16_t FIFTY_MOVE_PLIES = 100;

// Decides the counter and repetition rules for a position with key `key` and
// counter `plies` whose record is (or would be) history[top]: the earlier
// positions with the same side to move are top - 2, top - 4, ...  It takes
// `count` earlier occurrences, or one no more than `inside` records back.
bool drawn_by_counter_or_repetition(const KeyRecord* history, std::uint64_t key, unsigned plies, int top,
                                    std::uint8_t count, int inside = 0) {
  if (plies < 4) return false;
  if (plies >= FIFTY_MOVE_PLIES) return true;
  // The counter never exceeds the record's index; the walk is kept inside the
  // history even should that ever fail.
  const int limit = std::min(static_cast<int>(plies), top);
  unsigned found = 0;
  for (int distance = 2; distance <= limit; distance += 2) {
    if (history[top - distance].key == key && (distance <= inside || ++found >= count)) return true;
  }
  return false;
}

// Decides every rule for the position on the board, repetitions counted as
// drawn_by_counter_or_repetition counts them.
bool board_drawn(const Board& board, std::uint8_t count, int inside) {
  if (too_little_material(board.position)) return true;
  const KeyRecord* top = board.history_top;
  return drawn_by_counter_or_repetition(board.key_history, top->key, top->reversible_plies, board.history_depth(),
                                        count, inside);
}

}  // namespace

// Tests the position on the board for a draw by rule.
bool draw_by_rule(const Board& board, std::uint8_t count) { return board_drawn(board, count, 0); }

// Tests the position on the board for a draw by rule as the extended search
// counts repetitions.
bool draw_in_search(const Board& board, int ply) { return board_drawn(board, ply <= 1 ? 1 : 2, ply); }

// Tests the position a quiet move would produce for a draw by rule.  The new
// position is looked at as a record above the top of the history without
// being written there, so a full history is never overrun.
bool repeats_after(const Board& board, Move move, std::uint8_t count) {
  if (move == 0 || move_kind(move) != MoveKind::Quiet) return false;
  const Position& position = board.position;
  const unsigned side_to_move = board.side_to_move;
  if (too_little_material(position)) return true;
  const Square from = move_from(move);
  const Square to = move_to(move);
  const Piece piece =
      from == position.king_square[side_to_move] ? piece_of(side_to_move, PieceKind::King) : position.board[from];
  const std::uint64_t key = position.key ^ ZobristKeys[piece][from] ^ ZobristKeys[piece][to];
  return drawn_by_counter_or_repetition(board.key_history, key, board.history_top->reversible_plies + 1u,
                                        board.history_depth() + 1, count);
}
