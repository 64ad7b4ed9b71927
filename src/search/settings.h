// The search's settings: the plain search, or the extended search with each
// of its parts on its own switch.
//
// The plain search is iterative deepening over fail-soft alpha-beta with a
// capture search, the table, killers, history and internal deepening; it
// prunes by alpha-beta alone.  The extended search (search/ext_search.h) is
// a search of its own; its parts can be switched off one by one:
// principal-variation search, aspiration windows, null-move pruning,
// late-move reductions, late-move pruning, check and singular extensions,
// razoring, reverse futility, futility and history pruning of quiet moves,
// exchange pruning, the capture search's pruning, internal iterative
// reductions and mate-distance pruning; and (read by the protocols, not the
// search) a clock rule that counts the moves left to the next time control;
// and three evaluation terms (mobility, passed pawns, king attack:
// EvalTerms).  Every part is on in extended mode unless switched off; none
// counts in the plain search.  The part "tuned" evaluates with the
// tuned evaluation (eval/ext_eval.h); without it the extended search uses
// the default evaluation with the three terms above.
#pragma once

#include <string>

#include "eval/eval.h"

struct SearchSettings {
  bool extended = false;
  bool pvs = true;               // zero windows after the first move, re-searched inside the window
  bool null_move = true;         // null-move pruning
  bool reductions = true;        // late-move reductions of quiet moves
  bool check_extension = true;   // a checking move searched one ply deeper
  bool futility = true;          // quiet moves skipped near the leaves far below alpha
  bool reverse_futility = true;  // shallow nodes far above beta end at once
  bool mate_distance = true;     // mate-distance pruning
  bool clock = true;             // the moves-left clock rule (the protocols')
  bool mobility = true;          // evaluation: the pieces' mobility
  bool passers = true;           // evaluation: passed pawns by rank, free path and kings
  bool king_attack = true;       // evaluation: pieces bearing on the enemy king
  bool aspiration = true;        // iterations within a window around the last score
  bool razoring = true;          // near the leaves far below alpha, the capture search decides
  bool lmp = true;               // late quiet moves skipped at shallow depth
  bool history_pruning = true;   // quiet moves with a poor history skipped at shallow depth
  bool see_pruning = true;       // moves that lose material by exchange skipped at shallow depth
  bool qs_pruning = true;        // capture search: losing captures and hopeless ones (delta) skipped
  bool singular = true;          // a table move much better than every other one searched deeper
  bool iir = true;               // a node without a table move searched a ply shallower
  bool tuned = true;             // evaluation: the tuned one, in place of the three terms above

  bool operator==(const SearchSettings&) const = default;
};

// True when both settings make the same search: both the plain search (the
// parts then count for nothing), or the same parts of the extended one.
[[nodiscard]] inline bool same_search(const SearchSettings& a, const SearchSettings& b) {
  return a.extended == b.extended && (!a.extended || a == b);
}

// The names of the parts, as the parts text writes them, in the order of the
// fields above.
constexpr const char* SEARCH_PART_NAMES =
    "pvs, nullmove, lmr, checkext, futility, rfp, matedist, time, mobility, passers, kingattack, aspiration, "
    "razor, lmp, histprune, seeprune, qsprune, singular, iir, tuned";

// The evaluation terms of the settings: none for the plain search.
[[nodiscard]] inline EvalTerms eval_terms(const SearchSettings& s) {
  return EvalTerms{s.extended && s.mobility, s.extended && s.passers, s.extended && s.king_attack};
}

// The settings of extended mode with every part on, then the parts text
// applied: words separated by commas, each a part's name (on) or the name
// after '-' (off; '+' is the same as nothing), in order; "all" stands for
// every part.  An empty text leaves every part on.  False, with `out`
// unchanged and the offending word in `bad_word`, for a word that names no
// part.
[[nodiscard]] bool parse_search_parts(const std::string& text, SearchSettings& out, std::string& bad_word);
// The parts text of the settings: "all" when every part is on, else the
// parts switched off, each after '-', joined by commas.
[[nodiscard]] std::string search_parts_text(const SearchSettings& settings);
