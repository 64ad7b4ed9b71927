// Welkor: a chess engine for xboard and UCI GUIs.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "board/tables.h"
#include "protocol/command_loop.h"
#include "protocol/game.h"
#include "protocol/input.h"
#include "protocol/log.h"
#include "protocol/uci.h"

// The installed book, relative to the directory of the installed program.
#ifndef WELKOR_INSTALLED_BOOK
#define WELKOR_INSTALLED_BOOK "../share/welkor/Welkor.book"
#endif

namespace {

// Exit status of a command line the engine does not take.
constexpr int USAGE_STATUS = 2;

// The book installed with this program: WELKOR_INSTALLED_BOOK taken from the
// directory the running program lives in, so that any install prefix, and an
// install moved elsewhere as a whole, finds its own book.  Empty when the
// program's path cannot be read.
std::string installed_book() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) return {};
  return (program.parent_path() / WELKOR_INSTALLED_BOOK).lexically_normal().string();
}

// Writes how to run the engine, and where its files are.
void print_usage(std::FILE* out, const std::string& book) {
  std::fprintf(out,
               "usage: welkor [--help | --version]\n"
               "\n"
               "Welkor is a chess engine for a chess GUI: it reads commands on standard input and\n"
               "answers on standard output.  Without arguments it waits for the GUI: a first command\n"
               "\"uci\" selects UCI, anything else (xboard sends \"xboard\") version 2 of the xboard\n"
               "protocol.\n"
               "\n"
               "  xboard:     xboard -fcp welkor -fd DIR   (DIR: the engine's working directory)\n"
               "  UCI GUIs:   add the program welkor as a UCI engine\n"
               "\n"
               "Opening book: Welkor.book in the working directory, else the installed book\n"
               "  %s%s\n"
               "Log: Welkor.log in the working directory, emptied at every start.\n"
               "\n"
               "  --help      this text\n"
               "  --version   the engine's name and version\n",
               book.empty() ? "(not found: the program's own path cannot be read)" : book.c_str(),
               book.empty() || std::filesystem::exists(book) ? "" : " (not present)");
}

}  // namespace

int main(int argc, char** argv) {
  // A command-line argument asks for the usage or the version and ends the
  // run; the engine itself takes none.
  const std::string book = installed_book();
  if (argc > 1) {
    const char* option = argv[1];
    const bool help = std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0;
    const bool version = std::strcmp(option, "--version") == 0;
    if (argc == 2 && help) {
      print_usage(stdout, book);
      return 0;
    }
    if (argc == 2 && version) {
      std::printf("Welkor %s\n", WELKOR_VERSION);
      return 0;
    }
    if (help || version)
      std::fprintf(stderr, "welkor: unexpected argument '%s'\n\n", argv[2]);
    else
      std::fprintf(stderr, "welkor: unknown argument '%s'\n\n", option);
    print_usage(stderr, book);
    return USAGE_STATUS;
  }

  // xboard interrupts the engine before every move it relays; the engine
  // reads its commands while it searches, so the signal has nothing to do.
  std::signal(SIGINT, SIG_IGN);
  log_open("Welkor.log");
  set_installed_book(book);
  // The attack, mask and evaluation tables, once, before anything reads them.
  build_tables();
  // Every line reaches the GUI at once, and the engine waits on its input
  // descriptor while it searches: no stream keeps text in a buffer.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  // The first token chooses the protocol for the whole run: "uci", or the
  // xboard protocol for anything else.
  char first[TOKEN_BUFFER_SIZE];
  const bool have_first = read_token(stdin, first);
  if (have_first && std::strcmp(first, "uci") == 0)
    uci_loop();
  else
    command_loop(have_first ? first : nullptr);
  return 0;
}
