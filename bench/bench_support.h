// What the benchmarks share: the positions they run on, setting one up
// outside the timed part, and the node counters they report.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "protocol/setup.h"
#include "search/stack.h"

namespace bench {

// The standard start position, the second reference position of the perft
// file ("Kiwipete", every kind of move), a quiet middlegame and a rook ending
// (the third reference position).
inline constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
inline constexpr const char* KIWIPETE_FEN = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
inline constexpr const char* MIDDLEGAME_FEN = "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - -";
inline constexpr const char* ROOK_ENDING_FEN = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -";

// Sets `fen` up from a fresh search stack with the clock paused, and starts
// the clock again.  When the text is not accepted, marks the benchmark as
// failed and returns false (the clock stays stopped: the caller returns).
inline bool set_up(benchmark::State& state, const char* fen) {
  state.PauseTiming();
  reset_search_stack();
  if (!set_position(fen, false)) {
    state.SkipWithError("position not accepted");
    return false;
  }
  state.ResumeTiming();
  return true;
}

// The nodes of all iterations as a rate ("nps") and per iteration ("nodes").
inline void report_nodes(benchmark::State& state, std::uint64_t nodes) {
  state.counters["nps"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
  state.counters["nodes"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
}

}  // namespace bench
