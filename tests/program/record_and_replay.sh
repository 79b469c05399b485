#!/usr/bin/env bash
# The real program, played in a virtual display with typed keys and recorded, then replayed
# headless: the replay must agree with the recording at every keyed step and every round.
# Usage: record_and_replay.sh KORVA DATA_FOLDER
set -euo pipefail
program="$1"
data="$2"
# shellcheck source=tests/program/scratch.bash
source "$(dirname "${BASH_SOURCE[0]}")/scratch.bash"
fail() {
  echo "record and replay: $*" >&2
  exit 1
}

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in {1..100}; do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
export DISPLAY=":$(head -n 1 "$work/display")"
[[ "$DISPLAY" != ":" ]] || fail "Xvfb gave no display number"

KORVA_DATA_DIR="$data" SDL_AUDIODRIVER=dummy "$program" --window --record "$work/session.korva" \
  </dev/null >"$work/out" 2>"$work/err" &
game=$!
pids+=("$game")
timeout 20 xdotool search --sync --name '^Korva$' >/dev/null || fail "no window: $(cat "$work/err")"
key() { xdotool key --delay 40 "$@"; }

key space
# Half a second into the round the riders have laid trails behind them: blue, green and red
# turn back into their own, and yellow wins the round.
sleep 0.6
key w j Down
# The bonus, the flash, then the report; a key there starts round two.
sleep 4
key space
sleep 0.6
key i l KP_8 8
sleep 0.3
key Escape
for _ in {1..100}; do
  kill -0 "$game" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$game" 2>/dev/null; then fail "the game did not end on Escape"; fi
wait "$game" && status=0 || status=$?
[[ "$status" -eq 0 ]] || fail "the recorded game ended with status $status: $(cat "$work/err")"

recording="$work/session.korva"
[[ -s "$recording" ]] || fail "no recording was written"
grep -q '^end ' "$recording" || fail "the first round was not recorded as played out: $(cat "$recording")"
grep -q ' esc$' "$recording" || fail "the Escape was not recorded: $(cat "$recording")"
[[ "$(grep -c -E '^[0-9]+ ' "$recording")" -ge 4 ]] ||
  fail "the typed keys were not recorded: $(cat "$recording")"

KORVA_DATA_DIR="$data" "$program" --replay "$recording" --headless >"$work/lines" 2>"$work/replay-err" ||
  fail "the replay parted from the recording: $(cat "$work/replay-err") in $(cat "$recording")"
[[ "$(grep -c '^round ' "$work/lines")" -eq 2 ]] || fail "expected two rounds: $(cat "$work/lines")"
grep -q '^round 1 .* winner 4 ' "$work/lines" || fail "yellow should have won: $(cat "$work/lines")"
echo "record and replay: $(wc -l <"$work/lines") rounds replayed, every check agrees"
