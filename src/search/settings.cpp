// Reading and writing the parts text of the extended search.
#include "search/settings.h"

#include <cstddef>

namespace {

struct SearchPart {
  const char* name;
  bool SearchSettings::*field;
};
constexpr SearchPart PARTS[] = {
    {"pvs", &SearchSettings::pvs},
    {"nullmove", &SearchSettings::null_move},
    {"lmr", &SearchSettings::reductions},
    {"checkext", &SearchSettings::check_extension},
    {"futility", &SearchSettings::futility},
    {"rfp", &SearchSettings::reverse_futility},
    {"matedist", &SearchSettings::mate_distance},
    {"time", &SearchSettings::clock},
    {"mobility", &SearchSettings::mobility},
    {"passers", &SearchSettings::passers},
    {"kingattack", &SearchSettings::king_attack},
    {"aspiration", &SearchSettings::aspiration},
    {"razor", &SearchSettings::razoring},
    {"lmp", &SearchSettings::lmp},
    {"histprune", &SearchSettings::history_pruning},
    {"seeprune", &SearchSettings::see_pruning},
    {"qsprune", &SearchSettings::qs_pruning},
    {"singular", &SearchSettings::singular},
    {"iir", &SearchSettings::iir},
    {"tuned", &SearchSettings::tuned},
};

// Switches the named part (every part for "all"); false for an unknown name.
bool switch_part(SearchSettings& settings, const std::string& name, bool on) {
  if (name == "all") {
    for (const SearchPart& part : PARTS) settings.*part.field = on;
    return true;
  }
  for (const SearchPart& part : PARTS)
    if (name == part.name) {
      settings.*part.field = on;
      return true;
    }
  return false;
}

}  // namespace

bool parse_search_parts(const std::string& text, SearchSettings& out, std::string& bad_word) {
  SearchSettings settings;
  settings.extended = true;
  std::size_t at = 0;
  while (!text.empty() && at <= text.size()) {
    const std::size_t comma = text.find(',', at);
    const std::size_t end = comma == std::string::npos ? text.size() : comma;
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    const bool signed_word = !word.empty() && (word[0] == '-' || word[0] == '+');
    const bool on = !signed_word || word[0] == '+';
    if (!switch_part(settings, signed_word ? word.substr(1) : word, on)) {
      bad_word = word;
      return false;
    }
  }
  out = settings;
  return true;
}

std::string search_parts_text(const SearchSettings& settings) {
  std::string text;
  for (const SearchPart& part : PARTS) {
    if (settings.*part.field) continue;
    if (!text.empty()) text += ',';
    text += '-';
    text += part.name;
  }
  return text.empty() ? "all" : text;
}
