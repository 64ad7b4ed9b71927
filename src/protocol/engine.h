// Engine control: the engine thread runs one search at a time on the game
// position; the main thread starts it, waits for it and stops it through the
// calls below and never touches the hand-over itself.
//
// The thread is either idle (waiting for a search) or searching.  A search
// started with engine_search runs until it ends by itself (depth or node
// limit, mate) or is stopped; the search signals are cleared by the starter
// before the engine thread sees the search, so a stop sent at once is never
// lost.
#pragma once

#include <cstdint>

#include "search/search.h"

// Starts the engine thread, idle.  Ends the program when no thread can be made.
void engine_start_thread();
// Hands a search of the game position to the engine thread and returns at
// once.  The engine must be idle (engine_stop or a completed wait first).
void engine_search(const SearchLimits& limits, SearchObserver& observer);
// Waits at most `ms` milliseconds for the search to end; true if it has.
[[nodiscard]] bool engine_wait(std::uint32_t ms);
// Waits for the search to end, however long it takes.
void engine_wait_idle();
// Ends the search at once (keeping its answer) and waits until the engine
// thread is idle; does nothing when it already is.
void engine_stop();
// Ends the search of the engine's move: the current iteration may complete,
// a fail low gets its extra time, then the search is stopped.
void engine_end_thinking();
// Stops any search and ends the engine thread.
void engine_quit();
