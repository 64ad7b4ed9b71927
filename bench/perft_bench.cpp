// Perft speed: the legal move tree counted with the generators, make and
// unmake, reported in leaf nodes per second.  The start position at depths 5
// and 6 and the second reference position ("Kiwipete") at depths 4 and 5; the
// deep ones run a single iteration.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench_support.h"
#include "board/tables.h"
#include "movegen/perft.h"

namespace {

struct PerftCase {
  const char* name;
  int line;  // of the bench position file
  int depth;
  std::uint64_t nodes;  // the reference count, checked after every run
};

constexpr PerftCase PERFT_CASES[] = {
    {"start", bench::START_LINE, 5, 4865609},
    {"start", bench::START_LINE, 6, 119060324},
    {"kiwipete", bench::KIWIPETE_LINE, 4, 4085603},
    {"kiwipete", bench::KIWIPETE_LINE, 5, 193690690},
};

void BM_Perft(benchmark::State& state) {
  const PerftCase& c = PERFT_CASES[state.range(0)];
  state.SetLabel(std::string(c.name) + " depth " + std::to_string(c.depth));
  build_tables();
  auto board = std::make_unique<Board>();
  std::uint64_t nodes = 0;
  for (auto _ : state) {
    if (!bench::set_up(state, bench::position_line(c.line), *board)) return;
    const std::uint64_t n = perft(*board, c.depth);
    if (n != c.nodes) {
      state.SkipWithError("wrong leaf count");
      return;
    }
    nodes += n;
  }
  bench::report_nodes(state, nodes);
}

BENCHMARK(BM_Perft)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Perft)->Arg(1)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
