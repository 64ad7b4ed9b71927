// Files of positions: one position text (FEN, or EPD with its four fields) per
// line, in the order they are to be used.  Blank lines are skipped and a
// line's trailing blanks and carriage return are dropped; the rest of each
// line is kept as written, for setup to accept or refuse.
#pragma once

#include <string>
#include <vector>

// Reads every position text of the file in order into `fens` (replacing what
// it held); false when the file cannot be opened or read.
[[nodiscard]] bool read_fen_file(const char* file_name, std::vector<std::string>& fens);
