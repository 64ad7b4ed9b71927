#!/usr/bin/env bash
# Several lines under the real xboard GUI: xboard (headless, on Xvfb) starts the
# engine with its MultiPV option set to LINES (-firstOptions), loads a
# position and analyses it in Analysis mode for a few seconds; then its debug
# log is read: every depth the engine completed must show LINES thinking lines
# with distinct first moves, and xboard must have sent "option MultiPV=LINES".
# Then a right click on "best" in the Engine Output's header makes xboard send
# "exclude MOVE": no line after it may start with MOVE.  Screenshots of the
# screen (board and Engine Output) before and after are left in OUT_DIR.
#
# Usage: scripts/xboard_multipv_check.sh WELKOR_BINARY OUT_DIR [LINES] [ENGINE_INIT]
#   ENGINE_INIT: an init string for the engine, e.g. 'option Extended search=1\n'
# Needs xboard, Xvfb, xdotool and ImageMagick's import (apt-get install -y xboard xvfb
# xdotool imagemagick).  Exit status 1 when a depth shows another number of lines.
set -euo pipefail
[ $# -ge 2 ] || { sed -n 2,13p "$0"; exit 2; }
welkor=$(readlink -f "$1"); out=$2; lines=${3:-3}; init=${4:-}
for p in /usr/games/xboard Xvfb xdotool import; do
  command -v "$p" >/dev/null || [ -x "$p" ] || { echo "missing $p" >&2; exit 2; }
done
mkdir -p "$out/home"
book=$(dirname "$welkor")/Welkor.book
[ -f "$book" ] && cp "$book" "$out/"
# A middle game out of the book, with several good moves.
cat > "$out/position.pgn" <<'PGN'
[Event "MultiPV check"]
[Site "?"]
[Date "????.??.??"]
[Round "1"]
[White "?"]
[Black "?"]
[Result "*"]
[SetUp "1"]
[FEN "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5"]

*
PGN
Xvfb -displayfd 3 -screen 0 1280x800x24 3>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$out/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$out/display")
xboard_args=(-fcp "$welkor" -fd "$out" -lgf "$out/position.pgn" -lgi 1 -mode Analysis
  -debug -nameOfDebugFile "$out/xboard.debug" -saveSettingsOnExit false -popupExitMessage false
  -showThinking true -firstOptions "MultiPV=$lines")
[ -z "$init" ] || xboard_args+=(-firstInitString "new\n$init")
HOME=$out/home env --default-signal=INT,QUIT,TERM /usr/games/xboard "${xboard_args[@]}" >"$out/xboard.out" 2>&1 &
xb=$!
trap 'kill $xb $xvfb 2>/dev/null || true' EXIT
sleep 4
# Without a window manager every window opens at the top left: the engine
# output goes beside the board.
for w in $(xdotool search --name "."); do
  case "$(xdotool getwindowname "$w" 2>/dev/null)" in
    *"Engine output"*|Welkor*) xdotool windowmove "$w" 600 0; xdotool windowsize "$w" 680 500 ;;
  esac
done
sleep 6
import -window root "$out/screen.png" 2>/dev/null || true
# The header's "exclude: none best +tail": "best" excludes the best move.
xdotool mousemove 725 45 click 3
sleep 5
import -window root "$out/excluded.png" 2>/dev/null || true
kill $xb 2>/dev/null || true
sleep 1
python3 - "$out/xboard.debug" "$lines" <<'PY'
import re, sys
log, want = sys.argv[1], int(sys.argv[2])
whole = open(log, errors="replace").read()
sent = re.search(r">first : option MultiPV=(\d+)", whole)
excluded = re.search(r">first : exclude (\S+)", whole)
# The lines before the exclusion count by depth; those after it must leave
# the move out.
text = whole[: excluded.start()] if excluded else whole
after = whole[excluded.end():] if excluded else ""
wrong = re.findall(r"<first : \d+ -?\d+ \d+ \d+\s+" + re.escape(excluded.group(1)) + r"\b", after) if excluded else []
print("xboard sent:", excluded.group(0) if excluded else "no exclude", "-", len(wrong), "lines after it start with the move")
print("xboard sent:", sent.group(0) if sent else "no MultiPV option")
# Thinking lines of the analysis: "<first : DEPTH SCORE TIME NODES PV".
by_depth = {}
order = []
for m in re.finditer(r"<first : (\d+) (-?\d+) (\d+) (\d+)\s+(\S+)", text):
    depth, first = int(m.group(1)), m.group(5)
    if depth not in by_depth:
        by_depth[depth] = []
        order.append(depth)
    by_depth[depth].append((int(m.group(2)), first))
# The last depth may be cut short by the end of the run.
complete = order[:-1]
bad = [d for d in complete if len(by_depth[d]) != want or len({f for _, f in by_depth[d]}) != want]
for d in complete[-3:]:
    print("depth", d, " ".join(f"{f}({s})" for s, f in by_depth[d]))
print(f"{len(complete)} complete depths, {len(bad)} without {want} distinct lines")
ok = sent is not None and int(sent.group(1)) == want and complete and not bad and excluded and not wrong
sys.exit(0 if ok else 1)
PY
