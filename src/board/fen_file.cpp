// Reading a file of positions, one text per line.
#include "board/fen_file.h"

#include <fstream>

// Reads the position texts of a file, skipping blank lines.
bool read_fen_file(const char* file_name, std::vector<std::string>& fens) {
  fens.clear();
  std::ifstream in(file_name);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (!line.empty()) fens.push_back(line);
  }
  return !in.bad();
}
