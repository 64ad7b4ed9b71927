// Standard algebraic notation, written from the legal moves of a position.
#include "tools/san.h"

#include <memory>

#include "board/makemove.h"
#include "movegen/legal.h"
#include "movegen/movegen.h"

namespace {

// SAN letters of the piece kinds (King, Pawn, Knight, Bishop, Rook, Queen);
// a pawn has none.
constexpr char KIND_LETTERS[] = {'K', '\0', 'N', 'B', 'R', 'Q'};
// Promotion letters by the promotion index of the move kind (kind & 3).
constexpr char PROMOTION_LETTERS[] = {'Q', 'N', 'R', 'B'};

// The kind of piece that stands on a square of the side to move (kings are
// not on the mailbox board: their square is kept apart).
PieceKind kind_on(const Board& board, unsigned square) {
  const Position& p = board.position;
  if (square == real_king_square(p.king_square[board.side_to_move])) return PieceKind::King;
  const Piece piece = p.board[square];
  // Codes pair up per kind: 1-2 pawns, 3-4 knights, 5-6 bishops, 7-8 rooks, 9-10 queens.
  return static_cast<PieceKind>((piece + 1) / 2);
}

void append_square(std::string& text, unsigned square) {
  text += static_cast<char>('a' + file_of(square));
  text += static_cast<char>('8' - row_of(square));
}

// What tells the move apart from the other legal moves of the same kind of
// piece to the same square: nothing, the file, the rank, or both.
void append_disambiguation(std::string& text, Board& board, Move move, PieceKind kind) {
  MoveEntry legal[MAX_MOVES];
  const int count = generate_legal_moves(board, legal);
  const unsigned from = move_from(move);
  bool rivals = false;
  bool same_file = false;
  bool same_rank = false;
  for (int i = 0; i < count; ++i) {
    const Move other = legal[i].move;
    const unsigned other_from = move_from(other);
    if (other_from == from || move_to(other) != move_to(move) || is_castling(other)) continue;
    if (kind_on(board, other_from) != kind) continue;
    rivals = true;
    same_file |= file_of(other_from) == file_of(from);
    same_rank |= row_of(other_from) == row_of(from);
  }
  if (!rivals) return;
  if (!same_file) {
    text += static_cast<char>('a' + file_of(from));
  } else if (!same_rank) {
    text += static_cast<char>('8' - row_of(from));
  } else {
    append_square(text, from);
  }
}

}  // namespace

std::string san_text(const Board& board, Move move) {
  auto copy = std::make_unique<Board>(board);
  Board& b = *copy;
  std::string text;

  // Step 1. The move itself.
  const unsigned from = move_from(move);
  const unsigned to = move_to(move);
  const MoveKind kind = move_kind(move);
  if (is_castling(move)) {
    text = kind == MoveKind::WhiteShortCastle || kind == MoveKind::BlackShortCastle ? "O-O" : "O-O-O";
  } else {
    const PieceKind piece = kind_on(b, from);
    const bool capture =
        kind == MoveKind::Capture || kind == MoveKind::EnPassant || (is_promotion(move) && move_kind_value(move) >= 8);
    if (piece == PieceKind::Pawn) {
      if (capture) {
        text += static_cast<char>('a' + file_of(from));
        text += 'x';
      }
      append_square(text, to);
      if (is_promotion(move)) {
        text += '=';
        text += PROMOTION_LETTERS[move_kind_value(move) & 3];
      }
    } else {
      text += KIND_LETTERS[static_cast<int>(piece)];
      if (piece != PieceKind::King) append_disambiguation(text, b, move, piece);
      if (capture) text += 'x';
      append_square(text, to);
    }
  }

  // Step 2. Check or mate, on the position after the move.
  UndoRecord undo;
  save_undo(b, undo);
  make(b, move, undo);
  if (side_to_move_in_check(b)) {
    MoveEntry replies[MAX_MOVES];
    text += generate_legal_moves(b, replies) == 0 ? '#' : '+';
  }
  return text;
}
