// The engine's settings and what follows from them.
#include "engine/engine.h"

unsigned depth_cap(std::uint64_t depth) {
  return depth < FIRST_ITERATION     ? FIRST_ITERATION
         : depth > DEEPEST_ITERATION ? DEEPEST_ITERATION
                                     : static_cast<unsigned>(depth);
}

ClockRule clock_rule(const SearchSettings& settings) {
  return settings.extended && settings.clock ? ClockRule::MovesLeft : ClockRule::Standard;
}

SearchLimits move_search_limits(const EngineSettings& settings) {
  SearchLimits limits{settings.depth_limit, 0};
  limits.settings = settings.search;
  return limits;
}
