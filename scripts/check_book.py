#!/usr/bin/env python3
"""Checks the opening lines in book/*.txt with Stockfish.

Every line is read the way `welkor-tool book build` reads a text file (moves
in SAN or coordinate notation, move numbers skipped, "#" at the start of a
word begins a comment), its moves are matched against Stockfish's own legal
move list, and the position at the end of the line is searched to a fixed
depth.  A line is flagged when its final score lies outside +-LIMIT
centipawns (White's point of view), or when it has fewer or more plies than
allowed.  Exit status 0 when nothing is flagged, 1 otherwise.

Needs only python3 and a UCI engine (Debian package "stockfish",
/usr/games/stockfish).  Usage:

    scripts/check_book.py [--depth 16] [--limit 70] [--cache FILE] [book/*.txt]
"""

import argparse
import glob
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BOOK = os.path.join(HERE, "..", "book")
RESULTS = {"1-0", "0-1", "1/2-1/2", "*"}
MOVE_NUMBER = re.compile(r"^\d+\.+$")
GLUED_NUMBER = re.compile(r"^\d+\.+")
UCI_MOVE = re.compile(r"^([a-h][1-8][a-h][1-8][qrbn]?): ")


class Engine:
    """A UCI engine driven line by line."""

    def __init__(self, path, threads, hash_mb):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci")
        self.read_until("uciok")
        self.send(f"setoption name Threads value {threads}")
        self.send(f"setoption name Hash value {hash_mb}")
        self.ready()

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def read_until(self, prefix):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("the engine ended unexpectedly")
            line = line.rstrip("\n")
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def ready(self):
        self.send("isready")
        self.read_until("readyok")

    def board_and_moves(self, moves):
        """Returns (FEN, legal moves in coordinate notation) after the moves."""
        self.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        self.send("d")
        fen = None
        for line in self.read_until("Checkers:"):
            if line.startswith("Fen: "):
                fen = line[5:].strip()
        self.send("go perft 1")
        legal = []
        for line in self.read_until("Nodes searched"):
            m = UCI_MOVE.match(line)
            if m:
                legal.append(m.group(1))
        return fen, legal

    def evaluate(self, moves, depth):
        """Returns (score in centipawns for the side to move, mate or None, best move)."""
        self.send("ucinewgame")
        self.ready()
        self.send("position startpos moves " + " ".join(moves))
        self.send(f"go depth {depth}")
        cp, mate = None, None
        for line in self.read_until("bestmove"):
            words = line.split()
            if not words or words[0] != "info" or "score" not in words:
                continue
            if "lowerbound" in words or "upperbound" in words:
                continue
            i = words.index("score")
            if words[i + 1] == "cp":
                cp, mate = int(words[i + 2]), None
            elif words[i + 1] == "mate":
                cp, mate = None, int(words[i + 2])
        best = line.split()[1] if len(line.split()) > 1 else "(none)"
        return cp, mate, best

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=5)
        except Exception:
            self.proc.kill()


def board_from_fen(fen):
    """Maps squares such as "e4" to piece letters."""
    board = {}
    rows = fen.split()[0].split("/")
    for r, row in enumerate(rows):
        f = 0
        for c in row:
            if c.isdigit():
                f += int(c)
            else:
                board["abcdefgh"[f] + str(8 - r)] = c
                f += 1
    return board


def san_to_uci(token, fen, legal):
    """Resolves a SAN or coordinate token against the legal moves; None if not exactly one."""
    board = board_from_fen(fen)
    text = "".join(c for c in token if c not in "x:+#!?=")
    if text.endswith("e.p."):
        text = text[:-4]
    if text in ("O-O", "0-0", "O-O-O", "0-0-0"):
        long_castle = len(text) == 5
        for m in legal:
            piece = board.get(m[:2], "")
            if piece in "Kk" and piece and m[0] == "e" and m[2] == ("c" if long_castle else "g"):
                return m
        return None
    piece = "P"
    if text and text[0] in "NBRQK":
        piece, text = text[0], text[1:]
        has_letter = True
    else:
        has_letter = False
    promotion = ""
    if len(text) >= 3 and text[-1] in "QNRBqnrb" and text[-2] in "12345678":
        promotion, text = text[-1].lower(), text[:-1]
    if not 2 <= len(text) <= 4 or text[-2] not in "abcdefgh" or text[-1] not in "12345678":
        return None
    to = text[-2:]
    from_file = from_rank = None
    for c in text[:-2]:
        if c in "abcdefgh" and from_file is None and from_rank is None:
            from_file = c
        elif c in "12345678" and from_rank is None:
            from_rank = c
        else:
            return None
    coordinate = from_file is not None and from_rank is not None
    if piece == "P" and from_file is None:
        from_file = to[0]
    found = [m for m in legal
             if m[2:4] == to
             and (coordinate and not has_letter or board.get(m[:2], "").upper() == piece)
             and (from_file is None or m[0] == from_file)
             and (from_rank is None or m[1] == from_rank)
             and m[4:] == promotion]
    return found[0] if len(found) == 1 else None


def read_lines(path):
    """Yields (line number, list of move tokens) for each non-empty line."""
    with open(path, encoding="utf-8") as f:
        for number, text in enumerate(f, 1):
            tokens = []
            for word in text.split():
                if word.startswith("#"):
                    break
                if MOVE_NUMBER.match(word) or word in RESULTS:
                    continue
                word = GLUED_NUMBER.sub("", word)
                if word:
                    tokens.append(word)
            if tokens:
                yield number, tokens


def evaluate_cached(engine, cache, cache_out, depth, moves):
    """Score of the position after the moves, White's point of view, through the cache."""
    key = " ".join(moves)
    cached = cache.get((depth, key))
    if cached is None:
        cached = engine.evaluate(moves, depth)
        cache[(depth, key)] = cached
        if cache_out:
            cp, mate, best = cached
            cache_out.write(f"{depth}\t{key}\t{'-' if cp is None else cp}\t"
                            f"{'-' if mate is None else mate}\t{best}\n")
            cache_out.flush()
    cp, mate, best = cached
    sign = 1 if len(moves) % 2 == 0 else -1  # scores are for the side to move
    return sign * cp if cp is not None else (10000 if sign * mate > 0 else -10000)


def suggest(engine, cache, cache_out, args, where, moves):
    """Prints the longest shorter line whose final score is inside the limit."""
    depth = args.suggest_depth or args.depth
    limit = args.suggest_limit if args.suggest_limit is not None else args.limit
    for plies in range(len(moves) - 1, args.min_plies - 1, -1):
        white_cp = evaluate_cached(engine, cache, cache_out, depth, moves[:plies])
        if abs(white_cp) <= limit:
            print(f"SUGGEST {where}: keep {plies} plies ({white_cp:+d} cp at depth {depth})", flush=True)
            return
    print(f"SUGGEST {where}: no line of {args.min_plies} plies or more inside +-{limit}", flush=True)


def load_cache(path):
    cache = {}
    if path and os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for row in f:
                parts = row.rstrip("\n").split("\t")
                if len(parts) == 5:
                    depth, moves, cp, mate, best = parts
                    cache[(int(depth), moves)] = (None if cp == "-" else int(cp),
                                                  None if mate == "-" else int(mate), best)
    return cache


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("files", nargs="*", help="text files of opening lines (default: book/*.txt)")
    parser.add_argument("--engine", default="/usr/games/stockfish")
    parser.add_argument("--depth", type=int, default=16)
    parser.add_argument("--limit", type=int, default=70, help="largest accepted |score| in centipawns")
    parser.add_argument("--min-plies", type=int, default=12)
    parser.add_argument("--max-plies", type=int, default=24)
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--hash", type=int, default=64)
    parser.add_argument("--cache", help="file that keeps scores of lines already searched")
    parser.add_argument("--widest", type=int, default=10, help="how many of the widest lines to list")
    parser.add_argument("--no-search", action="store_true", help="check moves and lengths only")
    parser.add_argument("--suggest", action="store_true",
                        help="for each line outside the limit, find the longest shorter line inside it")
    parser.add_argument("--suggest-depth", type=int, help="search depth for --suggest (default: --depth)")
    parser.add_argument("--suggest-limit", type=int, help="|score| a suggested line must keep (default: --limit)")
    args = parser.parse_args()

    files = args.files or sorted(glob.glob(os.path.join(DEFAULT_BOOK, "*.txt")))
    if not files:
        print("check_book: no book files", file=sys.stderr)
        return 2
    cache = load_cache(args.cache)
    cache_out = open(args.cache, "a", encoding="utf-8") if args.cache else None
    engine = Engine(args.engine, args.threads, args.hash)
    results, faults, seen = [], [], {}
    try:
        for path in files:
            name = os.path.relpath(path)
            for number, tokens in read_lines(path):
                where = f"{name}:{number}"
                moves, fault = [], None
                for token in tokens:
                    fen, legal = engine.board_and_moves(moves)
                    uci = san_to_uci(token, fen, legal)
                    if uci is None:
                        fault = f"illegal or unreadable move '{token}' at ply {len(moves) + 1}"
                        break
                    moves.append(uci)
                if fault is None and not args.min_plies <= len(moves) <= args.max_plies:
                    fault = f"{len(moves)} plies (allowed {args.min_plies} to {args.max_plies})"
                key = " ".join(moves)
                if fault is None and key in seen:
                    fault = f"same line as {seen[key]}"
                seen.setdefault(key, where)
                if fault:
                    faults.append(f"{where}: {fault}")
                    print(f"FAULT {where}: {fault}", flush=True)
                    continue
                if args.no_search:
                    continue
                white_cp = evaluate_cached(engine, cache, cache_out, args.depth, moves)
                best = cache[(args.depth, key)][2]
                flagged = abs(white_cp) > args.limit
                results.append((abs(white_cp), white_cp, where, len(moves), best))
                mark = "WIDE " if flagged else "ok   "
                print(f"{mark}{where}: {white_cp:+d} cp after {len(moves)} plies (best {best})", flush=True)
                if flagged:
                    faults.append(f"{where}: {white_cp:+d} cp, outside +-{args.limit}")
                    if args.suggest:
                        suggest(engine, cache, cache_out, args, where, moves)
    finally:
        engine.close()
        if cache_out:
            cache_out.close()

    results.sort(reverse=True)
    print(f"\n{len(results)} lines searched to depth {args.depth}; widest:")
    for _, white_cp, where, plies, best in results[:args.widest]:
        print(f"  {white_cp:+5d} cp  {where} ({plies} plies, best {best})")
    if faults:
        print(f"\n{len(faults)} faults:")
        for f in faults:
            print("  " + f)
        return 1
    print("all lines within +-%d cp" % args.limit)
    return 0


if __name__ == "__main__":
    sys.exit(main())
