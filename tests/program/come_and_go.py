#!/usr/bin/env python3
"""Watchers, late watchers and machines that come back, as real headless processes on 127.0.0.1.

Usage: come_and_go.py KORVA UDP_RELAY DATA_FOLDER CASE

CASE is one of:
  watchers        a four-machine session with 0, 1 and 10 desktops watching: the players' round
                  lines the same in every row, every step at the game's pace, every watcher
                  printing the host's lines and recording a session that replays to them;
  late-watcher    a watcher that comes in the 21st round catches up with the 20 before it
                  within a second (the host holds nothing back, so the catching up alone is
                  timed);
  stopped-watcher a watcher stopped with SIGSTOP is let go, and nobody's pace changes;
  cut:SECONDS     a joiner whose link is cut (by the relay) for SECONDS: for 1 s it plays on; for
                  longer it is dropped, started again with the same --join and --code once the
                  link is back, and has its number back from a round after (within a minute,
                  the host says it came back; after it, it is a new machine);
  killed          a joiner killed with SIGKILL and started again at once comes back.
Each machine that comes back records a session that replays to the lines it printed.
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

KORVA, RELAY, DATA, CASE = sys.argv[1:5]
BASE_ENV = dict(os.environ, KORVA_DATA_DIR=DATA, ASAN_OPTIONS="detect_leaks=0")
# Every step at the game's 100 a second, with room for a shared machine; a machine waited for
# would draw a round out well past it.
LEAST_MS_A_STEP, MOST_MS_A_STEP = 9.0, 11.5
CATCH_UP_WITHIN = 1.0
problems = []


def fail(message):
    problems.append(message)
    print("come and go: " + message, file=sys.stderr)


class Machine:
    """A headless machine whose output lines are taken as they come, with the time of each."""

    def __init__(self, arguments, env):
        self.started = time.monotonic()
        self.game = subprocess.Popen([KORVA] + arguments, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.out, self.errors = [], []
        self.news = queue.Queue()
        self.readers = [threading.Thread(target=self._read, args=(stream, kept), daemon=True)
                        for stream, kept in ((self.game.stdout, self.out),
                                             (self.game.stderr, self.errors))]
        for reader in self.readers:
            reader.start()

    def _read(self, stream, kept):
        for line in stream:
            kept.append((time.monotonic(), line.rstrip("\n")))
            self.news.put(line)

    def wait_for(self, test, within):
        """The time `test` first held of the machine's output, waiting at most `within`."""
        until = time.monotonic() + within
        while True:
            if test(self):
                return time.monotonic()
            left = until - time.monotonic()
            if left <= 0 or (self.game.poll() is not None and self.news.empty()):
                return None if not test(self) else time.monotonic()
            try:
                self.news.get(timeout=min(left, 0.5))
            except queue.Empty:
                pass

    def said(self, pattern):
        return any(re.search(pattern, line) for _, line in self.errors)

    def round_lines(self):
        return [line for _, line in self.out if line.startswith("round ") and " stopped " not in line]

    def lines(self):
        return [line for _, line in self.out if line.startswith("round ")]

    def finish(self, within):
        try:
            return self.game.wait(timeout=within)
        except subprocess.TimeoutExpired:
            self.game.kill()
            self.game.wait()
            return None
        finally:
            for reader in self.readers:
                reader.join(timeout=10)

    def kill(self):
        if self.game.poll() is None:
            self.game.kill()

    def errors_text(self):
        return "\n".join(line for _, line in self.errors)


def host(env, machines, rounds, more=()):
    arguments = ["--headless", "--host", "--port", "0", "--machines", str(machines), "--rounds",
                 str(rounds), "--seed", "77", "--random-keys", "1"] + list(more)
    machine = Machine(arguments, env)
    if machine.wait_for(lambda m: any(l.startswith("code ") for _, l in m.out), 10) is None:
        fail("the host printed no code")
        return machine, None, None
    port = next(l.split()[1] for _, l in machine.out if l.startswith("port "))
    code = next(l.split()[1] for _, l in machine.out if l.startswith("code "))
    return machine, port, code


def replay_lines(recording, env):
    done = subprocess.run([KORVA, "--replay", recording, "--headless"], env=env,
                          capture_output=True, text=True, timeout=300)
    return done.returncode, [l for l in done.stdout.splitlines() if l.startswith("round ")]


def ms_a_step(machine):
    """The host's pace in each round: ms between its first and last step, over its steps."""
    pace = []
    for _, line in machine.errors:
        found = re.search(r"round (\d+) first step at ([\d.]+) ms, (\d+) steps, .*last step at "
                          r"([\d.]+) ms", line)
        if found and int(found.group(3)) > 1:
            first, steps, last = float(found.group(2)), int(found.group(3)), float(found.group(4))
            pace.append((int(found.group(1)), (last - first) / (steps - 1)))
    return pace


def check_pace(machine, what):
    pace = ms_a_step(machine)
    if not pace:
        fail(f"{what}: the host said nothing of its rounds' pace")
    for number, each in pace:
        if not LEAST_MS_A_STEP <= each <= MOST_MS_A_STEP:
            fail(f"{what}: round {number} went at {each:.2f} ms a step")


def check_replays(recording, lines, env, what):
    status, replayed = replay_lines(recording, env)
    if status != 0:
        fail(f"{what}: its recording replays with status {status}")
    elif replayed != lines:
        fail(f"{what}: its recording replays to other lines:\n{replayed}\nnot\n{lines}")


def watchers(folder, env):
    """0, 1 and 10 desktops watching a four-machine session."""
    first_lines = None
    for count in (0, 1, 10):
        what = f"{count} watching"
        hosting, port, code = host(env, 4, 3)
        if port is None:
            return
        watching = [Machine(["--headless", "--watch", f"127.0.0.1:{port}", "--code", code,
                             "--record", os.path.join(folder, f"watcher{count}-{i}.korva")], env)
                    for i in range(count)]
        joiners = [Machine(["--headless", "--join", f"127.0.0.1:{port}", "--code", code,
                            "--random-keys", str(seed)], env) for seed in (2, 3, 4)]
        if hosting.finish(180) != 0:
            fail(f"{what}: the host ended with {hosting.game.returncode}:\n{hosting.errors_text()}")
        lines = hosting.round_lines()
        if len(lines) != 3:
            fail(f"{what}: the host printed {len(lines)} rounds")
        if first_lines is None:
            first_lines = lines
        elif lines != first_lines:
            fail(f"{what}: the players' rounds differ from the row without watchers")
        check_pace(hosting, what)
        if hosting.said(r"left the session|silent"):
            fail(f"{what}: a machine was dropped:\n{hosting.errors_text()}")
        for joiner in joiners:
            if joiner.finish(60) != 0 or joiner.round_lines() != lines:
                fail(f"{what}: a joiner ended {joiner.game.returncode} with other rounds")
        for i, watcher in enumerate(watching):
            if watcher.finish(60) != 0:
                fail(f"{what}: watcher {i} ended {watcher.game.returncode}:\n"
                     f"{watcher.errors_text()}")
            if watcher.round_lines() != lines:
                fail(f"{what}: watcher {i} printed other rounds than the host's")
            check_replays(os.path.join(folder, f"watcher{count}-{i}.korva"), lines, env,
                          f"{what}: watcher {i}")
        print(f"come and go: {what}: the host's {len(lines)} rounds on every machine")


def late_watcher(folder, env):
    # Nothing held back: the catching up alone is timed.
    hosting, port, code = host(env, 2, 24, ["--watch-delay", "0"])
    if port is None:
        return
    joiner = Machine(["--headless", "--join", f"127.0.0.1:{port}", "--code", code,
                      "--random-keys", "2"], env)
    # Once the 21st round is under way: twenty behind it to catch up with.
    if hosting.wait_for(lambda m: m.said(r"round 21 first step at"), 240) is None:
        fail("the host never played 20 rounds")
        return
    recording = os.path.join(folder, "late.korva")
    watcher = Machine(["--headless", "--watch", f"127.0.0.1:{port}", "--code", code,
                       "--record", recording], env)
    caught = watcher.wait_for(lambda m: len(m.round_lines()) >= 20, 30)
    if caught is None:
        fail("the late watcher never printed 20 rounds")
    else:
        took = caught - watcher.started
        print(f"come and go: a watcher 20 rounds late caught up in {took:.3f} s")
        if took > CATCH_UP_WITHIN:
            fail(f"the late watcher took {took:.3f} s to catch up with 20 rounds")
    for machine in (hosting, joiner, watcher):
        if machine.finish(120) != 0:
            fail(f"a machine ended {machine.game.returncode}:\n{machine.errors_text()}")
    if watcher.round_lines() != hosting.round_lines():
        fail("the late watcher printed other rounds than the host's")
    check_replays(recording, hosting.round_lines(), env, "the late watcher")


def stopped_watcher(folder, env):
    hosting, port, code = host(env, 2, 6)
    if port is None:
        return
    watch = ["--headless", "--watch", f"127.0.0.1:{port}", "--code", code]
    stopped = Machine(watch, env)
    staying = Machine(watch, env)
    joiner = Machine(["--headless", "--join", f"127.0.0.1:{port}", "--code", code,
                      "--random-keys", "2"], env)
    if hosting.wait_for(lambda m: len(m.round_lines()) >= 1, 120) is None:
        fail("the host never played a round")
        return
    os.kill(stopped.game.pid, signal.SIGSTOP)
    if hosting.wait_for(lambda m: m.said(r"the watcher at 127\.0\.0\.1:\d+ was silent for 2 "
                                         r"seconds"), 10) is None:
        fail("the host never let the stopped watcher go")
    os.kill(stopped.game.pid, signal.SIGCONT)
    for machine in (hosting, joiner, staying):
        if machine.finish(180) != 0:
            fail(f"a machine ended {machine.game.returncode}:\n{machine.errors_text()}")
    check_pace(hosting, "with a watcher stopped")
    if joiner.round_lines() != hosting.round_lines() or staying.round_lines() != hosting.round_lines():
        fail("the joiner or the watcher that stayed printed other rounds")
    # Let go, it finds itself without the host and ends, saying so.
    if stopped.finish(20) != 1 or not stopped.said(r"the host left|lost the host"):
        fail(f"the stopped watcher ended {stopped.game.returncode}:\n{stopped.errors_text()}")
    print("come and go: a stopped watcher let go, the players' pace kept")


def comes_back(folder, env, cut, killed=False):
    """A joiner whose link is cut for `cut` seconds (or which is killed), started again."""
    hosting, port, code = host(env, 3, 200)
    if port is None:
        return
    relay = subprocess.Popen([RELAY, "--host-port", port, "--seconds", "600", "--outage",
                              str(max(cut, 1)), "--outage-joiner", "1"],
                             env=env, stdout=subprocess.PIPE, text=True)
    relay_port = relay.stdout.readline().split()[1]
    direct = Machine(["--headless", "--join", f"127.0.0.1:{port}", "--code", code,
                      "--random-keys", "2"], env)
    # The machine through the relay is machine 3: it joins once the direct one is machine 2.
    if hosting.wait_for(lambda m: m.said(r"machine 2 joined from"), 60) is None:
        fail(f"the direct machine never joined:\n{hosting.errors_text()}")
    join = ["--headless", "--join", f"127.0.0.1:{relay_port}", "--code", code,
            "--random-keys", "3"]
    first = Machine(join + ["--record", os.path.join(folder, "first.korva")], env)
    try:
        if hosting.wait_for(lambda m: len(m.round_lines()) >= 2, 120) is None:
            fail("the host never played two rounds")
            return
        cut_at = time.monotonic()
        if killed:
            first.game.send_signal(signal.SIGKILL)
        else:
            relay.send_signal(signal.SIGUSR1)
        if cut <= 1 and not killed:
            rounds = len(hosting.round_lines())
            hosting.wait_for(lambda m: len(m.round_lines()) >= rounds + 3, 120)
            if hosting.said(r"machine 3 (was silent|left)"):
                fail(f"a cut of {cut} s dropped the machine:\n{hosting.errors_text()}")
            return
        if first.finish(cut + 30) is None:
            fail("the machine cut off never ended")
        # Started again as its player would, once the link is back.
        time.sleep(max(0.0, cut_at + cut - time.monotonic()))
        recording = os.path.join(folder, "again.korva")
        again = Machine(join + ["--record", recording], env)
        seated = hosting.wait_for(lambda m: m.said(r"machine 3 plays from round \d+"), 120)
        if seated is None:
            fail(f"the machine never had a place again:\n{hosting.errors_text()}")
            return
        within_minute = cut < 60
        if hosting.said(r"machine 3 came back from") != within_minute:
            fail(f"after {cut} s the host {'did not say' if within_minute else 'said'} that "
                 f"machine 3 came back")
        from_round = int(re.search(r"machine 3 plays from round (\d+)", hosting.errors_text())
                         .group(1))
        if again.wait_for(lambda m: m.said(rf"this machine plays as machine 3 from round "
                                           rf"{from_round}"), 10) is None:
            fail(f"the machine started again did not say it plays:\n{again.errors_text()}")
        hosting.wait_for(lambda m: len(m.round_lines()) >= from_round + 1, 120)
        again.wait_for(lambda m: len(m.round_lines()) >= from_round, 30)
        hosting.game.send_signal(signal.SIGTERM)
        hosting.finish(30)
        if again.finish(30) != 1:
            fail(f"the machine started again ended {again.game.returncode}")
        host_lines = hosting.round_lines()
        mine = again.round_lines()
        if not mine or mine != host_lines[:len(mine)] or len(mine) < from_round:
            fail(f"the machine started again printed {len(mine)} rounds, not the host's "
                 f"{len(host_lines)}")
        status, replayed = replay_lines(recording, env)
        if status != 0 or replayed != again.lines():
            fail(f"its recording replays with status {status} to other lines")
        print(f"come and go: cut {cut} s: machine 3 again from round {from_round}"
              f"{' (came back)' if within_minute else ' (a new machine)'}")
    finally:
        for machine in (hosting, direct, first):
            machine.kill()
        relay.send_signal(signal.SIGTERM)
        relay.wait(timeout=10)


with tempfile.TemporaryDirectory() as folder:
    env = dict(BASE_ENV, XDG_STATE_HOME=os.path.join(folder, "state"))
    if CASE == "watchers":
        watchers(folder, env)
    elif CASE == "late-watcher":
        late_watcher(folder, env)
    elif CASE == "stopped-watcher":
        stopped_watcher(folder, env)
    elif CASE.startswith("cut:"):
        comes_back(folder, env, int(CASE[4:]))
    elif CASE == "killed":
        comes_back(folder, env, 0, killed=True)
    else:
        print(f"come and go: no case {CASE}", file=sys.stderr)
        sys.exit(2)

sys.exit(1 if problems else 0)
