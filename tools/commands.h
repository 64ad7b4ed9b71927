// Commands of welkor-tool.  Each returns the process exit status.
#pragma once

int tool_perft(int argc, char** argv);
int tool_bench(int argc, char** argv);
int tool_epd(int argc, char** argv);
int tool_book(int argc, char** argv);
