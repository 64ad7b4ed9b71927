// A Welkor engine run as a child process for end-to-end tests: its standard
// input and output are pipes, its working directory is a fresh temporary
// directory (removed afterwards), and its standard error goes to a file there.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Limits that only bound a hang: no passing test ever waits for them.  They
// are generous because a sanitizer build on a loaded machine takes seconds
// where a plain build takes a fraction of one (the start alone clears a
// 64 MiB table).
constexpr int LINE_TIMEOUT_MS = 180000;
constexpr int EXIT_TIMEOUT_MS = 180000;

struct EngineProcess {
  // Starts the engine (the built one unless `program` names another); with
  // `with_book` the built opening book is copied into its working directory
  // first; `arguments` go on its command line.
  explicit EngineProcess(bool with_book = false, const std::string& program = WELKOR_BIN,
                         const std::vector<std::string>& arguments = {});
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Writes the text as it is.
  void send(const std::string& text);
  // Closes the engine's standard input (the end of its input stream).
  void close_input();
  // The next output line without its line feed, or nothing on time-out or
  // end of output.
  std::optional<std::string> read_line(int timeout_ms = LINE_TIMEOUT_MS);
  // Exactly `count` bytes of output (fewer on time-out or end of output).
  std::string read_bytes(std::size_t count, int timeout_ms = LINE_TIMEOUT_MS);
  // What is already read, or else the next write of the engine (of at most
  // 4096 bytes); empty when nothing comes in time.
  std::string read_chunk(int timeout_ms = LINE_TIMEOUT_MS);
  // Lines up to and including the first that begins with `prefix`; the last
  // element is that line, or the lines read so far on time-out.
  std::vector<std::string> read_until(const std::string& prefix, int timeout_ms = LINE_TIMEOUT_MS);
  // Sends the command line and "ping N"; returns the lines through "pong N".
  std::vector<std::string> command_through_pong(const std::string& command, int ping);
  // Everything the engine writes until it closes its output.
  std::string read_to_end(int timeout_ms = EXIT_TIMEOUT_MS);
  // Sends "xboard" and "protover 2" and reads the handshake through
  // "feature done=1"; true if the reply was the expected one.  Then sends
  // "cores N" when the environment sets WELKOR_TEST_THREADS=N, so that a
  // test run can search with several threads.
  bool handshake();
  // Sends the input the way a GUI paces it: in pieces that each end with a
  // line that can set the engine thinking ("go", "test" or a move), each
  // followed by "ping N", the next piece only after "pong N" (which the
  // engine answers once its move is out); then "quit".  Returns everything
  // the engine wrote, pongs left out, up to the end of its output.
  std::string run_paced(const std::string& input);
  // Waits for the engine to end: its exit status, 128 + signal for a
  // signal, or -1 when it had to be killed after the time-out.
  int wait_exit(int timeout_ms = EXIT_TIMEOUT_MS);
  // The engine's log file and standard error as they are now.
  std::string log() const;
  std::vector<std::string> log_lines() const;
  std::string error_output() const;

  pid_t pid = -1;
  std::string dir;

 private:
  bool fill(int timeout_ms);
  int to_engine = -1;
  int from_engine = -1;
  std::string pending;
  bool output_closed = false;
  int exit_status = -2;
};

// The opening book the build writes beside the engine binary; a build that
// skipped it has none (tests that need it skip themselves).
std::filesystem::path built_book_path();

// True for the xboard line that tells of a book that could not be loaded
// ("tellusererror BOOK ERROR! ..."; the engines of the tests have no book
// unless they are given one).
bool is_book_complaint(const std::string& line);

// The lines of a text, without their line feeds.
std::vector<std::string> split_lines(const std::string& text);

// What command_through_pong returns for a command answered by `reply` (none
// when empty) before "pong N".
std::vector<std::string> reply_then_pong(const std::string& reply, int ping);

// WELKOR_TEST_THREADS from the environment: the search threads the tests
// give the engine after the handshake ("cores" or the Threads option);
// empty when unset (the engine's default).
std::string test_threads();
// The engine's exact reply to "xboard" and "protover 2": an empty line and
// the feature lines through "feature done=1".
std::string expected_handshake();

// A whole session paced as a GUI paces it (EngineProcess::run_paced): the
// handshake, the input, then "quit"; the run must end with status 0 and
// nothing on standard error.  Returns the output lines after the handshake,
// without the book loader's complaint.
std::vector<std::string> paced_session_lines(EngineProcess& engine, const std::string& input);
