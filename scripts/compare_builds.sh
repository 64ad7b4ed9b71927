#!/usr/bin/env bash
# Compares two builds of Welkor in one run, on the same machine and load:
#   - the bench node signature (must be equal unless a change says otherwise),
#   - the bench speed, best of N runs of each, old and new interleaved,
#   - perft counts of a few positions,
#   - the protocol output and the log of a short scripted game (every search in
#     it ends on a mate, so no line depends on the clock), played paced as a GUI
#     plays it (scripts/paced_session.py: both builds must answer "ping"), by both
#     engines in one working directory beside one opening book (NEW's, else OLD's),
#     so that no line depends on where the builds are (the log's "::cmd:: ping" lines of
#     the pacing are counted, not placed: they race with the search's last lines),
#   - the protocol output and the log of a scripted UCI session (mates, stalemates,
#     refused positions, ponder and infinite searches, depth and node limits, both
#     searches), played paced by scripts/paced_uci_session.py, whose output leaves out
#     the time and speed fields of the "info" lines.
#
# Usage: scripts/compare_builds.sh OLD_BUILD_DIR NEW_BUILD_DIR [RUNS]
#   each BUILD_DIR holds the welkor and welkor-tool binaries; RUNS defaults to 5.
# Exit status: 0 when signatures, perft counts and transcripts are equal, 1 otherwise,
# 2 on wrong usage.
set -u

if [ $# -lt 2 ]; then
  sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
runs=${3:-5}
script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
input="$script_dir/data/transcript_game.txt"
uci_input="$script_dir/data/transcript_uci.txt"
for b in "$old" "$new"; do
  for exe in welkor welkor-tool; do
    [ -x "$b/$exe" ] || { echo "missing $b/$exe" >&2; exit 2; }
  done
done

status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Signature and speed.
best_old=0
best_new=0
sig_old=""
sig_new=""
for ((i = 1; i <= runs; ++i)); do
  line_old=$("$old/welkor-tool" bench | tail -1)
  line_new=$("$new/welkor-tool" bench | tail -1)
  sig_old=$(echo "$line_old" | awk '{print $3}')
  sig_new=$(echo "$line_new" | awk '{print $3}')
  nps_old=$(echo "$line_old" | awk '{print $NF}')
  nps_new=$(echo "$line_new" | awk '{print $NF}')
  [ "$nps_old" -gt "$best_old" ] && best_old=$nps_old
  [ "$nps_new" -gt "$best_new" ] && best_new=$nps_new
  echo "run $i: old $nps_old nps, new $nps_new nps"
done
echo "bench signature: old $sig_old, new $sig_new"
[ "$sig_old" = "$sig_new" ] || { echo "SIGNATURES DIFFER"; status=1; }
echo "best of $runs: old $best_old nps, new $best_new nps ($(awk -v o="$best_old" -v n="$best_new" 'BEGIN { printf "%+.1f%%", 100 * (n - o) / o }'))"

# Perft.
for fen in "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -" \
  "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -" \
  "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"; do
  a=$("$old/welkor-tool" perft 4 "$fen" | tail -1)
  b=$("$new/welkor-tool" perft 4 "$fen" | tail -1)
  echo "perft 4 $fen: old $a, new $b"
  [ "$a" = "$b" ] || { echo "PERFT DIFFERS"; status=1; }
done

# Transcript of a scripted game: protocol output and log, played in turn in
# one directory beside one book.
mkdir -p "$work/run"
for b in "$new" "$old"; do
  if [ -f "$b/Welkor.book" ]; then
    cp "$b/Welkor.book" "$work/run/Welkor.book"
    break
  fi
done
for side in old new; do
  mkdir -p "$work/$side"
  bin=$old
  [ "$side" = new ] && bin=$new
  (cd "$work/run" && timeout 300 "$script_dir/paced_session.py" "$bin/welkor" "$input" > out.txt 2>&1)
  # Without a book the log names the installed book beside each build.
  installed="$(dirname "$(cd "$bin" && pwd -P)")/share/welkor/Welkor.book"
  sed "s|$installed|INSTALLED_BOOK|g" "$work/run/Welkor.log" > "$work/$side/Welkor.log"
  mv "$work/run/out.txt" "$work/$side/out.txt"
done
# The pacing "ping" is logged by the command loop as it reads it, which may fall
# before or after the last lines of the search that the engine thread logs: the
# logs are compared without those lines, and their number apart.
for side in old new; do
  grep -v '^::cmd:: ping$' "$work/$side/Welkor.log" > "$work/$side/log-unpaced.txt"
  grep -c '^::cmd:: ping$' "$work/$side/Welkor.log" > "$work/$side/pings.txt"
done
if cmp -s "$work/old/out.txt" "$work/new/out.txt" && cmp -s "$work/old/log-unpaced.txt" "$work/new/log-unpaced.txt" &&
  cmp -s "$work/old/pings.txt" "$work/new/pings.txt"; then
  echo "transcript: protocol output ($(wc -l < "$work/new/out.txt") lines) and log ($(wc -l < "$work/new/Welkor.log") lines) equal"
else
  echo "TRANSCRIPTS DIFFER"
  diff "$work/old/out.txt" "$work/new/out.txt" | head -20
  diff "$work/old/log-unpaced.txt" "$work/new/log-unpaced.txt" | head -20
  echo "pacing pings logged: old $(cat "$work/old/pings.txt"), new $(cat "$work/new/pings.txt")"
  status=1
fi

# Transcript of a scripted UCI session, in the same directory beside the same book.
for side in old new; do
  bin=$old
  [ "$side" = new ] && bin=$new
  rm -f "$work/run/Welkor.log"
  (cd "$work/run" && timeout 300 "$script_dir/paced_uci_session.py" "$bin/welkor" "$uci_input" > uci-out.txt 2>&1)
  installed="$(dirname "$(cd "$bin" && pwd -P)")/share/welkor/Welkor.book"
  sed "s|$installed|INSTALLED_BOOK|g" "$work/run/Welkor.log" > "$work/$side/uci-log.txt"
  mv "$work/run/uci-out.txt" "$work/$side/uci-out.txt"
done
if cmp -s "$work/old/uci-out.txt" "$work/new/uci-out.txt" && cmp -s "$work/old/uci-log.txt" "$work/new/uci-log.txt"; then
  echo "UCI transcript: protocol output ($(wc -l < "$work/new/uci-out.txt") lines) and log ($(wc -l < "$work/new/uci-log.txt") lines) equal"
else
  echo "UCI TRANSCRIPTS DIFFER"
  diff "$work/old/uci-out.txt" "$work/new/uci-out.txt" | head -20
  diff "$work/old/uci-log.txt" "$work/new/uci-log.txt" | head -20
  status=1
fi
exit $status
