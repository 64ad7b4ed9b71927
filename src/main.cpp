// Welkor: a chess engine for xboard and UCI GUIs.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "board/tables.h"
#include "protocol/command_loop.h"
#include "protocol/input.h"
#include "protocol/log.h"
#include "protocol/uci.h"

int main() {
  // xboard interrupts the engine before every move it relays; the engine
  // reads its commands while it searches, so the signal has nothing to do.
  std::signal(SIGINT, SIG_IGN);
  log_open("Welkor.log");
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
