#!/usr/bin/env bash
# Runs Welkor as a UCI engine behind polyglot, for xboard (and scripts/match.sh --engine):
#
#   scripts/polyglot_welkor.sh /full/path/to/welkor [POLYGLOT-OPTIONS...]
#
# The current directory is the engine's working directory (xboard's -fd): the script
# copies Welkor.book there from beside the binary when the directory has none, writes
# welkor-polyglot.ini there and execs polyglot with it; the engine's Welkor.log and
# polyglot's polyglot.log are written there too.  The binary's path must be free of
# blanks (polyglot splits its engine command as a shell would).
#
# Example match (xboard as referee, polyglot translating to UCI):
#   scripts/match.sh --engine "$PWD/scripts/polyglot_welkor.sh $PWD/build/welkor" \
#                    --opponent fairymax --games 20 --tc 1 --mps 40
set -eu

polyglot=/usr/games/polyglot
welkor=${1:-}
if [ -z "$welkor" ] || [ ! -x "$welkor" ] || [ -d "$welkor" ]; then
  echo "usage: polyglot_welkor.sh /full/path/to/welkor [POLYGLOT-OPTIONS...]" >&2
  exit 2
fi
shift
case "$welkor" in /*) ;; *) welkor=$PWD/$welkor ;; esac
[ -x "$polyglot" ] || { echo "polyglot_welkor.sh: polyglot missing (apt-get install -y polyglot)" >&2; exit 2; }

book=$(dirname "$welkor")/Welkor.book
if [ ! -f Welkor.book ] && [ -f "$book" ]; then cp "$book" Welkor.book; fi

cat > welkor-polyglot.ini <<INI
[PolyGlot]
EngineName = Welkor
EngineDir = $PWD
EngineCommand = $welkor
Log = true
LogFile = polyglot.log
Book = false
Resign = false
[Engine]
Hash = 64
OwnBook = true
INI
exec "$polyglot" welkor-polyglot.ini "$@"
