#!/usr/bin/env bash
# Compares the search speed of two builds of welkor-tool in one run, on the
# same machine and load: `welkor-tool bench [DEPTH]` of each, old and new
# alternately, RUNS times each, and the best rate of each.  Two rates are
# shown: the bench's own nodes per second (wall clock) and nodes per second
# of CPU time (user + system), which a busy machine disturbs far less.
# Both builds must print the same node signature.
#
# Usage: scripts/bench_compare.sh OLD_TOOL NEW_TOOL [RUNS [DEPTH]]
#   OLD_TOOL, NEW_TOOL: welkor-tool binaries; RUNS defaults to 5, DEPTH to
#   the bench's own default.
# Exit status: 0 when the signatures agree, 1 when they differ or a bench
# fails, 2 on wrong usage.
set -u

if [ $# -lt 2 ]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
old=$1
new=$2
runs=${3:-5}
depth=${4:-}
for tool in "$old" "$new"; do
  [ -x "$tool" ] || { echo "not an executable: $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one bench; prints "SIGNATURE WALL_NPS CPU_NPS".
run_bench() {
  local tool=$1 times line nodes nps cpu
  TIMEFORMAT='%3U %3S'
  { time "$tool" bench $depth > "$work/out" 2> "$work/err"; } 2> "$work/time" || return 1
  line=$(grep '^bench: nodes' "$work/out" | tail -1)
  [ -n "$line" ] || return 1
  nodes=$(echo "$line" | awk '{print $3}')
  nps=$(echo "$line" | awk '{print $NF}')
  times=$(tail -1 "$work/time")
  cpu=$(echo "$times" | awk -v n="$nodes" '{ s = $1 + $2; printf "%.0f", (s > 0 ? n / s : 0) }')
  echo "$nodes $nps $cpu"
}

status=0
best_wall_old=0 best_wall_new=0 best_cpu_old=0 best_cpu_new=0
sig_old="" sig_new=""
for ((i = 1; i <= runs; ++i)); do
  r_old=$(run_bench "$old") || { echo "bench failed: $old" >&2; exit 1; }
  r_new=$(run_bench "$new") || { echo "bench failed: $new" >&2; exit 1; }
  read -r s_old w_old c_old <<< "$r_old"
  read -r s_new w_new c_new <<< "$r_new"
  sig_old=$s_old
  sig_new=$s_new
  [ "$w_old" -gt "$best_wall_old" ] && best_wall_old=$w_old
  [ "$w_new" -gt "$best_wall_new" ] && best_wall_new=$w_new
  [ "$c_old" -gt "$best_cpu_old" ] && best_cpu_old=$c_old
  [ "$c_new" -gt "$best_cpu_new" ] && best_cpu_new=$c_new
  echo "run $i: old $w_old nps ($c_old per CPU s), new $w_new nps ($c_new per CPU s)"
done

ratio() { awk -v o="$1" -v n="$2" 'BEGIN { if (o > 0) printf "%.3f", n / o; else print "n/a" }'; }
echo "bench signature: old $sig_old, new $sig_new"
[ "$sig_old" = "$sig_new" ] || { echo "SIGNATURES DIFFER"; status=1; }
echo "best of $runs, wall clock: old $best_wall_old nps, new $best_wall_new nps, ratio $(ratio "$best_wall_old" "$best_wall_new")"
echo "best of $runs, CPU time:   old $best_cpu_old nps, new $best_cpu_new nps, ratio $(ratio "$best_cpu_old" "$best_cpu_new")"
exit $status
