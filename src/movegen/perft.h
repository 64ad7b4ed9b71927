// Perft: the leaf count of the legal move tree, walked the way the search
// walks it.
//
// Lists live in a list stack of each call's own; a move counts only when the
// opponent's generator accepts the position after it (a null list proves the
// move illegal).
#pragma once

#include <cstdint>

#include "board/types.h"

// The deepest tree perft has list room for.
constexpr int PERFT_MAX_DEPTH = 70;

// Counts the leaves of the legal move tree of `depth` plies, at most
// PERFT_MAX_DEPTH (1 for depth 0;
// 0 when the side to move can capture the opponent's king).
std::uint64_t perft(Board& board, int depth);

// Counts per legal root move: writes the moves and their leaf counts (room
// for MAX_MOVES each) and returns the number of legal root moves, or -1 when
// the side to move can capture the opponent's king.  `depth` >= 1.
int perft_divide(Board& board, int depth, Move* moves, std::uint64_t* counts);
