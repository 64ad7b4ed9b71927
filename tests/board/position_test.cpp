// The consistency check of a position: it names each planted corruption by
// the field that was broken, and it accepts every position of a perft walk
// through the engine's own generators, make and unmake.
#include "board/position.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "board_helpers.h"
#include "movegen/movegen.h"

namespace {
using namespace kit;

class PositionTest : public GameTest {};

constexpr std::uint16_t RIGHT_BITS = WhiteShort | WhiteLong | BlackShort | BlackLong;

// White to move with every right and a real en-passant square on c6.
constexpr const char* EN_PASSANT_FEN = "r3k2r/pp1ppppp/8/2pP4/8/8/PPP1PPPP/R3K2R w KQkq c6";
// Both sides can castle both ways.
constexpr const char* CASTLING_FEN = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";

std::string fault_text(const char* fault) { return fault == nullptr ? "none" : fault; }

// Puts a piece on an empty square and keeps every field in step, the way a
// correct make would: the changes of a case built on it are the only fault.
void put(Position& p, unsigned s, Piece code) {
  const Bitboard bit = SquareBit[s];
  p.board[s] = code;
  p.sets[code] |= bit;
  p.sets[BLACK_PIECES + (code & 1)] |= bit;
  p.occupied |= bit;
  p.rot_files |= RotBitFiles[s];
  p.rot_diag_a1h8 |= RotBitA1H8[s];
  p.rot_diag_a8h1 |= RotBitA8H1[s];
  p.key ^= ZobristKeys[code][s];
  p.material_units = static_cast<std::uint8_t>(p.material_units + PieceUnits[code]);
}

struct Corruption {
  const char* what;
  const char* fen;
  Move castle_first;  // a castling played before the change (pending castling), or 0
  std::function<void(Position&, unsigned&)> change;
  const char* fault;  // the invariant named, nullptr when the change keeps them all
};

TEST_F(PositionTest, NamesEveryPlantedCorruption) {
  const Corruption cases[] = {
      // Controls: a piece added with every field in step, and the positions as set up.
      {"nothing changed", EN_PASSANT_FEN, 0, [](Position&, unsigned&) {}, nullptr},
      {"pending castling", CASTLING_FEN, WHITE_SHORT_CASTLE_MOVE, [](Position&, unsigned&) {}, nullptr},
      {"knight added in step", EN_PASSANT_FEN, 0, [](Position& p, unsigned&) { put(p, E4, WHITE_KNIGHT); }, nullptr},
      {"queen added in step", CASTLING_FEN, WHITE_LONG_CASTLE_MOVE,
       [](Position& p, unsigned&) { put(p, D5, BLACK_QUEEN); }, nullptr},
      // Side to move.
      {"side 2", EN_PASSANT_FEN, 0, [](Position&, unsigned& side) { side = 2; }, "side to move"},
      // Mailbox and piece sets.
      {"king code on the board", EN_PASSANT_FEN, 0, [](Position& p, unsigned&) { p.board[E4] = WHITE_KING; },
       "piece code on the board"},
      {"piece in the mailbox only", EN_PASSANT_FEN, 0, [](Position& p, unsigned&) { p.board[E4] = WHITE_KNIGHT; },
       "piece set against the board"},
      {"piece in its set only", EN_PASSANT_FEN, 0, [](Position& p, unsigned&) { p.sets[BLACK_ROOK] |= SquareBit[E4]; },
       "piece set against the board"},
      {"piece left in its old set", EN_PASSANT_FEN, 0,
       [](Position& p, unsigned&) {
         p.board[A1] = EMPTY;
         p.board[B1] = WHITE_ROOK;
         p.sets[WHITE_ROOK] |= SquareBit[B1];
       },
       "piece set against the board"},
      {"empty set not empty", EN_PASSANT_FEN, 0, [](Position& p, unsigned&) { p.sets[EMPTY] = SquareBit[E4]; },
       "piece set against the board"},
      // Kings.
      {"no king square", EN_PASSANT_FEN, 0, [](Position& p, unsigned&) { p.king_square[WHITE] = NO_KING_SQUARE; },
       "king square"},
      {"transit square of the other colour", EN_PASSANT_FEN, 0,
       [](Position& p, unsigned&) { p.king_square[WHITE] = TRANSIT_BLACK_SHORT; }, "king square"},
      {"king on a pawn", EN_PASSANT_FEN, 0, [](Position& p, unsigned&) { p.king_square[WHITE] = E2; },
       "piece under a king"},
      {"kings on one square", EN_PASSANT_FEN, 0, [](Position& p, unsigned&) { p.king_square[WHITE] = E8; },
       "kings on one square"},
      // Colour sets, occupancy and its rotations.
      {"colour set missing a piece", EN_PASSANT_FEN, 0,
       [](Position& p, unsigned&) { p.sets[WHITE_PIECES] &= ~SquareBit[A2]; }, "colour set"},
      {"colour set missing the king", EN_PASSANT_FEN, 0,
       [](Position& p, unsigned&) { p.sets[BLACK_PIECES] &= ~SquareBit[E8]; }, "colour set"},
      {"piece in both colour sets", EN_PASSANT_FEN, 0,
       [](Position& p, unsigned&) { p.sets[BLACK_PIECES] |= SquareBit[A2]; }, "colour set"},
      {"occupied square not in occupied", EN_PASSANT_FEN, 0,
       [](Position& p, unsigned&) { p.occupied &= ~SquareBit[D5]; }, "occupied"},
      {"empty square in occupied", EN_PASSANT_FEN, 0, [](Position& p, unsigned&) { p.occupied |= SquareBit[E4]; },
       "occupied"},
      {"file rotation out of step", EN_PASSANT_FEN, 0, [](Position& p, unsigned&) { p.rot_files ^= RotBitFiles[E4]; },
       "rotated files"},
      {"a1-h8 rotation out of step", EN_PASSANT_FEN, 0,
       [](Position& p, unsigned&) { p.rot_diag_a1h8 ^= RotBitA1H8[D5]; }, "rotated a1-h8 diagonals"},
      {"a8-h1 rotation out of step", EN_PASSANT_FEN, 0,
       [](Position& p, unsigned&) { p.rot_diag_a8h1 ^= RotBitA8H1[H1]; }, "rotated a8-h1 diagonals"},
      {"files written as a1-h8 diagonals", EN_PASSANT_FEN, 0,
       [](Position& p, unsigned&) { p.rot_files = rotate_a1h8(p.occupied); }, "rotated files"},
      // Material.
      {"material one unit high", EN_PASSANT_FEN, 0, [](Position& p, unsigned&) { ++p.material_units; },
       "material units"},
      // Castle flags.
      {"flag bit past the ten", CASTLING_FEN, 0, [](Position& p, unsigned&) { p.castle_flags |= 1u << 10; },
       "castle flags"},
      {"right without its rook", "r3k2r/8/8/8/8/8/8/4K2R w Kkq -", 0,
       [](Position& p, unsigned&) { p.castle_flags |= WhiteLong; }, "castle flags"},
      {"right with the king away", "r3k2r/8/8/8/8/8/8/R2K3R w kq -", 0,
       [](Position& p, unsigned&) { p.castle_flags |= WhiteShort; }, "castle flags"},
      {"pending without castling", CASTLING_FEN, 0, [](Position& p, unsigned&) { p.castle_flags |= BlackPending; },
       "castle flags"},
      {"pending with the king settled", CASTLING_FEN, WHITE_SHORT_CASTLE_MOVE,
       [](Position& p, unsigned&) { p.king_square[WHITE] = G1; }, "castle flags"},
      {"transit king without pending", CASTLING_FEN, WHITE_SHORT_CASTLE_MOVE,
       [](Position& p, unsigned&) { p.castle_flags &= ~WhitePending; }, "castle flags"},
      {"castled both ways", CASTLING_FEN, WHITE_SHORT_CASTLE_MOVE,
       [](Position& p, unsigned&) { p.castle_flags |= WhiteCastledLong; }, "castle flags"},
      {"other right kept after castling", CASTLING_FEN, WHITE_LONG_CASTLE_MOVE,
       [](Position& p, unsigned&) { p.castle_flags |= WhiteShort; }, "castle flags"},
      {"pending under the other right's bit", CASTLING_FEN, WHITE_SHORT_CASTLE_MOVE,
       [](Position& p, unsigned&) { p.castle_flags = (p.castle_flags & ~WhiteShort) | WhiteLong; }, "castle flags"},
      // En passant.
      {"en-passant square left stale by a change of side", EN_PASSANT_FEN, 0,
       [](Position&, unsigned& side) { side = BLACK; }, nullptr},
      {"en-passant square off the third and sixth ranks", EN_PASSANT_FEN, 0,
       [](Position& p, unsigned&) { p.ep_square = D4; }, "en-passant square"},
      {"en-passant square on the wrong rank", EN_PASSANT_FEN, 0, [](Position& p, unsigned&) { p.ep_square = C3; },
       "en-passant square"},
      {"en-passant square without the pawn", EN_PASSANT_FEN, 0, [](Position& p, unsigned&) { p.ep_square = E6; },
       "en-passant square"},
      {"en-passant square with the start square taken", EN_PASSANT_FEN, 0,
       [](Position& p, unsigned&) { put(p, C7, BLACK_KNIGHT); }, "en-passant square"},
      {"en-passant square taken", EN_PASSANT_FEN, 0, [](Position& p, unsigned&) { put(p, C6, WHITE_BISHOP); },
       "en-passant square"},
      // Key.
      {"key bit flipped", EN_PASSANT_FEN, 0, [](Position& p, unsigned&) { p.key ^= Bitboard{1} << 37; }, "key"},
      {"en-passant key missing", EN_PASSANT_FEN, 0, [](Position& p, unsigned&) { p.key ^= ZobristKeys[0][C6]; }, "key"},
      {"piece moved without its key", EN_PASSANT_FEN, 0,
       [](Position& p, unsigned&) { p.key ^= ZobristKeys[WHITE_PAWN][A2] ^ ZobristKeys[WHITE_PAWN][A3]; }, "key"},
      {"transit king keyed on its home", CASTLING_FEN, WHITE_SHORT_CASTLE_MOVE,
       [](Position& p, unsigned&) { p.key ^= ZobristKeys[WHITE_KING][G1] ^ ZobristKeys[WHITE_KING][E1]; }, "key"},
      {"key of the right used by castling", CASTLING_FEN, WHITE_SHORT_CASTLE_MOVE,
       [](Position& p, unsigned&) { p.key ^= castle_right_key(WhiteShort); }, "key"},
      {"key of a right still held", CASTLING_FEN, 0,
       [](Position& p, unsigned&) { p.key ^= castle_right_key(BlackLong); }, "key"},
  };
  for (const Corruption& c : cases) {
    SCOPED_TRACE(c.what);
    set_up(c.fen);
    if (c.castle_first != 0) play(c.castle_first);
    ASSERT_EQ(fault_text(position_fault(position, board.side_to_move)), "none");
    Position changed = position;
    unsigned side = board.side_to_move;
    c.change(changed, side);
    EXPECT_EQ(fault_text(position_fault(changed, side)), fault_text(c.fault));
    EXPECT_EQ(position_is_ok(changed, side), c.fault == nullptr);
    // The check reads only what it is given.
    EXPECT_EQ(fault_text(position_fault(position, board.side_to_move)), "none");
    if (c.castle_first != 0) take_back();
  }
}

// The key of a right lost since the setup: with the setup's rights given it
// must be in the key exactly, without them either key could be right.
TEST_F(PositionTest, KeyOfLostRightsAgainstTheSetupRights) {
  set_up(CASTLING_FEN);
  const std::uint16_t setup_rights = position.castle_flags & RIGHT_BITS;
  ASSERT_EQ(setup_rights, RIGHT_BITS);
  play(make_move(H1, H5, MoveKind::Quiet));  // the rook leaves: White's short right is lost
  ASSERT_EQ(position.castle_flags & WhiteShort, 0);
  EXPECT_TRUE(position_is_ok(position, board.side_to_move, setup_rights));
  EXPECT_TRUE(position_is_ok(position, board.side_to_move));

  Position unkeyed = position;
  unkeyed.key ^= castle_right_key(WhiteShort);
  EXPECT_EQ(fault_text(position_fault(unkeyed, board.side_to_move, setup_rights)), "key");
  // A game set up without that right has this key.
  EXPECT_EQ(fault_text(position_fault(unkeyed, board.side_to_move, setup_rights & ~WhiteShort)), "none");
  EXPECT_EQ(fault_text(position_fault(unkeyed, board.side_to_move)), "none");

  // A right the setup did not grant cannot be held.
  EXPECT_EQ(fault_text(position_fault(position, board.side_to_move, WhiteShort | WhiteLong)), "castle flags");
  // The key of a right still held is refused either way.
  Position held = position;
  held.key ^= castle_right_key(BlackShort);
  EXPECT_EQ(fault_text(position_fault(held, board.side_to_move, setup_rights)), "key");
  EXPECT_EQ(fault_text(position_fault(held, board.side_to_move)), "key");
  take_back();
}

// Walks the legal tree through the engine's generators; checks the position
// after every make (a castling still pending), after the generator settled
// it, and after every unmake.  Returns the number of legal leaves.
std::uint64_t walk(Board& board, int depth, std::uint16_t rights, std::string& fault, long& checked) {
  MoveEntry list[MAX_MOVES];
  MoveEntry* const end = generate_all(board, list);
  if (end == nullptr) return 0;  // the previous move left its king capturable
  auto check = [&](const char* when, Move m) {
    if (const char* f = position_fault(board.position, board.side_to_move, rights); f != nullptr && fault.empty())
      fault = std::string(f) + " " + when + " " + move_text(m);
    ++checked;
  };
  check("after generation, last move", board.history_depth() > 0 ? (board.history_top - 1)->move : Move{0});
  if (depth == 0) return 1;
  UndoRecord undo;
  save_undo(board, undo);
  std::uint64_t leaves = 0;
  for (const MoveEntry* e = list; e != end && fault.empty(); ++e) {
    make(board, e->move, undo);
    check("after make of", e->move);
    leaves += walk(board, depth - 1, rights, fault, checked);
    unmake(board, e->move, undo);
    check("after unmake of", e->move);
  }
  return leaves;
}

TEST_F(PositionTest, AcceptsEveryPositionOfAPerftWalk) {
  const auto cases = read_perft_file();
  ASSERT_GT(cases.size(), 200u);
  long checked = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    set_up(c.fen);
    const std::uint16_t rights = position.castle_flags & RIGHT_BITS;
    const Board before = board;
    std::string fault;
    const std::uint64_t leaves = walk(board, 2, rights, fault, checked);
    ASSERT_EQ(fault, "");
    ASSERT_GE(c.counts.size(), 2u);
    EXPECT_EQ(leaves, c.counts[1]);
    // The walk leaves the game's board as it found it.
    kit::expect_same_board(before, board, "after the walk");
  }
  EXPECT_GT(checked, 150000);
}

}  // namespace
