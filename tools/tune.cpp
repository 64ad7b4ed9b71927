// welkor-tool tune: fits the weights of the extended evaluation to game
// results.
//
// Every position of the data (a FEN and the game's result from White's side,
// "[1.0]", "[0.5]" or "[0.0]") is traced once: the evaluation is linear in
// its weights, so a position is its phase, its endgame scale and the
// coefficients of the weights it uses.  The fit minimises the mean squared
// difference between the result and 1 / (1 + 10^(-K e / 400)) for the
// evaluation e: first K with the weights fixed, then every weight by Adam
// on the exact gradient, each pass over the whole set, spread over threads.
// The weights are written as the source of src/eval/ext_weights.cpp.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef WELKOR_HAVE_ZLIB
#include <zlib.h>
#endif

#include "board/fen.h"
#include "board/makemove.h"
#include "board/types.h"
#include "eval/ext_eval.h"
#include "movegen/legal.h"
#include "tools/commands.h"

namespace {

constexpr double LN10 = 2.302585092994046;

// One weight's coefficient in one position.
struct Coefficient {
  std::uint16_t index;
  std::int16_t count;
};

// The traced positions: the coefficients of position i are
// coefficients[first[i]] .. coefficients[first[i + 1] - 1].
struct TuningSet {
  std::vector<Coefficient> coefficients;
  std::vector<std::uint32_t> first{0};
  std::vector<float> result;
  std::vector<float> mg_share;  // phase / 24
  std::vector<float> eg_share;  // (24 - phase) / 24 * scale / 64
  [[nodiscard]] std::size_t size() const { return result.size(); }
};

// Reads lines from a plain file, or a gzip file when the tool has zlib.
class LineReader {
 public:
  explicit LineReader(const std::string& name) {
#ifdef WELKOR_HAVE_ZLIB
    gz_ = name == "-" ? gzdopen(fileno(stdin), "rb") : gzopen(name.c_str(), "rb");
#else
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) {
      std::fprintf(stderr, "welkor-tool tune: built without zlib: pipe %s through zcat\n", name.c_str());
      return;
    }
    file_ = name == "-" ? stdin : std::fopen(name.c_str(), "r");
#endif
  }
  ~LineReader() {
#ifdef WELKOR_HAVE_ZLIB
    if (gz_) gzclose(gz_);
#else
    if (file_ && file_ != stdin) std::fclose(file_);
#endif
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  [[nodiscard]] bool is_open() const {
#ifdef WELKOR_HAVE_ZLIB
    return gz_ != nullptr;
#else
    return file_ != nullptr;
#endif
  }
  bool next(char* buffer, int size) {
#ifdef WELKOR_HAVE_ZLIB
    return gzgets(gz_, buffer, size) != nullptr;
#else
    return std::fgets(buffer, size, file_) != nullptr;
#endif
  }

 private:
#ifdef WELKOR_HAVE_ZLIB
  gzFile gz_ = nullptr;
#else
  std::FILE* file_ = nullptr;
#endif
};

// The result of a line, or a negative number when it has none.
double line_result(const char* line) {
  const char* open = std::strrchr(line, '[');
  if (!open) return -1;
  if (std::strncmp(open, "[1.0]", 5) == 0) return 1.0;
  if (std::strncmp(open, "[0.5]", 5) == 0) return 0.5;
  if (std::strncmp(open, "[0.0]", 5) == 0) return 0.0;
  return -1;
}

// The capture search that finds a position's quiet leaf: captures (and
// capturing promotions) only, the evaluation standing pat, MVV/LVA first,
// at most QUIET_LEAF_PLIES deep; `line` gets the moves to the leaf of the
// principal variation.
constexpr int QUIET_LEAF_PLIES = 8;

struct LeafSearch {
  Board& board;
  ExtEvalCache& cache;
  Move lines[QUIET_LEAF_PLIES + 1][QUIET_LEAF_PLIES + 1] = {};
  int lengths[QUIET_LEAF_PLIES + 1] = {};
  std::vector<MoveEntry> moves = std::vector<MoveEntry>((QUIET_LEAF_PLIES + 1) * MAX_MOVES);

  int search(int ply, int alpha, int beta) {
    lengths[ply] = 0;
    const int stand_pat = ext_evaluate(board.position, board.side_to_move, cache);
    if (stand_pat >= beta || ply == QUIET_LEAF_PLIES) return stand_pat;
    if (stand_pat > alpha) alpha = stand_pat;
    MoveEntry* list = moves.data() + ply * MAX_MOVES;
    const int n = generate_legal_moves(board, list);
    MoveEntry* end = std::remove_if(list, list + n, [](const MoveEntry& e) {
      const MoveKind kind = move_kind(e.move);
      return kind != MoveKind::Capture && kind != MoveKind::EnPassant && move_kind_value(e.move) < 8;
    });
    std::sort(list, end, [](const MoveEntry& a, const MoveEntry& b) { return a.score > b.score; });
    for (MoveEntry* e = list; e < end; ++e) {
      UndoRecord undo;
      save_undo(board, undo);
      make(board, e->move, undo);
      const int v = -search(ply + 1, -beta, -alpha);
      unmake(board, e->move, undo);
      if (v <= alpha) continue;
      alpha = v;
      lines[ply][0] = e->move;
      for (int i = 0; i < lengths[ply + 1]; ++i) lines[ply][i + 1] = lines[ply + 1][i];
      lengths[ply] = lengths[ply + 1] + 1;
      if (v >= beta) break;
    }
    return alpha;
  }
};

// Traces every position of a file into the set (or its quiet leaf); false
// when the file cannot be read.  Lines that are not a position with a
// result are counted.
bool read_positions(const std::string& name, TuningSet& set, long limit, bool quiet_leaf, long& refused) {
  LineReader in(name);
  if (!in.is_open()) {
    std::fprintf(stderr, "welkor-tool tune: cannot read %s\n", name.c_str());
    return false;
  }
  auto board = std::make_unique<Board>();
  auto trace = std::make_unique<ExtEvalTrace>();
  auto cache = std::make_unique<ExtEvalCache>();
  auto leaf = std::make_unique<LeafSearch>(LeafSearch{*board, *cache});
  char line[512];
  long read = 0;
  while ((limit <= 0 || read < limit) && in.next(line, sizeof line)) {
    const double result = line_result(line);
    char* open = std::strrchr(line, '[');
    if (result < 0 || !open) {
      ++refused;
      continue;
    }
    *open = '\0';
    EpdOperation operation;
    if (!fen_read(line, *board, operation)) {
      ++refused;
      continue;
    }
    ++read;
    if (quiet_leaf) {
      leaf->search(0, -EXT_EVAL_LIMIT - 1, EXT_EVAL_LIMIT + 1);
      std::vector<UndoRecord> undos(static_cast<std::size_t>(leaf->lengths[0]));
      for (int i = 0; i < leaf->lengths[0]; ++i) {
        save_undo(*board, undos[i]);
        make(*board, leaf->lines[0][i], undos[i]);
      }
    }
    ext_evaluate_trace(board->position, board->side_to_move, *trace);
    if (trace->drawn) continue;
    for (int i = 0; i < EXT_WEIGHT_COUNT; ++i)
      if (trace->coefficients[i] != 0)
        set.coefficients.push_back({static_cast<std::uint16_t>(i), trace->coefficients[i]});
    set.first.push_back(static_cast<std::uint32_t>(set.coefficients.size()));
    set.result.push_back(static_cast<float>(result));
    set.mg_share.push_back(static_cast<float>(trace->phase) / EXT_PHASE_FULL);
    set.eg_share.push_back(static_cast<float>(EXT_PHASE_FULL - trace->phase) / EXT_PHASE_FULL *
                           static_cast<float>(trace->scale) / EXT_SCALE_FULL);
  }
  return true;
}

// The weights being fitted: middle-game values first, endgame values after.
using Params = std::vector<double>;

inline double evaluation(const TuningSet& set, std::size_t i, const Params& w) {
  double mg = 0, eg = 0;
  for (std::uint32_t c = set.first[i]; c < set.first[i + 1]; ++c) {
    const Coefficient& k = set.coefficients[c];
    mg += k.count * w[k.index];
    eg += k.count * w[EXT_WEIGHT_COUNT + k.index];
  }
  return mg * set.mg_share[i] + eg * set.eg_share[i];
}

inline double win_chance(double k, double e) { return 1.0 / (1.0 + std::exp(-k * LN10 * e / 400.0)); }

// Runs `work(begin, end, thread)` over the set split into `threads` parts.
template <class Work>
void in_parallel(std::size_t n, int threads, Work work) {
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back([&, t] { work(n * t / threads, n * (t + 1) / threads, t); });
  for (std::thread& th : pool) th.join();
}

double mean_error(const TuningSet& set, const Params& w, double k, int threads) {
  std::vector<double> sums(threads, 0.0);
  in_parallel(set.size(), threads, [&](std::size_t begin, std::size_t end, int t) {
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) {
      const double d = set.result[i] - win_chance(k, evaluation(set, i, w));
      sum += d * d;
    }
    sums[t] = sum;
  });
  double total = 0;
  for (double s : sums) total += s;
  return set.size() ? total / static_cast<double>(set.size()) : 0;
}

// The K of least error, by golden-section search.
double fit_k(const TuningSet& set, const Params& w, int threads) {
  double lo = 0.2, hi = 3.0;
  const double g = (std::sqrt(5.0) - 1) / 2;
  double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
  double ea = mean_error(set, w, a, threads), eb = mean_error(set, w, b, threads);
  for (int i = 0; i < 30; ++i) {
    if (ea < eb) {
      hi = b;
      b = a;
      eb = ea;
      a = hi - g * (hi - lo);
      ea = mean_error(set, w, a, threads);
    } else {
      lo = a;
      a = b;
      ea = eb;
      b = lo + g * (hi - lo);
      eb = mean_error(set, w, b, threads);
    }
  }
  return (lo + hi) / 2;
}

// The gradient of the mean error by every weight.
void gradient(const TuningSet& set, const Params& w, double k, int threads, Params& grad) {
  std::vector<Params> parts(threads, Params(w.size(), 0.0));
  in_parallel(set.size(), threads, [&](std::size_t begin, std::size_t end, int t) {
    Params& g = parts[t];
    for (std::size_t i = begin; i < end; ++i) {
      const double s = win_chance(k, evaluation(set, i, w));
      const double common = -2.0 * (set.result[i] - s) * s * (1 - s) * k * LN10 / 400.0;
      const double mg = common * set.mg_share[i];
      const double eg = common * set.eg_share[i];
      for (std::uint32_t c = set.first[i]; c < set.first[i + 1]; ++c) {
        const Coefficient& co = set.coefficients[c];
        g[co.index] += mg * co.count;
        g[EXT_WEIGHT_COUNT + co.index] += eg * co.count;
      }
    }
  });
  std::fill(grad.begin(), grad.end(), 0.0);
  const double n = static_cast<double>(set.size());
  for (const Params& g : parts)
    for (std::size_t j = 0; j < grad.size(); ++j) grad[j] += g[j] / n;
}

Params params_of(const ExtWeightTable& table) {
  Params w(2 * EXT_WEIGHT_COUNT);
  for (int i = 0; i < EXT_WEIGHT_COUNT; ++i) {
    w[i] = table[i].mg;
    w[EXT_WEIGHT_COUNT + i] = table[i].eg;
  }
  return w;
}

ExtWeightTable table_of(const Params& w) {
  ExtWeightTable table{};
  for (int i = 0; i < EXT_WEIGHT_COUNT; ++i)
    table[i] = {static_cast<int>(std::lround(w[i])), static_cast<int>(std::lround(w[EXT_WEIGHT_COUNT + i]))};
  return table;
}

// Writes the weights as the source of the weight table.
bool write_weights(const std::string& name, const ExtWeightTable& table, const std::string& note) {
  std::FILE* out = std::fopen(name.c_str(), "w");
  if (!out) return false;
  std::fprintf(out,
               "// The extended evaluation's weights, {middle game, endgame} per parameter in the\n"
               "// order of ExtTermGroups, written by welkor-tool tune.\n");
  std::size_t at = 0;
  while (at < note.size()) {
    const std::size_t end = note.find('\n', at);
    const std::string part = note.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::fprintf(out, "//   %s\n", part.c_str());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::fprintf(
      out, "#include \"eval/ext_eval.h\"\n\nnamespace {\n\n// clang-format off\nconstexpr ExtWeightTable TUNED = {{\n");
  int index = 0;
  for (const ExtTermGroup& group : ExtTermGroups) {
    std::fprintf(out, "    // %s\n", group.name);
    for (int i = 0; i < group.size; ++i, ++index) {
      const bool row_start = i % 8 == 0;
      const bool row_end = i % 8 == 7 || i == group.size - 1;
      std::fprintf(out, "%s{%d, %d},%s", row_start ? "    " : "", table[index].mg, table[index].eg,
                   row_end ? "\n" : " ");
    }
  }
  std::fprintf(out,
               "}};\n// clang-format on\n\n}  // namespace\n\nconst ExtWeightTable ExtTunedWeights = TUNED;\n"
               "ExtWeightTable ExtWeights = TUNED;\n");
  return std::fclose(out) == 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: welkor-tool tune DATA... [--held-out FILE] [--threads N] [--iterations K] [--rate R]\n"
               "                        [--l2 L] [--limit N] [--quiet-leaf] [--start hand|current] [--out FILE]\n");
  return 2;
}

}  // namespace

// Fits the extended evaluation's weights to the results of the data files
// and writes them as source; prints the error before and after on the held
// out set (or on the data when none is given).
int tool_tune(int argc, char** argv) {
  std::vector<std::string> data;
  std::string held_out, out_name, start = "current";
  int threads = 1;
  long iterations = 1000, limit = 0;
  double rate = 1.0, l2 = 0.0;
  bool quiet_leaf = false;
  for (int i = 0; i < argc; ++i) {
    const std::string word = argv[i];
    const bool has_value = i + 1 < argc;
    if (word == "--held-out" && has_value) {
      held_out = argv[++i];
    } else if (word == "--out" && has_value) {
      out_name = argv[++i];
    } else if (word == "--start" && has_value) {
      start = argv[++i];
    } else if (word == "--threads" && has_value) {
      threads = std::atoi(argv[++i]);
    } else if (word == "--iterations" && has_value) {
      iterations = std::atol(argv[++i]);
    } else if (word == "--limit" && has_value) {
      limit = std::atol(argv[++i]);
    } else if (word == "--rate" && has_value) {
      rate = std::atof(argv[++i]);
    } else if (word == "--quiet-leaf") {
      quiet_leaf = true;
    } else if (word == "--l2" && has_value) {
      l2 = std::atof(argv[++i]);
    } else if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
      return usage();
    } else {
      data.push_back(word);
    }
  }
  if (threads < 1 || threads > 256 || iterations < 0 || rate <= 0 || l2 < 0 || (start != "hand" && start != "current"))
    return usage();
  if (start == "hand") ExtWeights = ext_hand_weights();

  // Step 1. Trace the positions (with the weights they start from: the
  // endgame scale depends on them).
  TuningSet train, test;
  long refused = 0;
  for (const std::string& name : data)
    if (!read_positions(name, train, limit, quiet_leaf, refused)) return 1;
  if (!held_out.empty() && !read_positions(held_out, test, limit, quiet_leaf, refused)) return 1;
  std::printf("tune: %zu positions to fit, %zu held out, %ld lines refused, %d weights\n", train.size(), test.size(),
              refused, EXT_WEIGHT_COUNT);
  std::fflush(stdout);
  const TuningSet& measured = held_out.empty() ? train : test;

  // Step 2. K, then the error before.
  Params w = params_of(ExtWeights);
  const double k = train.size() ? fit_k(train, w, threads) : 1.0;
  const double error_before = mean_error(measured, w, k, threads);
  std::printf("tune: K %.4f, %s error before %.6f\n", k, held_out.empty() ? "data" : "held-out", error_before);
  std::fflush(stdout);

  // Step 3. Adam over the whole set per step; --l2 pulls each weight
  // towards its start by that much of the squared distance (in pawns).
  constexpr double BETA1 = 0.9, BETA2 = 0.999, EPSILON = 1e-8;
  const Params start_weights = w;
  Params grad(w.size()), m(w.size(), 0.0), v(w.size(), 0.0);
  for (long step = 1; step <= iterations; ++step) {
    gradient(train, w, k, threads, grad);
    for (std::size_t j = 0; j < w.size(); ++j) grad[j] += 2 * l2 * (w[j] - start_weights[j]) / 1e4;
    const double c1 = 1 - std::pow(BETA1, static_cast<double>(step));
    const double c2 = 1 - std::pow(BETA2, static_cast<double>(step));
    for (std::size_t j = 0; j < w.size(); ++j) {
      m[j] = BETA1 * m[j] + (1 - BETA1) * grad[j];
      v[j] = BETA2 * v[j] + (1 - BETA2) * grad[j] * grad[j];
      w[j] -= rate * (m[j] / c1) / (std::sqrt(v[j] / c2) + EPSILON);
    }
    if (step % 100 == 0 || step == iterations) {
      std::printf("tune: step %ld training error %.6f", step, mean_error(train, w, k, threads));
      if (!held_out.empty()) std::printf(" held-out error %.6f", mean_error(test, w, k, threads));
      std::printf("\n");
      std::fflush(stdout);
    }
  }

  // Step 4. The error after, on the weights as they will be compiled.
  const ExtWeightTable tuned = table_of(w);
  const double error_after = mean_error(measured, params_of(tuned), k, threads);
  std::printf("tune: %s error after %.6f\n", held_out.empty() ? "data" : "held-out", error_after);
  if (!out_name.empty()) {
    std::string note = "welkor-tool tune";
    for (const std::string& name : data) note += " " + name.substr(name.rfind('/') + 1);
    if (!held_out.empty()) note += " --held-out " + held_out.substr(held_out.rfind('/') + 1);
    char figures[200];
    std::snprintf(
        figures, sizeof figures,
        "\n  --start %s%s --iterations %ld --rate %g --l2 %g\n%zu positions, K %.4f, %s error %.6f before, %.6f after",
        start.c_str(), quiet_leaf ? " --quiet-leaf" : "", iterations, rate, l2, train.size(), k,
        held_out.empty() ? "data" : "held-out", error_before, error_after);
    note += figures;
    if (!write_weights(out_name, tuned, note)) {
      std::fprintf(stderr, "welkor-tool tune: cannot write %s\n", out_name.c_str());
      return 1;
    }
    std::printf("tune: weights written to %s\n", out_name.c_str());
  }
  return 0;
}
