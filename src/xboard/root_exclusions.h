// The root moves the GUI takes out of the engine's analysis and puts back
// ("exclude MOVE", "include MOVE", "exclude all", "include all"), for one
// position: once the game reaches another (a move, an undo, "new",
// "setboard"), every move is in again.  The set is kept as the legal moves
// excluded; none excluded leaves the search free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/game_state.h"
#include "frontend/castling_text.h"
#include "search/search.h"

// What an exclude or include did.
enum class ExclusionReply : std::uint8_t { Changed, Unchanged, BadArgument, IllegalMove };

class RootExclusions {
 public:
  // Takes the game's position as the set's: another position than the one
  // the set was made in includes every move again.
  void follow(const GameState& game);
  // Every move in again: the game has been set up anew ("new", "setboard",
  // a take-back), even in the same position.
  void clear() { excluded_.clear(); }
  // "exclude WORD" (exclude true) or "include WORD" for the game's
  // position, WORD a move in `notation` or "all".  A word that names no
  // square pair is a bad argument, a move that is not legal here an illegal
  // one; neither changes the set.
  [[nodiscard]] ExclusionReply apply(const GameState& game, bool exclude, const std::string& word,
                                     CastlingNotation notation);
  // Writes the moves left in to the limits' root choices (nothing when none
  // is excluded); false when every legal move is excluded.
  [[nodiscard]] bool restrict_root(Board& board, SearchLimits& limits) const;
  [[nodiscard]] bool any() const { return !excluded_.empty(); }

 private:
  std::uint64_t key_ = 0;
  std::size_t plies_ = 0;
  bool set_ = false;
  std::vector<Move> excluded_;
};

// The text of an exclude or include that changed nothing for a fault
// ("bad argument", "illegal move"); empty otherwise.
[[nodiscard]] const char* exclusion_reply_text(ExclusionReply reply);
