#!/usr/bin/env python3
"""Measures Welkor's strength levels in Elo against engines of published rating.

Every level (UCI_Elo / xboard "Elo", the rows of src/engine/strength.cpp) plays
each anchor engine at 40 moves in 1 minute through scripts/match.sh (xboard as
the referee, balanced openings with colours swapped), and its performance
rating is the Elo at which the games' expected score equals the score made,
given the anchors' ratings below.  With --ladder each level also plays the
level 200 below it, to check that the levels are in order.

    python3 scripts/strength_calibrate.py --welkor build/welkor --levels 1000,1200 \
        --anchors fairymax,phalanx --games 40 --cpus 4,5 --out /tmp/strength
    python3 scripts/strength_calibrate.py --report /tmp/strength   # the table again

Output: DIR/LEVEL-ANCHOR/ (the match's files), and the table printed and written to
DIR/table.md: label, opponents, games, result (+W -L =D), measured Elo with its 95 %
error bar, and the difference from the label.  The command that re-measures it is
printed below the table.

Needs xboard, xvfb and the anchors (apt-get install -y xboard xvfb fairymax hoichess
sjeng phalanx gnuchess polyglot).  Matches take long: 40 games at 40/1 are about
an hour on two cores; pin them to free cores with --cpus.
"""

import argparse
import math
import os
import re
import shlex
import subprocess
import sys

# The anchors: the match.sh opponent, the published rating, the list and its
# control, and where the figure was found.  None: no list figure was found,
# and the anchor's games are played and shown but do not set the scale.
# Provisional: only Fairy-Max has a figure so far; fill in the others from
# the CCRL 40/4 (Blitz) or 40/15 lists before the calibration matches.
ANCHORS = {
    "fairymax": {
        "opponent": "fairymax",
        "name": "Fairy-Max 5.0b (micro-Max 4.8 in normal chess)",
        "rating": 2050,
        "list": "CCRL (as the fairymax(6) man page quotes it for micro-Max; "
                "the list and control are not named there)",
        "source": "man fairymax (Debian fairymax 5.0b); "
                  "https://manpages.ubuntu.com/manpages/lunar/man6/maxqi.6.html. "
                  "A forum thread of 2016 gives micro-Max 1940 on CCRL 40/40: "
                  "http://open-aurec.com/wbforum/viewtopic.php?f=15&t=53716",
    },
    "hoichess": {
        "opponent": "/usr/games/hoichess",
        "name": "HoiChess 0.22.0 (Debian)",
        "rating": None,
        "list": "no figure found",
        "source": "",
    },
    "sjeng": {
        "opponent": "/usr/games/sjeng",
        "name": "Sjeng 11.2",
        "rating": None,
        "list": "no figure found",
        "source": "",
    },
    "phalanx": {
        "opponent": "phalanx",
        "name": "Phalanx XXV",
        "rating": None,
        "list": "no figure found",
        "source": "",
    },
    "gnuchess": {
        "opponent": "gnuchess",
        "name": "GNU Chess 6.2.x",
        "rating": None,
        "list": "no figure found for 6.2.x (GNU Chess 5.60: 2813 on CCRL 40/40, 2017, "
                "https://en.wikipedia-on-ipfs.org/wiki/GNU_Chess; another program)",
        "source": "",
    },
}

LEVEL_MIN, LEVEL_MAX, LEVEL_STEP = 1000, 2600, 200
SCRIPTS = os.path.dirname(os.path.abspath(__file__))


def init_string(elo, extended):
    """The xboard init string that sets a level (and the extended search)."""
    text = "new\\nrandom\\n"
    if extended:
        text += "option Extended search=1\\n"
    if elo is not None:
        text += "option Limit strength=1\\noption Elo=%d\\n" % elo
    return text


def read_results(pgn_path):
    """Welkor's wins, losses and draws in a match's PGN (the first engine is Welkor)."""
    wins = losses = draws = 0
    if not os.path.exists(pgn_path):
        return wins, losses, draws
    white = black = None
    with open(pgn_path, encoding="utf-8", errors="replace") as pgn:
        for line in pgn:
            tag = re.match(r'\[(\w+) "(.*)"\]', line)
            if not tag:
                continue
            key, value = tag.groups()
            if key == "White":
                white = value
            elif key == "Black":
                black = value
            elif key == "Result":
                first_white = white is not None and white.startswith("Welkor")
                if first_white and black is not None and black.startswith("Welkor"):
                    # A ladder game: the level under test is the one listed first in
                    # game 1, White in odd games (match.sh alternates colours).
                    first_white = (wins + losses + draws) % 2 == 0
                if value == "1/2-1/2":
                    draws += 1
                elif value in ("1-0", "0-1"):
                    if (value == "1-0") == first_white:
                        wins += 1
                    else:
                        losses += 1
                white = black = None
    return wins, losses, draws


def expected(diff):
    return 1.0 / (1.0 + 10.0 ** (-diff / 400.0))


def performance(results):
    """The rating whose expected score against the rated opponents equals the
    score made, and its 95 % error bar; None when no rated games or a score of
    0 or 100 %."""
    rated = [(r, w, l, d) for r, w, l, d in results if r is not None and w + l + d > 0]
    games = sum(w + l + d for _, w, l, d in rated)
    score = sum(w + d / 2.0 for _, w, l, d in rated)
    if games == 0 or score <= 0 or score >= games:
        return None, None
    low, high = -1000.0, 5000.0
    for _ in range(100):
        mid = (low + high) / 2
        total = sum((w + l + d) * expected(mid - r) for r, w, l, d in rated)
        if total < score:
            low = mid
        else:
            high = mid
    elo = (low + high) / 2
    information = sum((w + l + d) * expected(elo - r) * (1 - expected(elo - r)) for r, w, l, d in rated)
    error = 1.96 * 400.0 / math.log(10.0) / math.sqrt(information)
    return elo, error


def match_dir(out, level, opponent):
    return os.path.join(out, "%d-%s" % (level, opponent))


def play(args, level, opponent_key, opponent_cmd, second_init):
    directory = match_dir(args.out, level, opponent_key)
    if os.path.exists(os.path.join(directory, "summary.txt")) and not args.replay:
        return directory
    command = []
    if args.cpus:
        command += ["taskset", "-c", args.cpus]
    command += [os.path.join(SCRIPTS, "match.sh"), "--welkor", args.welkor, "--opponent", opponent_cmd,
                "--games", str(args.games), "--tc", "1", "--mps", "40", "--parallel", "--out", directory]
    if args.opponent_book:
        command += ["--opponent-book", args.opponent_book]
    xboard = ["-firstInitString", init_string(level, args.extended)]
    if second_init:
        xboard += ["-secondInitString", second_init]
    if args.openings:
        xboard += ["-lgf", args.openings, "-lgi", "-2"]
    command += ["--"] + xboard
    print("+ " + " ".join(shlex.quote(word) for word in command), flush=True)
    subprocess.run(command, check=False)
    return directory


def table(args, levels, anchors):
    rows = []
    for level in levels:
        results = []
        names = []
        for key in anchors:
            w, l, d = read_results(os.path.join(match_dir(args.out, level, key), "match.pgn"))
            if w + l + d == 0:
                continue
            results.append((ANCHORS[key]["rating"], w, l, d))
            names.append("%s %s%+d -%d =%d" % (key, "" if ANCHORS[key]["rating"] else "(unrated) ", w, l, d))
        elo, error = performance(results)
        w = sum(r[1] for r in results)
        l = sum(r[2] for r in results)
        d = sum(r[3] for r in results)
        measured = "-" if elo is None else "%.0f +- %.0f" % (elo, error)
        off = "-" if elo is None else "%+.0f" % (elo - level)
        rows.append("| %d | %s | %d | +%d -%d =%d | %s | %s |" % (level, ", ".join(names) or "-", w + l + d, w, l,
                                                                 d, measured, off))
        ladder = os.path.join(match_dir(args.out, level, "level%d" % (level - LEVEL_STEP)), "match.pgn")
        if os.path.exists(ladder):
            lw, ll, ld = read_results(ladder)
            rows.append("| %d vs %d | direct match | %d | +%d -%d =%d | | |" % (level, level - LEVEL_STEP,
                                                                               lw + ll + ld, lw, ll, ld))
    header = ["| label | opponents (+W -L =D) | games | result | measured Elo (95 %) | measured - label |",
              "|---|---|---|---|---|---|"]
    anchors_text = ["", "Anchors:"]
    for key in anchors:
        a = ANCHORS[key]
        rating = "unrated (games shown, not used for the scale)" if a["rating"] is None else str(a["rating"])
        anchors_text.append("- %s: %s, %s. %s" % (a["name"], rating, a["list"], a["source"]))
    return "\n".join(header + rows + anchors_text)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--welkor", default="build/welkor")
    parser.add_argument("--levels", default=",".join(str(e) for e in range(LEVEL_MIN, LEVEL_MAX + 1, LEVEL_STEP)))
    parser.add_argument("--anchors", default=",".join(ANCHORS))
    parser.add_argument("--games", type=int, default=40)
    parser.add_argument("--cpus", default="", help="cores for taskset, e.g. 4,5")
    parser.add_argument("--out", default="/tmp/welkor-strength")
    parser.add_argument("--openings", default="", help="balanced openings PGN (scripts/openings_pgn.py)")
    parser.add_argument("--plain", dest="extended", action="store_false",
                        help="the default search instead of the extended one")
    parser.add_argument("--ladder", action="store_true", help="also play each level against the one 200 below")
    parser.add_argument("--opponent-book", default="", help="Welkor.book for the ladder's opponent")
    parser.add_argument("--replay", action="store_true", help="play again the matches already in OUT")
    parser.add_argument("--report", metavar="OUT", help="print the table of the matches in OUT and stop")
    args = parser.parse_args()
    levels = [int(e) for e in args.levels.split(",") if e]
    anchors = [a for a in args.anchors.split(",") if a]
    for a in anchors:
        if a not in ANCHORS:
            sys.exit("unknown anchor %s (known: %s)" % (a, ", ".join(ANCHORS)))
    if args.report:
        args.out = args.report
    else:
        os.makedirs(args.out, exist_ok=True)
        for level in levels:
            for key in anchors:
                play(args, level, key, ANCHORS[key]["opponent"], None)
            if args.ladder and level - LEVEL_STEP >= LEVEL_MIN:
                play(args, level, "level%d" % (level - LEVEL_STEP), os.path.abspath(args.welkor),
                     init_string(level - LEVEL_STEP, args.extended))
    text = table(args, levels, anchors)
    print(text)
    with open(os.path.join(args.out, "table.md"), "w", encoding="utf-8") as out:
        out.write(text + "\n")
    again = ["python3", "scripts/strength_calibrate.py", "--welkor", args.welkor, "--levels", ",".join(map(str, levels)),
             "--anchors", ",".join(anchors), "--games", str(args.games), "--out", args.out]
    if not args.extended:
        again.append("--plain")
    if args.ladder:
        again.append("--ladder")
    print("\nRe-measure: " + " ".join(shlex.quote(a) for a in again))


if __name__ == "__main__":
    main()
