#!/usr/bin/env bash
# A host's lobby flooded with 200 connects sent at once from 127.0.0.1 and never completed, and 8
# more that complete the network's handshake but never greet: a real machine with the right code
# that joins just after is in within 2 seconds, and the two play their round to the end. The host
# ends each silent connection a second after it was made (within 2 s, for a shared machine) and
# tells them in fewer lines than there were, the count of those not told included.
# With SILENT above an address's 16 places (20, say), the real machine joins once they are all
# made, and is in within JOIN_LIMIT seconds all the same: a silent one gives way for it (and
# for each silent one past the 16), so those end sooner and are never told.
# Usage: lobby_flood.sh KORVA CONNECT_FLOOD DATA_FOLDER [SILENT [JOIN_LIMIT]]
set -euo pipefail
program="$1"
flood="$2"
export KORVA_DATA_DIR="$3"
silent_count="${4:-8}"
join_limit="${5:-2}"
places=16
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

"$flood" --port "$port" --count 200 --seconds 15 --silent "$silent_count" >"$work/flood.out" &
pids+=($!)
for _ in {1..100}; do
  grep -q '^sent ' "$work/flood.out" && break
  sleep 0.05
done
grep -q '^sent 200$' "$work/flood.out" || fail "the flood did not send its 200 connects"
if ((silent_count > places)); then
  for _ in {1..100}; do
    grep -q '^connected ' "$work/flood.out" && break
    sleep 0.02
  done
  grep -q "^connected $silent_count silent$" "$work/flood.out" ||
    fail "the flood did not make its $silent_count silent connections"
fi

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
awk -v took="$took" -v limit="$join_limit" 'BEGIN { exit !(took <= limit) }' ||
  fail "the joiner got in only after $took s"

wait "$joiner" || fail "the joiner ended with status $?"
wait "$host" || fail "the host ended with status $?"
grep -q '^round 1 ' "$work/joiner.out" || fail "the joiner played no round"

for _ in {1..200}; do
  grep -q '^silent ' "$work/flood.out" && break
  sleep 0.1
done
silent="$(sed -n "s/^silent $silent_count ended after \([0-9.]*\) to \([0-9.]*\) s$/\1 \2/p" \
  "$work/flood.out")"
[[ -n "$silent" ]] || fail "the silent connections were not all ended: $(tail -1 "$work/flood.out")"
read -r shortest longest <<<"$silent"
# Those that gave way ended sooner than a second.
least=0.99
((silent_count > places)) && least=0
awk -v a="$shortest" -v b="$longest" -v least="$least" 'BEGIN { exit !(a >= least && b <= 2) }' ||
  fail "silent connections ended after $shortest to $longest s"
lines="$(grep -c ': it did not greet in time$' "$work/host.err" || true)"
untold="$(sed -n 's/^korva: turned away \([0-9]*\) more machines\{0,1\} at 127\.0\.0\.1 in the last second$/\1/p' \
  "$work/host.err" | awk '{ n += $1 } END { print n + 0 }')"
if ((silent_count > places)); then
  # At most the address's places were left to be turned away; the others gave way unannounced.
  [[ "$lines" -lt "$places" && $((lines + untold)) -le "$places" && $((lines + untold)) -gt 0 ]] ||
    fail "the host told $lines lines and $untold untold of $silent_count silent connections"
else
  [[ "$lines" -lt "$silent_count" && $((lines + untold)) -eq "$silent_count" ]] ||
    fail "the host told the $silent_count silent connections in $lines lines and $untold untold"
fi
echo "a joiner got in $took s after 200 connects flooded the lobby; the $silent_count silent connections" \
  "ended after $shortest to $longest s ($lines told by name in the host's log, the rest counted)"
