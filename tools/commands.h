// Commands of welkor-tool.  Each returns the process exit status.
#pragma once

int tool_perft(int argc, char** argv);
int tool_bench(int argc, char** argv);
int tool_epd(int argc, char** argv);
int tool_book(int argc, char** argv);

// Takes "--threads N" out of the arguments (argc and argv shrink) and sets
// `threads`; false, with a message naming `tool`, when N is not a whole
// number from 1 to the engine's maximum or is missing.
bool take_threads_option(const char* tool, int& argc, char** argv, int& threads);
// Starts the engine thread with `threads` search threads; false, with a
// message naming `tool` and the engine thread ended, when they cannot be had.
bool start_engine_threads(const char* tool, int threads);
