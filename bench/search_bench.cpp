// Search speed: fixed-depth searches of a few positions from a fresh setup,
// reported in nodes per second (calls of the root, alpha-beta and
// quiescence searches).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "board/setup.h"
#include "board/tables.h"
#include "protocol/engine.h"
#include "search/search.h"
#include "search/stack.h"

namespace {

struct SearchCase {
  const char* name;
  const char* fen;
  unsigned depth;
};

constexpr SearchCase SEARCH_CASES[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 6},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 5},
    {"middlegame", "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - -", 5},
    {"rook_ending", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 8},
};

void BM_FixedDepthSearch(benchmark::State& state) {
  const SearchCase& c = SEARCH_CASES[state.range(0)];
  state.SetLabel(c.name);
  build_tables();
  std::uint64_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reset_search_stack();
    if (!set_position(c.fen, false)) {
      state.SkipWithError("position not accepted");
      return;
    }
    max_depth = c.depth;
    stop_requested = false;
    engine_mode = EngineMode::Think;
    search_nodes = 0;
    state.ResumeTiming();
    benchmark::DoNotOptimize(iterative_deepening());
    nodes += search_nodes;
  }
  engine_mode = EngineMode::AwaitMove;
  state.counters["nps"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
  state.counters["nodes"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_FixedDepthSearch)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

// The entry point of the benchmark binary.  Weak, so that another benchmark
// file of the binary may bring its own.
__attribute__((weak)) int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
