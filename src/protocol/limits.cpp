// The "sd", "st" and "memory" commands, and the commands that only inform.
#include "protocol/limits.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine_thread.h"
#include "engine/log.h"
#include "protocol/game.h"
#include "protocol/input.h"
#include "search/tt.h"

StartupDefaults startup_defaults;

namespace {

// The last "cores" count the user was told could not be had (0: none).
std::uint64_t clamp_told = 0;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The argument without the blanks around it, copied into `out`.
void trim_into(const char* text, char* out, std::size_t size) {
  while (*text != '\0' && is_blank(*text)) ++text;
  std::size_t n = std::strlen(text);
  while (n > 0 && is_blank(text[n - 1])) --n;
  // Cuts the text to leave room for the NUL, so `size` must be at least 1.
  if (n >= size) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// True when the text holds nothing but blanks.
bool blank_text(const char* text) {
  while (*text != '\0' && is_blank(*text)) ++text;
  return *text == '\0';
}

// Reads a count of at least 1 into `value`, or says why it cannot.
LimitReply read_positive(const char* argument, std::uint64_t& value) {
  if (blank_text(argument)) return LimitReply::MissingArgument;
  // Zero is refused along with malformed text: "0", "-3" and "5x" are all BadArgument, while an
  // argument of blanks alone was MissingArgument above.
  if (!parse_count(argument, value) || value == 0) return LimitReply::BadArgument;
  return LimitReply::Done;
}

// The machine's memory in MiB; 0 when the system does not say.
std::uint64_t machine_megabytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  // Shifting by 20 turns bytes into MiB: 4194304 pages of 4096 bytes give 16384.
  return (static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size)) >> 20;
}

const char* reason_text(LimitReply reply) {
  switch (reply) {
    case LimitReply::MissingArgument:
      return "missing argument";
    case LimitReply::BadArgument:
      return "bad argument";
    case LimitReply::NotNow:
      return "command not legal now";
    case LimitReply::NoMemory:
      return "not enough memory";
    default:
      return "";
  }
}

}  // namespace

bool parse_count(const char* text, std::uint64_t& value) {
  while (*text != '\0' && is_blank(*text)) ++text;
  if (*text < '0' || *text > '9') return false;
  std::uint64_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const auto digit = static_cast<std::uint64_t>(*text - '0');
    // The test is made before multiplying, so v never wraps. Once at UINT64_MAX it stays there,
    // however many digits follow.
    v = v > (UINT64_MAX - digit) / 10 ? UINT64_MAX : v * 10 + digit;
  }
  // Only blanks may follow the digits; `value` is written after this check, so a refused text
  // leaves it untouched.
  if (!blank_text(text)) return false;
  value = v;
  return true;
}

LimitReply apply_depth_limit(const char* argument, EngineSettings& settings) {
  std::uint64_t depth = 0;
  const LimitReply reply = read_positive(argument, depth);
  if (reply != LimitReply::Done) return reply;
  settings.depth_limit = depth_cap(depth);
  return LimitReply::Done;
}

LimitReply apply_move_time(const char* argument, ClockState& clock) {
  std::uint64_t seconds = 0;
  const LimitReply reply = read_positive(argument, seconds);
  if (reply != LimitReply::Done) return reply;
  set_fixed_move_seconds(clock, seconds < UINT32_MAX ? static_cast<std::uint32_t>(seconds) : UINT32_MAX);
  return LimitReply::Done;
}

LimitReply apply_memory(const char* argument) {
  std::uint64_t requested = 0;
  const LimitReply reply = read_positive(argument, requested);
  if (reply != LimitReply::Done) return reply;
  // Step 1. The table keeps a size it already has.
  const std::uint32_t megabytes = tt_megabytes_for(requested);
  // Placed ahead of the idle check, so asking for the present size succeeds even during a search
  // and keeps the table's contents.
  if (megabytes == tt_megabytes()) return LimitReply::Done;
  // Step 2. The search reads the table: it is replaced only between searches.
  if (!engine_is_idle()) return LimitReply::NotNow;
  // Step 3. More than the machine has would be swapped or killed, not refused.
  const std::uint64_t machine = machine_megabytes();
  // An unknown machine size (0) skips this test and leaves the decision to tt_resize.
  if (machine != 0 && megabytes > machine) return LimitReply::NoMemory;
  return tt_resize(megabytes) ? LimitReply::Done : LimitReply::NoMemory;
}

LimitReply apply_cores(const char* argument) {
  std::uint64_t requested = 0;
  const LimitReply reply = read_positive(argument, requested);
  if (reply != LimitReply::Done) return reply;
  // Step 1. No more threads than the machine runs at once.
  const int asked = requested > MAX_SEARCH_THREADS ? MAX_SEARCH_THREADS : static_cast<int>(requested);
  const int available = hardware_threads();
  const int threads = asked < available ? asked : available;
  if (threads < asked) {
    const std::string note = std::to_string(requested) + " threads asked, " + std::to_string(available) +
                             " available: searching with " + std::to_string(threads);
    log_line("-M: cores ", note);
    // The GUI repeats its count with every game: told once.
    if (requested != clamp_told) std::printf("tellusererror %s\n", note.c_str());
    clamp_told = requested;
  }
  // Step 2. The helpers are replaced only between searches.
  if (threads == engine_threads()) return LimitReply::Done;
  if (!engine_is_idle()) return LimitReply::NotNow;
  return engine_set_threads(threads) == threads ? LimitReply::Done : LimitReply::NoMemory;
}

LimitReply apply_search_settings(EngineSettings& engine_settings, const SearchSettings& settings, bool& changed) {
  changed = !same_search(settings, engine_settings.search);
  if (!engine_is_idle()) {
    changed = false;
    return LimitReply::NotNow;
  }
  engine_settings.search = settings;
  log_line("-M: ",
           settings.extended ? "extended search (" + search_parts_text(settings) + ")" : std::string("plain search"));
  if (changed) {
    tt_clear();
    rewrite_book_entries();
  }
  return LimitReply::Done;
}

bool apply_startup_defaults(EngineSettings& engine_settings) {
  bool had = apply_memory(std::to_string(startup_defaults.hash_megabytes).c_str()) == LimitReply::Done;
  had = apply_cores(std::to_string(startup_defaults.threads).c_str()) == LimitReply::Done && had;
  if (startup_defaults.extended) {
    SearchSettings settings = engine_settings.search;
    settings.extended = true;
    bool changed = false;
    had = apply_search_settings(engine_settings, settings, changed) == LimitReply::Done && had;
  }
  return had;
}

void reset_search_limits(Engine& engine) {
  engine.settings.depth_limit = DEEPEST_ITERATION;
  use_level_clock(engine.clock);
}

void read_limit_command(const char* command, LimitReply (*apply)(const char*)) {
  char argument[TOKEN_BUFFER_SIZE];
  // The whole line is read before the argument is judged, so a refused command leaves none of it
  // behind to be taken for the next command.
  read_rest_of_line(stdin, argument, TOKEN_BUFFER_SIZE - 1);
  const LimitReply reply = apply(argument);
  if (reply == LimitReply::Done) return;
  char shown[TOKEN_BUFFER_SIZE];
  // Trimming also removes the line end that read_rest_of_line keeps, which would split the
  // message. "sd 0" yields "Error (bad argument): sd 0", and a bare "sd" yields "Error (missing
  // argument): sd" with no trailing space.
  trim_into(argument, shown, sizeof(shown));
  std::printf("Error (%s): %s%s%s\n", reason_text(reply), command, shown[0] != '\0' ? " " : "", shown);
  log_line("-M: Error (", reason_text(reply), "): ", command, shown[0] != '\0' ? " " : "", shown);
}

bool read_information_command(const char* command) {
  for (const char* with_argument : {"name", "rating", "ics"}) {
    if (std::strcmp(command, with_argument) != 0) continue;
    char rest[TOKEN_BUFFER_SIZE];
    // Read only to be dropped; otherwise the words of a name would be read as commands.
    read_rest_of_line(stdin, rest, TOKEN_BUFFER_SIZE - 1);
    return true;
  }
  for (const char* alone : {"computer", "random", "draw"})
    if (std::strcmp(command, alone) == 0) return true;
  return false;
}
