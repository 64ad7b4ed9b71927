// Game moves, a new game and the engine's turn.
#include "engine/game.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/zobrist.h"
#include "book/book.h"
#include "engine/engine_thread.h"
#include "engine/game_end.h"
#include "engine/log.h"
#include "engine/pv_text.h"
#include "engine/setup.h"
#include "engine/strength.h"
#include "search/draw.h"
#include "search/search.h"
#include "search/stack.h"
#include "search/tt.h"

// Key history records kept free above a game move: a whole search line and the
// legality tests of the main thread.
constexpr int HISTORY_HEADROOM = PLY_STACK_SIZE + 16;
// Plies back that the repetition walk can reach: beyond 99 reversible plies
// the fifty-move rule decides without looking at keys.
constexpr int REPETITION_REACH = 100;

namespace {

// Settles a castling at once: the king stands on its destination and the
// castling side's rights and pending bit are gone.
void settle_castling(Position& position, Move move) {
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

// Copies the game position into the snapshot that move reading uses; the
// snapshot's side is left as it is.
void copy_position_to_snapshot(Board& board) {
  const Position& position = board.position;
  GameSnapshot& snapshot = board.snapshot;
  snapshot.ep_square = position.ep_square;
  snapshot.castle_flags = position.castle_flags;
  snapshot.white_king = position.king_square[WHITE];
  snapshot.black_king = position.king_square[BLACK];
  std::memcpy(snapshot.board, position.board, sizeof(snapshot.board));
}

// Copies the game position into the snapshot after a game move: the other
// side is on move there.
void refresh_snapshot(Board& board) {
  copy_position_to_snapshot(board);
  board.snapshot.side ^= 1;
}

// Lays the key history down as it stood when the game had its first `kept`
// moves: the records of the moves below, as far down as the history then
// reached, and the record of the position itself on top.  `next` is the
// move that was played from that position.
void restore_key_history(Board& board, const std::vector<GameMove>& moves, std::size_t kept, const GameMove& next) {
  const auto depth = static_cast<std::size_t>(next.history_depth);
  // The history holds the game's records from its setup on, or the latest
  // of them after a compaction: never more than there were moves.
  assert(depth <= kept);
  const std::size_t first = kept - depth;
  for (std::size_t i = 0; i < depth; ++i) board.key_history[i] = moves[first + i].from;
  board.key_history[depth] = next.from;
  // The move made from the top position is not made yet.
  board.key_history[depth].move = 0;
  std::memset(static_cast<void*>(board.key_history + depth + 1), 0,
              static_cast<std::size_t>(KEY_HISTORY_SIZE - 1 - static_cast<int>(depth)) * sizeof(KeyRecord));
  board.history_top = board.key_history + depth;
}

// The move to play when the search's answer is not a legal move: the legal
// entry of the root list with the best score, else the legal move the
// generator orders first.  0 when there is no legal move.
MoveEntry best_legal_fallback(Board& board, const PlyRecord& root) {
  MoveEntry legal_moves[MAX_MOVES];
  const int count = generate_legal_moves(board, legal_moves);
  if (count == 0) return MoveEntry{0, 0};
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

}  // namespace

GameStart start_game(Engine& engine, GameState& game, const char* text, bool load_book) {
  GameStart start;
  start.setup = set_position(game, text, fen_castling(engine));
  if (!start.setup) return start;
  start.book_fault = prepare_game_tables(engine.book, game, load_book && !engine.chess960);
  engine.thread.clear_history();
  return start;
}

void drop_stale_en_passant(Board& board) {
  Position& position = board.position;
  const unsigned ep = position.ep_square;
  if (ep == 0) return;
  if (en_passant_target_valid(position, board.side_to_move, ep)) return;
  if (ep < 64) position.key ^= ZobristKeys[0][ep];
  board.history_top->key = position.key;
  position.ep_square = 0;
  board.snapshot.ep_square = 0;
}

void keep_key_history_room(Board& board) {
  KeyRecord* const history = board.key_history;
  const std::ptrdiff_t top = board.history_depth();
  if (top + 1 + HISTORY_HEADROOM < KEY_HISTORY_SIZE) return;
  const unsigned plies = board.history_top->reversible_plies;
  std::ptrdiff_t keep = (plies < REPETITION_REACH ? plies : REPETITION_REACH) + 2;
  if (keep > top + 1) keep = top + 1;
  std::memmove(history, board.history_top - (keep - 1), static_cast<std::size_t>(keep) * sizeof(KeyRecord));
  std::memset(static_cast<void*>(history + keep), 0, static_cast<std::size_t>(top + 1 - keep) * sizeof(KeyRecord));
  board.history_top = history + (keep - 1);
}

void log_game_key(const Board& board) {
  const std::uint64_t key = board.position.key;
  log_line(std::hex, static_cast<std::uint32_t>(key >> 32), " ", static_cast<std::uint32_t>(key & 0xFFFFFFFFu),
           std::dec);
}

Move read_move_word(const Board& board, const char* word) {
  const std::size_t length = std::strlen(word);
  if (length != 4 && length != 5) return 0;
  char text[6] = {};
  std::memcpy(text, word, length);
  if (length == 5) text[4] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[4])));
  const Move move = parse_coordinate_move(board, text);
  return length == 4 || is_promotion(move) ? move : 0;
}

bool apply_game_move(Engine& engine, GameState& game, Move move) {
  if (!play_game_move(game, move)) return false;
  engine.thread.clear_history();
  // The new key to the log, in hexadecimal.
  log_game_key(game.board);
  return true;
}

bool play_game_move(GameState& game, Move move) {
  if (move == 0) return false;
  Board& board = game.board;
  // Step 1. Make the move, with room on the key history for what follows;
  // the move keeps what a take-back needs.
  const int history_depth = board.history_depth();
  keep_key_history_room(board);
  game.moves.push_back(GameMove{move, {}});
  GameMove& played = game.moves.back();
  played.history_depth = history_depth;
  played.side = board.side_to_move;
  played.left_book = game.left_book;
  save_undo(board, played.undo);
  make(board, move, played.undo);
  played.from = board.history_top[-1];
  // Step 2. A castling is final at once.
  if (is_castling(move)) settle_castling(board.position, move);
  // Step 3. The game position as the notation reader sees it.
  refresh_snapshot(board);
  return true;
}

void play_board_move(Board& board, Move move) {
  keep_key_history_room(board);
  UndoRecord undo;
  save_undo(board, undo);
  make(board, move, undo);
  if (is_castling(move)) settle_castling(board.position, move);
  refresh_snapshot(board);
}

Move expected_reply(const Engine& engine, GameState& game) {
  Board& board = game.board;
  const SearchWorker& worker = engine.thread.worker();
  const Move played = game.moves.empty() ? 0 : game.moves.back().move;
  // Step 1. The principal variation, when it begins with the move played.
  char pv[PV_BUFFER_SIZE];
  thinking_pv(worker.pv, pv);
  char played_text[6];
  move_to_text(played_text, played);
  const std::size_t first = std::strcspn(pv, " ");
  if (played != 0 && first == std::strlen(played_text) && std::strncmp(pv, played_text, first) == 0 &&
      pv[first] == ' ') {
    char word[6] = {};
    const char* second = pv + first + 1;
    const std::size_t length = std::strcspn(second, " ");
    if (length < sizeof(word)) std::memcpy(word, second, length);
    const Move reply = parse_coordinate_move_live(board, word);
    if (reply != 0 && is_legal_move(board, reply)) return reply;
  }
  // Step 2. The table's move.
  const TableRead read = tt_read(board.position.key, board.side_to_move);
  const Move move = tt_move(read.entry);
  if (read.slot >= 0 && move != 0 && is_legal_move(board, move)) return move;
  return 0;
}

bool take_back_plies(Engine& engine, GameState& game, int plies) {
  if (plies < 1 || static_cast<std::size_t>(plies) > game.moves.size()) return false;
  Board& board = game.board;
  const std::size_t kept = game.moves.size() - static_cast<std::size_t>(plies);
  const GameMove next = game.moves[kept];

  // Step 1. The position: each move taken back with its own undo record by
  // the side that played it.  Unmake steps the history top down one record;
  // the history is laid anew in step 2, so it stands on its first record.
  while (game.moves.size() > kept) {
    const GameMove& last = game.moves.back();
    board.side_to_move = last.side ^ 1u;
    board.history_top = board.key_history + 1;
    unmake(board, last.move, last.undo);
    game.moves.pop_back();
  }

  // Step 2. The key history as it stood before the first move taken back.
  restore_key_history(board, game.moves, kept, next);

  // Step 3. The GUI's view: one side change per ply taken back.
  copy_position_to_snapshot(board);
  board.snapshot.side ^= static_cast<std::uint32_t>(plies & 1);

  // Step 4. The book: the engine's last move then, and the entries the
  // searches since may have overwritten.
  game.left_book = kept > 0 && game.moves[kept - 1].left_book;
  rewrite_book_entries(engine.book);

  // Step 5. The search history starts afresh, as after a game move.
  engine.thread.clear_history();
  log_game_key(board);
  return true;
}

MoveEntry engine_answer(const Engine& engine, Board& board) {
  if (const std::optional<MoveEntry> pick = strength_answer(engine); pick && is_legal_move(board, pick->move))
    return *pick;
  const SearchWorker& worker = engine.thread.worker();
  MoveEntry answer = worker.root_moves()[0];
  if (!is_legal_move(board, answer.move)) answer = best_legal_fallback(board, worker.ply_stack[0]);
  return answer;
}

std::uint32_t game_move_number(const GameState& game) {
  const std::size_t plies = game.moves.size();
  const std::uint32_t first_side = plies == 0 ? game.board.side_to_move : game.moves.front().side;
  return game.first_move_number + static_cast<std::uint32_t>((plies + (first_side == BLACK ? 1 : 0)) / 2);
}

TurnStart engine_begin_turn(Engine& engine, GameState& game, SearchObserver& observer) {
  Board& board = game.board;
  // Step 1. A book move is played without searching.
  if (const PolyglotTurnMove book = polyglot_turn_move(engine.book, board); book.move != 0) {
    game.left_book = true;
    apply_game_move(engine, game, book.move);
    log_line("-M: ", book.log);
    return TurnStart{book.move, std::nullopt};
  }
  if (const Move move = table_book_move(board); move != 0) {
    char text[6];
    game.left_book = true;
    apply_game_move(engine, game, move);
    move_to_text(text, move);
    log_line("-M: move(book): ", text);
    return TurnStart{move, std::nullopt};
  }

  // Step 2. The budget for this move of the game (the moves-left rule counts
  // from it); the first search after the book gets more time.
  ClockState& clock = engine.clock;
  clock.move_number = game_move_number(game);
  clock.rule = clock_rule(engine.settings.search);
  ClockState think = clock;
  think.book_exit = game.left_book;
  game.left_book = false;

  // Step 3. Search on the engine thread.
  SearchLimits limits = move_search_limits(engine.settings);
  SearchObserver& searched = strength_prepare(engine, board, limits, observer);
  engine.thread.search(board, limits, searched);
  ThinkPlan plan = plan_think(think);
  plan.hold_ms = strength_hold_ms(engine, board, plan);
  return TurnStart{0, plan};
}

TurnEnd engine_finish_turn(Engine& engine, GameState& game) {
  Board& board = game.board;
  engine.thread.stop();

  // Step 1. Take the answer; only a legal move is ever played.
  TurnEnd end;
  end.answer = engine_answer(engine, board);

  // Step 2. Play it, or find how the game ended.
  if (end.answer.move == 0) {
    end.outcome = outcome_without_move(board);
    return end;
  }
  char text[6];
  apply_game_move(engine, game, end.answer.move);
  move_to_text(text, end.answer.move);
  log_line("move ", text, "\tscore: ", static_cast<int>(end.answer.score));
  end.outcome = outcome_after_move(board);
  return end;
}

void engine_abandon_turn(Engine& engine) { engine.thread.stop(); }

GameOutcome engine_turn(Engine& engine, GameState& game, SearchObserver& observer) {
  const TurnStart start = engine_begin_turn(engine, game, observer);
  if (!start.plan) return GameOutcome{};
  static_cast<void>(engine.thread.wait(start.plan->budget_ms));
  end_thinking(engine.thread, *start.plan);
  return engine_finish_turn(engine, game).outcome;
}
