// Perft speed: the legal move tree counted with the generators, make and
// unmake, reported in leaf nodes per second.  The start position at depths 5
// and 6 and the second reference position ("Kiwipete") at depths 4 and 5; the
// deep ones run a single iteration.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "board/setup.h"
#include "board/tables.h"
#include "movegen/perft.h"
#include "search/stack.h"

namespace {

struct PerftCase {
  const char* name;
  const char* fen;
  int depth;
  std::uint64_t nodes;  // the reference count, checked after every run
};

constexpr PerftCase PERFT_CASES[] = {
    {"start", START_POSITION_FEN, 5, 4865609},
    {"start", START_POSITION_FEN, 6, 119060324},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 4085603},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 193690690},
};

void BM_Perft(benchmark::State& state) {
  const PerftCase& c = PERFT_CASES[state.range(0)];
  state.SetLabel(std::string(c.name) + " depth " + std::to_string(c.depth));
  build_tables();
  std::uint64_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reset_search_stack();
    if (!set_position(c.fen, false)) {
      state.SkipWithError("position not accepted");
      return;
    }
    state.ResumeTiming();
    const std::uint64_t n = perft(c.depth);
    if (n != c.nodes) {
      state.SkipWithError("wrong leaf count");
      return;
    }
    nodes += n;
  }
  state.counters["nps"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
  state.counters["nodes"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_Perft)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Perft)->Arg(1)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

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
