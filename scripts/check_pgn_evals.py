#!/usr/bin/env python3
"""Checks that every searched move of an engine in a PGN file carries its
evaluation, as xboard saves it ({+0.25/12 1.3}): the engine's moves without one
may only open its part of a game (its book moves); any later move without an
evaluation is reported with its game and move number.

Usage: scripts/check_pgn_evals.py GAMES.pgn ENGINE_NAME
Exit status 0 when every game passes, 1 otherwise, 2 on wrong usage.
"""
import re
import sys

EVAL = re.compile(r"^[+-]?(\d+\.\d+|\d+|#-?\d+|[+-]?M\d+)/\d+")


def games_of(text):
    tags, body = {}, []
    for line in text.splitlines():
        m = re.match(r'^\[(\w+)\s+"(.*)"\]\s*$', line)
        if m:
            if body:
                yield tags, " ".join(body)
                tags, body = {}, []
            tags[m.group(1)] = m.group(2)
        elif line.strip():
            body.append(line.strip())
    if tags or body:
        yield tags, " ".join(body)


def moves_of(body):
    """Yields (ply, san, comment or None) for the main line."""
    tokens = re.findall(r"\{[^}]*\}|\(|\)|[^\s{}()]+", body)
    ply, depth, last = 0, 0, None
    out = []
    for t in tokens:
        if t == "(":
            depth += 1
        elif t == ")":
            depth -= 1
        elif depth:
            continue
        elif t.startswith("{"):
            if last is not None and out[last][2] is None:
                out[last] = (out[last][0], out[last][1], t[1:-1].strip())
        elif re.fullmatch(r"\d+\.+", t) or t in ("1-0", "0-1", "1/2-1/2", "*") or t.startswith("$"):
            continue
        else:
            t = re.sub(r"^\d+\.+", "", t)
            out.append((ply, t, None))
            last = len(out) - 1
            ply += 1
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
    name = sys.argv[2]
    bad, searched, book, games = 0, 0, 0, 0
    for n, (tags, body) in enumerate(games_of(text), 1):
        if tags.get("White") == name:
            side = 0
        elif tags.get("Black") == name:
            side = 1
        else:
            continue
        games += 1
        seen_eval = False
        for ply, san, comment in moves_of(body):
            if ply % 2 != side:
                continue
            has = comment is not None and EVAL.match(comment) is not None
            if has:
                seen_eval = True
                searched += 1
            elif not seen_eval:
                book += 1
            else:
                bad += 1
                print(f"game {n}: move {ply // 2 + 1}{'.' if side == 0 else '...'} {san} has no evaluation"
                      f" ({comment!r})" if comment else
                      f"game {n}: move {ply // 2 + 1}{'.' if side == 0 else '...'} {san} has no evaluation")
    print(f"{games} games of {name}: {searched} moves with an evaluation, {book} opening moves without,"
          f" {bad} searched moves without")
    sys.exit(1 if bad or not games else 0)


if __name__ == "__main__":
    main()
