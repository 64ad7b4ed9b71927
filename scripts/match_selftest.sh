#!/usr/bin/env bash
# Checks that scripts/match.sh catches each kind of fault: it plays short matches of the
# faulty engine (scripts/match_faulty_engine.sh, fairymax underneath) against phalanx and
# expects the summary to flag the fault.  Takes about three minutes; not part of CI.
#
# Usage: scripts/match_selftest.sh [OUT-DIR]   (default /tmp/match-selftest)
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
base=${1:-/tmp/match-selftest}
mkdir -p "$base"
failures=0

# Runs one case: NAME, expected exit status, a text the summary must hold, then match.sh options.
check() {
  local name=$1 want_status=$2 want_text=$3 status
  shift 3
  "$here/match.sh" --out "$base/$name" "$@" > "$base/$name.txt" 2>&1
  status=$?
  if [ "$status" -eq "$want_status" ] && grep -Eq -- "$want_text" "$base/$name.txt"; then
    echo "ok    $name"
  else
    echo "FAIL  $name: exit status $status (want $want_status), text /$want_text/; see $base/$name.txt"
    failures=$((failures + 1))
  fi
}

faulty="$here/match_faulty_engine.sh"
fast=(--opponent phalanx --tc 0:10 --pause 500)
check usage 2 'not an executable file' --engine /nonexistent/engine --games 1
check clean 0 'No problems' --engine "$faulty none 0" --games 2 "${fast[@]}"
check illegal 1 'PROBLEM in game 1: .*Forfeit due to (invalid|illegal) move: a1a1' \
  --engine "$faulty illegal 5" --games 1 "${fast[@]}"
check claim 1 'PROBLEM in game 2: .*False illegal-move claim' \
  --engine "$faulty claim 5 2" --games 2 "${fast[@]}"
check hang 1 'PROBLEM in game 1: .*wins on time' --engine "$faulty hang 5" --games 1 "${fast[@]}"
check crash 1 'PROBLEM.*(Error writing to first|engine crash|ended without being sent quit)' \
  --engine "$faulty crash 5" --games 1 "${fast[@]}"
check increment 0 'No problems' --engine "$faulty none 0" --games 1 --parallel --opponent phalanx \
  --tc 0:10 --inc 0.1 --pause 500
check die 1 'PROBLEM.*(Error writing to first|engine crash|ended without being sent quit)' \
  --engine "$faulty die 5 2" --games 2 "${fast[@]}"
if [ "$failures" -eq 0 ]; then echo "match.sh self-test: all cases flagged as expected"; exit 0; fi
echo "match.sh self-test: $failures case(s) failed"
exit 1
