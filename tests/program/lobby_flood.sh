#!/usr/bin/env bash
# A host's lobby flooded with 200 connects sent at once from 127.0.0.1 and never completed, and 8
# more that complete the network's handshake but never greet: a real machine with the right code
# that joins just after is in within 2 seconds, and the two play their round to the end. The host
# ends each silent connection a second after it was made (within 2 s, for a shared machine) and
# tells them in fewer lines than there were, the count of those not told included.
# Usage: lobby_flood.sh KORVA CONNECT_FLOOD DATA_FOLDER
set -euo pipefail
program="$1"
flood="$2"
export KORVA_DATA_DIR="$3"
# shellcheck source=tests/program/scratch.bash
source "$(dirname "${BASH_SOURCE[0]}")/scratch.bash"
fail() {
  echo "lobby flood: $*" >&2
  for file in host.err joiner.err flood.out; do
    [[ -e "$work/$file" ]] && sed "s/^/$file: /" "$work/$file" >&2
  done
  exit 1
}
seconds() { date +%s.%N; }

timeout 60 "$program" --headless --host --port 0 --machines 2 --rounds 1 --seed 20261226 \
  --random-keys 1 </dev/null >"$work/host.out" 2>"$work/host.err" &
pids+=($!)
host=$!
for _ in {1..100}; do
  [[ "$(grep -c -E '^(port|code) ' "$work/host.out")" -eq 2 ]] && break
  sleep 0.1
done
port="$(sed -n 's/^port //p' "$work/host.out")"
code="$(sed -n 's/^code //p' "$work/host.out")"
[[ -n "$port" && -n "$code" ]] || fail "the host printed no port and code"

"$flood" --port "$port" --count 200 --seconds 15 --silent 8 >"$work/flood.out" &
pids+=($!)
for _ in {1..100}; do
  grep -q '^sent ' "$work/flood.out" && break
  sleep 0.05
done
grep -q '^sent 200$' "$work/flood.out" || fail "the flood did not send its 200 connects"

started="$(seconds)"
timeout 60 "$program" --headless --join "127.0.0.1:$port" --code "$code" --random-keys 2 \
  </dev/null >"$work/joiner.out" 2>"$work/joiner.err" &
pids+=($!)
joiner=$!
while true; do
  if grep -q 'machine 2 joined' "$work/host.err"; then
    joined="$(seconds)"
    break
  fi
  kill -0 "$joiner" 2>/dev/null || fail "the joiner ended without getting in"
  sleep 0.02
done
took="$(awk -v a="$started" -v b="$joined" 'BEGIN { printf "%.2f", b - a }')"
awk -v took="$took" 'BEGIN { exit !(took <= 2) }' || fail "the joiner got in only after $took s"

wait "$joiner" || fail "the joiner ended with status $?"
wait "$host" || fail "the host ended with status $?"
grep -q '^round 1 ' "$work/joiner.out" || fail "the joiner played no round"

for _ in {1..200}; do
  grep -q '^silent ' "$work/flood.out" && break
  sleep 0.1
done
silent="$(sed -n 's/^silent 8 ended after \([0-9.]*\) to \([0-9.]*\) s$/\1 \2/p' "$work/flood.out")"
[[ -n "$silent" ]] || fail "the silent connections were not all ended: $(tail -1 "$work/flood.out")"
read -r shortest longest <<<"$silent"
awk -v a="$shortest" -v b="$longest" 'BEGIN { exit !(a >= 0.99 && b <= 2) }' ||
  fail "silent connections ended after $shortest to $longest s"
lines="$(grep -c ': it did not greet in time$' "$work/host.err" || true)"
untold="$(sed -n 's/^korva: turned away \([0-9]*\) more machines\{0,1\} at 127\.0\.0\.1 in the last second$/\1/p' \
  "$work/host.err" | awk '{ n += $1 } END { print n + 0 }')"
[[ "$lines" -lt 8 && $((lines + untold)) -eq 8 ]] ||
  fail "the host told the 8 silent connections in $lines lines and $untold untold"
echo "a joiner got in $took s after 200 connects flooded the lobby; the 8 silent connections" \
  "ended after $shortest to $longest s ($lines told by name in the host's log, the rest counted)"
