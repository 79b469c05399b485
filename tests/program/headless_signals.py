#!/usr/bin/env python3
"""A headless run that a signal stops keeps the round it was in and ends as command-line tools do.

It tells that round in a "stopped" line, as the replay of its recording does: the run's lines and
its replay's are the same, line for line.

`--headless --rounds N --record FILE` and a headless network host are sent SIGINT, SIGTERM and
SIGHUP from this process (a shell's background job would ignore SIGINT): each must exit with
128 + the signal's number, print nothing but the lines it prints anyway, and leave a recording
that replays with exit status 0.

Usage: headless_signals.py KORVA DATA_FOLDER
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time

KORVA, DATA = sys.argv[1], sys.argv[2]
ENV = dict(os.environ, KORVA_DATA_DIR=DATA, ASAN_OPTIONS="detect_leaks=0")
failures = []


def check(what, sent, command, recording, after, expect_line, replays_alike=False):
    # Into a file, not a pipe: a pipe nobody reads yet fills, and a run blocked writing a round's
    # line would only be stopped between rounds.
    with tempfile.TemporaryFile("w+") as printed:
        game = subprocess.Popen(command, env=ENV, stdin=subprocess.DEVNULL, stdout=printed,
                                stderr=subprocess.PIPE, text=True)
        time.sleep(after)
        game.send_signal(sent)
        _, errors = game.communicate(timeout=30)
        printed.seek(0)
        out = printed.read()
    name = f"{what} on {sent.name}"
    if game.returncode != 128 + sent:
        failures.append(f"{name}: status {game.returncode}, not {128 + sent}: {errors}")
    if errors:
        failures.append(f"{name}: said {errors!r}")
    if any(not re.match(expect_line, line) for line in out.splitlines()):
        failures.append(f"{name}: printed {out!r}")
    with open(recording) as file:
        lines = file.read().splitlines()
    replay = subprocess.run([KORVA, "--replay", recording, "--headless"], env=ENV,
                            capture_output=True, text=True, timeout=120)
    if replay.returncode != 0:
        failures.append(f"{name}: the replay ended with {replay.returncode}: {replay.stderr}")
    # The round it was in is told as the replay of its file tells it: line for line the same.
    if replays_alike and out.splitlines() != replay.stdout.splitlines():
        printed, replayed = out.splitlines(), replay.stdout.splitlines()
        failures.append(f"{name}: printed {len(printed)} lines ending {printed[-1:]}, its replay "
                        f"{len(replayed)} ending {replayed[-1:]}")
    print(f"{name}: status {game.returncode}, the file ends {lines[-1]!r}", flush=True)



with tempfile.TemporaryDirectory() as folder:
    # A page for the host to serve, so that it has nothing to say of a missing one.
    with open(os.path.join(folder, "index.html"), "w") as page:
        page.write("<!doctype html>\n")
    # With the list of files a build of the page writes beside them.
    with open(os.path.join(folder, "site.list"), "w") as listed:
        listed.write("index.html\n")
    ENV["KORVA_WEB_DIR"] = folder
    recording = os.path.join(folder, "s.korva")
    for current in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        check("computer-only rounds", current,
              [KORVA, "--headless", "--rounds", "100000000", "--record", recording], recording,
              0.4, r"^round \d+ steps ", replays_alike=True)
        check("a network host waiting for machines", current,
              [KORVA, "--host", "--port", "0", "--headless", "--machines", "2", "--record",
               recording], recording, 0.5, r"^(port \d+|code [\w-]+|(link|watch) https?://\S+)$")

for failure in failures:
    print("headless signals: " + failure, file=sys.stderr)
sys.exit(1 if failures else 0)
