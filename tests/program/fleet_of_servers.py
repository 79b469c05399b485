#!/usr/bin/env python3
"""Three session servers on 127.0.0.1 sharing one Redis store with a password, as real processes.

- A wrong password in the directory's address: a clear message at the start, nothing bound, the
  password never shown, and status 1.
- 24 quick-play machines spread over the three servers fill six sessions of four: every machine
  in exactly one session, no session over four, each session opened on exactly one server and
  its machines' links naming that server.
- A public session opened on server 2 is listed in the lobbies of servers 1 and 3 with server 2's
  link; server 2 killed with SIGKILL, it leaves their lists within the entries' lifetime (and the
  lobby's own refreshes of the listing).
- A public session opened on server 1 is listed in server 3's lobby with server 1's link.
- The store stopped and started again: both servers say they lost it and list their own sessions,
  their sessions play on, and they register again, server 1's session back in server 3's list.

Usage: fleet_of_servers.py KORVA DATA_FOLDER
"""

import json
import os
import re
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

KORVA, DATA = sys.argv[1], sys.argv[2]
ENV = dict(os.environ, KORVA_DATA_DIR=DATA, ASAN_OPTIONS="detect_leaks=0")
ROUND = re.compile(r"^round \d+ steps \d+ (winner \d|draw) scores")
# What a server's entry and its sessions' entries live unrenewed (the README's figure), and how
# late a lobby may show the store: the keeper takes the listing every 2 s, the lobby remakes its
# list every second.
LIFETIME, LISTING_LAG = 15.0, 3.0
problems = []
started = []


def problem(text):
    problems.append(text)
    print("problem: " + text, flush=True)


class Process:
    """A program whose output lines are kept as they come, each with when it came."""

    def __init__(self, command, env=ENV):
        self.command = command
        self.game = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        started.append(self)
        self.out, self.errors = [], []
        self.lock = threading.Lock()
        for stream, kept in ((self.game.stdout, self.out), (self.game.stderr, self.errors)):
            threading.Thread(target=self.read, args=(stream, kept), daemon=True).start()

    def read(self, stream, kept):
        for line in stream:
            with self.lock:
                kept.append((time.monotonic(), line.rstrip("\n")))

    def lines(self, errors=False, since=0.0):
        with self.lock:
            return [line for at, line in (self.errors if errors else self.out) if at >= since]

    def wait_for(self, pattern, within, errors=False, since=0.0):
        """The first line matching `pattern`, waiting at most `within` seconds; None if none."""
        until = time.monotonic() + within
        while True:
            for line in self.lines(errors, since):
                match = re.search(pattern, line)
                if match:
                    return match
            if time.monotonic() >= until:
                return None
            time.sleep(0.05)

    def end(self, within=20):
        if self.game.poll() is None:
            self.game.send_signal(signal.SIGTERM)
        try:
            return self.game.wait(within)
        except subprocess.TimeoutExpired:
            self.game.kill()
            self.game.wait()
            return None

    def told(self):
        return "\n  ".join([" ".join(self.command)] + self.lines() + self.lines(True))


def free_port():
    """A port free for both UDP and TCP on every address now."""
    while True:
        tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        tcp.bind(("0.0.0.0", 0))
        port = tcp.getsockname()[1]
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            udp.bind(("0.0.0.0", port))
            return port
        except OSError:
            continue
        finally:
            tcp.close()
            udp.close()


class Store:
    """Debian's redis-server of the test's own on 127.0.0.1, with a password, keeping nothing."""

    def __init__(self, folder):
        self.folder, self.password, self.port = folder, secrets.token_hex(16), free_port()
        self.process = None
        self.start()

    def answers(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=1) as link:
                link.sendall(f"AUTH {self.password}\r\nPING\r\n".encode())
                got = b""
                while b"PONG" not in got and len(got) < 200:
                    more = link.recv(200)
                    if not more:
                        break
                    got += more
                return got.startswith(b"+OK\r\n+PONG")
        except OSError:
            return False

    def start(self):
        self.process = subprocess.Popen(
            ["redis-server", "--port", str(self.port), "--bind", "127.0.0.1", "--requirepass",
             self.password, "--save", "", "--appendonly", "no", "--dir", self.folder,
             "--logfile", os.path.join(self.folder, "redis.log")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        until = time.monotonic() + 10
        while time.monotonic() < until:
            if self.answers():
                return
            time.sleep(0.05)
        raise SystemExit("redis-server did not answer on port " + str(self.port))

    def stop(self):
        self.process.terminate()
        self.process.wait(10)

    def url(self, password=None):
        return f"redis://:{password or self.password}@127.0.0.1:{self.port}"


class Server(Process):
    def __init__(self, number, store):
        self.number = number
        self.port = free_port()
        self.link = f"http://127.0.0.1:{self.port}"
        super().__init__([KORVA, "--serve", "--port", str(self.port), "--public-url", self.link,
                          "--region", f"region-{number}", "--directory", store.url()])
        if not self.wait_for(r"^port \d+$", 10) or not self.wait_for(
                r"serving sessions on UDP and TCP port .* in the fleet of the directory", 10,
                errors=True):
            raise SystemExit(f"server {number} did not start:\n  " + self.told())

    def listing(self):
        """The server's lobby list (GET /sessions); None if it does not answer."""
        try:
            with urllib.request.urlopen(self.link + "/sessions", timeout=3) as answer:
                return json.loads(answer.read().decode())
        except (OSError, ValueError):
            return None

    def listed(self, code):
        listing = self.listing() or {"sessions": []}
        return [row for row in listing["sessions"] if row["code"] == code]

    def opened(self):
        """The codes of the sessions this server's log says it opened."""
        return [m.group(1) for m in (re.match(r"korva: session (\S+): opened as", line)
                                     for line in self.lines(True)) if m]


def machine(server, keys):
    return Process([KORVA, "--headless", "--join", f"127.0.0.1:{server.port}", "--quick",
                    "--random-keys", str(keys)])


def session_of(player, within=15):
    link = player.wait_for(r"^link (\S+)/#(\S+)$", within)
    return (link.group(1), link.group(2)) if link else None


def until(check, within, step=0.25):
    """Whether `check()` came true within `within` seconds (and how long it took)."""
    start = time.monotonic()
    while True:
        if check():
            return True, time.monotonic() - start
        if time.monotonic() - start >= within:
            return False, time.monotonic() - start
        time.sleep(step)


def check_wrong_password(store):
    wrong = "not-" + store.password
    refused = subprocess.run([KORVA, "--serve", "--port", "0", "--directory", store.url(wrong)],
                             env=ENV, capture_output=True, text=True, timeout=30)
    said = refused.stderr
    if refused.returncode != 1:
        problem(f"a wrong password ended the server with {refused.returncode}:\n  {said}")
    if "refused its login" not in said or "password in its address is wrong" not in said:
        problem(f"a wrong password was not said plainly:\n  {said}")
    if wrong in said or wrong in refused.stdout:
        problem(f"the wrong password was shown:\n  {said}")
    if re.search(r"^port ", refused.stdout, re.M):
        problem(f"a server the store refused bound its port:\n  {refused.stdout}")


def check_fleet(store):
    servers = [Server(number, store) for number in (1, 2, 3)]
    one, two, three = servers

    # Quick play from 24 machines, turn by turn over the three servers.
    players = []
    for i in range(24):
        players.append(machine(servers[i % 3], keys=100 + i))
        time.sleep(0.3)
    sessions = {}
    for i, player in enumerate(players):
        found = session_of(player)
        if not found:
            problem(f"machine {i} got no session:\n  " + player.told())
            continue
        links = [line for line in player.lines() if line.startswith("link ")]
        if len(links) != 1:
            problem(f"machine {i} was given {links}, not one session")
        sessions.setdefault(found, []).append(i)
    sizes = sorted(len(members) for members in sessions.values())
    if sizes != [4] * 6:
        problem(f"quick play made sessions of {sizes}, not six of four: {sessions}")
    held = {}
    for (link, code), members in sessions.items():
        holders = [server for server in servers if code in server.opened()]
        if len(holders) != 1 or holders[0].link != link:
            problem(f"session {code} (link {link}) was opened by servers "
                    f"{[server.number for server in holders]}")
            continue
        held[code] = (holders[0], members)
    for server in servers:
        if server.wait_for(r"the session already has four machines", 0, errors=True):
            problem(f"server {server.number} turned a fifth machine away:\n  " + server.told())
    for i, player in enumerate(players):
        if not player.wait_for(ROUND.pattern, 60):
            problem(f"machine {i} played no round:\n  " + player.told())
    for server in servers:
        if any(row["machines"] >= 4 for row in (server.listing() or {"sessions": []})["sessions"]):
            problem(f"server {server.number} lists a full session: {server.listing()}")

    # A public session on server 2, seen from servers 1 and 3; then server 2 killed outright.
    waiting_two = machine(two, keys=200)
    found = session_of(waiting_two)
    if not found or found[0] != two.link:
        problem("a machine's quick play on server 2 opened no session there:\n  " +
                waiting_two.told())
    else:
        code = found[1]
        for server in (one, three):
            seen, _ = until(lambda: [row["link"] for row in server.listed(code)] ==
                            [f"{two.link}/#{code}"], LISTING_LAG + 2)
            if not seen:
                problem(f"server {server.number} does not list server 2's session {code}: "
                        f"{server.listing()}")
        two.game.kill()
        two.game.wait()
        for server in (one, three):
            gone, took = until(lambda: server.listing() is not None and not server.listed(code),
                               LIFETIME + LISTING_LAG)
            if not gone:
                problem(f"server 2's session {code} was still in server {server.number}'s list "
                        f"{took:.1f} s after server 2 was killed")
            else:
                print(f"server 2's session left server {server.number}'s list in {took:.1f} s")
    waiting_two.end()

    # A public session on server 1, seen from server 3 with server 1's link.
    waiting_one = machine(one, keys=300)
    found = session_of(waiting_one)
    code_one = found[1] if found else None
    if not found or found[0] != one.link:
        problem("a machine's quick play on server 1 opened no session there:\n  " +
                waiting_one.told())
        return
    seen, _ = until(lambda: [row["link"] for row in three.listed(code_one)] ==
                    [f"{one.link}/#{code_one}"] and three.listed(code_one)[0]["region"] ==
                    "region-1", LISTING_LAG + 2)
    if not seen:
        problem(f"server 3 does not list server 1's session {code_one} with its link and region: "
                f"{three.listing()}")

    # The store stopped a while and started again.
    playing = {code: (server, members) for code, (server, members) in held.items()
               if server is not two}
    stopped_at = time.monotonic()
    store.stop()
    for server in (one, three):
        if not server.wait_for(r"korva: lost the directory: .*serving this server's own sessions",
                               10, errors=True, since=stopped_at):
            problem(f"server {server.number} did not say it lost the directory:\n  " +
                    server.told())
        seen, _ = until(lambda: (server.listing() or {}).get("directory") == "out of reach", 5)
        if not seen:
            problem(f"server {server.number}'s lobby does not say the store is out of reach: "
                    f"{server.listing()}")
    if not one.listed(code_one):
        problem(f"without the store, server 1 does not list its own session {code_one}: "
                f"{one.listing()}")
    time.sleep(3)
    store.start()
    restarted_at = time.monotonic()
    for server in (one, three):
        if not server.wait_for(r"korva: the directory at redis://:\*\*\*@127\.0\.0\.1:\d+ is back: "
                               r"registering again", 10, errors=True, since=restarted_at):
            problem(f"server {server.number} did not register again:\n  " + server.told())
        if store.password in "\n".join(server.lines(True)):
            problem(f"server {server.number} showed the store's password in its log")
    seen, _ = until(lambda: [row["link"] for row in three.listed(code_one)] ==
                    [f"{one.link}/#{code_one}"], LISTING_LAG + 5)
    if not seen:
        problem(f"server 1's session {code_one} is not back in server 3's list: {three.listing()}")
    # Every session of servers 1 and 3 played through: a round ended after the store came back,
    # and none of their machines was told the server left.
    for code, (server, members) in playing.items():
        if not server.wait_for(rf"korva: session {code}: round \d+ steps \d+ (winner|draw)", 60,
                               errors=True, since=restarted_at):
            problem(f"session {code} on server {server.number} played no round after the store "
                    f"came back:\n  " + server.told())
        for i in members:
            if players[i].game.poll() is not None or players[i].wait_for(
                    r"the server left", 0, errors=True):
                problem(f"machine {i} of session {code} left:\n  " + players[i].told())
    waiting_one.end()
    for player in players:
        player.end()
    for server in (one, three):
        if server.end() != 0:
            problem(f"server {server.number} did not end with 0 on SIGTERM:\n  " + server.told())


folder = tempfile.mkdtemp(prefix="korva-fleet-")
store = None
try:
    store = Store(folder)
    for check in (check_wrong_password, check_fleet):
        print(check.__name__, flush=True)
        check(store)
finally:
    for process in started:
        if process.game.poll() is None:
            process.game.kill()
            process.game.wait()
    if store and store.process.poll() is None:
        store.stop()
    shutil.rmtree(folder, ignore_errors=True)
if problems:
    sys.exit(1)
print("the fleet of servers behaved")
