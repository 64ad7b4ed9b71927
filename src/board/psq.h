// Material-dependent piece-square tables.
//
// Sixteen constant base tables (entry 0 = a8 ... 63 = h1, from White's side;
// the king tables have 68 entries, 64..67 copying c1, g1, c8, g8 for a king on
// a castling transit square) are selected per piece kind by material_units
// through PHASE_TABLES.  A white piece on s reads T[s], a black piece T[63-s],
// a king of either colour T[king_square].  The base tables, transit entries
// included, are constant data; build_phase_tables fills PHASE_TABLES.
#pragma once

#include <array>
#include <cstdint>

#include "board/types.h"

using PieceSquareTable = const std::int16_t*;

// Rows of PHASE_TABLES, by piece kind.
constexpr int KIND_KING = static_cast<int>(PieceKind::King);
constexpr int KIND_PAWN = static_cast<int>(PieceKind::Pawn);
constexpr int KIND_KNIGHT = static_cast<int>(PieceKind::Knight);
constexpr int KIND_BISHOP = static_cast<int>(PieceKind::Bishop);
constexpr int KIND_ROOK = static_cast<int>(PieceKind::Rook);
constexpr int KIND_QUEEN = static_cast<int>(PieceKind::Queen);

// Indexed by material_units; every value an 8-bit count can take is covered
// (128..255 read the opening tables).
constexpr int PHASE_ENTRIES = 256;

extern PieceSquareTable PHASE_TABLES[6][PHASE_ENTRIES];
// Per piece code, the phase array of its kind (nullptr for code 0).
extern PieceSquareTable* const PIECE_PHASE_TABLES[13];

// Base tables, constant data of the program image.
using SquareTable = std::array<std::int16_t, 64>;
using KingTable = std::array<std::int16_t, 68>;

extern const KingTable KING_TABLE_OPENING;
extern const KingTable KING_TABLE_MIDDLE;
extern const KingTable KING_TABLE_ENDING;
extern const KingTable KING_TABLE_LATE_ENDING;
extern const SquareTable PAWN_TABLE_OPENING;
extern const SquareTable PAWN_TABLE_MIDDLE;
extern const SquareTable PAWN_TABLE_ENDING;
extern const SquareTable PAWN_TABLE_LATE_ENDING;
extern const SquareTable KNIGHT_TABLE_OPENING;
extern const SquareTable KNIGHT_TABLE_LATE;
extern const SquareTable BISHOP_TABLE_OPENING;
extern const SquareTable BISHOP_TABLE_LATE;
extern const SquareTable ROOK_TABLE_OPENING;
extern const SquareTable ROOK_TABLE_LATE;
extern const SquareTable QUEEN_TABLE_OPENING;
extern const SquareTable QUEEN_TABLE_LATE;

// Fills PHASE_TABLES by the material bands; the last step of build_tables.
void build_phase_tables();
