// The global position, the key history, the game snapshot and the facts
// read from them.
#include "board/position.h"

Position position;
std::uint32_t side_to_move = WHITE;
KeyRecord KeyHistory[KEY_HISTORY_SIZE];
KeyRecord* history_top = KeyHistory;
GameSnapshot game_snapshot;

namespace {

// True when the square holds no piece and no king.
bool square_empty(unsigned square) {
  return position.board[square] == EMPTY && position.king_square[WHITE] != square &&
         position.king_square[BLACK] != square;
}

}  // namespace

bool en_passant_target_valid(unsigned square) {
  const unsigned side = side_to_move;
  if (square >= 64 || row_of(square) != (side == WHITE ? 2 : 5)) return false;
  const unsigned pawn_square = side == WHITE ? square + 8 : square - 8;
  const unsigned start_square = side == WHITE ? square - 8 : square + 8;
  const Piece passed_pawn = piece_of(side ^ 1, PieceKind::Pawn);
  return position.board[pawn_square] == passed_pawn && square_empty(square) && square_empty(start_square);
}
