#!/usr/bin/env bash
# --record refuses at once, before a window opens, a name that is there but is no regular file
# (a FIFO, a folder, a socket, a device), and leaves it as it was; a link to a regular file
# records into the file it leads to; the temporary files of killed runs are cleared away.
# Usage: record_targets.sh KORVA DATA_FOLDER
set -euo pipefail
program="$1"
export KORVA_DATA_DIR="$2"
# shellcheck source=tests/program/scratch.bash
source "$(dirname "${BASH_SOURCE[0]}")/scratch.bash"
failures=0
fail() {
  echo "special targets: $*" >&2
  failures=$((failures + 1))
}

# One line naming the target, status 1, and the target untouched. Without a display, a game
# that opened its window first would say so instead.
refused() {
  local what="$1" target="$2" kind="$3"
  local out status
  for mode in window headless; do
    if [[ "$mode" == window ]]; then
      out="$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$program" --window --record "$target" 2>&1)" && status=0 || status=$?
    else
      out="$("$program" --headless --rounds 1 --record "$target" 2>&1)" && status=0 || status=$?
    fi
    local expected="korva: cannot write the recording \"$target\": it is $kind"
    [[ "$status" -eq 1 ]] || fail "$what ($mode): status $status"
    [[ "$out" == "$expected"* && "$(printf '%s\n' "$out" | wc -l)" -eq 1 ]] ||
      fail "$what ($mode): said '$out', not '$expected...'"
  done
  echo "special targets: $what refused: $out"
}

mkfifo "$work/fifo.korva"
refused "a FIFO" "$work/fifo.korva" "a FIFO, not a regular file"
[[ -p "$work/fifo.korva" ]] || fail "the FIFO is no FIFO any more"

mkdir "$work/folder.korva"
refused "a folder" "$work/folder.korva" "a folder, not a regular file"
[[ -d "$work/folder.korva" && -z "$(ls -A "$work/folder.korva")" ]] || fail "the folder changed"

python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$work/socket.korva"
refused "a socket" "$work/socket.korva" "a socket, not a regular file"
[[ -S "$work/socket.korva" ]] || fail "the socket is no socket any more"

ln -s "$work/folder.korva" "$work/link-to-folder.korva"
refused "a link to a folder" "$work/link-to-folder.korva" "a link to a folder, not to a regular file"
ln -s "$work/nothing.korva" "$work/dangling.korva"
refused "a link to nothing" "$work/dangling.korva" "a link to no file"
[[ ! -e "$work/nothing.korva" ]] || fail "a link to nothing made its file"

# A link to a regular file: the recording goes into that file, and the link stays a link.
mkdir "$work/elsewhere"
echo "old" >"$work/elsewhere/target.korva"
ln -s "$work/elsewhere/target.korva" "$work/link.korva"
"$program" --headless --rounds 1 --seed 3 --record "$work/link.korva" >/dev/null ||
  fail "recording through a link failed"
[[ -L "$work/link.korva" ]] || fail "the link was replaced"
head -n 1 "$work/elsewhere/target.korva" | grep -q '^korva-replay ' ||
  fail "the link's file holds no recording: $(cat "$work/elsewhere/target.korva")"
"$program" --replay "$work/link.korva" --headless >/dev/null || fail "the linked recording does not replay"
echo "special targets: a link to a regular file records into it"

# What runs that were killed left beside a recording is cleared at the next start; what a run
# still at work has there is not.
sleep 0 &
gone=$!
wait "$gone"
touch "$work/s.korva.korva-temp-$gone-0" "$work/s.korva.korva-temp-$$-0" "$work/s.korva.backup"
"$program" --headless --rounds 1 --record "$work/s.korva" >/dev/null || fail "recording failed"
[[ ! -e "$work/s.korva.korva-temp-$gone-0" ]] || fail "a killed run's temporary file was left"
[[ -e "$work/s.korva.korva-temp-$$-0" && -e "$work/s.korva.backup" ]] ||
  fail "a file that was no killed run's temporary was removed"
# One left by an earlier process of the same number as the run now starting.
bash -c 'touch "$1.korva-temp-$$-0" && exec "$2" --headless --rounds 1 --record "$1"' _ \
  "$work/t.korva" "$program" >/dev/null || fail "a temporary of the run's own number stopped it"
[[ -z "$(find "$work" -name 't.korva.korva-temp-*')" ]] || fail "a temporary of the run's own number was left"

# A device, and a link across file systems, where the test may make them: as root, in a mount
# namespace of its own, on a file system that goes with it.
if [[ "$(id -u)" -eq 0 ]] && unshare -m true 2>/dev/null; then
  mkdir "$work/private"
  out="$(unshare -m bash -c '
    set -e
    mount -t tmpfs none "$1"
    mknod "$1/null" c 1 3
    echo old >"$1/target.korva"
    ln -s "$1/target.korva" "$2/across.korva"
    "$3" --headless --rounds 1 --record "$1/null" 2>&1 && echo "status 0" || echo "status $?"
    [[ -c "$1/null" ]] && echo "still a device"
    "$3" --headless --rounds 1 --record "$2/across.korva" >/dev/null 2>&1 && echo "recorded across"
    head -n 1 "$1/target.korva"
    ls -A "$1" | tr "\n" " "
  ' _ "$work/private" "$work" "$program")"
  grep -q "^korva: cannot write the recording \"$work/private/null\": it is a device, not a regular file$" <<<"$out" ||
    fail "the device was not refused: $out"
  grep -q '^status 1$' <<<"$out" || fail "the device's refusal had another status: $out"
  grep -q '^still a device$' <<<"$out" || fail "the device is no device any more: $out"
  grep -q '^recorded across$' <<<"$out" || fail "recording through a link to another file system failed: $out"
  grep -q '^korva-replay ' <<<"$out" || fail "the link's file on the other file system holds no recording: $out"
  grep -q '^null target.korva $' <<<"$out" || fail "files were left beside the target: $out"
  echo "special targets: a device refused, a link across file systems recorded into its file"
else
  echo "special targets: the device case is skipped: it needs root and a mount namespace of its own"
fi

[[ "$failures" -eq 0 ]]
