// Speed of the per-node work outside move generation: make and unmake,
// the static evaluation, the lazy move selection and the transposition
// table.  Each case works on the positions below (an opening, a middlegame,
// a tactical position and an ending, lines of the bench position file) so
// that its figures are comparable from build to build; items per second are
// moves made, positions evaluated, moves selected and probes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "board/game_state.h"
#include "board/tables.h"
#include "engine/setup.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/child_walk.h"
#include "search/search.h"
#include "search/stack.h"
#include "search/tt.h"

namespace {

constexpr int CORE_POSITIONS[] = {
    bench::START_LINE,
    bench::MIDDLEGAME_LINE,
    bench::KIWIPETE_LINE,
    bench::ROOK_ENDING_LINE,
};

// Sets every core position up once and keeps the board of each.
const std::vector<Board>& boards() {
  static const std::vector<Board> list = [] {
    build_tables();
    std::vector<Board> result;
    for (int line : CORE_POSITIONS) {
      const char* fen = bench::position_line(line);
      auto game = std::make_unique<GameState>();
      if (fen == nullptr || !set_position(*game, fen)) continue;
      result.push_back(game->board);
    }
    return result;
  }();
  return list;
}

// Puts a core position on the worker's board, its stack at the base record.
void restore(SearchWorker& worker, const Board& board) {
  worker.board = board;
  worker.current_ply = worker.ply_stack;
}

// Make and unmake of every generated move of each position.
void BM_MakeUnmake(benchmark::State& state) {
  const std::vector<Board>& list = boards();
  auto worker = std::make_unique<SearchWorker>();
  const Position& position = worker->board.position;
  std::int64_t moves = 0;
  for (auto _ : state) {
    for (const Board& b : list) {
      restore(*worker, b);
      const int made = for_each_child(*worker, [&](Move) { benchmark::DoNotOptimize(position.key); });
      if (made > 0) moves += made;
    }
  }
  state.SetItemsProcessed(moves);
}

// The evaluation of every position one move after each core position.
void BM_Evaluate(benchmark::State& state) {
  struct Child {
    Position position;
    std::uint32_t side;
  };
  const std::vector<Board>& list = boards();
  auto worker = std::make_unique<SearchWorker>();
  const Board& board = worker->board;
  std::vector<Child> children;
  for (const Board& b : list) {
    restore(*worker, b);
    for_each_child(*worker, [&](Move) { children.push_back({board.position, board.side_to_move}); });
  }
  std::int64_t evaluated = 0;
  for (auto _ : state) {
    for (const Child& c : children) benchmark::DoNotOptimize(evaluate(c.position, c.side));
    evaluated += static_cast<std::int64_t>(children.size());
  }
  state.SetItemsProcessed(evaluated);
}

// The whole selection of each position's list in the main search's order:
// the score phase, then the history keys.
void BM_SelectAll(benchmark::State& state) {
  const std::vector<Board>& list = boards();
  auto worker = std::make_unique<SearchWorker>();
  worker->history.clear();
  for (std::uint32_t i = 0; i < 4096; ++i) worker->history.counts[WHITE][i] = (i * 2654435761u) >> 20;
  std::int64_t selected = 0;
  for (auto _ : state) {
    for (const Board& b : list) {
      restore(*worker, b);
      PlyRecord& record = worker->ply_stack[0];
      record.list_begin = worker->move_stack;
      record.list_end = generate_all(worker->board, worker->move_stack);
      if (record.list_end == nullptr) continue;
      SelectState select;
      const std::uint32_t(&side_history)[4096] = worker->history.counts[worker->board.side_to_move];
      for (record.list_cursor = record.list_begin; record.list_cursor < record.list_end; ++record.list_cursor) {
        select_next_move(record, select, OrderVariant::Main, side_history);
        benchmark::DoNotOptimize(record.list_cursor->move);
      }
      selected += record.list_end - record.list_begin;
    }
  }
  state.SetItemsProcessed(selected);
}

// Probes and stores of pseudo-random keys across the whole table.
void BM_TableProbeStore(benchmark::State& state) {
  boards();
  tt_clear();
  std::uint64_t key = 0x9E3779B97F4A7C15ull;
  std::int64_t probes = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1024; ++i) {
      key = key * 6364136223846793005ull + 1442695040888963407ull;
      const auto side = static_cast<unsigned>(key >> 63);
      std::int16_t alpha = -100, beta = 100;
      const ProbeResult r = tt_probe(key, side, 4, alpha, beta);
      if (!r.cutoff) tt_store_result(key, side, 4, static_cast<std::int16_t>(key >> 52), BOUND_EXACT, 0x0F3C);
      benchmark::DoNotOptimize(r);
    }
    probes += 1024;
  }
  tt_clear();
  state.SetItemsProcessed(probes);
}

BENCHMARK(BM_MakeUnmake);
BENCHMARK(BM_Evaluate);
BENCHMARK(BM_SelectAll);
BENCHMARK(BM_TableProbeStore);

}  // namespace
