#!/usr/bin/env python3
"""A signal on a machine of a network game says goodbye to the others, as the window's close does.

For SIGINT, SIGTERM and SIGHUP, and for the host and a joiner in turn: two headless machines on
127.0.0.1 play, and one of them is sent the signal in the middle of a round. It must exit with
128 + the signal's number, its recording must replay, and the other machine must say at once
(well before the 2 s a silent machine is allowed) that it left: the host "machine 2 left the
session", the joiner "the host left the session". A joiner the host left prints the stopped line
of the round it was in, as the replay of its recording does. The longest time a machine took to
say so is printed for docs/measurements.md.

Usage: network_signals.py KORVA DATA_FOLDER
"""

import os
import queue
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

KORVA, DATA = sys.argv[1], sys.argv[2]
ENV = dict(os.environ, KORVA_DATA_DIR=DATA, ASAN_OPTIONS="detect_leaks=0")
# Far less than the 2 s after which a silent machine is taken for gone, and enough for a shared
# machine: a goodbye takes a few milliseconds.
SAYS_SO_WITHIN = 1.0
LEFT = {"host": "korva: machine 2 left the session", "joiner": "korva: the host left the session"}
TRIES = 3


class Machine:
    """A headless machine whose output lines are taken as they come, with the time of each."""

    def __init__(self, command):
        self.game = subprocess.Popen(command, env=ENV, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.out, self.errors = [], []
        self.news = queue.Queue()
        self.readers = [threading.Thread(target=self.read, args=(stream, kept), daemon=True)
                        for stream, kept in ((self.game.stdout, self.out),
                                             (self.game.stderr, self.errors))]
        for reader in self.readers:
            reader.start()

    def read(self, stream, kept):
        for line in stream:
            kept.append((time.monotonic(), line.rstrip("\n")))
            self.news.put(line)

    def wait_for(self, pattern, within):
        """The time the first line matching `pattern` came, waiting at most `within`."""
        until = time.monotonic() + within
        while True:
            for at, line in self.out + self.errors:
                if re.search(pattern, line):
                    return at
            left = until - time.monotonic()
            if left <= 0:
                return None
            try:
                self.news.get(timeout=left)
            except queue.Empty:
                pass

    def end(self):
        if self.game.poll() is None:
            self.game.kill()
        self.game.wait(timeout=30)
        for reader in self.readers:
            reader.join(timeout=10)

    def lines(self):
        return [line for _, line in self.out]

    def said(self):
        return "\n".join(line for _, line in self.errors)


def replay(recording):
    done = subprocess.run([KORVA, "--replay", recording, "--headless"], env=ENV,
                          capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout.splitlines(), done.stderr


def last_line(recording):
    with open(recording) as file:
        lines = file.read().splitlines()
    return lines[-1] if lines else ""


def session(folder, signalled, sent, after):
    """One session, `signalled` ("host" or "joiner") sent `sent` `after` seconds into round 2.
    Returns (problems, how long the other took to say so, whether the stop was mid-round)."""
    recordings = {role: os.path.join(folder, f"{role}.korva") for role in ("host", "joiner")}
    for recording in recordings.values():
        if os.path.exists(recording):
            os.remove(recording)
    host = Machine([KORVA, "--headless", "--host", "--port", "0", "--machines", "2", "--rounds",
                    "50", "--seed", "20261226", "--random-keys", "1", "--record",
                    recordings["host"]])
    machines = {"host": host}
    problems = []
    try:
        if host.wait_for(r"^code ", 10) is None:
            return [f"the host printed no code: {host.said()}"], None, False
        port = next(line.split()[1] for line in host.lines() if line.startswith("port "))
        code = next(line.split()[1] for line in host.lines() if line.startswith("code "))
        machines["joiner"] = Machine([KORVA, "--headless", "--join", f"127.0.0.1:{port}",
                                      "--code", code, "--random-keys", "2", "--record",
                                      recordings["joiner"]])
        victim = machines[signalled]
        other_role = "joiner" if signalled == "host" else "host"
        other = machines[other_role]
        if victim.wait_for(r"^round 1 steps ", 60) is None:
            return [f"no round was played: {victim.said()}"], None, False
        time.sleep(after)
        victim.game.send_signal(sent)
        signalled_at = time.monotonic()
        try:
            victim.game.wait(timeout=10)
        except subprocess.TimeoutExpired:
            return [f"the {signalled} did not end"], None, False
        victim.end()
        if victim.game.returncode != 128 + sent:
            problems.append(f"the {signalled} ended with {victim.game.returncode}, not "
                            f"{128 + sent}: {victim.said()}")
        heard = other.wait_for("^" + re.escape(LEFT[other_role]), 5)
        took = None if heard is None else heard - signalled_at
        if took is None:
            problems.append(f"the {other_role} never said the {signalled} left: {other.said()}")
        elif took > SAYS_SO_WITHIN:
            problems.append(f"the {other_role} said the {signalled} left only after {took:.3f} s")
        if signalled == "host":
            try:
                other.game.wait(timeout=10)
            except subprocess.TimeoutExpired:
                problems.append("the joiner did not end when the host left")
            other.end()
            if other.game.returncode != 1:
                problems.append(f"the joiner ended with {other.game.returncode}, not 1")
        else:
            # The host plays on alone; a signal ends it as well, so its file can be replayed.
            other.game.send_signal(signal.SIGTERM)
            other.end()
        mid_round = re.match(r"^stop [1-9][0-9]* ", last_line(recordings[signalled])) is not None
        for role, machine in machines.items():
            status, replayed, said = replay(recordings[role])
            if status != 0:
                problems.append(f"the {role}'s recording replayed with {status}: {said}")
                continue
            # The host's port, code and links come first; then its round lines.
            live = [line for line in machine.lines()
                    if not re.match(r"^(port|code|link|watch) ", line)]
            # A machine a signal stopped prints the rounds it played out; a joiner the host
            # left prints the round it was in too, as its replay does.
            told_stop = role == "joiner" and signalled == "host"
            expected = replayed if told_stop else replayed[:len(live)]
            if live != expected or len(replayed) - len(live) > 1:
                problems.append(f"the {role} printed {live}, its replay {replayed}")
            if told_stop and mid_round and (not live or " stopped scores " not in live[-1]):
                problems.append(f"the joiner's last line is {live[-1:]}, no stopped line")
        return problems, took, mid_round
    finally:
        for machine in machines.values():
            machine.end()


failures = []
longest = 0.0
with tempfile.TemporaryDirectory() as folder:
    for sent in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        for signalled in ("host", "joiner"):
            name = f"{sent.name} to the {signalled}"
            for attempt in range(TRIES):
                # Into round 2: its arena takes most of a second after round 1's line.
                problems, took, mid_round = session(folder, signalled, sent, 1.3 + 0.4 * attempt)
                if mid_round or problems:
                    break
            if not mid_round and not problems:
                problems = [f"no try of {TRIES} landed in a round's steps"]
            if took is not None:
                longest = max(longest, took)
            said = "" if took is None else f", the other said so {took * 1000:.0f} ms later"
            print(f"{name}: {'ok' if not problems else 'FAILED'}{said}", flush=True)
            failures += [f"{name}: {problem}" for problem in problems]

print(f"longest time to say a machine left: {longest * 1000:.0f} ms")
for failure in failures:
    print("network signals: " + failure, file=sys.stderr)
sys.exit(1 if failures else 0)
