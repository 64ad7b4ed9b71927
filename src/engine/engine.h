// The engine's own state beneath both front ends, printing nothing: the
// settings of its searches and the game's clock.  Each front end holds one
// Engine and hands it to the game's operations.
#pragma once

#include <cstdint>

#include "engine/clock.h"
#include "search/search.h"

struct EngineSettings {
  // The deepest iteration of the engine's own searches: DEEPEST_ITERATION
  // unless the GUI has set another.
  unsigned depth_limit = DEEPEST_ITERATION;
  // The settings of the engine's own searches (its moves, ponders and
  // analyses): the plain search until an option switches the extended one on.
  SearchSettings search;
};

struct Engine {
  EngineSettings settings;
  // The game's clock as the GUI gave it.
  ClockState clock;
};

// The depth cap of a requested depth: kept between FIRST_ITERATION (the
// shortest search the engine makes) and DEEPEST_ITERATION.
[[nodiscard]] unsigned depth_cap(std::uint64_t depth);
// The clock rule that goes with the search settings: the moves-left rule
// for the extended search with its "time" part, else the standard rule.
[[nodiscard]] ClockRule clock_rule(const SearchSettings& settings);
// The limits of the search of the engine's move.
[[nodiscard]] SearchLimits move_search_limits(const EngineSettings& settings);
