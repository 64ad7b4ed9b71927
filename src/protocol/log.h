// The engine's log file, "Welkor.log": one whole, flushed line per event.
// Both threads write to it; a lock keeps lines from interleaving.  When the
// file cannot be created the engine runs on without a log.
#pragma once

#include <fstream>
#include <mutex>

extern std::ofstream log_stream;
extern std::mutex log_mutex;

// Creates (empties) the log file; called once at start-up by the engine.
void log_open(const char* file_name);

// Writes the pieces in order, then a line feed, and flushes.  Pieces may be
// stream manipulators (std::hex / std::dec for the key line).
template <typename... Pieces>
void log_line(const Pieces&... pieces) {
  std::lock_guard<std::mutex> lock(log_mutex);
  if (!log_stream.is_open()) return;
  (log_stream << ... << pieces) << '\n' << std::flush;
}
