// Search stack and move ordering.
//
// One PlyRecord per ply of the current line: the position state saved before
// the node's moves (restored by unmake), the killers, the node's check
// information, its move list in the shared move_stack and the sort keys of
// the history phase.  The root uses record 0; its list (root_moves) starts
// the move stack and every child's list begins where its parent's ends.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "movegen/check.h"
#include "movegen/movegen.h"

constexpr int PLY_STACK_SIZE = 72;

struct PlyRecord {
  Bitboard saved_occupied;
  Bitboard saved_side_set;
  Bitboard saved_piece_set;
  Bitboard saved_rot_files;
  Bitboard saved_rot_diag_a1h8;
  Bitboard saved_rot_diag_a8h1;
  std::uint64_t saved_key;
  std::uint16_t saved_castle_flags;
  Square saved_ep_square;
  Piece captured_piece;
  std::int8_t units_change;
  Move killer1;
  Move killer2;
  CheckInfo check_info;
  MoveEntry* list_begin;
  MoveEntry* list_cursor;
  MoveEntry* list_end;
  std::uint32_t order_keys[MAX_MOVES];
};

extern PlyRecord ply_stack[PLY_STACK_SIZE];
extern PlyRecord* current_ply;

// Room for the lists of the longest line, back to back.
constexpr int MOVE_STACK_SIZE = PLY_STACK_SIZE * MAX_MOVES;
extern MoveEntry move_stack[MOVE_STACK_SIZE];

// [side][from-to], black half first.
extern std::uint32_t history_table[2][4096];

constexpr std::int16_t HASH_MOVE_SCORE = 30000;
constexpr std::int16_t KILLER1_SCORE = -9998;
constexpr std::int16_t KILLER2_SCORE = -9999;
constexpr std::int16_t HISTORY_PHASE_LIMIT = -10000;
constexpr std::uint32_t HISTORY_KEY_BIAS = 33000;
constexpr std::int16_t QS_KILLER1_BONUS = 1500;
constexpr std::int16_t QS_KILLER2_BONUS = 1000;

enum class OrderVariant : std::uint8_t { Main, Quiescence };

// Caller-held state of the two-phase selection; starts in the score phase.
struct SelectState {
  bool score_phase = true;
  int key_slot = 0;                       // slot of order_keys that belongs to the cursor
  const MoveEntry* keys_begin = nullptr;  // list entry of order_keys[0], set at the switch
};

// Copies the state that unmake restores into the record.
void save_position_state(PlyRecord& record);
// Rewrites the scores of the hash move and the killers in the record's list.
void mark_ordering_moves(PlyRecord& record, Move hash_move, OrderVariant variant);
// Brings the next move to search to the record's list_cursor.
void select_next_move(PlyRecord& record, SelectState& state, OrderVariant variant);
// Killer update after a cutoff (the caller applies the per-search rule of
// which moves qualify).
void record_killer(PlyRecord& record, Move move);
// Adds depth x depth to the history counter of the side and move.
void add_history(unsigned side, Move move, unsigned depth);
void clear_history();
// Puts current_ply at the base record and clears every record's killers and list.
void reset_search_stack();
