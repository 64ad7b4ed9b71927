// welkor-tool bench: a fixed-depth search of built-in positions.  The total
// node count is the search's signature: it changes exactly when what the
// search computes changes.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "board/notation.h"
#include "protocol/engine.h"
#include "protocol/setup.h"
#include "search/search.h"
#include "search/stack.h"
#include "tools/commands.h"

namespace {

constexpr unsigned DEFAULT_BENCH_DEPTH = 7;

// Openings, middlegames, tactical positions and endgames.
constexpr const char* BENCH_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq -",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq -",
    "rnbqkb1r/ppp2ppp/4pn2/3p2B1/2PP4/2N5/PP2PPPP/R2QKBNR b KQkq -",
    "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP3PPP/R1BQKB1R w KQ -",
    "rnbqkbnr/pp3ppp/4p3/2ppP3/3P4/8/PPP2PPP/RNBQKBNR w KQkq c6",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1BBPPP/R2QK2R w KQ -",
    "2r2rk1/pp1bqppp/2n1pn2/3p4/3P4/P1NBPN2/1PQ2PPP/R4RK1 b - -",
    "r2q1rk1/1b2bppp/p1n1pn2/1p6/3P4/P1NBBN2/1P2QPPP/R4RK1 w - -",
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -",
    "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - -",
    "5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - -",
    "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - -",
    "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - -",
    "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - -",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - -",
    "3r2k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - -",
    "8/8/8/4k3/8/8/4P3/4K3 w - -",
    "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - -",
    "8/8/1p3k2/p1p2p2/P1P2P2/1P2K3/8/8 w - -",
    "8/5pk1/6p1/3n3p/7P/4B1P1/5PK1/8 w - -",
    "8/8/8/3k4/8/2r5/8/K3Q3 w - -",
    "4k3/8/8/8/8/8/8/R3K2R w KQ -",
    "8/3k4/8/2n5/8/2N5/3BK3/8 w - -",
    "6k1/pp4pp/2p5/3p4/3P4/2P5/PP4PP/6K1 w - -",
    "r4rk1/ppp2ppp/8/3q4/3P4/2Q5/PP3PPP/R4RK1 b - -",
};

// Writes a move as coordinate text, or a word for the result moves.
void move_name(char* buffer, Move m) {
  if (m == MOVE_MATED)
    std::snprintf(buffer, 8, "mated");
  else if (m == MOVE_STALEMATE)
    std::snprintf(buffer, 8, "stalem");
  else if (m == 0 || move_kind(m) == MoveKind::Result)
    std::snprintf(buffer, 8, "none");
  else
    move_to_text(buffer, m);
}

}  // namespace

// Searches every built-in position to the given depth on this thread and
// prints one line per position and the total.
int tool_bench(int argc, char** argv) {
  unsigned depth = DEFAULT_BENCH_DEPTH;
  if (argc > 1) {
    std::fprintf(stderr, "usage: welkor-tool bench [DEPTH]\n");
    return 2;
  }
  if (argc == 1) {
    char* end = nullptr;
    const long d = std::strtol(argv[0], &end, 10);
    if (end == argv[0] || *end != '\0' || d < 1 || d > 63) {
      std::fprintf(stderr, "welkor-tool bench: DEPTH must be a number from 1 to 63\n");
      return 2;
    }
    depth = static_cast<unsigned>(d);
  }

  using Clock = std::chrono::steady_clock;
  reset_search_stack();
  std::uint64_t total_nodes = 0;
  std::int64_t total_ms = 0;
  int index = 0;
  for (const char* fen : BENCH_POSITIONS) {
    ++index;
    if (!set_position(fen, false)) {
      std::fprintf(stderr, "welkor-tool bench: position %d not accepted: %s\n", index, fen);
      return 1;
    }
    max_depth.store(depth, std::memory_order_relaxed);
    stop_requested.store(false, std::memory_order_relaxed);
    engine_mode.store(EngineMode::Think, std::memory_order_relaxed);
    search_nodes = 0;
    const auto start = Clock::now();
    iterative_deepening();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    total_nodes += search_nodes;
    total_ms += ms;

    char move[8];
    move_name(move, root_moves[0].move);
    const unsigned reached = iteration_depth < depth ? iteration_depth : depth;
    std::printf("%2d depth %2u score %6d move %-6s nodes %10llu time_ms %6lld  %s\n", index, reached,
                static_cast<int>(root_moves[0].score), move, static_cast<unsigned long long>(search_nodes),
                static_cast<long long>(ms), fen);
    std::fflush(stdout);
  }
  engine_mode.store(EngineMode::AwaitMove, std::memory_order_relaxed);
  const std::int64_t shown_ms = total_ms > 0 ? total_ms : 1;
  std::printf("bench: nodes %llu time_ms %lld nps %llu\n", static_cast<unsigned long long>(total_nodes),
              static_cast<long long>(total_ms),
              static_cast<unsigned long long>(total_nodes * 1000 / static_cast<std::uint64_t>(shown_ms)));
  return 0;
}
