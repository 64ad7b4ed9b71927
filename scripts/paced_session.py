#!/usr/bin/env python3
"""Plays a scripted xboard session with an engine the way a GUI paces it.

The input is sent in pieces that end with a line that can set the engine
thinking ("go", "test" or a move); each piece is followed by "ping N" and the
next one is sent only after "pong N", which the engine answers once its move
is out.  The engine's output, pongs left out, goes to standard output.

Usage: scripts/paced_session.py ENGINE INPUT_FILE   (run in the engine's
working directory; the engine must answer "ping").
"""
import re
import subprocess
import sys

TIMEOUT_S = 120
MOVE = re.compile(r"^[a-h][1-8][a-h][1-8][qrbn]?$")


def may_start_a_think(line):
    word = line.split()[0] if line.split() else ""
    return word.startswith("go") or word == "test" or bool(MOVE.match(word))


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    engine = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    with open(sys.argv[2]) as f:
        lines = f.read().splitlines()
    quit_line = [line for line in lines if line.strip() == "quit"]
    lines = [line for line in lines if line.strip() != "quit"]
    piece = []
    number = 0
    for i, line in enumerate(lines):
        piece.append(line)
        if not may_start_a_think(line) and i + 1 < len(lines):
            continue
        number += 1
        engine.stdin.write("\n".join(piece) + "\nping %d\n" % number)
        engine.stdin.flush()
        piece = []
        while True:
            out = engine.stdout.readline()
            if out == "":
                sys.stderr.write("the engine ended before pong %d\n" % number)
                return 1
            if out.rstrip("\n") == "pong %d" % number:
                break
            sys.stdout.write(out)
    engine.stdin.write("quit\n" if quit_line else "")
    engine.stdin.close()
    sys.stdout.write(engine.stdout.read())
    return engine.wait(timeout=TIMEOUT_S)


if __name__ == "__main__":
    sys.exit(main())
