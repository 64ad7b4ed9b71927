// The root moves taken out of an analysis.
#include "xboard/root_exclusions.h"

#include <algorithm>
#include <memory>

#include "movegen/legal.h"
#include "movegen/movegen.h"

namespace {

// True for a word of two squares of the board and perhaps a promotion
// letter (e2e4, a7a8q), the shape of a coordinate move.
bool names_squares(const std::string& word) {
  if (word.size() != 4 && word.size() != 5) return false;
  const auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  const auto rank = [](char c) { return c >= '1' && c <= '8'; };
  return file(word[0]) && rank(word[1]) && file(word[2]) && rank(word[3]);
}

}  // namespace

void RootExclusions::follow(const GameState& game) {
  if (set_ && key_ == game.board.position.key && plies_ == game.moves.size()) return;
  set_ = true;
  key_ = game.board.position.key;
  plies_ = game.moves.size();
  excluded_.clear();
}

ExclusionReply RootExclusions::apply(const GameState& game, bool exclude, const std::string& word,
                                     CastlingNotation notation) {
  follow(game);
  const auto board = std::make_unique<Board>(game.board);
  MoveEntry legal[MAX_MOVES];
  const int count = generate_legal_moves(*board, legal);
  // Step 1. "all".
  if (word == "all") {
    const std::size_t before = excluded_.size();
    excluded_.clear();
    if (exclude)
      for (int i = 0; i < count; ++i) excluded_.push_back(legal[i].move);
    return excluded_.size() != before ? ExclusionReply::Changed : ExclusionReply::Unchanged;
  }
  // Step 2. One move.
  if (!names_squares(word) && !is_castles_word(word.c_str())) return ExclusionReply::BadArgument;
  const Move move = read_move_in(game.board, word.c_str(), notation);
  if (move == 0 || !is_legal_move(*board, move)) return ExclusionReply::IllegalMove;
  const auto at = std::find(excluded_.begin(), excluded_.end(), move);
  if (exclude == (at != excluded_.end())) return ExclusionReply::Unchanged;
  if (exclude)
    excluded_.push_back(move);
  else
    excluded_.erase(at);
  return ExclusionReply::Changed;
}

bool RootExclusions::restrict_root(Board& board, SearchLimits& limits) const {
  if (excluded_.empty()) return true;
  MoveEntry legal[MAX_MOVES];
  const int count = generate_legal_moves(board, legal);
  int kept = 0;
  for (int i = 0; i < count && kept < MAX_ROOT_CHOICES; ++i)
    if (std::find(excluded_.begin(), excluded_.end(), legal[i].move) == excluded_.end())
      limits.root_choices[static_cast<std::size_t>(kept++)] = legal[i].move;
  limits.root_choice_count = kept;
  return kept > 0;
}

const char* exclusion_reply_text(ExclusionReply reply) {
  switch (reply) {
    case ExclusionReply::BadArgument:
      return "bad argument";
    case ExclusionReply::IllegalMove:
      return "illegal move";
    case ExclusionReply::Changed:
    case ExclusionReply::Unchanged:
      break;
  }
  return "";
}
