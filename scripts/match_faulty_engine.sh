#!/usr/bin/env bash
# A deliberately faulty xboard engine for checking scripts/match.sh: it relays everything to
# fairymax and misbehaves once, in game G of the match, at its own N-th move of that game
# (or at the opponent's N-th move).
#
# Usage: scripts/match_faulty_engine.sh MODE N [G]     (G defaults to 1)
#   none     no fault: a clean relay (fairymax's own error and chat lines are dropped)
#   illegal  plays "a1a1" as its N-th move                     -> forfeit (invalid move)
#   claim    answers the opponent's N-th move "Illegal move"    -> false illegal-move claim
#   hang     stops answering after its N-th move                 -> loss on time
#   crash    dies by SIGSEGV right after its N-th move           -> crash
#   die      dies by SIGSEGV on receiving the opponent's N-th move -> crash
set -u
mode=${1:-none}; at=${2:-5}; target_game=${3:-1}
trap '' INT   # xboard interrupts the engine before each opponent move; fairymax ignores it too

# The game number is kept in a file: the input side counts games ("computer" starts each
# one), the output side reads it.
state=$(mktemp -d -p "$PWD" faulty.XXXXXX)
echo 0 > "$state/game"
mkfifo "$state/in" "$state/out"
/usr/games/fairymax < "$state/in" > "$state/out" 2>&1 &
fairymax_pid=$!
exec 3>"$state/in" 4<"$state/out"
rm -f "$state/in" "$state/out"

# Input side: relay xboard's lines, counting the opponent's moves.  (A background job would
# get /dev/null as its input unless it is given one.)
exec 5<&0
(
  game=0; moves=0
  while IFS= read -r line; do
    if [ "$line" = computer ]; then
      game=$((game + 1)); moves=0
      echo "$game" > "$state/game"
    elif [[ $line =~ ^[a-h][1-8][a-h][1-8][qrbn]?$ ]]; then
      moves=$((moves + 1))
      if [ "$game" -eq "$target_game" ] && [ "$moves" -eq "$at" ]; then
        case "$mode" in
          claim)
            printf 'Illegal move: %s\n' "$line"
            continue ;;
          die)
            kill "$fairymax_pid" 2>/dev/null
            rm -rf "$state"
            kill -SEGV $$
            exit 1 ;;
        esac
      fi
    fi
    printf '%s\n' "$line" >&3
  done
) <&5 &
relay_pid=$!

# Output side: relay fairymax's lines, counting our own moves.
game=0; moves=0
while IFS= read -r line <&4; do
  case "$line" in
    "Error"*|"tellics"*) continue ;;
    "move "*)
      now=$(<"$state/game")
      if [ "$now" != "$game" ]; then game=$now; moves=0; fi
      moves=$((moves + 1))
      if [ "$game" -eq "$target_game" ] && [ "$moves" -eq "$at" ]; then
        case "$mode" in
          illegal) line="move a1a1" ;;
          hang)
            printf '%s\n' "$line"
            while IFS= read -r line <&4; do :; done   # fairymax goes on; nothing reaches xboard
            break ;;
          crash)
            printf '%s\n' "$line"
            kill "$relay_pid" "$fairymax_pid" 2>/dev/null
            rm -rf "$state"
            kill -SEGV $$ ;;
        esac
      fi ;;
  esac
  printf '%s\n' "$line"
done
kill "$relay_pid" 2>/dev/null
rm -rf "$state"
