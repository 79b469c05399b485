#!/usr/bin/env python3
"""A headless host keeps its session's replay for its short link, on its own TCP port.

A host with --keep-replay and --record plays a short session with a headless joiner, both typing
random keys. At the session's end it prints a `replay http://ADDRESS:P/replay/NAME` line for each
of its addresses and goes on serving. Fetched with the tests' own web client (fetch_page), the
link gives exactly the host's recording file, and `korva --replay` of what was fetched prints the
host's round lines; a browser opening it is sent to the page (303 to ../?kept=NAME); a name the
host never gave is a 404 with one line. A stop signal then ends the keeping, and the host exits
with the session's own status, 0. A host without --keep-replay ends with its session, as hosts
always have, and prints no replay line: its links would end with it.

Usage: kept_replay.py KORVA FETCH_PAGE DATA_FOLDER
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

KORVA, FETCH, DATA = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []


def fail(what):
    failures.append(what)
    print("kept replay: " + what, file=sys.stderr, flush=True)


class Run:
    """A program whose printed lines are collected as they come."""

    def __init__(self, arguments, env):
        self.process = subprocess.Popen([KORVA, *arguments], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines, self.errors = [], []
        for stream, into in ((self.process.stdout, self.lines), (self.process.stderr, self.errors)):
            threading.Thread(target=self._read, args=(stream, into), daemon=True).start()

    @staticmethod
    def _read(stream, into):
        for line in stream:
            into.append(line.rstrip("\n"))

    def wait_for(self, pattern, seconds):
        """The first printed line matching `pattern` within `seconds`, or None."""
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            for line in list(self.lines):
                if re.match(pattern, line):
                    return line
            if self.process.poll() is not None and not any(re.match(pattern, l) for l in self.lines):
                time.sleep(0.2)
                return next((l for l in self.lines if re.match(pattern, l)), None)
            time.sleep(0.05)
        return None

    def finish(self, seconds, what):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            fail(what + " did not end within %s s" % seconds)
            return None


def fetch(port, target, accept=None):
    arguments = [FETCH, "--port", str(port), "--target", target]
    if accept:
        arguments += ["--accept", accept]
    done = subprocess.run(arguments, capture_output=True, timeout=20)
    said = done.stderr.decode().strip().splitlines()
    status = int(said[-1].split()[1]) if said and said[-1].startswith("status ") else None
    return status, done.stdout


def host_session(folder, env, keep):
    """A host and a joiner play three rounds; returns the host's run, its port and its lines."""
    record = os.path.join(folder, "host-%s.korva" % ("kept" if keep else "plain"))
    host = Run(["--headless", "--host", "--port", "0", "--machines", "2", "--rounds", "3",
                "--seed", "20270102", "--random-keys", "1", "--record", record] +
               (["--keep-replay"] if keep else []), env)
    port_line = host.wait_for(r"^port \d+$", 10)
    code_line = host.wait_for(r"^code \S+$", 10)
    if not port_line or not code_line:
        fail("the host printed no port or code: %s %s" % (host.lines, host.errors))
        host.process.kill()
        return None
    port = int(port_line.split()[1])
    joiner = Run(["--headless", "--join", "127.0.0.1:%d" % port, "--code", code_line.split()[1],
                  "--random-keys", "2"], env)
    if joiner.finish(90, "the joiner") != 0:
        fail("the joiner ended with another status than 0: %s" % joiner.errors[-3:])
    if not keep:
        return host, port, None, record
    replay_line = host.wait_for(r"^replay ", 10)
    if not replay_line:
        fail("the host printed no replay line: %s" % host.lines)
        host.process.kill()
        return None
    links = [line.split()[1] for line in host.lines if line.startswith("replay ")]
    addresses = [line.split()[1] for line in host.lines if line.startswith("link ")]
    if len(links) != len(addresses):
        fail("%d replay lines for %d links" % (len(links), len(addresses)))
    for link, address in zip(links, addresses):
        match = re.match(r"^(http://[^/]+:%d)/replay/([0-9A-HJKMNP-TV-Z]{24})$" % port, link)
        if not match:
            fail("a replay line is no short link of this host: " + link)
        elif not address.startswith(match.group(1) + "/"):
            fail("the replay link %s is on another address than %s" % (link, address))
    name = links[0].rsplit("/", 1)[1]
    if any(l.rsplit("/", 1)[1] != name for l in links):
        fail("the replay lines name different replays: %s" % links)
    return host, port, name, record


def main():
    env = dict(os.environ, KORVA_DATA_DIR=DATA)
    with tempfile.TemporaryDirectory() as folder:
        started = host_session(folder, env, keep=True)
        if started:
            host, port, name, record = started
            with open(record, "rb") as file:
                recorded = file.read()
            status, body = fetch(port, "/replay/" + name)
            if status != 200 or body != recorded:
                fail("the short link gave status %s and %d bytes, not the recording's %d" %
                     (status, len(body), len(recorded)))
            fetched = os.path.join(folder, "fetched.korva")
            with open(fetched, "wb") as file:
                file.write(body)
            replayed = subprocess.run([KORVA, "--replay", fetched, "--headless"], env=env,
                                      capture_output=True, text=True, timeout=60)
            rounds = [line for line in host.lines if line.startswith("round ")]
            if len(rounds) != 3:
                fail("the host printed %d round lines, not 3" % len(rounds))
            if replayed.returncode != 0 or replayed.stdout.splitlines() != rounds:
                fail("the fetched replay's lines are not the host's:\n%s\n%s" %
                     (replayed.stdout, "\n".join(rounds)))
            status, body = fetch(port, "/replay/" + name, "text/html,*/*;q=0.8")
            if status != 303:
                fail("a browser opening the link got %s, not 303 to the page" % status)
            other = "0" * 24 if name != "0" * 24 else "1" * 24
            status, body = fetch(port, "/replay/" + other)
            if status != 404 or body != b"this replay is no longer kept\n":
                fail("a name never given got %s %r" % (status, body[:60]))
            if host.process.poll() is not None:
                fail("the host ended while it was to keep its replay")
            host.process.send_signal(signal.SIGTERM)
            status = host.finish(10, "the keeping host")
            if status != 0:
                fail("a signal during the keeping ended the host with %s, not the session's 0" %
                     status)

        started = host_session(folder, env, keep=False)
        if started:
            host, port, name, record = started
            status = host.finish(15, "the host without --keep-replay")
            if status != 0:
                fail("the host without --keep-replay ended with %s" % status)
            time.sleep(0.2)  # the reader threads take the last lines
            if any(line.startswith("replay ") for line in host.lines):
                fail("the host without --keep-replay printed a link that ends with it: %s" %
                     [line for line in host.lines if line.startswith("replay ")])

    if failures:
        print("kept replay: %d failures" % len(failures), file=sys.stderr)
        return 1
    print("kept replay: the short link gave the host's recording, and its replay the host's rounds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
