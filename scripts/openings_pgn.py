#!/usr/bin/env python3
"""Writes the opening book's lines, cut to a number of plies, as a PGN file of
games without result, for xboard's -loadGameFile (each line once, duplicates
after the cut dropped; with -loadGameIndex -2 every opening is played twice,
colours swapped).

Usage: scripts/openings_pgn.py PLIES OUT.pgn [BOOK_TXT...]   (default: book/*.txt)
"""
import glob
import os
import re
import sys


def plies_of(line):
    text = line.split("#", 1)[0]
    return [t for t in text.split() if not re.fullmatch(r"\d+\.+", t)]


def main():
    if len(sys.argv) < 3 or not sys.argv[1].isdigit() or int(sys.argv[1]) < 1:
        sys.exit(__doc__)
    plies, out = int(sys.argv[1]), sys.argv[2]
    files = sys.argv[3:] or sorted(glob.glob(os.path.join(os.path.dirname(__file__), "..", "book", "*.txt")))
    seen, games = set(), []
    for path in files:
        with open(path) as f:
            for line in f:
                moves = plies_of(line)
                if len(moves) < plies:
                    continue
                key = tuple(moves[:plies])
                if key not in seen:
                    seen.add(key)
                    games.append(key)
    with open(out, "w") as f:
        for n, moves in enumerate(games, 1):
            f.write(f'[Event "Opening {n}"]\n[Site "?"]\n[Date "????.??.??"]\n[Round "{n}"]\n'
                    f'[White "?"]\n[Black "?"]\n[Result "*"]\n\n')
            text = []
            for i, m in enumerate(moves):
                if i % 2 == 0:
                    text.append(f"{i // 2 + 1}.")
                text.append(m)
            f.write(" ".join(text) + " *\n\n")
    print(f"{len(games)} openings of {plies} plies written to {out}")


if __name__ == "__main__":
    main()
