// Iterative deepening, root search, alpha-beta and quiescence.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "movegen/movegen.h"

constexpr std::int16_t KING_CAPTURE_SCORE = 8190;
constexpr std::int16_t MATE_BASE = 8100;
constexpr std::int16_t DRAW_SCORE = 0;
constexpr int QS_LAST_LEVEL = -8;

// Result words left in root_moves[0] when the root has no legal move.
constexpr Move MOVE_MATED = 0x3000;
constexpr Move MOVE_STALEMATE = 0x3041;

// The root list: the first list of the move stack.  root_moves[0] is the
// search's answer.
extern MoveEntry* const root_moves;
extern unsigned iteration_depth;

// Calls of root_search, alpha_beta and quiescence; for tools only.
extern std::uint64_t search_nodes;

// Searches the current position; the answer is left in root_moves[0].
Move iterative_deepening();
std::int16_t root_search(std::int16_t alpha, std::int16_t beta);
std::int16_t alpha_beta(int depth, std::int16_t alpha, std::int16_t beta);
std::int16_t quiescence(int level, std::int16_t alpha, std::int16_t beta);
