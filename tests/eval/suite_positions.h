// The positions of the perft and test-suite files as their first four FEN
// fields, for the evaluation tests that walk every position of a file.
#pragma once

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

}  // namespace eval_fixture
