// The parts text of the extended search: every part switched off and on by
// name, "all", signs, the text written back, and the words refused.
#include "search/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fields of the settings in the order of the parts text.
std::vector<bool> parts_of(const SearchSettings& s) {
  return {s.pvs,      s.null_move,        s.reductions,    s.check_extension,
          s.futility, s.reverse_futility, s.mate_distance, s.clock};
}

TEST(SearchSettings, PartsTextSwitchesEachPart) {
  const std::vector<bool> all(8, true);
  const struct {
    const char* text;
    std::vector<bool> parts;  // pvs, nullmove, lmr, checkext, futility, rfp, matedist, time
    const char* written;
  } cases[] = {
      {"", all, "all"},
      {"all", all, "all"},
      {"-pvs", {false, true, true, true, true, true, true, true}, "-pvs"},
      {"-nullmove", {true, false, true, true, true, true, true, true}, "-nullmove"},
      {"-lmr", {true, true, false, true, true, true, true, true}, "-lmr"},
      {"-checkext", {true, true, true, false, true, true, true, true}, "-checkext"},
      {"-futility", {true, true, true, true, false, true, true, true}, "-futility"},
      {"-rfp", {true, true, true, true, true, false, true, true}, "-rfp"},
      {"-matedist", {true, true, true, true, true, true, false, true}, "-matedist"},
      {"-time", {true, true, true, true, true, true, true, false}, "-time"},
      {"-nullmove,-lmr", {true, false, false, true, true, true, true, true}, "-nullmove,-lmr"},
      {"-all", std::vector<bool>(8, false), "-pvs,-nullmove,-lmr,-checkext,-futility,-rfp,-matedist,-time"},
      {"-all,nullmove",
       {false, true, false, false, false, false, false, false},
       "-pvs,-lmr,-checkext,-futility,-rfp,-matedist,-time"},
      {"-all,+lmr,+pvs",
       {true, false, true, false, false, false, false, false},
       "-nullmove,-checkext,-futility,-rfp,-matedist,-time"},
      {"-lmr,lmr", all, "all"},  // in order: the last word wins
      {"+rfp", all, "all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SearchSettings settings;
    std::string bad_word;
    ASSERT_TRUE(parse_search_parts(c.text, settings, bad_word));
    EXPECT_TRUE(settings.extended);
    EXPECT_EQ(parts_of(settings), c.parts);
    EXPECT_EQ(search_parts_text(settings), c.written);
    // The text written reads back as the same settings.
    SearchSettings again;
    ASSERT_TRUE(parse_search_parts(search_parts_text(settings), again, bad_word));
    EXPECT_EQ(again, settings);
  }
}

TEST(SearchSettings, WordsThatNameNoPartAreRefused) {
  const struct {
    const char* text;
    const char* bad_word;
  } cases[] = {
      {"nulmove", "nulmove"}, {"-lmr,foo", "foo"}, {"-LMR", "-LMR"},         {"-lmr,", ""},    {",", ""},
      {"--lmr", "--lmr"},     {"-", "-"},          {"lmr -pvs", "lmr -pvs"}, {"none", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SearchSettings settings;
    settings.pvs = false;
    const SearchSettings before = settings;
    std::string bad_word = "unchanged";
    EXPECT_FALSE(parse_search_parts(c.text, settings, bad_word));
    EXPECT_EQ(bad_word, c.bad_word);
    EXPECT_EQ(settings, before) << "a refused text changes nothing";
  }
}

TEST(SearchSettings, SameSearchIgnoresThePartsOfThePlainSearch) {
  SearchSettings plain, plain_without_lmr, extended, extended_without_lmr;
  plain_without_lmr.reductions = false;
  extended.extended = true;
  extended_without_lmr.extended = true;
  extended_without_lmr.reductions = false;
  EXPECT_TRUE(same_search(plain, plain_without_lmr));
  EXPECT_TRUE(same_search(extended, extended));
  EXPECT_FALSE(same_search(plain, extended));
  EXPECT_FALSE(same_search(extended, extended_without_lmr));
  EXPECT_FALSE(same_search(extended_without_lmr, plain_without_lmr));
}

}  // namespace
