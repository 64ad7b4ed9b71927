// The parts text of the extended search: every part switched off and on by
// name, "all", signs, the text written back, and the words refused.
#include "search/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fields of the settings in the order of the parts text, as a text of
// 1 (on) and 0 (off).
std::string parts_of(const SearchSettings& s) {
  std::string text;
  for (const bool on :
       {s.pvs,           s.null_move, s.reductions,      s.check_extension, s.futility,    s.reverse_futility,
        s.mate_distance, s.clock,     s.mobility,        s.passers,         s.king_attack, s.aspiration,
        s.razoring,      s.lmp,       s.history_pruning, s.see_pruning,     s.qs_pruning,  s.singular,
        s.iir,           s.tuned})
    text += on ? '1' : '0';
  return text;
}

TEST(SearchSettings, PartsTextSwitchesEachPart) {
  const std::string all(20, '1');
  const struct {
    const char* text;
    std::string parts;  // pvs nullmove lmr checkext futility rfp matedist time mobility passers kingattack
                        // aspiration razor lmp histprune seeprune qsprune singular iir tuned
    const char* written;
  } cases[] = {
      {"", all, "all"},
      {"all", all, "all"},
      {"-pvs", "01111111111111111111", "-pvs"},
      {"-nullmove", "10111111111111111111", "-nullmove"},
      {"-lmr", "11011111111111111111", "-lmr"},
      {"-checkext", "11101111111111111111", "-checkext"},
      {"-futility", "11110111111111111111", "-futility"},
      {"-rfp", "11111011111111111111", "-rfp"},
      {"-matedist", "11111101111111111111", "-matedist"},
      {"-time", "11111110111111111111", "-time"},
      {"-mobility", "11111111011111111111", "-mobility"},
      {"-passers", "11111111101111111111", "-passers"},
      {"-kingattack", "11111111110111111111", "-kingattack"},
      {"-nullmove,-lmr", "10011111111111111111", "-nullmove,-lmr"},
      {"-all", std::string(20, '0'),
       "-pvs,-nullmove,-lmr,-checkext,-futility,-rfp,-matedist,-time,-mobility,-passers,-kingattack,-aspiration,"
       "-razor,-lmp,-histprune,-seeprune,-qsprune,-singular,-iir,-tuned"},
      {"-all,nullmove", "01000000000000000000",
       "-pvs,-lmr,-checkext,-futility,-rfp,-matedist,-time,-mobility,-passers,-kingattack,-aspiration,-razor,-lmp,"
       "-histprune,-seeprune,-qsprune,-singular,-iir,-tuned"},
      {"-all,+lmr,+pvs,passers", "10100000010000000000",
       "-nullmove,-checkext,-futility,-rfp,-matedist,-time,-mobility,-kingattack,-aspiration,-razor,-lmp,-histprune,"
       "-seeprune,-qsprune,-singular,-iir,-tuned"},
      {"-lmr,lmr", all, "all"},  // in order: the last word wins
      {"+rfp", all, "all"},
      {"-aspiration", "11111111111011111111", "-aspiration"},
      {"-razor", "11111111111101111111", "-razor"},
      {"-lmp", "11111111111110111111", "-lmp"},
      {"-histprune", "11111111111111011111", "-histprune"},
      {"-seeprune", "11111111111111101111", "-seeprune"},
      {"-qsprune", "11111111111111110111", "-qsprune"},
      {"-singular", "11111111111111111011", "-singular"},
      {"-iir", "11111111111111111101", "-iir"},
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

TEST(SearchSettings, EvaluationTermsCountOnlyInTheExtendedSearch) {
  SearchSettings plain;
  EXPECT_FALSE(eval_terms(plain).any());
  SearchSettings settings;
  std::string bad_word;
  ASSERT_TRUE(parse_search_parts("-passers", settings, bad_word));
  const EvalTerms terms = eval_terms(settings);
  EXPECT_TRUE(terms.mobility);
  EXPECT_FALSE(terms.passers);
  EXPECT_TRUE(terms.king_attack);
  settings.extended = false;
  EXPECT_FALSE(eval_terms(settings).any());
}

// The tuned evaluation is a part like the others: on unless switched off,
// and "all" switches it with the rest.
TEST(SearchSettings, TheTunedEvaluationIsAPartLikeTheOthers) {
  const struct {
    const char* text;
    bool tuned;
    const char* written;
  } cases[] = {
      {"", true, "all"},
      {"all", true, "all"},
      {"tuned", true, "all"},
      {"-tuned", false, "-tuned"},
      {"-all,tuned", true,
       "-pvs,-nullmove,-lmr,-checkext,-futility,-rfp,-matedist,-time,-mobility,-passers,-kingattack,-aspiration,-razor,"
       "-lmp,-histprune,-seeprune,-qsprune,-singular,-iir"},
      {"-lmr,-tuned", false, "-lmr,-tuned"},
      {"-tuned,+tuned", true, "all"},
      {"-all", false,
       "-pvs,-nullmove,-lmr,-checkext,-futility,-rfp,-matedist,-time,-mobility,-passers,-kingattack,-aspiration,-razor,"
       "-lmp,-histprune,-seeprune,-qsprune,-singular,-iir,-tuned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SearchSettings settings;
    std::string bad_word;
    ASSERT_TRUE(parse_search_parts(c.text, settings, bad_word));
    EXPECT_EQ(settings.tuned, c.tuned);
    EXPECT_EQ(search_parts_text(settings), c.written);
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
