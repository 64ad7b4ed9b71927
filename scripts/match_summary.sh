#!/usr/bin/env bash
# Summarises a match played by scripts/match.sh from the files in its output directory:
# one line per game (result and xboard's termination comment), the score of the first
# engine, and every problem: a game the first engine lost by forfeit (illegal or invalid
# move), false claim, time or crash, an unfinished game, a match ended by the watchdog or by
# an xboard error, and complaints printed by the first engine.  For each problem game the
# end of its part of the xboard debug log and of Welkor.log is written to problems/.  When
# the engines may ponder it also counts what each did on the other's time.
#
# Usage: scripts/match_summary.sh [--excerpt N] DIR
# Exit status: 0 nothing flagged, 1 problems flagged, 2 wrong usage.
set -u

excerpt=30
if [ "${1:-}" = "--excerpt" ]; then excerpt=${2:?}; shift 2; fi
[ $# -eq 1 ] && [ -f "$1/match.info" ] || {
  echo "Usage: scripts/match_summary.sh [--excerpt N] DIR   (DIR written by scripts/match.sh)" >&2
  exit 2
}
out=$1

# Reads one value of match.info.
info() { sed -n "s/^$1=//p" "$out/match.info" | tail -n 1; }

first_name=$(info first_name); second_name=$(info second_name)
games=$(info games); xboard_status=$(info xboard_status); watchdog=$(info watchdog)
pgn=$out/match.pgn; debug=$out/xboard.debug; engine_log=$out/first/Welkor.log
[ -f "$pgn" ] || : > "$pgn"
[ -f "$debug" ] || : > "$debug"

# Lines of a game's termination comment that mean an irregular end.
irregular='forfeit|illegal|false .*claim|exited|wins on time|error|crash|unexpected'

# Prints one tab-separated line per PGN game: round, White, Black, result, moves, comment.
pgn_games() {
  awk '
    function flush(   text, result, comment, pos, stripped, moves) {
      if (!have) return
      text = body
      sub(/[ \t\r\n]+$/, "", text)
      result = text; sub(/.*[ \t\n]/, "", result)
      if (result !~ /^(1-0|0-1|1\/2-1\/2|\*)$/) result = tag["Result"]
      else text = substr(text, 1, length(text) - length(result))
      sub(/[ \t\r\n]+$/, "", text)
      comment = ""
      if (text ~ /\}$/) {
        pos = 0
        for (i = length(text); i > 0; i--) if (substr(text, i, 1) == "{") { pos = i; break }
        if (pos) comment = substr(text, pos + 1, length(text) - pos - 1)
      }
      stripped = text; gsub(/\{[^}]*\}/, "", stripped)
      moves = 0
      while (match(stripped, /[0-9]+\./)) {
        moves = substr(stripped, RSTART, RLENGTH - 1) + 0
        stripped = substr(stripped, RSTART + RLENGTH)
      }
      gsub(/[\t\n]/, " ", comment)
      printf "%s\t%s\t%s\t%s\t%d\t%s\n", tag["Round"], tag["White"], tag["Black"], result, moves, comment
      have = 0; body = ""; delete tag
    }
    /^\[Event / { flush(); have = 1 }
    /^\[[A-Za-z]+ "/ {
      name = substr($0, 2); sub(/ .*/, "", name)
      value = $0; sub(/^\[[A-Za-z]+ "/, "", value); sub(/"\][ \t\r]*$/, "", value)
      tag[name] = value; next
    }
    have { body = body " " $0 }
    END { flush() }
  ' "$pgn"
}

# Prints part N of a log: the lines from the start of game N to the start of game N+1.
# A game ends at the first RESULT line after a NEW line; the next NEW line starts the next.
log_part() {
  awk -v want="$1" -v result_re="$2" -v new_re="$3" '
    BEGIN { part = 1; ended = 0 }
    $0 ~ new_re && ended { part++; ended = 0 }
    part == want { print }
    $0 ~ result_re { ended = 1 }
  ' "$4"
}

# Passes the lines up to the first one matching RE and AFTER lines more: a game's excerpt
# ends just after its result.
until_result() {
  awk -v re="$1" -v after="$2" 'done && ++n > after { exit } { print } $0 ~ re { done = 1 }'
}

# Drops engine thinking output, which would drown everything else in the debug log.
no_thinking() {
  grep -Ev '^[0-9]+ <(first |second): *-?[0-9]+[ \t]+-?[0-9]+[ \t]+-?[0-9]+[ \t]+-?[0-9]+|tellics (whisper|kibitz)'
}

# Writes the log excerpts of game N into problems/game-N.txt and prints them, indented.
excerpts() {
  local n=$1 what=$2 file=$out/problems/game-$1.txt
  mkdir -p "$out/problems"
  {
    echo "Game $n: $what"
    echo "--- xboard debug log, end of game $n (thinking output left out; full: xboard.debug)"
    log_part "$n" '^[0-9]+ >(first |second): result ' '^[0-9]+ >(first |second): new$' "$debug" |
      no_thinking | until_result '^[0-9]+ >(first |second): result ' 2 | tail -n "$excerpt"
    if [ -f "$engine_log" ]; then
      echo "--- first/Welkor.log, end of game $n"
      log_part "$n" '^::cmd:: result$' '^::cmd:: new$' "$engine_log" |
        until_result '^::cmd:: result$' 6 | tail -n "$excerpt"
    fi
  } > "$file"
  sed 's/^/    /' "$file"
  echo "    (saved in $file)"
}

echo "== Match $first_name vs $second_name: $(info time_control), $games games"
echo "   first engine: $(info first_cmd)"
echo "   second engine: $(info second_cmd)"
# Other programs on the machine take time from the engines: the load (1, 5 and 15 minute
# averages) at the start and at the end tells how far the clocks can be trusted.
[ -z "$(info load_start)" ] ||
  echo "   load average at the start $(info load_start), at the end $(info load_end)"
echo "   xboard exit status $xboard_status after $(info seconds) s; xboard said:"
sed -e '/^$/d' -e 's/^/     | /' "$out/xboard.out" | head -n 20
echo

# Prints one tab-separated line per game that the debug log saw end: result, comment.  This
# also covers games that xboard left out of the PGN (it saves no game without a move).
debug_games() {
  awk '
    /^[0-9]+ >(first |second): new$/ && ended { ended = 0 }
    /^[0-9]+ >(first |second): result / && !ended {
      ended = 1
      text = $0; sub(/^[0-9]+ >(first |second): result /, "", text)
      result = text; sub(/ .*/, "", result)
      comment = text; sub(/^[^ ]* *\{?/, "", comment); sub(/\}[ \t\r]*$/, "", comment)
      printf "%s\t%s\n", result, comment
    }
  ' "$debug"
}

declare -A pgn_white=() pgn_result=() pgn_moves=() pgn_comment=()
count=0
while IFS=$'\t' read -r round white _ result moves comment; do
  count=$((count + 1))
  [[ $round =~ ^[0-9]+$ ]] || round=$count
  pgn_white[$round]=$white; pgn_result[$round]=$result
  pgn_moves[$round]=$moves; pgn_comment[$round]=$comment
done < <(pgn_games)
debug_result=(); debug_comment=()
while IFS=$'\t' read -r result comment; do
  debug_result+=("$result"); debug_comment+=("$comment")
done < <(debug_games)
ended=${#debug_result[@]}
[ "$count" -le "$ended" ] || ended=$count

problems=0; notes=0; win=0; loss=0; draw=0; played=0
problem_games=(); problem_texts=()
printf '%5s  %-6s  %-7s  %-5s  %5s  %s\n' Game Colour Result Score Moves "Termination (colour and score of $first_name)"
for ((n = 1; n <= ended; n++)); do
  played=$n
  if [ -n "${pgn_result[$n]:-}" ]; then
    result=${pgn_result[$n]}; moves=${pgn_moves[$n]}; comment=${pgn_comment[$n]}
    if [ "${pgn_white[$n]}" = "$first_name" ]; then colour=White; else colour=Black; fi
  else
    # Not in the PGN: the first engine has White in odd games (colours alternate).
    result=${debug_result[$((n - 1))]:-*}; moves=0; comment="${debug_comment[$((n - 1))]:-} (not in the PGN)"
    if [ $((n % 2)) -eq 1 ]; then colour=White; else colour=Black; fi
  fi
  case "$colour:$result" in
    White:1-0|Black:0-1) score=win; win=$((win + 1)) ;;
    White:0-1|Black:1-0) score=loss; loss=$((loss + 1)) ;;
    *:1/2-1/2) score=draw; draw=$((draw + 1)) ;;
    *) score='?' ;;
  esac
  printf '%5s  %-6s  %-7s  %-5s  %5s  {%s}\n' "$n" "$colour" "$result" "$score" "$moves" "$comment"
  if [ "$score" = '?' ]; then
    problem_games+=("$n"); problem_texts+=("unfinished game ($result) {$comment}")
  elif echo "$comment" | grep -Eiq "$irregular"; then
    if [ "$score" = loss ]; then
      problem_games+=("$n"); problem_texts+=("$first_name lost as $colour: {$comment}")
    else
      notes=$((notes + 1))
      echo "       note: irregular end, not a $first_name loss"
    fi
  fi
done
echo
half=$(( 2 * win + draw ))
echo "$first_name: +$win -$loss =$draw, $((half / 2))$([ $((half % 2)) -eq 1 ] && echo .5)/$played" \
  "against $second_name"
[ "$played" -eq 0 ] || echo "  $("$(dirname "${BASH_SOURCE[0]}")/elo.sh" "$win" "$loss" "$draw")"

# Prints what engine ROLE (first or second) sent while the other side was to move, as
# "THINKING HINTS": thinking lines and "Hint:" lines between its own move and the next move
# it was sent.
off_turn_output() {
  awk -v role="$1" '
    BEGIN { from = "^[0-9]+ <" role " ?: "; to = "^[0-9]+ >" role " ?: " }
    $0 ~ from "move " { waiting = 1; next }
    $0 ~ to "(usermove )?[a-h][1-8][a-h][1-8][qrbn]?$" || $0 ~ to "(new|force|result .*)$" { waiting = 0; next }
    !waiting || $0 !~ from { next }
    $0 ~ from " *-?[0-9]+[ \t]+-?[0-9]+[ \t]+-?[0-9]+[ \t]+-?[0-9]+" { thinking++ }
    $0 ~ from "Hint: " { hints++ }
    END { printf "%d %d\n", thinking, hints }
  ' "$debug"
}

if [ "$(info ponder)" = on ]; then
  read -r first_thinking first_hints < <(off_turn_output first)
  read -r second_thinking second_hints < <(off_turn_output second)
  echo
  echo "Pondering (xboard sent \"hard\"):"
  if [ -f "$engine_log" ]; then
    ponders=$(grep -c '^-M: ponder [a-h][1-8]' "$engine_log")
    hits=$(grep -c '^-M: ponder hit$' "$engine_log")
    echo "  $first_name pondered $ponders times, $hits ponder hits$( [ "$ponders" -gt 0 ] &&
      echo " ($(( 100 * hits / ponders ))%)"); first/Welkor.log"
  fi
  echo "  $first_name on $second_name's time: $first_thinking thinking lines, $first_hints Hint lines"
  echo "  $second_name on $first_name's time: $second_thinking thinking lines, $second_hints Hint lines"
fi

# Complaints of the first engine: any line that is not a move, a feature, a result, a
# comment, a hint or thinking output.  "Illegal move" and error lines are problems in themselves.
unusual=$(grep -E '^[0-9]+ <first : ' "$debug" | no_thinking | sed -E 's/^[0-9]+ <first : //' |
  grep -Ev '^(move [a-h][1-8][a-h][1-8][qrbn]?|feature .*|(1-0|0-1|1/2-1/2) \{.*\}|pong [0-9]+|Hint: [a-h][1-8][a-h][1-8][qrbn]?|#.*|tellics say .*|[[:space:]]*)$' |
  sort | uniq -c | sort -rn)
if [ -n "$unusual" ]; then
  echo
  echo "Other lines from $first_name (count, text):"
  echo "$unusual" | head -n 20 | sed 's/^/  /'
  if echo "$unusual" | grep -Eiq 'illegal|error'; then
    echo "  PROBLEM: $first_name printed illegal-move or error lines (see above)"
    problems=$((problems + 1))
  fi
fi

echo
if [ "$played" -lt "$games" ]; then
  echo "PROBLEM: xboard ended only $played of $games games"
  problems=$((problems + 1))
fi
if [ -n "$watchdog" ]; then
  echo "PROBLEM: the watchdog ended the match: $watchdog"
  problems=$((problems + 1))
  # The game it broke off is either saved with the result "*" (flagged below) or missing.
  if [ "$played" -lt "$games" ] && [ "${score:-}" != '?' ]; then
    echo "  excerpts of the unfinished game $((played + 1)):"
    excerpts "$((played + 1))" "$watchdog"
  fi
fi
if [ -s "$out/watchdog.log" ]; then
  while IFS= read -r line; do
    case "$line" in "ended the match"*) continue ;; esac   # reported above
    echo "PROBLEM: the watchdog saw $line"
    problems=$((problems + 1))
  done < "$out/watchdog.log"
fi
if [ "$xboard_status" != 0 ] && [ -z "$watchdog" ]; then
  echo "PROBLEM: xboard exited with status $xboard_status (see xboard.out above)"
  problems=$((problems + 1))
fi
for i in "${!problem_games[@]}"; do
  echo "PROBLEM in game ${problem_games[$i]}: ${problem_texts[$i]}"
  excerpts "${problem_games[$i]}" "${problem_texts[$i]}"
  problems=$((problems + 1))
done
# The lowest clock the first engine was told (xboard's "time" in centiseconds, before a move).
lowest=$(awk '$2 == ">first" && $3 == ":" && $4 == "time" { print $5 }' "$debug" 2>/dev/null | sort -n | head -n 1)
[ -z "$lowest" ] || printf 'Lowest clock of %s: %d.%02d s\n' "$first_name" $((lowest / 100)) $((lowest % 100))
if [ "$problems" -eq 0 ]; then
  note_text=""
  [ "$notes" -eq 0 ] || note_text=" ($notes irregular ends not lost by $first_name, see the notes)"
  echo "No problems: no illegal move, false claim, time loss or crash of $first_name" \
    "in $played games$note_text."
  exit 0
fi
echo "$problems problem(s) found; files in $out"
exit 1
