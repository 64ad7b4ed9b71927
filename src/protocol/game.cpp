// Game moves, the engine's turn and its result lines.
#include "protocol/game.h"

#include <cstdio>
#include <cstring>

#include "board/makemove.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/zobrist.h"
#include "protocol/engine.h"
#include "protocol/log.h"
#include "protocol/search_log.h"
#include "protocol/timecontrol.h"
#include "search/draw.h"
#include "search/search.h"
#include "search/stack.h"
#include "search/tt.h"

// KeyHistory records kept free above a game move: a whole search line and the
// legality tests of the main thread.
constexpr int HISTORY_HEADROOM = PLY_STACK_SIZE + 16;
// Plies back that the repetition walk can reach: beyond 99 reversible plies
// the fifty-move rule decides without looking at keys.
constexpr int REPETITION_REACH = 100;

EngineMode engine_mode = EngineMode::AwaitMove;
bool left_book = false;
std::vector<GameMove> game_moves;

namespace {

// Move list of the main thread's legality tests (never the search's stack).
MoveEntry legal_moves[MAX_MOVES];

// Settles a castling at once: the king stands on its destination and the
// castling side's rights and pending bit are gone.
void settle_castling(Move move) {
  switch (move_kind(move)) {
    case MoveKind::BlackShortCastle:
      position.king_square[BLACK] = G8;
      position.castle_flags &= BLACK_SETTLE_MASK;
      break;
    case MoveKind::WhiteShortCastle:
      position.king_square[WHITE] = G1;
      position.castle_flags &= WHITE_SETTLE_MASK;
      break;
    case MoveKind::BlackLongCastle:
      position.king_square[BLACK] = C8;
      position.castle_flags &= BLACK_SETTLE_MASK;
      break;
    case MoveKind::WhiteLongCastle:
      position.king_square[WHITE] = C1;
      position.castle_flags &= WHITE_SETTLE_MASK;
      break;
    default:
      break;
  }
}

// Copies the game position into the snapshot that move reading uses.
void refresh_snapshot() {
  game_snapshot.ep_square = position.ep_square;
  game_snapshot.castle_flags = position.castle_flags;
  game_snapshot.white_king = position.king_square[WHITE];
  game_snapshot.black_king = position.king_square[BLACK];
  std::memcpy(game_snapshot.board, position.board, sizeof(game_snapshot.board));
  game_snapshot.side ^= 1;
}

// True when the side to move has no legal move and stands in check.
bool side_to_move_mated() { return generate_legal_moves(legal_moves) == 0 && side_to_move_in_check(); }

// The move to play when the search's answer is not a legal move: the legal
// entry of the root list with the best score, else the legal move the
// generator orders first.  0 when there is no legal move.
MoveEntry best_legal_fallback() {
  const int count = generate_legal_moves(legal_moves);
  if (count == 0) return MoveEntry{0, 0};
  const PlyRecord& root = ply_stack[0];
  const MoveEntry* best = nullptr;
  if (root.list_begin != nullptr && root.list_end != nullptr) {
    for (const MoveEntry* e = root.list_begin; e < root.list_end; ++e) {
      if (best != nullptr && e->score <= best->score) continue;
      for (int i = 0; i < count; ++i)
        if (legal_moves[i].move == e->move) {
          best = e;
          break;
        }
    }
  }
  if (best != nullptr) return *best;
  const MoveEntry* first = legal_moves;
  for (int i = 1; i < count; ++i)
    if (legal_moves[i].score > first->score) first = &legal_moves[i];
  return MoveEntry{0, first->move};
}

// Result texts, by the side to move when the game ended.
const char* mated_text() { return side_to_move == BLACK ? "1-0 {Welkor mated 0}\n" : "0-1 {Welkor mated 0}\n"; }
const char* mates_text() { return side_to_move == BLACK ? "1-0 {Welkor mates 1}\n" : "0-1 {Welkor mates 1}\n"; }
constexpr const char STALEMATE_TEXT[] = "1/2-1/2 {Draw by stalemate (1)}\n";
constexpr const char DRAW_TEXT[] = "1/2-1/2 {Draw by ...(3)}\n";

}  // namespace

void drop_stale_en_passant() {
  const unsigned ep = position.ep_square;
  if (ep == 0) return;
  if (en_passant_target_valid(ep)) return;
  if (ep < 64) position.key ^= ZobristKeys[0][ep];
  history_top->key = position.key;
  position.ep_square = 0;
  game_snapshot.ep_square = 0;
}

void keep_key_history_room() {
  const std::ptrdiff_t top = history_top - KeyHistory;
  if (top + 1 + HISTORY_HEADROOM < KEY_HISTORY_SIZE) return;
  std::ptrdiff_t keep =
      (history_top->reversible_plies < REPETITION_REACH ? history_top->reversible_plies : REPETITION_REACH) + 2;
  if (keep > top + 1) keep = top + 1;
  std::memmove(KeyHistory, history_top - (keep - 1), static_cast<std::size_t>(keep) * sizeof(KeyRecord));
  std::memset(static_cast<void*>(KeyHistory + keep), 0, static_cast<std::size_t>(top + 1 - keep) * sizeof(KeyRecord));
  history_top = KeyHistory + (keep - 1);
}

bool apply_game_move(Move move) {
  if (move == 0) return false;
  // Step 1. Make the move, with room on the key history for what follows.
  keep_key_history_room();
  game_moves.push_back(GameMove{move, {}});
  UndoRecord& undo = game_moves.back().undo;
  save_undo(undo);
  make(move, undo);
  // Step 2. A castling is final at once.
  if (is_castling(move)) settle_castling(move);
  // Step 3. The game position as the notation reader sees it.
  refresh_snapshot();
  clear_history();
  // Step 4. The new key to the log, in hexadecimal.
  log_line(std::hex, static_cast<std::uint32_t>(position.key >> 32), " ",
           static_cast<std::uint32_t>(position.key & 0xFFFFFFFFu), std::dec);
  return true;
}

void engine_turn() {
  char text[6];
  // Step 1. A book move is played without searching.
  const HashEntry* entry = tt_find(position.key, side_to_move);
  if (entry != nullptr && tt_entry_generation(*entry) == 0 && tt_move(*entry) != 0 && is_legal_move(tt_move(*entry))) {
    const Move move = tt_move(*entry);
    apply_game_move(move);
    move_to_text(text, move);
    std::printf("move %s\n", text);
    log_line("-M: move(book): ", text);
    left_book = true;
    engine_mode = EngineMode::AwaitMove;
    return;
  }

  // Step 2. The first search after the book gets more time.
  if (left_book) {
    left_book = false;
    apply_book_exit_bonus();
  }

  // Step 3. Search on the engine thread for at most the budget.
  engine_mode = EngineMode::Think;
  engine_search(SearchLimits{}, search_log);
  static_cast<void>(engine_wait(move_budget_ms));
  engine_end_thinking();

  // Step 4. Take the answer; only a legal move is ever played.
  MoveEntry answer = root_moves[0];
  if (!is_legal_move(answer.move)) answer = best_legal_fallback();

  // Step 5. Play and print it, or announce the end of the game.
  const char* result = nullptr;
  if (answer.move == 0) {
    result = side_to_move_in_check() ? mated_text() : STALEMATE_TEXT;
  } else {
    apply_game_move(answer.move);
    move_to_text(text, answer.move);
    std::printf("move %s\n", text);
    log_line("move ", text, "\tscore: ", static_cast<int>(answer.score));
    // The claim goes with every mating move, whatever its score: a table
    // entry of the same root can leave an older mate score on the move.
    if (side_to_move_mated())
      result = mates_text();
    else if (draw_by_rule(2))
      result = DRAW_TEXT;
  }
  if (result != nullptr) std::fputs(result, stdout);

  // Step 6. The GUI's move is next.
  engine_mode = EngineMode::AwaitMove;
}
