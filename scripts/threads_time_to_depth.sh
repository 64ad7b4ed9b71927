#!/usr/bin/env bash
# Measures how much sooner the search reaches a depth with several threads:
# `welkor-tool bench DEPTH --threads 1` and `--threads N` run alternately
# RUNS times each on the bench positions; for each count the best total time
# (the sum of the positions' times to the depth) and the total nodes of that
# run are shown, then the speed-up (time with 1 thread / time with N) of the
# totals and the geometric mean of the positions' speed-ups (each position's
# best time of each count; positions under 20 ms with one thread are left
# out, their times are mostly start-up).  Run it on a machine with at least
# N free cores.
#
# Usage: scripts/threads_time_to_depth.sh TOOL [N [RUNS [DEPTH]]]
#   TOOL: a welkor-tool binary; N defaults to 2, RUNS to 3, DEPTH to 9.
# Exit status: 0 on success, 1 when a bench fails, 2 on wrong usage.
set -u

if [ $# -lt 1 ]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
tool=$1
threads=${2:-2}
runs=${3:-3}
depth=${4:-9}
[ -x "$tool" ] || { echo "not an executable: $tool" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for run in $(seq 1 "$runs"); do
  for n in 1 "$threads"; do
    out="$work/run-$n-$run"
    "$tool" bench "$depth" --threads "$n" > "$out" 2> "$work/err" || { cat "$work/err" >&2; exit 1; }
    total=$(tail -1 "$out")
    echo "run $run, $n thread(s): $total"
  done
done

# Best time of each position and of the totals, per thread count.
awk -v threads="$threads" -v runs="$runs" '
  FNR == 1 { f = FILENAME; sub(/.*\/run-/, "", f); split(f, parts, "-"); n = parts[1] }
  /^bench:/ {
    if (!((n) in best_total) || $5 < best_total[n]) { best_total[n] = $5; best_nodes[n] = $3 }
    next
  }
  {
    index_ = $1
    for (i = 1; i <= NF; i++) if ($i == "time_ms") t = $(i + 1)
    key = n SUBSEP index_
    if (!(key in best) || t < best[key]) best[key] = t
    positions[index_] = 1
  }
  END {
    printf "best total, 1 thread: %d ms (%d nodes); %d threads: %d ms (%d nodes)\n",
           best_total[1], best_nodes[1], threads, best_total[threads], best_nodes[threads]
    printf "speed-up of the totals: %.2f\n", best_total[1] / (best_total[threads] > 0 ? best_total[threads] : 1)
    count = 0; logsum = 0
    for (p in positions) {
      one = best[1, p]; many = best[threads, p]
      if (one < 20) continue
      if (many < 1) many = 1
      logsum += log(one / many); count++
    }
    if (count > 0) printf "geometric mean of %d positions'"'"' speed-ups: %.2f\n", count, exp(logsum / count)
  }' "$work"/run-*
