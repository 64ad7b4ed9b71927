#!/usr/bin/env bash
# Compares the speed of `welkor-tool perft` with Stockfish's `go perft` (one
# thread) on the start position at depth 6 and Kiwipete at depth 5: each
# program is run as a whole process, the two alternately, RUNS times each,
# and the best time of each counts.  Shown are the wall-clock times and the
# CPU times (user + system), and Welkor's speed as a fraction of Stockfish's
# (Stockfish's time / Welkor's time).  Both must count the same leaves.
#
# Usage: scripts/perft_vs_stockfish.sh TOOL [RUNS [STOCKFISH]]
#   TOOL: a welkor-tool binary; RUNS defaults to 3; STOCKFISH to
#   /usr/games/stockfish (Debian package stockfish).
# Exit status: 0 when every count agrees, 1 when one differs or a run fails,
# 2 on wrong usage.
set -u

if [ $# -lt 1 ]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
tool=$1
runs=${2:-3}
stockfish=${3:-/usr/games/stockfish}
[ -x "$tool" ] || { echo "not an executable: $tool" >&2; exit 2; }
[ -x "$stockfish" ] || { echo "not an executable: $stockfish (apt-get install stockfish)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
TIMEFORMAT='%3R %3U %3S'

# Runs a command with its input from $work/in; prints "NODES WALL CPU".
timed() {
  local nodes times
  { time "$@" < "$work/in" > "$work/out" 2> "$work/err"; } 2> "$work/time" || return 1
  nodes=$(grep -E '^(nodes|Nodes searched:)' "$work/out" | tail -1 | awk '{print $NF}')
  [ -n "$nodes" ] || return 1
  times=$(tail -1 "$work/time")
  echo "$nodes $(echo "$times" | awk '{ printf "%.3f %.3f", $1, $2 + $3 }')"
}

min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
ratio() { awk -v s="$1" -v w="$2" 'BEGIN { if (w > 0) printf "%.2f", s / w; else print "n/a" }'; }

status=0
while IFS='|' read -r name depth fen; do
  best_sf_wall="" best_sf_cpu="" best_w_wall="" best_w_cpu=""
  sf_nodes="" w_nodes=""
  if [ "$fen" = startpos ]; then
    printf 'position startpos\ngo perft %s\nquit\n' "$depth" > "$work/sf_in"
  else
    printf 'position fen %s\ngo perft %s\nquit\n' "$fen" "$depth" > "$work/sf_in"
  fi
  for ((i = 1; i <= runs; ++i)); do
    cp "$work/sf_in" "$work/in"
    r=$(timed "$stockfish") || { echo "stockfish failed on $name" >&2; exit 1; }
    read -r sf_nodes sf_wall sf_cpu <<< "$r"
    : > "$work/in"
    if [ "$fen" = startpos ]; then
      r=$(timed "$tool" perft "$depth") || { echo "welkor-tool perft failed on $name" >&2; exit 1; }
    else
      r=$(timed "$tool" perft "$depth" "$fen") || { echo "welkor-tool perft failed on $name" >&2; exit 1; }
    fi
    read -r w_nodes w_wall w_cpu <<< "$r"
    best_sf_wall=$(min "$best_sf_wall" "$sf_wall")
    best_sf_cpu=$(min "$best_sf_cpu" "$sf_cpu")
    best_w_wall=$(min "$best_w_wall" "$w_wall")
    best_w_cpu=$(min "$best_w_cpu" "$w_cpu")
  done
  echo "$name perft $depth: stockfish $sf_nodes nodes, welkor $w_nodes nodes"
  [ "$sf_nodes" = "$w_nodes" ] || { echo "COUNTS DIFFER"; status=1; }
  echo "  best of $runs, wall: stockfish ${best_sf_wall} s, welkor ${best_w_wall} s, welkor/stockfish speed $(ratio "$best_sf_wall" "$best_w_wall")"
  echo "  best of $runs, CPU:  stockfish ${best_sf_cpu} s, welkor ${best_w_cpu} s, welkor/stockfish speed $(ratio "$best_sf_cpu" "$best_w_cpu")"
done << 'EOF'
start position|6|startpos
Kiwipete|5|r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1
EOF
exit $status
