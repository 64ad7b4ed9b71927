#!/usr/bin/env bash
# Several lines through polyglot, Welkor speaking UCI behind it: a client
# speaks xboard to polyglot (scripts/polyglot_welkor.sh), sets "option
# MultiPV=LINES", analyses a position for a few seconds and reads both sides:
# polyglot's log must show "setoption name MultiPV value LINES" going to the
# engine and "info multipv K" lines coming back, and polyglot's thinking
# output LINES lines for every depth it completed.
#
# Usage: scripts/polyglot_multipv_check.sh WELKOR_BINARY OUT_DIR [LINES]
# Needs polyglot (apt-get install -y polyglot).  Exit status 1 on a fault.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ $# -ge 2 ] || { sed -n 2,10p "$0"; exit 2; }
welkor=$(readlink -f "$1"); out=$2; lines=${3:-3}
mkdir -p "$out"
cd "$out"
rm -f polyglot.log
fen="r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5"
{ printf 'xboard\nprotover 2\n'; sleep 2
  printf 'option MultiPV=%s\nnew\nforce\nsetboard %s\npost\nanalyze\n' "$lines" "$fen"; sleep 4
  printf 'exit\nquit\n'; sleep 1; } | timeout 30 "$here/polyglot_welkor.sh" "$welkor" >polyglot.out 2>&1 || true
python3 - polyglot.log polyglot.out "$lines" <<'PY'
import re, sys
log, shown, want = open(sys.argv[1]).read(), open(sys.argv[2]).read(), int(sys.argv[3])
sent = re.search(r"Adapter->Engine: setoption name MultiPV value (\d+)", log)
back = sorted({int(k) for k in re.findall(r"Engine->Adapter: info multipv (\d+) ", log)})
print("to the engine:", sent.group(0).split(": ", 1)[1] if sent else "no MultiPV")
print("back from the engine: multipv", back)
by_depth, order = {}, []
for m in re.finditer(r"^(\d+) ([+-]?\d+) (\d+) (\d+) (\S+)", shown, re.M):
    d = int(m.group(1))
    if d not in by_depth:
        by_depth[d] = []
        order.append(d)
    by_depth[d].append(m.group(5))
complete = order[:-1]
bad = [d for d in complete if len(set(by_depth[d])) != want or len(by_depth[d]) != want]
for d in complete[-2:]:
    print("depth", d, " ".join(by_depth[d]))
print(f"{len(complete)} complete depths shown by polyglot, {len(bad)} without {want} distinct lines")
ok = sent and int(sent.group(1)) == want and back == list(range(1, want + 1)) and complete and not bad
sys.exit(0 if ok else 1)
PY
