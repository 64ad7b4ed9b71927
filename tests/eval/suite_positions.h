// The positions of the perft and test-suite files as their first four FEN
// fields, for the evaluation tests that walk every position of a file.
#pragma once

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace eval_fixture {

struct Fen {
  std::string placement, side, castling, ep;
  std::string text() const { return placement + " " + side + " " + castling + " " + ep; }
};

// The first four fields of every position line of an EPD or perft file in
// the test data; empty when the file cannot be read.
inline std::vector<Fen> read_positions(const std::string& name) {
  std::vector<Fen> result;
  std::ifstream in(std::string(WELKOR_TEST_DATA) + "/" + name);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Fen f;
    if (fields >> f.placement >> f.side >> f.castling >> f.ep) result.push_back(f);
  }
  return result;
}

inline std::string swap_case(std::string s) {
  for (char& c : s)
    c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                    : static_cast<char>(std::toupper(c));
  return s;
}

inline std::string other_side(const std::string& side) { return side == "w" ? "b" : "w"; }

// Ranks flipped, colours swapped.
inline Fen mirrored(const Fen& f) {
  std::vector<std::string> ranks;
  std::stringstream in(f.placement);
  for (std::string rank; std::getline(in, rank, '/');) ranks.push_back(rank);
  std::string placement;
  for (auto it = ranks.rbegin(); it != ranks.rend(); ++it) placement += (placement.empty() ? "" : "/") + *it;
  std::string castling;
  if (f.castling == "-") castling = "-";
  for (char c : std::string("KQkq"))
    if (f.castling != "-" && swap_case(f.castling).find(c) != std::string::npos) castling += c;
  std::string ep = f.ep;
  if (ep != "-") ep[1] = static_cast<char>('1' + '8' - ep[1]);
  return {swap_case(placement), other_side(f.side), castling, ep};
}

}  // namespace eval_fixture
