# Shared by the project's scripts: where the project is, Debian packages, the build.
# Sourced, not run.

korva_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
korva_jobs="$(nproc 2>/dev/null || echo 2)"

# Installs whichever of the named Debian packages are missing: apt-get update once per run,
# through sudo when not root.
korva_ensure_packages() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if ((${#missing[@]} == 0)); then return 0; fi
  if ! command -v apt-get >/dev/null; then
    echo "Please install these packages: ${missing[*]}" >&2
    return 1
  fi
  local as_root=()
  if [[ "$(id -u)" -ne 0 ]]; then as_root=(sudo); fi
  echo "Installing ${missing[*]}"
  if [[ -z "${KORVA_APT_UPDATED:-}" ]]; then
    "${as_root[@]}" apt-get update
    export KORVA_APT_UPDATED=1
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

korva_build_packages=(cmake g++ make pkg-config libsdl2-dev googletest libgtest-dev libgmock-dev
  libbenchmark-dev dpkg-dev)

# Configures and builds into the folder given (relative to the project), with extra cmake options.
korva_build() {
  local folder="$1"
  shift
  korva_ensure_packages "${korva_build_packages[@]}"
  cmake -S "$korva_root" -B "$korva_root/$folder" "$@"
  cmake --build "$korva_root/$folder" -j"$korva_jobs"
}
