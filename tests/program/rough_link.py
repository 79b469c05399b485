#!/usr/bin/env python3
"""Headless machines of one network session played through udp_relay's rough link, on
127.0.0.1 only, and the figures of how play held: machines dropped, the longest a round
stretched past its steps, the host's pace, and how far apart each round's first step came.

  rough_link.py KORVA UDP_RELAY DATA_FOLDER --machines M --rounds N --link B [--runs R]
               [--keys random|none] [--seed S] [--check] [--widest-start MS]
               [--most-stretch S] [--least-pace STEPS]

Without keys (--keys none, the computer pilot's long rounds), each run is played at the same
time on a clean link too: a round's stretch is how much longer it took on the host through the
rough link, and the pace is the host's steps per second of round time. Each run waits for its
sessions' rounds at the game's own pace, nothing else: for the host's port and code, then for
every machine to end. With random keys a key may end a
bonus count-up early, so those runs give drops and start spreads only.
Links (one way, each direction): clean; B = 10% lost, 100 +- 50 ms, 2% duplicated, 2%
reordered; C = 20% lost, 150 +- 75 ms; D = 5% lost, 250 +- 50 ms (another continent). With --check, the run fails (status 1) when a machine
is dropped, ends badly, plays fewer rounds or other rounds than the host, a round's start is
further apart than --widest-start ms, or (without keys) a round stretched more than
--most-stretch seconds or the host's pace fell below --least-pace steps a second.
"""
import argparse
import concurrent.futures
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

LINKS = {
    "clean": "0,0,0,0,0",
    "B": "10,100,50,2,2",
    "C": "20,150,75,0,0",
    "D": "5,250,50,0,0",
}
STEPS_PER_SECOND = 100
FIRST_STEP = re.compile(r"round (\d+) first step at ([0-9.]+) ms, (\d+) steps, (\d+) rollbacks "
                        r"\(deepest (\d+), (\d+) steps played again\), (\d+) waits")
DROP = re.compile(r"its riders return to the computer pilot|lost the host|the host left|"
                  r"did not let this machine in|cannot reach the host")


class Machine:
    """One korva process, its lines noted with the time they came (the same steady clock the
    game's own notes use)."""

    def __init__(self, argv, env):
        self.process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env, text=True)
        self.out = []
        self.err = []
        self.readers = [threading.Thread(target=self._read, args=(s, l), daemon=True)
                        for s, l in ((self.process.stdout, self.out),
                                     (self.process.stderr, self.err))]
        for reader in self.readers:
            reader.start()

    def _read(self, stream, lines):
        for line in stream:
            lines.append((time.monotonic() * 1000, line.rstrip("\n")))

    def wait(self, limit):
        try:
            status = self.process.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        for reader in self.readers:
            reader.join(5)
        return status


def name(number):
    return "host" if number == 1 else "joiner %d" % (number - 1)


def round_lines(machine):
    return [line for _, line in machine.out if line.startswith("round ")]


def wait_for(lines, pattern, limit):
    until = time.monotonic() + limit
    while time.monotonic() < until:
        for _, line in lines:
            found = re.match(pattern, line)
            if found:
                return found.group(1)
        time.sleep(0.05)
    return None


def one_run(args, run, link):
    env = dict(os.environ, KORVA_DATA_DIR=args.data)
    limit = args.rounds * 60 + 60
    keys = ["--random-keys", "1"] if args.keys == "random" else []
    host = Machine([args.korva, "--headless", "--host", "--port", "0", "--machines",
                    str(args.machines), "--rounds", str(args.rounds), "--seed",
                    str(args.seed + run)] + keys, env)
    port = wait_for(host.out, r"^port (\d+)$", 10)
    code = wait_for(host.out, r"^code ([0-9A-Z-]+)$", 10)
    if port is None or code is None:
        host.process.kill()
        sys.exit("the host printed no port and code")
    # The relay stops by itself within its hour, whatever happens here.
    relay_seconds = min(limit, 3600)
    relay = subprocess.Popen([args.relay, "--host-port", port, "--seconds", str(relay_seconds),
                              "--seed", str(args.seed + run), "--to-host", LINKS[link],
                              "--to-joiner", LINKS[link]],
                             stdout=subprocess.PIPE, text=True)
    relay_port = re.match(r"^port (\d+)$", relay.stdout.readline()).group(1)
    joiners = []
    for machine in range(2, args.machines + 1):
        keys = ["--random-keys", str(machine)] if args.keys == "random" else []
        joiners.append(Machine([args.korva, "--headless", "--join", "127.0.0.1:" + relay_port,
                                "--code", code] + keys, env))
    machines = [host] + joiners
    # A host whose joiners have all gone waits in its lobby for others: it has a moment to end
    # its session after the last joiner's, then it is stopped.
    statuses = [m.wait(limit) for m in joiners]
    statuses.insert(0, host.wait(30))
    relay.send_signal(signal.SIGTERM)
    tally = relay.communicate(timeout=10)[0]
    if args.verbose:
        print(tally, end="")

    figures = {"statuses": statuses, "notes": [], "took": {}, "steps": 0, "spread": 0.0,
               "rounds": [], "gaps": [], "rollbacks": 0, "deepest": 0, "replayed": 0,
               "waits": 0}
    starts = {}
    for number, machine in enumerate(machines, start=1):
        rounds = 0
        for at, line in machine.err:
            if DROP.search(line):
                figures["notes"].append("%s: %s" % (name(number), line))
            found = FIRST_STEP.search(line)
            if not found:
                continue
            rounds += 1
            round_number, first, steps = int(found.group(1)), float(found.group(2)), \
                int(found.group(3))
            starts.setdefault(round_number, []).append(first)
            figures["rollbacks"] += int(found.group(4))
            figures["deepest"] = max(figures["deepest"], int(found.group(5)))
            figures["replayed"] += int(found.group(6))
            figures["waits"] += int(found.group(7))
            if number == 1:
                figures["took"][round_number] = at - first
                figures["steps"] += steps
        figures["rounds"].append(rounds)
    # A joiner is dropped when it ends badly or before the host's last round.
    figures["drops"] = [number for number in range(2, args.machines + 1)
                        if statuses[number - 1] != 0 or figures["rounds"][number - 1] <
                        figures["rounds"][0]]
    # A machine dropped on the way plays fewer rounds, but those it played must be the host's.
    host_rounds = round_lines(host)
    figures["parted"] = [number for number, joiner in enumerate(joiners, start=2)
                         if round_lines(joiner) != host_rounds[:len(round_lines(joiner))]]
    for firsts in starts.values():
        figures["spread"] = max(figures["spread"], max(firsts) - min(firsts))
    for line in tally.splitlines():
        found = re.search(r"longest-gap (\d+) ms", line)
        if found:
            figures["gaps"].append(int(found.group(1)))
    return figures, machines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("korva")
    parser.add_argument("relay")
    parser.add_argument("data")
    parser.add_argument("--machines", type=int, default=2)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--link", choices=sorted(LINKS), default="B")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--keys", choices=["random", "none"], default="random")
    parser.add_argument("--seed", type=int, default=20261226)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--widest-start", type=float, default=1e9)
    parser.add_argument("--most-stretch", type=float, default=1e9)
    parser.add_argument("--least-pace", type=float, default=0)
    args = parser.parse_args()

    failed = False
    for run in range(args.runs):
        # The same seed and keys on a clean link play the same rounds: what a round took more
        # than there is its stretch (the bonus count-up and the reports take time of their own).
        # Random keys also end a bonus count-up early, at no fixed time, so only rounds without
        # keys can be compared so. The clean session plays at the same time as the rough one,
        # beside it on other ports: both mostly wait for the game's own pace.
        clean = {"took": {}}
        clean_run = None
        if args.keys == "none":
            clean_run = concurrent.futures.ThreadPoolExecutor(1)
            clean_session = clean_run.submit(one_run, args, run, "clean")
        figures, machines = one_run(args, run, args.link)
        if clean_run is not None:
            clean, _ = clean_session.result()
            clean_run.shutdown()
        stretches = [took - clean["took"].get(number, took)
                     for number, took in figures["took"].items()]
        figures["stretch"] = max(stretches, default=0)
        stepping = figures["steps"] / STEPS_PER_SECOND + sum(stretches) / 1000
        pace = figures["steps"] / stepping if stepping > 0 else 0
        timing = ("longest stretch %.2f s, pace %.1f steps/s, "
                  % (figures["stretch"] / 1000, pace) if args.keys == "none" else "")
        # Per machine and second of the host's round time: how often a machine stopped at the
        # window's edge and went back.
        machine_seconds = args.machines * sum(figures["took"].values()) / 1000
        per_second = (lambda count: count / machine_seconds if machine_seconds > 0 else 0)
        timing += ("waits %.2f/s, rollbacks %.2f/s (%.1f steps played again/s, deepest %d), "
                   % (per_second(figures["waits"]), per_second(figures["rollbacks"]),
                      per_second(figures["replayed"]), figures["deepest"]))
        print("run %d: link %s, %d machines, %d rounds, keys %s: %d joiners dropped, "
              "rounds played %s, %sstarts apart %.0f ms, relay gaps up to %d ms, status %s%s"
              % (run + 1, args.link, args.machines, args.rounds, args.keys,
                 len(figures["drops"]), figures["rounds"], timing, figures["spread"],
                 max(figures["gaps"], default=0), figures["statuses"],
                 ", ROUNDS PART on machines %s" % figures["parted"] if figures["parted"]
                 else ""))
        for note in figures["notes"]:
            print("  " + note)
        if args.verbose:
            for number, took in sorted(figures["took"].items()):
                print("  round %d took %.0f ms, on a clean link %.0f ms"
                      % (number, took, clean["took"].get(number, 0)))
            for number, machine in enumerate(machines, start=1):
                for at, line in machine.err:
                    print("  %.0f %s: %s" % (at, name(number), line))
        bad = (figures["drops"] or figures["notes"] or figures["parted"] or
               any(figures["statuses"]) or
               any(r != args.rounds for r in figures["rounds"]) or
               figures["spread"] > args.widest_start or
               (args.keys == "none" and (figures["stretch"] / 1000 > args.most_stretch or
                                         pace < args.least_pace)))
        if args.check and bad:
            failed = True
            for number, machine in enumerate(machines, start=1):
                for _, line in machine.err[-20:]:
                    print("  %s: %s" % (name(number), line), file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
