#!/usr/bin/env bash
# Headless machines of one network session on this machine, over the real network on
# 127.0.0.1: a host on a free port and joiners, each typing random keys, play the host's rounds
# and must print the same line for every round and end with status 0.
# Usage: network_headless.sh KORVA DATA_FOLDER MACHINES ROUNDS
set -euo pipefail
program="$1"
export KORVA_DATA_DIR="$2"
machines="$3"
rounds="$4"
# shellcheck source=tests/program/scratch.bash
source "$(dirname "${BASH_SOURCE[0]}")/scratch.bash"
fail() {
  echo "network play of $machines machines: $*" >&2
  for machine in $(seq 1 "$machines"); do
    [[ -e "$work/err$machine" ]] && sed "s/^/machine $machine: /" "$work/err$machine" >&2
  done
  exit 1
}
# Every machine gives up on its own well before this; it only keeps a broken run from hanging.
limit=$((rounds * 10 + 30))

timeout "$limit" "$program" --headless --host --port 0 --machines "$machines" --rounds "$rounds" \
  --seed 20261225 --random-keys 1 </dev/null >"$work/out1" 2>"$work/err1" &
pids+=($!)
for _ in {1..100}; do
  [[ "$(grep -c -E '^(port|code) ' "$work/out1")" -eq 2 ]] && break
  sleep 0.1
done
[[ "$(sed -n 1p "$work/out1")" =~ ^port\ ([0-9]+)$ ]] || fail "the host printed no port first"
port="${BASH_REMATCH[1]}"
[[ "$(sed -n 2p "$work/out1")" =~ ^code\ ([0-9A-Z-]+)$ ]] || fail "the host printed no code next"
code="${BASH_REMATCH[1]}"

for machine in $(seq 2 "$machines"); do
  timeout "$limit" "$program" --headless --join "127.0.0.1:$port" --code "$code" \
    --random-keys "$machine" </dev/null >"$work/out$machine" 2>"$work/err$machine" &
  pids+=($!)
done
for machine in $(seq 1 "$machines"); do
  status=0
  wait "${pids[$((machine - 1))]}" || status=$?
  [[ "$status" -eq 0 ]] || fail "machine $machine ended with status $status"
done

grep '^round ' "$work/out1" >"$work/rounds1"
[[ "$(wc -l <"$work/rounds1")" -eq "$rounds" ]] ||
  fail "the host printed $(wc -l <"$work/rounds1") round lines, not $rounds"
# The keys typed must have steered riders: rounds of the computer pilot alone would agree
# however badly keys were carried.
"$program" --headless --rounds "$rounds" --seed 20261225 </dev/null | grep '^round ' >"$work/alone"
if diff -q "$work/rounds1" "$work/alone" >/dev/null; then
  fail "the rounds were those of the computer pilot alone: no key steered a rider"
fi
for machine in $(seq 2 "$machines"); do
  grep '^round ' "$work/out$machine" >"$work/rounds$machine"
  diff "$work/rounds1" "$work/rounds$machine" >"$work/diff" ||
    fail "machine $machine printed other rounds than the host: $(cat "$work/diff")"
done
# Every round's first step came at the same moment on every machine: the machines share one
# steady clock here, so their own notes of it compare directly. A few milliseconds apart is as
# close as a busy machine's sleeps allow.
# The notes read "korva: round R first step at T ms, ...".
spread="$(cat "$work"/err* | awk '$2 == "round" && $4 == "first" && $6 == "at" {
    round = $3
    at = $7
    if (!(round in least) || at < least[round]) least[round] = at
    if (!(round in most) || at > most[round]) most[round] = at
    ++seen[round]
  }
  END {
    widest = 0
    for (round in seen) if (most[round] - least[round] > widest) widest = most[round] - least[round]
    printf "%d %.3f\n", length(seen), widest
  }')"
read -r timed widest <<<"$spread"
[[ "$timed" -eq "$rounds" ]] || fail "the machines noted the first steps of $timed rounds, not $rounds"
awk -v widest="$widest" 'BEGIN { exit !(widest <= 10) }' ||
  fail "a round's first step came $widest ms apart on two machines"
echo "$machines machines agreed on $rounds rounds; first steps at most $widest ms apart"
