#!/usr/bin/env bash
# korva --sync-test N over a real session, for distances from 1 to the widest window a round
# may have, with a program typing random keys: each ends 0 with the very round lines the same
# session prints headless without rollbacks, and a last line that counts the rollbacks.
# Usage: sync_test_mode.sh KORVA DATA_FOLDER
set -euo pipefail
program="$1"
export KORVA_DATA_DIR="$2"
# shellcheck source=tests/program/scratch.bash
source "$(dirname "${BASH_SOURCE[0]}")/scratch.bash"
failures=0
fail() {
  echo "sync test mode: $*" >&2
  failures=$((failures + 1))
}

"$program" --headless --rounds 3 --seed 41 --random-keys 5 >"$work/plain" ||
  fail "the plain headless run failed"
[[ "$(grep -c '^round ' "$work/plain")" -eq 3 ]] || fail "the plain run printed $(cat "$work/plain")"
for distance in 1 2 7 30 45 61 80; do
  status=0
  "$program" --sync-test "$distance" --headless --rounds 3 --seed 41 --random-keys 5 \
    >"$work/out" 2>"$work/err" || status=$?
  [[ "$status" -eq 0 ]] || fail "every $distance steps: status $status, said $(cat "$work/err")"
  [[ ! -s "$work/err" ]] || fail "every $distance steps: said $(cat "$work/err")"
  grep '^round ' "$work/out" | cmp -s - "$work/plain" ||
    fail "every $distance steps: the round lines differ from the plain run's"
  tail -n 1 "$work/out" |
    grep -Eq "^sync test: [0-9]+ steps rolled back every $distance in 3 rounds, [0-9]+ rollbacks, every checksum agreed$" ||
    fail "every $distance steps: the last line is $(tail -n 1 "$work/out")"
done
echo "sync test mode: every distance agreed: $(tail -n 1 "$work/out")"

# Random keys take riders over: the lines are not those of the computer alone.
"$program" --headless --rounds 3 --seed 41 >"$work/alone"
cmp -s "$work/alone" "$work/plain" && fail "the random keys changed nothing"

[[ "$failures" -eq 0 ]]
