// Search speed: fixed-depth searches of a few positions from a fresh setup,
// reported in nodes per second (calls of the root, alpha-beta and
// quiescence searches).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_support.h"
#include "board/tables.h"
#include "search/search.h"

namespace {

struct SearchCase {
  const char* name;
  const char* fen;
  unsigned depth;
};

constexpr SearchCase SEARCH_CASES[] = {
    {"start", bench::START_FEN, 6},
    {"kiwipete", bench::KIWIPETE_FEN, 5},
    {"middlegame", bench::MIDDLEGAME_FEN, 5},
    {"rook_ending", bench::ROOK_ENDING_FEN, 8},
};

void BM_FixedDepthSearch(benchmark::State& state) {
  const SearchCase& c = SEARCH_CASES[state.range(0)];
  state.SetLabel(c.name);
  build_tables();
  std::uint64_t nodes = 0;
  SearchObserver quiet;
  for (auto _ : state) {
    if (!bench::set_up(state, c.fen)) return;
    clear_search_signals();
    search_nodes = 0;
    benchmark::DoNotOptimize(iterative_deepening(SearchLimits{c.depth, 0}, quiet));
    nodes += search_nodes;
  }
  bench::report_nodes(state, nodes);
}

BENCHMARK(BM_FixedDepthSearch)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
