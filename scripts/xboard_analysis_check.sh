#!/usr/bin/env bash
# Analysis under the real xboard GUI: loads a game, starts Analysis mode, steps
# through the game's moves with xboard's forward button, back two moves and
# forward again (positions the engine's table already holds), each step a few
# seconds apart, then reads xboard's debug log and reports how soon the engine
# showed its first thinking line after each change of position
# (scripts/analysis_delays.py; exit status 1 when one took over a second or got
# no line).
#
# Usage: scripts/xboard_analysis_check.sh WELKOR_BINARY OUT_DIR [ENGINE_INIT]
#   ENGINE_INIT: an init string for the engine, e.g. 'option Extended search=1\n'
# Needs xboard, Xvfb, xdotool and ImageMagick's import (apt-get install -y xboard xvfb
# xdotool imagemagick).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ $# -ge 2 ] || { sed -n 2,14p "$0"; exit 2; }
welkor=$(readlink -f "$1"); out=$2; init=${3:-}
for p in /usr/games/xboard Xvfb xdotool import; do
  command -v "$p" >/dev/null || [ -x "$p" ] || { echo "missing $p" >&2; exit 2; }
done
mkdir -p "$out/home"
book=$(dirname "$welkor")/Welkor.book
[ -f "$book" ] && cp "$book" "$out/"
cat > "$out/game.pgn" <<'PGN'
[Event "Analysis check"]
[Site "?"]
[Date "????.??.??"]
[Round "1"]
[White "?"]
[Black "?"]
[Result "*"]

1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O *
PGN
Xvfb -displayfd 3 -screen 0 1280x800x24 3>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$out/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$out/display")
xboard_args=(-fcp "$welkor" -fd "$out" -lgf "$out/game.pgn" -lgi 1 -mode Analysis
  -debug -nameOfDebugFile "$out/xboard.debug" -saveSettingsOnExit false -popupExitMessage false
  -showThinking true)
[ -z "$init" ] || xboard_args+=(-firstInitString "new\n$init")
HOME=$out/home env --default-signal=INT,QUIT,TERM /usr/games/xboard "${xboard_args[@]}" >"$out/xboard.out" 2>&1 &
xb=$!
trap 'kill $xb $xvfb 2>/dev/null || true' EXIT
sleep 5
# Without a window manager every window opens at the top left: move the engine
# output and the tags away from the board's buttons.
for w in $(xdotool search --name "."); do
  case "$(xdotool getwindowname "$w" 2>/dev/null)" in
    *"Engine output"*|Welkor*) xdotool windowmove "$w" 600 0 ;;
    Tags) xdotool windowmove "$w" 700 500 ;;
  esac
done
sleep 1
forward() { xdotool mousemove 376 72 click 1; sleep 4; }
back() { xdotool mousemove 336 72 click 1; sleep 4; }
for _ in 1 2 3 4 5 6; do forward; done
back; back; forward; forward
import -window root "$out/screen.png" 2>/dev/null || true
"$here/analysis_delays.py" "$out/xboard.debug"
