#!/usr/bin/env python3
"""The session server as a real process on 127.0.0.1, with real headless machines.

- systemd's words, on a notify socket this test binds (no systemd needed): READY only once
  both the UDP and the TCP port are bound, WATCHDOG from then on at least twice in each
  WATCHDOG_USEC, STOPPING at SIGTERM, and exit status 0.
- Quick play from eight machines fills two sessions of four, no machine in two; every machine's
  rounds played out are the server's own for its session; SIGTERM with both playing: every
  machine says the server left, and every recording kept (the server's, one a session, and the
  machines') replays with `korva --replay FILE --headless`, the server's with its own lines.
- A machine past each limit is turned away with the limit and its figure named, on both sides.
- A session whose machines have all left is gone from the server.

Usage: session_server.py KORVA DATA_FOLDER
"""

import os
import queue
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

KORVA, DATA = sys.argv[1], sys.argv[2]
ENV = dict(os.environ, KORVA_DATA_DIR=DATA, ASAN_OPTIONS="detect_leaks=0")
ROUND = re.compile(r"^round \d+ steps \d+ (winner \d|draw) scores")
STOPPED = re.compile(r"^round \d+ steps \d+ stopped ")
problems = []


def problem(text):
    problems.append(text)
    print("problem: " + text, flush=True)


class Process:
    """A program whose output lines are kept as they come."""

    def __init__(self, command, env=ENV):
        self.command = command
        self.game = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.out, self.errors = [], []
        self.lock = threading.Lock()
        for stream, kept in ((self.game.stdout, self.out), (self.game.stderr, self.errors)):
            threading.Thread(target=self.read, args=(stream, kept), daemon=True).start()

    def read(self, stream, kept):
        for line in stream:
            with self.lock:
                kept.append(line.rstrip("\n"))

    def lines(self, errors=False):
        with self.lock:
            return list(self.errors if errors else self.out)

    def wait_for(self, pattern, within, errors=False):
        """The first line matching `pattern`, waiting at most `within` seconds; None if none."""
        until = time.monotonic() + within
        while time.monotonic() < until:
            for line in self.lines(errors):
                match = re.search(pattern, line)
                if match:
                    return match
            time.sleep(0.02)
        return None

    def end(self, within=20):
        try:
            return self.game.wait(within)
        except subprocess.TimeoutExpired:
            self.game.kill()
            self.game.wait()
            return None

    def told(self):
        return "\n  ".join([" ".join(self.command)] + self.lines() + self.lines(True))


def serve(*options, env=ENV):
    server = Process([KORVA, "--serve", "--port", "0", *options], env=env)
    port = server.wait_for(r"^port (\d+)$", 10)
    if not port:
        raise SystemExit("the server gave no port:\n  " + server.told())
    return server, int(port.group(1))


def join(port, *how, record=None, keys=1):
    command = [KORVA, "--headless", "--join", f"127.0.0.1:{port}", *how, "--random-keys", str(keys)]
    if record:
        command += ["--record", record]
    return Process(command)


def replay_lines(recording):
    replay = subprocess.run([KORVA, "--replay", recording, "--headless"], env=ENV,
                            capture_output=True, text=True, timeout=60)
    return replay.returncode, replay.stdout.splitlines(), replay.stderr


def check_systemd_words():
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "notify")
        notify = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        notify.bind(path)
        notify.settimeout(10)
        watchdog = 0.6
        env = dict(ENV, NOTIFY_SOCKET=path, WATCHDOG_USEC=str(int(watchdog * 1e6)))
        server, port = serve(env=env)
        word = notify.recv(4096).decode()
        if not word.startswith("READY=1"):
            problem(f"the first word to systemd was {word!r}, not READY")
        # Told ready, both sockets are bound: the TCP port answers and the UDP one is taken.
        try:
            socket.create_connection(("127.0.0.1", port), timeout=2).close()
        except OSError as error:
            problem(f"ready, but TCP port {port} does not answer: {error}")
        taken = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            taken.bind(("0.0.0.0", port))
            problem(f"ready, but UDP port {port} is free")
        except OSError:
            pass
        taken.close()
        # The watchdog is fed for as long as the server runs, at least twice in its limit.
        fed = []
        until = time.monotonic() + 3
        notify.settimeout(watchdog)
        while time.monotonic() < until:
            try:
                got = notify.recv(4096).decode()
            except socket.timeout:
                problem(f"the watchdog went unfed for {watchdog} s")
                break
            if got == "WATCHDOG=1":
                fed.append(time.monotonic())
        gaps = [b - a for a, b in zip(fed, fed[1:])]
        if len(fed) < 4 or max(gaps, default=watchdog) > watchdog * 0.75:
            problem(f"the watchdog was fed at {fed} (gaps {gaps}) for a limit of {watchdog} s")
        server.game.send_signal(signal.SIGTERM)
        notify.settimeout(5)
        words = []
        try:
            while not any(w.startswith("STOPPING=1") for w in words):
                words.append(notify.recv(4096).decode())
        except socket.timeout:
            problem(f"no STOPPING after SIGTERM: {words}")
        status = server.end()
        if status != 0:
            problem(f"the server ended with {status} on SIGTERM:\n  " + server.told())
        notify.close()


def check_quick_play_and_stop():
    with tempfile.TemporaryDirectory() as folder:
        kept = os.path.join(folder, "sessions")
        os.mkdir(kept)
        server, port = serve("--recordings", kept)
        machines = []
        for i in range(8):
            machines.append(join(port, "--quick", record=os.path.join(folder, f"m{i}.korva"),
                                 keys=10 + i))
            time.sleep(0.15)
        sessions = {}
        for i, machine in enumerate(machines):
            link = machine.wait_for(r"^link (\S+)/#(\S+)$", 10)
            if not link:
                problem(f"machine {i} got no session:\n  " + machine.told())
                continue
            sessions.setdefault(link.group(2), []).append(i)
        if sorted(len(v) for v in sessions.values()) != [4, 4]:
            problem(f"quick play made sessions {sessions}, not two of four")
        # Both play a while, then the server stops in the middle of their rounds.
        for machine in machines:
            if not machine.wait_for(ROUND.pattern, 60):
                problem("a machine played no round:\n  " + machine.told())
        server.game.send_signal(signal.SIGTERM)
        if server.end() != 0:
            problem("the server did not end with 0 on SIGTERM:\n  " + server.told())
        for i, machine in enumerate(machines):
            machine.end()
            if not machine.wait_for(r"the server left the session", 1, errors=True):
                problem(f"machine {i} did not say the server left:\n  " + machine.told())
        log = server.lines(True)
        for code, members in sessions.items():
            ours = [line.split(": ", 2)[2] for line in log
                    if line.startswith(f"korva: session {code}: round ")]
            played = [line for line in ours if ROUND.match(line)]
            for i in members:
                theirs = [line for line in machines[i].lines() if ROUND.match(line)]
                if theirs != played[:len(theirs)] or len(theirs) < len(played) - 1:
                    problem(f"machine {i}'s rounds {theirs} are not session {code}'s {played}")
                status, replayed, errors = replay_lines(os.path.join(folder, f"m{i}.korva"))
                if status != 0 or [line for line in replayed if ROUND.match(line)] != theirs:
                    problem(f"machine {i}'s recording replays {status} {replayed} {errors}")
            files = [name for name in os.listdir(kept) if code in name]
            if len(files) != 1 or not re.match(r"^korva-\d{4}-\d\d-\d\d-\d{4}-" + code, files[0]):
                problem(f"session {code} kept {files} in {os.listdir(kept)}")
                continue
            status, replayed, errors = replay_lines(os.path.join(kept, files[0]))
            if status != 0 or replayed != ours:
                problem(f"session {code}'s recording replays {status}:\n  {replayed}\n"
                        f"  not the server's\n  {ours}\n  {errors}")


def check_limits():
    cases = [
        ("sessions in all", ["--max-sessions", "1"], ["--new"], ["--new"],
         "the server holds the most sessions it may (1)"),
        ("new sessions a minute", ["--max-new-sessions", "2"], ["--new", "--new"], ["--new"],
         "the most new sessions an address may open in a minute (2)"),
        ("machines from one address", ["--max-machines", "3"], ["--quick"] * 3, ["--quick"],
         "the most machines one address may have on the server (3)"),
        ("a code no session has", [], [], ["--code", "K7QMX-9RTBH"], "the session code is wrong"),
    ]
    for name, options, before, refused, said in cases:
        server, port = serve(*options)
        first = [join(port, how, keys=i) for i, how in enumerate(before)]
        for machine in first:
            if not machine.wait_for(r"^link ", 10):
                problem(f"{name}: a machine before the limit got no session:\n  " + machine.told())
        past = join(port, *refused, keys=9)
        if past.end() != 1:
            problem(f"{name}: the machine past the limit did not end with 1:\n  " + past.told())
        if not past.wait_for("the server turned this machine away: " + re.escape(said), 1,
                             errors=True):
            problem(f"{name}: the machine past the limit read:\n  " + past.told())
        if not server.wait_for(r"turned away a machine at 127.0.0.1:\d+: " + re.escape(said), 2,
                               errors=True):
            problem(f"{name}: the server's log:\n  " + server.told())
        server.game.send_signal(signal.SIGTERM)
        server.end()
        for machine in first:
            machine.end()


def check_session_gone():
    server, port = serve()
    machines = [join(port, "--quick", keys=1), join(port, "--quick", keys=2)]
    for machine in machines:
        machine.wait_for(ROUND.pattern, 40)
    for machine in machines:
        machine.game.send_signal(signal.SIGTERM)
        machine.end()
    if not server.wait_for(r"session \S+: ended: its last machine left", 5, errors=True):
        problem("the session whose machines left did not end:\n  " + server.told())
    server.game.send_signal(signal.SIGTERM)
    if not server.wait_for(r"stopping on signal 15: ending 0 sessions", 5, errors=True):
        problem("the server still held a session:\n  " + server.told())
    server.end()


for check in (check_systemd_words, check_quick_play_and_stop, check_limits, check_session_gone):
    print(check.__name__, flush=True)
    check()
if problems:
    sys.exit(1)
print("the session server behaved")
