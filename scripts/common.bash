# Shared by the project's scripts: where the project is, Debian packages, the build.
# Sourced, not run.

korva_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
korva_jobs="$(nproc 2>/dev/null || echo 2)"

# Says which stage of a run begins, with the time since the run began: the first script that
# says one starts the clock, and the scripts it runs go by the same one (scripts/measure_suite
# reads these lines).
korva_stage() {
  if [[ -z "${KORVA_STAGES_SINCE:-}" ]]; then
    KORVA_STAGES_SINCE="$(date +%s)"
    export KORVA_STAGES_SINCE
  fi
  local elapsed=$(($(date +%s) - KORVA_STAGES_SINCE))
  printf '==> %s (at %d:%02d)\n' "$1" $((elapsed / 60)) $((elapsed % 60))
}

# Installs whichever of the named Debian packages are missing, after saying which and why:
# korva_ensure_packages "why they are needed" package...
# apt-get update runs once per run, through sudo when not root.
korva_ensure_packages() {
  local reason="$1" missing=() package
  shift
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if ((${#missing[@]} == 0)); then return 0; fi
  if ! command -v apt-get >/dev/null; then
    echo "Please install these packages ($reason): ${missing[*]}" >&2
    return 1
  fi
  local as_root=()
  if [[ "$(id -u)" -ne 0 ]]; then as_root=(sudo); fi
  echo "Installing ${missing[*]}: $reason"
  if [[ -z "${KORVA_APT_UPDATED:-}" ]]; then
    "${as_root[@]}" apt-get update
    export KORVA_APT_UPDATED=1
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    "${missing[@]}"
}

# What every build of the scripts needs: the compiler and CMake, SDL2, ENet, Boost and OpenSSL, and
# GoogleTest, since they build and run the unit tests (a build without GoogleTest leaves those out).
korva_build_tools() {
  korva_ensure_packages "the compiler, CMake, Ninja and SDL2 build the game" \
    cmake g++ make ninja-build pkg-config libsdl2-dev
  korva_ensure_packages "ENet carries network play" libenet-dev
  korva_ensure_packages "hiredis reaches the servers' shared directory in Redis" libhiredis-dev
  korva_ensure_packages "zlib compresses the recordings carried in links" zlib1g-dev
  korva_ensure_packages "libpng writes the headless game's pictures" libpng-dev
  korva_ensure_packages "Boost.Beast and OpenSSL serve the page and its machines from a host" \
    libboost1.81-dev libssl-dev
  korva_ensure_packages "libsystemd tells systemd when the session server is ready and alive" \
    libsystemd-dev
  korva_ensure_packages "GoogleTest builds the unit tests the scripts run" \
    googletest libgtest-dev libgmock-dev
}

# What the tests' extra steps need on top: the benchmarks' library, and the tools of the install
# check (CPack's .deb generator runs file and dpkg-shlibdeps, and the package is built with
# dpkg-buildflags' flags; the package, menu entry and metainfo are checked with lintian,
# desktop-file-validate and appstreamcli; the installed game is played in Xvfb, typed at with
# xdotool).
korva_test_tools() {
  korva_ensure_packages "Google Benchmark builds the benchmarks" libbenchmark-dev
  korva_ensure_packages "the install check makes and checks a .deb, menu entry and metainfo" \
    file dpkg-dev lintian desktop-file-utils appstream
  korva_ensure_packages "the install check plays the installed game in a virtual display" \
    xvfb xdotool
  korva_ensure_packages "the keys' test plays the game on an AZERTY layout" x11-xkb-utils
  korva_ensure_packages "the host's https test makes its certificate with openssl" openssl
  korva_ensure_packages "the session server is tested behind Caddy, a reverse proxy" caddy
  korva_ensure_packages "the servers' shared directory is tested against a real Redis" \
    redis-server
}

# What the fuzz build needs: clang and the libFuzzer runtime of that same clang. Debian ships the
# runtime per clang release (libclang-rt-14-dev beside clang 14), so its package is named from
# the installed clang's own version, and only when clang does not find the library already.
korva_fuzz_tools() {
  korva_ensure_packages "clang builds the fuzzers" clang
  local runtime
  runtime="$(clang -print-file-name="libclang_rt.fuzzer-$(uname -m).a")"
  if [[ "$runtime" == /* && -e "$runtime" ]]; then return 0; fi
  local major
  major="$(clang -dumpversion)"
  major="${major%%.*}"
  korva_ensure_packages "the fuzzers link clang $major's libFuzzer runtime" "libclang-rt-$major-dev"
}

# Configures and builds into the folder given (relative to the project), with extra cmake options.
# A new folder is built with Ninja, which starts a library's files before the libraries it links
# are made (with Make, the web side's pieces waited for korva_beast, and the tests for the
# game's libraries: the build took 1 min 51 s on 15 cores, with Ninja 1 min 12 s); a folder
# already configured keeps its own generator.
korva_build() {
  local folder="$1" generator=()
  shift
  korva_build_tools
  if [[ ! -f "$korva_root/$folder/CMakeCache.txt" ]]; then generator=(-G Ninja); fi
  cmake -S "$korva_root" -B "$korva_root/$folder" "${generator[@]}" "$@"
  cmake --build "$korva_root/$folder" -j"$korva_jobs"
}

# Sets korva_package_options to the cmake options of a build that the .deb is made from:
# installed under /usr the way games are (the program in /usr/games, its data in
# /usr/share/games/korva), with Debian's own compiler and linker flags, hardening included; its
# maintainer $DEBFULLNAME <$DEBEMAIL>, or for a throwaway package korva_throwaway_maintainer;
# and the page, when build-web/site has been built. scripts/test configures its build with them
# (the tests then run on what is packed), so that scripts/check_install packs that very build.
korva_throwaway_maintainer="Korva install check <$(id -un)@$(uname -n)>"
korva_set_package_options() {
  local maintainer="$korva_throwaway_maintainer" flags
  if [[ -n "${DEBFULLNAME:-}" && -n "${DEBEMAIL:-}" ]]; then
    maintainer="$DEBFULLNAME <$DEBEMAIL>"
  fi
  # dpkg-buildflags maps the source folder in the debug information from where it is asked.
  flags="$(cd "$korva_root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)"
  flags+=" $(cd "$korva_root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)"
  korva_package_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
    -DKORVA_INSTALL_AS_GAME=ON -DCMAKE_CXX_FLAGS="$flags"
    -DCMAKE_EXE_LINKER_FLAGS="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)"
    -DKORVA_PACKAGE_MAINTAINER="$maintainer")
  if [[ -f "$korva_root/build-web/site/index.html" ]]; then
    korva_package_options+=(-DKORVA_WEB_SITE="$korva_root/build-web/site")
  fi
}

# Makes the .deb of the build in the folder given (absolute) into the folder OUT and sets
# korva_deb to its path, korva_deb_build to the build it was made from, and korva_deb_as_it_is
# to 1 when that is the build itself: a build configured as the package is
# (korva_set_package_options, as scripts/test configures its own) is packed as it is; any other
# gets a package build of its own beside it (FOLDER-package), without the tests. Says why and
# returns 1 when it cannot.
korva_make_deb() {
  local build="$1" out="$2" option name cached maintainer log="$2/package-build.log"
  korva_set_package_options
  korva_deb_as_it_is=1
  for option in "${korva_package_options[@]}"; do
    name="${option%%=*}"
    name="${name#-D}"
    cached="$(sed -n "s/^$name:[A-Z]*=//p" "$build/CMakeCache.txt" 2>/dev/null || true)"
    [[ "$cached" == "${option#*=}" ]] || korva_deb_as_it_is=0
  done
  maintainer="$(sed -n 's/^KORVA_PACKAGE_MAINTAINER:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
  [[ -n "$maintainer" ]] || korva_deb_as_it_is=0
  mkdir -p "$out"
  if ((korva_deb_as_it_is)); then
    korva_deb_build="$build"
    cmake --build "$korva_deb_build" -j"$korva_jobs" >"$log" 2>&1 || {
      echo "the package's build failed: $(tail -n 30 "$log")" >&2
      return 1
    }
  else
    korva_deb_build="$build-package"
    if [[ -z "$maintainer" ]]; then
      korva_package_options+=(-DKORVA_PACKAGE_MAINTAINER="$korva_throwaway_maintainer")
    else
      korva_package_options+=(-DKORVA_PACKAGE_MAINTAINER="$maintainer")
    fi
    { cmake -S "$korva_root" -B "$korva_deb_build" -DBUILD_TESTING=OFF "${korva_package_options[@]}" &&
      cmake --build "$korva_deb_build" -j"$korva_jobs"; } >"$log" 2>&1 || {
      echo "the package's build failed: $(tail -n 30 "$log")" >&2
      return 1
    }
  fi
  cpack --config "$korva_deb_build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
    echo "cpack failed: $(cat "$out/cpack.log")" >&2
    return 1
  }
  korva_deb="$(find "$out" -maxdepth 1 -name 'korva_*.deb' | head -n 1)"
  [[ -n "$korva_deb" ]] || {
    echo "cpack made no .deb" >&2
    return 1
  }
}

# Runs the tests of the build in the folder given (relative to the project), with extra ctest
# options: as many at once as the build's shares of the machine let (cmake/test_resources.cmake),
# every computing test on a core of its own and the tests that mostly wait side by side.
korva_ctest() {
  local folder="$korva_root/$1" waits
  shift
  waits="$(sed -n 's/^KORVA_TEST_WAITS:STRING=//p' "$folder/CMakeCache.txt")"
  ctest --test-dir "$folder" --output-on-failure -j"$((korva_jobs + ${waits:-16}))" "$@"
}

# What the browser build needs: Debian's emscripten (it brings its own clang, binaryen and node)
# and CMake.
korva_web_tools() {
  korva_ensure_packages "emscripten and CMake build the game for the browser" emscripten cmake make
}

# Configures and builds the browser build into build-web/ (the page's folder is build-web/site),
# with extra cmake options.
korva_build_web() {
  korva_web_tools
  emcmake cmake -S "$korva_root" -B "$korva_root/build-web" -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build "$korva_root/build-web" -j"$korva_jobs"
}

# What the browser tests need: Chromium to run the page headless, and npm for puppeteer-core,
# which drives that Chromium (it never downloads a browser of its own).
korva_browser_test_tools() {
  korva_ensure_packages "the browser tests run the page in a headless Chromium" chromium
  korva_ensure_packages "the full-screen test runs Chromium in a virtual display, typed at there" \
    xvfb openbox xdotool
  korva_ensure_packages "the network test makes a certificate for a host that serves https" openssl
  if ! command -v npm >/dev/null; then
    korva_ensure_packages "npm installs puppeteer-core, which the browser tests drive Chromium with" \
      npm
  fi
}

# The browser tests' own npm modules (puppeteer-core at its pinned version) in tests/web.
korva_browser_modules() {
  korva_browser_test_tools
  (cd "$korva_root/tests/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
}

# Runs a command with the browser tests' environment: the page's folder build-web/site, the
# native build in the folder given (relative to the project), the digit files, the replays.
korva_browser_environment() {
  local native="$1"
  shift
  KORVA_SITE="$korva_root/build-web/site" KORVA_NATIVE_BUILD="$korva_root/$native" \
    KORVA_ASSETS="$korva_root/assets" KORVA_REPLAYS="$korva_root/tests/replays" "$@"
}

# The browser test files that measure the tab's CPU, a round's pace, the sound's timing or keys
# typed at a real window: each runs alone, after the others.
korva_browser_tests_alone=(controls full_screen play sound)
# Of the others, those whose cases each run in a process of their own (cases that wait on
# sessions played at the game's pace), and the longest files, started first so that the rest
# run in their shadow.
korva_browser_tests_by_case=(network)
korva_browser_tests_longest=(replay messages)

# Runs the browser tests on build-web/site against the native build in the folder given. The
# files that only wait on the page and the native game run side by side (several
# `node --test FILE` at once, since Debian 12's node has no --test-concurrency), as many at once
# as there are cores and at least two, each one's output shown whole once it ends; then those
# of korva_browser_tests_alone, one at a time. Every case runs once, and any failure fails the
# whole.
korva_browser_tests() {
  local native="$1"
  korva_browser_modules
  # Each run's figures are its own.
  rm -f "$korva_root/build-web/browser-figures.json"
  local failed=() jobs=() alone=() test name pattern patterns
  for name in "${korva_browser_tests_by_case[@]}"; do
    test="$korva_root/tests/web/$name.test.mjs"
    # A case's pattern is its name: cases of one name run together, each case once.
    patterns="$(korva_browser_environment "$native" env KORVA_LIST_CASES_AS=patterns \
      node --import "$korva_root/tests/web/list_cases.mjs" "$test" | LC_ALL=C sort -u)" ||
      patterns=""
    if [[ -z "$patterns" ]]; then
      echo "Browser test $name.test.mjs: its cases could not be listed" >&2
      failed+=("$name.test.mjs")
    fi
    while IFS= read -r pattern; do
      [[ -n "$pattern" ]] && jobs+=("$test"$'\t'"$pattern")
    done <<<"$patterns"
  done
  for name in "${korva_browser_tests_longest[@]}"; do
    jobs+=("$korva_root/tests/web/$name.test.mjs"$'\t')
  done
  for test in "$korva_root"/tests/web/*.test.mjs; do
    name="$(basename "$test" .test.mjs)"
    if [[ " ${korva_browser_tests_alone[*]} " == *" $name "* ]]; then
      alone+=("$test")
    elif [[ " ${korva_browser_tests_by_case[*]} ${korva_browser_tests_longest[*]} " != \
      *" $name "* ]]; then
      jobs+=("$test"$'\t')
    fi
  done
  local logs at_once=$((korva_jobs > 2 ? korva_jobs : 2)) pid job i
  local -A running=()
  logs="$(mktemp -d)"
  for i in "${!jobs[@]}"; do
    while ((${#running[@]} >= at_once)); do korva_browser_test_ended "$logs"; done
    job="${jobs[$i]}"
    test="${job%%$'\t'*}"
    pattern="${job#*$'\t'}"
    # Each job leaves its status beside its log, for a job the shell lost track of (below).
    if [[ -n "$pattern" ]]; then
      { korva_browser_environment "$native" node --test --test-name-pattern="$pattern" "$test" &&
        echo 0 >"$logs/$i.status" || echo $? >"$logs/$i.status"; } >"$logs/$i.log" 2>&1 &
    else
      { korva_browser_environment "$native" node --test "$test" &&
        echo 0 >"$logs/$i.status" || echo $? >"$logs/$i.status"; } >"$logs/$i.log" 2>&1 &
    fi
    running[$!]="$i"
  done
  while ((${#running[@]} > 0)); do korva_browser_test_ended "$logs"; done
  rm -rf "$logs"
  for test in "${alone[@]}"; do
    echo "Browser test $(basename "$test") (alone)"
    korva_browser_environment "$native" node --test "$test" || failed+=("$(basename "$test")")
  done
  if ((${#failed[@]} > 0)); then
    echo "Browser tests failed: ${failed[*]}" >&2
    return 1
  fi
}

# Waits for one of korva_browser_tests' jobs to end, shows its output, and notes in `failed` a
# job that failed or, run by a case's pattern, ran no case at all.
korva_browser_test_ended() {
  local logs="$1" pid="" status=0 i what
  wait -n -p pid "${!running[@]}" 2>/dev/null || true
  # A job already reaped by another wait of this shell (a background job the caller started)
  # is "no such job" to wait -n, which then names none: gone, its status file says how it ended
  # (none: it was killed).
  while [[ -z "${pid:-}" ]]; do
    for i in "${!running[@]}"; do
      if ! kill -0 "$i" 2>/dev/null; then
        pid="$i"
        break
      fi
    done
    if [[ -z "${pid:-}" ]]; then
      sleep 0.2
      wait -n -p pid "${!running[@]}" 2>/dev/null || true
    fi
  done
  i="${running[$pid]}"
  unset "running[$pid]"
  status="$(cat "$logs/$i.status" 2>/dev/null || echo 1)"
  what="$(basename "${jobs[$i]%%$'\t'*}")"
  if [[ -n "${jobs[$i]#*$'\t'}" ]]; then
    what+=" case ${jobs[$i]#*$'\t'}"
    if ((status == 0)) && ! grep -q '^# pass [1-9]' "$logs/$i.log"; then
      echo "no case ran" >>"$logs/$i.log"
      status=1
    fi
  fi
  echo "Browser test $what (side by side with others)"
  cat "$logs/$i.log"
  if ((status != 0)); then failed+=("$what"); fi
}
