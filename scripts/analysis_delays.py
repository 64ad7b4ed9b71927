#!/usr/bin/env python3
"""Reads an xboard debug log of an analysis and prints, for every change of the
analysed position sent to the first engine (a move, undo, new, setboard, analyze),
the milliseconds until the engine's first thinking line after it; at the end the
largest of them.  Exit status 1 when a change got no line at all (the last one
excepted, whose analysis may have been cut by the end of the log) or when a
delay exceeds --limit-ms (default 1000).

Usage: scripts/analysis_delays.py XBOARD_DEBUG_LOG [--limit-ms MS]
"""
import re
import sys

SENT = re.compile(r"^(\d+) >first : (undo|new|analyze|exit|setboard .*|[a-h][1-8][a-h][1-8][qrbn]?)\s*$")
LINE = re.compile(r"^(\d+) <first : -?\d+ -?\d+ \d+ \d+ ")


def main():
    args = sys.argv[1:]
    limit = 1000
    if "--limit-ms" in args:
        i = args.index("--limit-ms")
        limit = int(args[i + 1])
        del args[i:i + 2]
    if len(args) != 1:
        sys.exit(__doc__)
    pending, delays, silent, analysing = None, [], 0, False
    for line in open(args[0], errors="replace"):
        m = SENT.match(line)
        if m and (m.group(2) == "analyze" or analysing):
            analysing = m.group(2) != "exit"
            if pending is not None and not pending[3]:
                silent += 1
                print(f"{pending[1]}: no thinking line before the next change")
            pending = [int(m.group(1)), m.group(2), "", False] if analysing else None
            continue
        m = LINE.match(line)
        if m and pending is not None and not pending[3]:
            pending[3] = True
            delay = int(m.group(1)) - pending[0]
            delays.append(delay)
            print(f"{pending[1]}: first line after {delay} ms")
    if pending is not None and not pending[3]:
        print(f"{pending[1]}: no line (the log ends)")
    worst = max(delays) if delays else None
    print(f"{len(delays)} changes answered, the slowest after {worst} ms; {silent} without a line")
    sys.exit(1 if silent or worst is None or worst > limit else 0)


if __name__ == "__main__":
    main()
