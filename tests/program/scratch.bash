# Sourced by the program tests: a scratch folder in $work and the background processes whose
# ids they add to $pids, both gone when the test exits, however it exits.
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
