#!/usr/bin/env bash
# The Elo difference a match result shows, with its 95 % error bar: from the
# score fraction s, Elo = -400 log10(1/s - 1); the error bar comes from the
# standard error of the mean game result (wins 1, draws 1/2, losses 0) carried
# through that formula.  Also the likelihood of superiority (the chance that
# the first engine is the stronger one, from wins and losses alone).
#
# Usage: scripts/elo.sh WINS LOSSES DRAWS   (the first engine's)
# Exit status: 0, or 2 on wrong usage.
set -u
if [ $# -ne 3 ] || ! [[ "$1$2$3" =~ ^[0-9]+$ ]] || [ $(( $1 + $2 + $3 )) -eq 0 ]; then
  sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
awk -v w="$1" -v l="$2" -v d="$3" 'BEGIN {
  n = w + l + d
  s = (w + d / 2) / n
  var = (w * (1 - s) ^ 2 + d * (0.5 - s) ^ 2 + l * s ^ 2) / n
  se = sqrt(var / n)
  if (s <= 0 || s >= 1) {
    printf "+%d -%d =%d: score %.1f %% of %d games, Elo difference unbounded\n", w, l, d, 100 * s, n
    exit
  }
  elo = function_elo(s)
  lo = s - 1.96 * se; hi = s + 1.96 * se
  if (lo <= 0) lo = 1e-9
  if (hi >= 1) hi = 1 - 1e-9
  los = (w + l) > 0 ? 0.5 * (1 + erf((w - l) / sqrt(2 * (w + l)))) : 0.5
  printf "+%d -%d =%d: score %.1f %% of %d games, Elo %+.0f +- %.0f (95 %%: %+.0f to %+.0f), LOS %.1f %%\n",
         w, l, d, 100 * s, n, elo, (function_elo(hi) - function_elo(lo)) / 2, function_elo(lo), function_elo(hi), 100 * los
}
# Rounded to 0 near 0, so that no "-0" is printed.
function function_elo(x,   e) { e = -400 * log(1 / x - 1) / log(10); return (e > -0.5 && e < 0.5) ? 0 : e }
function erf(x,   t, y, sign) {
  sign = x < 0 ? -1 : 1; x = x < 0 ? -x : x
  t = 1 / (1 + 0.3275911 * x)
  y = 1 - (((((1.061405429 * t - 1.453152027) * t) + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t * exp(-x * x)
  return sign * y
}'
