#!/usr/bin/env python3
"""Headless machines of one network session on 127.0.0.1, every joiner through udp_relay, and
what they say when one joiner's link fails or is bad. Nobody types: the computer pilot's long
rounds (seed 4000's first is 1874 steps) leave room for what happens inside the first.

  link_notices.py KORVA UDP_RELAY DATA_FOLDER --machines M --outage SECONDS
  link_notices.py KORVA UDP_RELAY DATA_FOLDER --machines M --bad-link B|C|D
  link_notices.py KORVA UDP_RELAY DATA_FOLDER --machines M --meter B|C|D

--outage: the last joiner's link carries nothing for SECONDS, from 8 s after it joined (inside
round 1). Up to 10 s it is a pause: every machine waits for it, says so, and plays on; every
machine plays the host's rounds and nobody is dropped. Longer, it is a drop: the host gives its
riders to the pilot, the others say it left and play on, and the machine cut off finds the host
gone.

--bad-link: the last joiner alone goes through the rough link, the others' links clean: every
machine names it ("links: POOR LINK N") within a second of its joining, and names no other.

--meter: every joiner goes through the rough link, and the host's link meter (--net-stats)
agrees with what the relay did: over the round, the loss it shows for each joiner within 2
points of the share the relay lost both ways, and the round trip within 15% (and 20 ms) of the
relay's mean delay there and back.

The run fails (status 1) when any of that does not hold.
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rough_link import LINKS, Machine, name, round_lines, wait_for  # noqa: E402

SEED = 4000
SILENCE_LIMIT = 10
METER = re.compile(r"korva: meter (\d) \w+ +RTT +(\d+) MS  LOSS +(\d+)%")
RELAY = re.compile(r"joiner (\d) (to-host|to-joiner) in (\d+) out \d+ lost (\d+) "
                   r"mean-delay (\d+) ms")


def said_at(machine, pattern):
    """When a machine first said a line matching `pattern` on its standard error (ms), or None."""
    for at, line in machine.err:
        if re.search(pattern, line):
            return at
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("korva")
    parser.add_argument("relay")
    parser.add_argument("data")
    parser.add_argument("--machines", type=int, default=2)
    parser.add_argument("--outage", type=int)
    parser.add_argument("--bad-link", choices=["B", "C", "D"])
    parser.add_argument("--meter", choices=["B", "C", "D"])
    args = parser.parse_args()
    if [args.outage is not None, args.bad_link is not None, args.meter is not None].count(True) != 1:
        sys.exit("give --outage SECONDS, --bad-link LINK or --meter LINK")

    env = dict(os.environ, KORVA_DATA_DIR=args.data)
    rounds = 2 if args.outage is not None else 1
    limit = 180
    host = Machine([args.korva, "--headless", "--host", "--port", "0", "--machines",
                    str(args.machines), "--rounds", str(rounds), "--seed", str(SEED)] +
                   (["--net-stats"] if args.meter else []), env)
    port = wait_for(host.out, r"^port (\d+)$", 10)
    code = wait_for(host.out, r"^code ([0-9A-Z-]+)$", 10)
    if port is None or code is None:
        host.process.kill()
        sys.exit("the host printed no port and code")
    last = args.machines - 1  # the last joiner, in the relay's order
    faults = LINKS[args.bad_link or args.meter or "clean"]
    relay_args = [args.relay, "--host-port", port, "--seconds", str(limit), "--seed", str(SEED),
                  "--to-host", faults, "--to-joiner", faults]
    if args.bad_link:
        relay_args += ["--only-joiner", str(last)]
    elif args.outage is not None:
        relay_args += ["--outage", str(args.outage), "--outage-joiner", str(last)]
    relay = subprocess.Popen(relay_args, stdout=subprocess.PIPE, text=True)
    relay_port = re.match(r"^port (\d+)$", relay.stdout.readline()).group(1)
    joiners = []
    # One after another, so the relay's order and the machines' numbers are the same.
    for number in range(2, args.machines + 1):
        joiners.append(Machine([args.korva, "--headless", "--join", "127.0.0.1:" + relay_port,
                                "--code", code], env))
        if wait_for(host.err, r"^korva: machine (%d) joined" % number, 15) is None:
            for machine in [host] + joiners:
                machine.process.kill()
            relay.kill()
            sys.exit("machine %d never joined" % number)
    machines = [host] + joiners
    cut = args.machines
    joined_at = said_at(host, r"machine %d joined" % cut)
    if args.outage is not None:
        time.sleep(max(0.0, joined_at / 1000 + 8 - time.monotonic()))
        relay.send_signal(signal.SIGUSR1)
    statuses = [m.wait(limit) for m in joiners]
    statuses.insert(0, host.wait(30))
    relay.send_signal(signal.SIGTERM)
    tally = relay.communicate(timeout=10)[0]

    problems = []
    host_rounds = round_lines(host)
    if args.outage is not None and args.outage <= SILENCE_LIMIT:
        for number, machine in enumerate(machines, start=1):
            waited = "waiting for machine %d" % (1 if number == cut else cut)
            if statuses[number - 1] != 0:
                problems.append("%s ended with status %d" % (name(number), statuses[number - 1]))
            if round_lines(machine) != host_rounds or len(host_rounds) != rounds:
                problems.append("%s played other rounds than the host" % name(number))
            if said_at(machine, waited) is None:
                problems.append("%s never said it was %s" % (name(number), waited))
            if said_at(machine, r"riders return|lost the host|left the session") is not None:
                problems.append("%s saw a machine go" % name(number))
    elif args.outage is not None:
        silent = "machine %d was silent for 10 seconds; its riders return to the computer pilot"
        if said_at(host, silent % cut) is None:
            problems.append("the host never dropped machine %d" % cut)
        if statuses[cut - 1] != 1 or said_at(machines[cut - 1], "lost the host: nothing heard "
                                             "from it for 10 seconds") is None:
            problems.append("the machine cut off did not find the host gone")
        for number, machine in enumerate(machines[:cut - 1], start=1):
            if statuses[number - 1] != 0:
                problems.append("%s ended with status %d" % (name(number), statuses[number - 1]))
            if round_lines(machine) != host_rounds or len(host_rounds) != rounds:
                problems.append("%s played other rounds than the host" % name(number))
            if number > 1 and said_at(machine, "machine %d left the session; its riders return"
                                      % cut) is None:
                problems.append("%s never said machine %d left" % (name(number), cut))
    elif args.meter:
        # The meter's lines over the round, once every joiner is in: the first rounds trips it
        # knows are few.
        start = joined_at + 3000
        shown = {}
        for at, line in host.err:
            found = METER.search(line)
            if found and at >= start and not line.startswith("korva: round"):
                shown.setdefault(int(found.group(1)), []).append(
                    (int(found.group(2)), int(found.group(3))))
        relayed = {}
        for line in tally.splitlines():
            found = RELAY.match(line)
            if found:
                counts = relayed.setdefault(int(found.group(1)) + 1, [0, 0, 0])
                counts[0] += int(found.group(3))
                counts[1] += int(found.group(4))
                counts[2] += int(found.group(5))
        for number in range(2, args.machines + 1):
            if not shown.get(number) or number not in relayed:
                problems.append("no meter lines or no relay figures for machine %d" % number)
                continue
            trips = [trip for trip, _ in shown[number]]
            losses = [loss for _, loss in shown[number]]
            trip = sum(trips) / len(trips)
            loss = sum(losses) / len(losses)
            sent, lost, delays = relayed[number]
            relay_loss = 100.0 * lost / sent
            print("machine %d: the meter shows %.0f ms, %.1f%% lost (%d lines); the relay held "
                  "%d ms there and back and lost %.1f%%" % (number, trip, loss, len(trips),
                                                             delays, relay_loss))
            if abs(loss - relay_loss) > 2:
                problems.append("machine %d's loss: the meter %.1f%%, the relay %.1f%%"
                                % (number, loss, relay_loss))
            if abs(trip - delays) > max(20, 0.15 * delays):
                problems.append("machine %d's round trip: the meter %.0f ms, the relay %d ms"
                                % (number, trip, delays))
    else:
        for number, machine in enumerate(machines, start=1):
            named = said_at(machine, r"links: POOR LINK %d$" % cut)
            if named is None:
                problems.append("%s never named machine %d's link" % (name(number), cut))
            else:
                print("%s named machine %d's link %.0f ms after it joined"
                      % (name(number), cut, named - joined_at))
                if named - joined_at > 1000:
                    problems.append("%s named it %.0f ms after it joined"
                                    % (name(number), named - joined_at))
            if said_at(machine, r"links: POOR LINKS|links: POOR LINK [^%d]" % cut) is not None:
                problems.append("%s named another machine's link" % name(number))
    what = ("outage %d s" % args.outage if args.outage is not None
            else "link %s for machine %d" % (args.bad_link, cut) if args.bad_link
            else "the meter at link %s" % args.meter)
    print("machines %d, %s: statuses %s, %d rounds" %
          (args.machines, what, statuses, len(host_rounds)))
    print(tally, end="")
    for problem in problems:
        print("  " + problem, file=sys.stderr)
    if problems:
        for number, machine in enumerate(machines, start=1):
            for _, line in machine.err[-15:]:
                print("  %s: %s" % (name(number), line), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
