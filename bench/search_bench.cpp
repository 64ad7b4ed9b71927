// Search speed: fixed-depth searches of a few positions from a fresh setup
// on one worker, reported in nodes per second (calls of the root, alpha-beta
// and quiescence searches).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench_support.h"
#include "board/tables.h"
#include "search/search.h"

namespace {

struct SearchCase {
  const char* name;
  int line;  // of the bench position file
  unsigned depth;
};

constexpr SearchCase SEARCH_CASES[] = {
    {"start", bench::START_LINE, 6},
    {"kiwipete", bench::KIWIPETE_LINE, 5},
    {"middlegame", bench::MIDDLEGAME_LINE, 5},
    {"rook_ending", bench::ROOK_ENDING_LINE, 8},
};

void BM_FixedDepthSearch(benchmark::State& state) {
  const SearchCase& c = SEARCH_CASES[state.range(0)];
  state.SetLabel(c.name);
  build_tables();
  auto worker = std::make_unique<SearchWorker>();
  std::uint64_t nodes = 0;
  SearchObserver quiet;
  for (auto _ : state) {
    if (!bench::set_up(state, bench::position_line(c.line), *worker)) return;
    const std::uint64_t first = worker->nodes;
    benchmark::DoNotOptimize(iterative_deepening(*worker, SearchLimits{c.depth, 0}, quiet));
    nodes += worker->nodes - first;
  }
  bench::report_nodes(state, nodes);
}

BENCHMARK(BM_FixedDepthSearch)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
