// Piece-square tables and their selection by the material left on the board.
#include "board/psq.h"

#include <array>

namespace {

using Row4 = std::array<std::int16_t, 4>;

// Expands eight rows of files a..d (rank 8 first) into a full table; files
// e..h repeat d..a, so the table is symmetric between the two wings.
constexpr SquareTable symmetric_table(const std::array<Row4, 8>& rows) {
  SquareTable t{};
  for (int row = 0; row < 8; ++row)
    for (int file = 0; file < 4; ++file) {
      t[8 * row + file] = rows[row][file];
      t[8 * row + 7 - file] = rows[row][file];
    }
  return t;
}

// Expands the four rows of ranks 8..5 of a king table (ranks 1..4 mirror
// them) and appends the transit entries 64..67 as copies of c1, g1, c8, g8.
constexpr KingTable king_table(const std::array<Row4, 4>& rows) {
  const SquareTable board = symmetric_table({rows[0], rows[1], rows[2], rows[3], rows[3], rows[2], rows[1], rows[0]});
  KingTable t{};
  for (int s = 0; s < 64; ++s) t[s] = board[s];
  for (int s = TRANSIT_WHITE_LONG; s <= TRANSIT_BLACK_SHORT; ++s) t[s] = board[real_king_square(s)];
  return t;
}

}  // namespace

// The base tables, complete with the king transit entries, are part of the
// program image, so no lookup can ever see them unfilled.
constexpr KingTable KING_TABLE_OPENING =
    king_table({{{8, 12, -4, -6}, {-6, -10, -20, -25}, {-12, -18, -25, -30}, {-15, -25, -30, -45}}});
constexpr KingTable KING_TABLE_MIDDLE =
    king_table({{{4, 6, -2, -3}, {-3, -5, -10, -15}, {-5, -9, -12, -18}, {-8, -12, -18, -25}}});
constexpr KingTable KING_TABLE_ENDING =
    king_table({{{-8, -6, -4, -2}, {-6, -4, -2, 0}, {-4, -2, 0, 2}, {-2, 0, 2, 4}}});
constexpr KingTable KING_TABLE_LATE_ENDING =
    king_table({{{-16, -12, -8, -4}, {-12, -8, -4, 0}, {-8, -4, 0, 4}, {-4, 0, 4, 8}}});

// The opening pawn table is the one table that is not symmetric: on rank 3
// it prefers c3 and d3/e3 over f3 and g3.
constexpr SquareTable PAWN_TABLE_OPENING = [] {
  SquareTable t = symmetric_table({{{99, 99, 99, 99},
                                    {8, 11, 13, 20},
                                    {4, 5, 8, 16},
                                    {1, 1, 4, 16},
                                    {0, 0, 3, 12},
                                    {0, -1, 1, 2},
                                    {0, 0, 0, -9},
                                    {0, 0, 0, 0}}});
  t[F3] = -1;
  return t;
}();
constexpr SquareTable PAWN_TABLE_MIDDLE = symmetric_table({{{99, 99, 99, 99},
                                                            {19, 24, 28, 33},
                                                            {9, 10, 14, 20},
                                                            {3, 6, 10, 16},
                                                            {1, 4, 6, 14},
                                                            {0, 1, 0, 4},
                                                            {0, 0, 0, -9},
                                                            {0, 0, 0, 0}}});
constexpr SquareTable PAWN_TABLE_ENDING = symmetric_table({{{99, 99, 99, 99},
                                                            {32, 34, 37, 39},
                                                            {20, 22, 25, 30},
                                                            {12, 15, 21, 24},
                                                            {6, 8, 17, 20},
                                                            {2, 3, 1, 4},
                                                            {0, 0, 0, -9},
                                                            {0, 0, 0, 0}}});
constexpr SquareTable PAWN_TABLE_LATE_ENDING = symmetric_table({{{99, 99, 99, 99},
                                                                 {42, 46, 50, 54},
                                                                 {30, 34, 38, 42},
                                                                 {18, 20, 24, 26},
                                                                 {7, 9, 12, 15},
                                                                 {1, 3, 1, 4},
                                                                 {0, 0, 0, -9},
                                                                 {0, 0, 0, 0}}});
constexpr SquareTable KNIGHT_TABLE_OPENING = symmetric_table({{{-14, -11, -6, -4},
                                                               {-9, -5, 0, 1},
                                                               {-4, 3, 8, 9},
                                                               {-5, 5, 9, 13},
                                                               {-6, 2, 9, 12},
                                                               {-4, 1, 10, 9},
                                                               {-10, -6, -1, 2},
                                                               {-20, -18, -12, -10}}});
constexpr SquareTable KNIGHT_TABLE_LATE = symmetric_table({{{-14, -11, -6, -4},
                                                            {-9, -5, 0, 1},
                                                            {-4, 3, 8, 9},
                                                            {-5, 5, 9, 13},
                                                            {-6, 2, 9, 12},
                                                            {-7, 0, 7, 9},
                                                            {-10, -6, -1, 2},
                                                            {-15, -12, -8, -6}}});
constexpr SquareTable BISHOP_TABLE_OPENING = symmetric_table({{{0, 5, 5, 5},
                                                               {0, 2, 2, 2},
                                                               {2, 4, 7, 7},
                                                               {2, 6, 7, 8},
                                                               {0, 3, 8, 8},
                                                               {1, 3, 5, 4},
                                                               {2, 10, 3, 3},
                                                               {-15, -13, -14, -9}}});
constexpr SquareTable BISHOP_TABLE_LATE = symmetric_table({{{-2, 4, 5, 5},
                                                            {0, 2, 2, 2},
                                                            {2, 4, 7, 7},
                                                            {2, 5, 7, 8},
                                                            {1, 3, 5, 8},
                                                            {1, 3, 5, 5},
                                                            {2, 5, 3, 3},
                                                            {-5, -4, -4, -2}}});
constexpr SquareTable ROOK_TABLE_OPENING = symmetric_table({{{2, 4, 5, 6},
                                                             {7, 9, 11, 12},
                                                             {-1, 0, 4, 5},
                                                             {-3, -2, 3, 4},
                                                             {-4, -3, 2, 3},
                                                             {-4, -3, 2, 3},
                                                             {-6, -2, 2, 3},
                                                             {-10, -9, 0, 1}}});
constexpr SquareTable ROOK_TABLE_LATE = symmetric_table({{{2, 4, 5, 6},
                                                          {7, 9, 11, 12},
                                                          {-1, 0, 4, 5},
                                                          {-3, -2, 3, 4},
                                                          {-4, -3, 2, 3},
                                                          {-4, -3, 2, 3},
                                                          {-6, -2, 2, 3},
                                                          {-8, -6, 0, 1}}});
constexpr SquareTable QUEEN_TABLE_OPENING = symmetric_table({{{-1, 0, 1, 2},
                                                              {2, 4, 3, 3},
                                                              {1, 2, 2, 2},
                                                              {0, 1, 1, 1},
                                                              {0, 1, 1, 1},
                                                              {-1, 2, 1, 1},
                                                              {-2, -2, 0, 3},
                                                              {-4, -3, 0, 9}}});
constexpr SquareTable QUEEN_TABLE_LATE = symmetric_table({{{-1, 2, 3, 4},
                                                           {6, 7, 8, 9},
                                                           {3, 4, 5, 6},
                                                           {1, 2, 4, 7},
                                                           {0, 1, 3, 5},
                                                           {-1, 0, 1, 3},
                                                           {-2, -2, 0, 0},
                                                           {-4, -3, 0, 1}}});

namespace {

// The ending king tables follow a distance-to-centre rule; check the rows.
constexpr int centre_distance(int x) { return x < 7 - x ? x : 7 - x; }
static_assert([] {
  for (int s = 0; s < 64; ++s) {
    const int m = centre_distance(file_of(s)) + centre_distance(row_of(s));
    if (KING_TABLE_ENDING[s] != 2 * m - 8 || KING_TABLE_LATE_ENDING[s] != 4 * m - 16) return false;
  }
  return true;
}());

}  // namespace

PieceSquareTable PHASE_TABLES[6][PHASE_ENTRIES];

PieceSquareTable* const PIECE_PHASE_TABLES[13] = {
    nullptr,
    PHASE_TABLES[KIND_PAWN],
    PHASE_TABLES[KIND_PAWN],
    PHASE_TABLES[KIND_KNIGHT],
    PHASE_TABLES[KIND_KNIGHT],
    PHASE_TABLES[KIND_BISHOP],
    PHASE_TABLES[KIND_BISHOP],
    PHASE_TABLES[KIND_ROOK],
    PHASE_TABLES[KIND_ROOK],
    PHASE_TABLES[KIND_QUEEN],
    PHASE_TABLES[KIND_QUEEN],
    PHASE_TABLES[KIND_KING],
    PHASE_TABLES[KIND_KING],
};

// Selects each kind's table for every material count.  Counts above 127
// (only after many promotions) keep the opening tables.
void build_phase_tables() {
  for (int u = 0; u < PHASE_ENTRIES; ++u) {
    const bool opening = u >= 71;
    PHASE_TABLES[KIND_KING][u] = opening   ? KING_TABLE_OPENING.data()
                                 : u >= 47 ? KING_TABLE_MIDDLE.data()
                                 : u >= 15 ? KING_TABLE_ENDING.data()
                                           : KING_TABLE_LATE_ENDING.data();
    PHASE_TABLES[KIND_PAWN][u] = opening   ? PAWN_TABLE_OPENING.data()
                                 : u >= 63 ? PAWN_TABLE_MIDDLE.data()
                                 : u >= 15 ? PAWN_TABLE_ENDING.data()
                                           : PAWN_TABLE_LATE_ENDING.data();
    PHASE_TABLES[KIND_KNIGHT][u] = opening ? KNIGHT_TABLE_OPENING.data() : KNIGHT_TABLE_LATE.data();
    PHASE_TABLES[KIND_BISHOP][u] = opening ? BISHOP_TABLE_OPENING.data() : BISHOP_TABLE_LATE.data();
    PHASE_TABLES[KIND_ROOK][u] = opening ? ROOK_TABLE_OPENING.data() : ROOK_TABLE_LATE.data();
    PHASE_TABLES[KIND_QUEEN][u] = opening ? QUEEN_TABLE_OPENING.data() : QUEEN_TABLE_LATE.data();
  }
}
