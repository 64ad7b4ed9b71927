// Welkor: a chess engine for xboard.
#include <csignal>

#include "board/tables.h"
#include "protocol/command_loop.h"
#include "protocol/log.h"

int main() {
  // xboard interrupts the engine before every move it relays; the engine
  // reads its commands while it searches, so the signal has nothing to do.
  std::signal(SIGINT, SIG_IGN);
  log_open("Welkor.log");
  // The attack, mask and evaluation tables, once, before anything reads them.
  build_tables();
  command_loop();
  return 0;
}
