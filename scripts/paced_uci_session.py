#!/usr/bin/env python3
"""Plays a scripted UCI session with an engine the way a GUI paces it.

Each line is sent in turn.  After a "go" that ends by itself (not
"infinite", not "ponder") the next line waits for its "bestmove"; a held go
("infinite" or "ponder") is given half a second to finish its search before
the next line, and its "stop" or "ponderhit" waits for the bestmove.  The
engine's output goes to standard output, the time and speed fields of its
"info" lines left out (they depend on the machine, not on the engine).

Usage: scripts/paced_uci_session.py ENGINE INPUT_FILE   (run in the engine's
working directory).
"""
import re
import subprocess
import sys
import time

TIMEOUT_S = 120
HELD_SEARCH_S = 0.5
CLOCK_FIELDS = re.compile(r" (time|nps) [0-9]+")


def show(line):
    if line.startswith("info "):
        line = CLOCK_FIELDS.sub("", line)
    sys.stdout.write(line)


def wait_for_bestmove(engine):
    while True:
        out = engine.stdout.readline()
        if out == "":
            sys.stderr.write("the engine ended before its bestmove\n")
            return False
        show(out)
        if out.startswith("bestmove"):
            return True


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    engine = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    with open(sys.argv[2]) as f:
        lines = [line for line in f.read().splitlines() if line.strip()]
    held = False
    for line in lines:
        words = line.split()
        engine.stdin.write(line + "\n")
        engine.stdin.flush()
        if words[0] == "go":
            held = "infinite" in words or "ponder" in words
            if held:
                time.sleep(HELD_SEARCH_S)
            elif not wait_for_bestmove(engine):
                return 1
        elif words[0] in ("stop", "ponderhit") and held:
            held = False
            if not wait_for_bestmove(engine):
                return 1
        elif words[0] == "quit":
            break
    engine.stdin.close()
    for out in engine.stdout:
        show(out)
    return engine.wait(timeout=TIMEOUT_S)


if __name__ == "__main__":
    sys.exit(main())
