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

}  // namespace

int main() {
  // xboard interrupts the engine before every move it relays; the engine
  // reads its commands while it searches, so the signal has nothing to do.
  std::signal(SIGINT, SIG_IGN);
  log_open("Welkor.log");
  set_installed_book(installed_book());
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
