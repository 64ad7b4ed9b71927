// Spawning and talking to the engine binary through pipes.
#include "support/engine_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "search/syzygy.h"

namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/welkor-e2e-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

std::filesystem::path built_book_path() { return std::filesystem::path(WELKOR_BIN).parent_path() / "Welkor.book"; }

namespace {

// The program to run for `program`: the built engine is run from a link of
// its own in `dir`/program, so that it finds no book beside itself (the
// build directory holds the built book) unless the test puts one in the
// working directory; any other program is run where it is.
std::string program_to_run(const std::string& program, const std::string& dir) {
  if (program != WELKOR_BIN) return program;
  const std::filesystem::path place = std::filesystem::path(dir) / "program";
  std::filesystem::create_directory(place);
  const std::filesystem::path linked = place / "welkor";
  std::error_code error;
  std::filesystem::create_hard_link(program, linked, error);
  if (error) std::filesystem::copy_file(program, linked);
  return linked.string();
}

}  // namespace

bool is_book_complaint(const std::string& line) { return line.rfind("tellusererror BOOK ERROR!", 0) == 0; }

EngineProcess::EngineProcess(bool with_book, const std::string& program_given,
                             const std::vector<std::string>& arguments) {
  // A write to an engine that has already ended must not end the test.
  signal(SIGPIPE, SIG_IGN);
  dir = make_temp_dir();
  if (with_book) {
    std::filesystem::copy_file(built_book_path(), std::filesystem::path(dir) / "Welkor.book");
  }
  const std::string program = program_to_run(program_given, dir);
  int in_pipe[2];
  int out_pipe[2];
  // The output pipe keeps the engine's writes apart (packet mode): each
  // read returns one write of the engine, which read_chunk shows.
  if (pipe(in_pipe) != 0 || pipe2(out_pipe, O_DIRECT) != 0) throw std::runtime_error("pipe failed");
  const std::string error_file = dir + "/stderr.txt";
  // The child's command line, made before the fork.
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The engine's own start-up state: default signal dispositions.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int error_fd = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    if (error_fd >= 0) dup2(error_fd, 2);
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  to_engine = in_pipe[1];
  from_engine = out_pipe[0];
}

EngineProcess::~EngineProcess() {
  close_input();
  if (exit_status == -2 && pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (from_engine >= 0) close(from_engine);
  // WELKOR_E2E_KEEP=1 keeps the directories (log, standard error) for a look.
  const char* keep = std::getenv("WELKOR_E2E_KEEP");
  if (keep != nullptr && std::string(keep) == "1") return;
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

void EngineProcess::send(const std::string& text) {
  std::size_t done = 0;
  while (to_engine >= 0 && done < text.size()) {
    const ssize_t n = write(to_engine, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

void EngineProcess::close_input() {
  if (to_engine >= 0) close(to_engine);
  to_engine = -1;
}

bool EngineProcess::fill(int timeout_ms) {
  if (output_closed) return false;
  pollfd p{from_engine, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(from_engine, buffer, sizeof(buffer));
  if (n <= 0) {
    output_closed = true;
    return false;
  }
  pending.append(buffer, static_cast<std::size_t>(n));
  return true;
}

std::string EngineProcess::read_chunk(int timeout_ms) {
  if (pending.empty()) static_cast<void>(fill(timeout_ms));
  std::string chunk;
  chunk.swap(pending);
  return chunk;
}

std::optional<std::string> EngineProcess::read_line(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const std::size_t end = pending.find('\n');
    if (end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return line;
    }
    if (!fill(remaining_ms(deadline))) return std::nullopt;
  }
}

std::string EngineProcess::read_bytes(std::size_t count, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (pending.size() < count && fill(remaining_ms(deadline))) {
  }
  std::string bytes = pending.substr(0, count);
  pending.erase(0, bytes.size());
  return bytes;
}

std::vector<std::string> EngineProcess::command_through_pong(const std::string& command, int ping) {
  const std::string pong = "pong " + std::to_string(ping);
  send(command + "\nping " + std::to_string(ping) + "\n");
  return read_until(pong);
}

std::vector<std::string> reply_then_pong(const std::string& reply, int ping) {
  std::vector<std::string> lines;
  if (!reply.empty()) lines.push_back(reply);
  lines.push_back("pong " + std::to_string(ping));
  return lines;
}

std::vector<std::string> EngineProcess::read_until(const std::string& prefix, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<std::string> lines;
  while (std::optional<std::string> line = read_line(remaining_ms(deadline))) {
    lines.push_back(*line);
    if (line->rfind(prefix, 0) == 0) break;
  }
  return lines;
}

std::string EngineProcess::read_to_end(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (fill(remaining_ms(deadline))) {
  }
  std::string rest;
  rest.swap(pending);
  return rest;
}

bool EngineProcess::handshake() {
  send("xboard\nprotover 2\n");
  const std::string expected = expected_handshake();
  if (read_bytes(expected.size()) != expected) return false;
  if (const std::string threads = test_threads(); !threads.empty()) send("cores " + threads + "\n");
  return true;
}

int EngineProcess::wait_exit(int timeout_ms) {
  if (exit_status != -2) return exit_status;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      exit_status = -1;
      return exit_status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exit_status;
}

std::string EngineProcess::log() const { return read_file(dir + "/Welkor.log"); }

std::vector<std::string> EngineProcess::log_lines() const { return split_lines(log()); }

std::string EngineProcess::error_output() const { return read_file(dir + "/stderr.txt"); }

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string test_threads() {
  const char* threads = std::getenv("WELKOR_TEST_THREADS");
  return threads != nullptr ? threads : "";
}

std::string expected_handshake() {
  return "\n"
         "feature done=0\n"
         "feature setboard=1\n"
         "feature myname=\"Welkor " WELKOR_VERSION
         "\"\n"
         "feature ping=1\n"
         "feature analyze=1\n"
         "feature sigint=0\n"
         "feature sigterm=0\n"
         "feature memory=1\n"
         "feature smp=1\n"
         "feature draw=0\n"
         "feature reuse=1\n"
         "feature variants=\"normal,fischerandom\"\n"
         "feature exclude=1\n"
         "feature option=\"Extended search -check 0\"\n"
         "feature option=\"Log -check 1\"\n"
         "feature option=\"Book File -file \"\n"
         "feature option=\"Book Variety -spin 50 0 100\"\n"
         "feature option=\"MultiPV -spin 1 1 256\"\n"
         "feature option=\"Limit strength -check 0\"\n"
         "feature option=\"Elo -spin 2600 1000 2600\"\n" +
         std::string(syzygy_supported() ? "feature egt=\"syzygy\"\n"
                                          "feature option=\"SyzygyProbeDepth -spin 1 1 100\"\n"
                                          "feature option=\"Syzygy50MoveRule -check 1\"\n"
                                          "feature option=\"SyzygyProbeLimit -spin 7 0 7\"\n"
                                        : "") +
         "feature done=1\n";
}

namespace {

// True when a line can set the engine thinking: "go", "test" or a move.
bool may_start_a_think(const std::string& line) {
  const std::string word = line.substr(0, line.find_first_of(" \t"));
  if (word.rfind("go", 0) == 0 || word == "test") return true;
  return (word.size() == 4 || word.size() == 5) && word[0] >= 'a' && word[0] <= 'h' && word[1] >= '1' &&
         word[1] <= '8' && word[2] >= 'a' && word[2] <= 'h' && word[3] >= '1' && word[3] <= '8';
}

}  // namespace

std::string EngineProcess::run_paced(const std::string& input) {
  std::string output;
  std::string piece;
  int number = 0;
  const std::vector<std::string> commands = split_lines(input);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    piece += commands[i] + "\n";
    if (!may_start_a_think(commands[i]) && i + 1 < commands.size()) continue;
    const std::string pong = "pong " + std::to_string(++number);
    send(piece + "ping " + std::to_string(number) + "\n");
    piece.clear();
    for (const std::string& line : read_until(pong))
      if (line != pong) output += line + "\n";
  }
  send("quit\n");
  return output + read_to_end();
}

std::vector<std::string> paced_session_lines(EngineProcess& engine, const std::string& input) {
  EXPECT_TRUE(engine.handshake());
  std::vector<std::string> lines;
  for (const std::string& line : split_lines(engine.run_paced(input)))
    if (!is_book_complaint(line)) lines.push_back(line);
  EXPECT_EQ(engine.wait_exit(), 0);
  EXPECT_EQ(engine.error_output(), "");
  return lines;
}
