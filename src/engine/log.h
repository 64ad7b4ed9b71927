// The engine's log file, "Welkor.log": one whole, flushed line per event.
// Both threads write to it; a lock keeps lines from interleaving.  When the
// file cannot be created the engine runs on without a log.  The log can be
// switched off (the Log option, for long matches): the file, created at
// start-up, then gets no more lines until it is switched on again.
#pragma once

#include <fstream>
#include <mutex>

extern std::ofstream log_stream;
extern std::mutex log_mutex;
// True while lines are written (at start-up); read and set under log_mutex.
extern bool log_on;

// Creates (empties) the log file; called once at start-up by the engine.
void log_open(const char* file_name);
// Switches the log on or off; the line "-M: log on" or "-M: log off" marks
// the change in the file.
void log_switch(bool on);

// Writes the pieces in order, then a line feed, and flushes.  Pieces may be
// stream manipulators (std::hex / std::dec for the key line).
template <typename... Pieces>
void log_line(const Pieces&... pieces) {
  std::lock_guard<std::mutex> lock(log_mutex);
  if (!log_on || !log_stream.is_open()) return;
  (log_stream << ... << pieces) << '\n' << std::flush;
}
