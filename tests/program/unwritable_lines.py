#!/usr/bin/env python3
"""Round lines that cannot be written end the run: a full disk with one line and status 1, a
closed pipe as SIGPIPE does (status 141, nothing said), the round kept in the recording either way.

Each case runs the real program with its standard output on /dev/full or on a pipe this script
closes after the first line, and checks the status, what was said on standard error, and that the
recording (where one was made) replays with status 0, its first line the one the run printed.

Usage: unwritable_lines.py KORVA DATA_FOLDER
"""

import os
import subprocess
import sys
import tempfile

KORVA, DATA = sys.argv[1], sys.argv[2]
ENV = dict(os.environ, KORVA_DATA_DIR=DATA, ASAN_OPTIONS="detect_leaks=0")
FULL = "korva: cannot write the round lines: No space left on device\n"
failures = []


def run_into_full_disk(arguments):
    with open("/dev/full", "w") as full:
        game = subprocess.run([KORVA] + arguments, env=ENV, stdin=subprocess.DEVNULL, stdout=full,
                              stderr=subprocess.PIPE, text=True, timeout=120)
    return game.returncode, game.stderr, None


def run_into_closed_pipe(arguments):
    game = subprocess.Popen([KORVA] + arguments, env=ENV, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    first = game.stdout.readline()
    game.stdout.close()
    said = game.stderr.read()
    return game.wait(timeout=120), said, first


def replay_lines(recording):
    replay = subprocess.run([KORVA, "--replay", recording, "--headless"], env=ENV,
                            capture_output=True, text=True, timeout=120)
    return replay.returncode, replay.stdout.splitlines(), replay.stderr


with tempfile.TemporaryDirectory() as folder:
    recording = os.path.join(folder, "kept.korva")
    # A recording of many rounds, for the replays below to print into the same troubles.
    made = subprocess.run([KORVA, "--headless", "--rounds", "200", "--seed", "11", "--record",
                           recording], env=ENV, capture_output=True, text=True, timeout=120)
    assert made.returncode == 0, made.stderr
    page = os.path.join(folder, "index.html")
    with open(page, "w") as file:
        file.write("<!doctype html>\n")
    # With the list of files a build of the page writes beside them.
    with open(os.path.join(folder, "site.list"), "w") as listed:
        listed.write("index.html\n")
    ENV["KORVA_WEB_DIR"] = folder
    stopped = os.path.join(folder, "stopped.korva")

    cases = [
        # what, how its lines are written, arguments, status, said, recording to replay
        ("computer rounds", run_into_full_disk, ["--headless", "--rounds", "5"], 1, FULL, None),
        ("many computer rounds, recorded", run_into_full_disk,
         ["--headless", "--rounds", "100000000", "--record", stopped], 1, FULL, stopped),
        ("a headless replay", run_into_full_disk, ["--replay", recording, "--headless"], 1, FULL,
         None),
        ("a headless host's port line", run_into_full_disk,
         ["--headless", "--host", "--port", "0", "--machines", "2"], 1, FULL, None),
        ("computer rounds, recorded", run_into_closed_pipe,
         ["--headless", "--rounds", "100000000", "--record", stopped], 141, "", stopped),
        ("a headless replay", run_into_closed_pipe, ["--replay", recording, "--headless"], 141,
         "", None),
        # Its port, code and links go out together; the first round line finds the pipe closed.
        ("a headless host playing alone", run_into_closed_pipe,
         ["--headless", "--host", "--port", "0", "--machines", "1", "--rounds", "2", "--seed", "3",
          "--record", stopped], 141, None, stopped),
    ]
    for what, run, arguments, status, said, kept in cases:
        if run is run_into_full_disk and not os.path.exists("/dev/full"):
            continue
        name = f"{what} into {'a full disk' if run is run_into_full_disk else 'a closed pipe'}"
        if kept and os.path.exists(kept):
            os.remove(kept)
        got, errors, first = run(arguments)
        if got != status:
            failures.append(f"{name}: status {got}, not {status}")
        # A host says how each round went on standard error: only no complaint is asked of it.
        if said is None and "cannot write" in errors:
            failures.append(f"{name}: said {errors!r}")
        if said is not None and errors != said:
            failures.append(f"{name}: said {errors!r}, not {said!r}")
        if kept:
            replayed, lines, replay_errors = replay_lines(kept)
            if replayed != 0:
                failures.append(f"{name}: its recording replays with {replayed}: {replay_errors}")
            if first and first.startswith("round ") and lines[:1] != [first.rstrip("\n")]:
                failures.append(f"{name}: printed {first!r}, its replay {lines[:1]!r}")
        print(f"{name}: status {got}", flush=True)

for failure in failures:
    print("unwritable lines: " + failure, file=sys.stderr)
sys.exit(1 if failures else 0)
