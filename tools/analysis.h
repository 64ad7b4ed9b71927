// The engine's analysis of one position for the tools: the position's
// score and its best lines (as many as asked, at most one per legal move),
// searched within the limits on the engine thread, which the caller has
// started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/types.h"
#include "engine/engine.h"
#include "search/settings.h"

struct AnalysisLimits {
  unsigned depth = 0;         // 0: no depth limit
  std::uint64_t nodes = 0;    // 0: no node limit
  std::uint32_t time_ms = 0;  // 0: no time limit
  int lines = 1;              // the best lines wanted
  SearchSettings settings;
};

// A line of the analysis: its score from the side to move, the depth that
// found it and its moves, each legal after the ones before it.
struct AnalysedLine {
  int score = 0;
  unsigned depth = 0;
  std::vector<Move> moves;
};

enum class PositionEnd : std::uint8_t { None, Mated, Stalemate };

struct PositionAnalysis {
  PositionEnd end = PositionEnd::None;  // a position without legal moves is not searched
  int score = 0;                        // from the side to move; the first line's when there is one
  std::vector<AnalysedLine> lines;      // best first
};

// Analyses a position on the engine thread (which must be idle).
[[nodiscard]] PositionAnalysis analyse_position(Engine& engine, const Board& board, const AnalysisLimits& limits);
// The analysis as one line of text, and read back; false for a text that
// is none.
[[nodiscard]] std::string analysis_text(const PositionAnalysis& analysis);
[[nodiscard]] bool analysis_from_text(const std::string& text, PositionAnalysis& analysis);
