// Draws by rule: repetition, the fifty-move rule and too little material.
#pragma once

#include <cstdint>

#include "board/types.h"

// True when the board's position has occurred `count` times before
// since the last irreversible move, the fifty-move counter has reached 100,
// or too little material is left.
[[nodiscard]] bool draw_by_rule(const Board& board, std::uint8_t count);
// The test of the extended search for the board's position `ply` plies below
// the root: one earlier occurrence is enough when it lies on the line from
// the root (the side that repeated can repeat again) or when the node lies
// right below the root; before the root it takes two.
[[nodiscard]] bool draw_in_search(const Board& board, int ply);
// The same test as draw_by_rule for the position a quiet move would produce.
[[nodiscard]] bool repeats_after(const Board& board, Move move, std::uint8_t count);
