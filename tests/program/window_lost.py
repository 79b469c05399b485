#!/usr/bin/env python3
"""A window lost from outside ends the game as a stop: one line, status 1, the round kept.

The real program plays in a virtual display of its own, recording, and loses its window at the
title, in the middle of a round or at a report, two ways: its X server is killed, or its
connection to the server is (`xdotool windowkill`, as xkill does). Each must end within a few
seconds with status 1 and the one line saying so on standard error (not Xlib's message), and leave
a recording that replays headless with status 0, the round it was in included. A replay watched in
the window that loses its server ends the same way.

Usage: window_lost.py KORVA DATA_FOLDER
"""

import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import time

KORVA, DATA = sys.argv[1], sys.argv[2]
SAID = re.compile(r'^korva: lost the window: the connection to the X server ":\d+" broke\n$')
# How the recording ends when the window was lost at each moment.
LAST_LINE = {"title": r"^title quit$", "mid-round": r"^stop [1-9][0-9]* ", "report": r"^report quit$"}


def start_display():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "640x480x24",
                               "-nolisten", "tcp"], pass_fds=[write],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        got = os.read(read, 16)
        if not got:
            raise RuntimeError("Xvfb gave no display number")
        number += got
    os.close(read)
    return server, ":" + number.decode().strip()


def lines_of(path):
    try:
        with open(path) as file:
            return file.read().splitlines()
    except FileNotFoundError:
        return []


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.02)
    return condition()


def lose(case, folder):
    """Plays to the case's moment and loses the window its way; what went wrong, or None."""
    moment, way, replayed = case
    server, display = start_display()
    env = dict(os.environ, DISPLAY=display, KORVA_DATA_DIR=DATA, SDL_AUDIODRIVER="dummy",
               SDL_RENDER_DRIVER="software", ASAN_OPTIONS="detect_leaks=0")
    recording = os.path.join(folder, f"{moment}-{way}-{replayed}.korva")
    if replayed:
        made = subprocess.run([KORVA, "--headless", "--rounds", "3", "--seed", "5", "--record",
                               recording], env=env, capture_output=True, timeout=60)
        if made.returncode != 0:
            return "the recording to replay was not made"
        arguments = ["--window", "--replay", recording]
    else:
        arguments = ["--window", "--record", recording]
    game = subprocess.Popen([KORVA] + arguments, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    def key(*names):
        subprocess.run(["xdotool", "key", "--delay", "40", *names], env=env, check=False)

    try:
        found = subprocess.run(["xdotool", "search", "--sync", "--class", "korva"], env=env,
                               capture_output=True, text=True, timeout=30)
        window = found.stdout.split()[0]
        time.sleep(0.3)
        if not replayed and moment != "title":
            key("space")
            if moment == "mid-round":
                time.sleep(1.0)
            else:
                # Blue, green and red turn into their own trails: yellow wins at once.
                time.sleep(0.5)
                key("w", "j", "Down")
                if not wait_for(lambda: any(l.startswith("end ") for l in lines_of(recording)),
                                15):
                    return "the round did not end"
                time.sleep(2.5)
        elif replayed:
            time.sleep(1.0)
        if way == "server":
            server.kill()
        else:
            subprocess.run(["xdotool", "windowkill", window], env=env, check=False, timeout=10)
        try:
            status = game.wait(timeout=10)
        except subprocess.TimeoutExpired:
            return "the game did not end"
        said = game.stderr.read()
    finally:
        if game.poll() is None:
            game.kill()
            game.wait()
        server.kill()
        server.wait()
    if status != 1:
        return f"status {status}, not 1: {said!r}"
    if not SAID.match(said):
        return f"said {said!r}"
    if replayed:
        return None
    lines = lines_of(recording)
    if not lines or not re.search(LAST_LINE[moment], lines[-1]):
        return "the recording ends " + repr(lines[-1:] if lines else "nowhere")
    replay = subprocess.run([KORVA, "--replay", recording, "--headless"],
                            env=dict(env, DISPLAY=""), capture_output=True, text=True, timeout=60)
    if replay.returncode != 0:
        return f"the replay ended with {replay.returncode}: {replay.stderr}"
    return None


cases = [(moment, way, False) for moment in LAST_LINE for way in ("server", "windowkill")]
cases += [("mid-round", way, True) for way in ("server", "windowkill")]
failures = []
with tempfile.TemporaryDirectory() as folder:
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for case, problem in zip(cases, pool.map(lambda c: lose(c, folder), cases)):
            moment, way, replayed = case
            name = f"{'a replay' if replayed else 'a session'} at {moment}, lost by {way}"
            print(f"{name}: {'ok' if problem is None else 'FAILED: ' + problem}", flush=True)
            if problem is not None:
                failures.append(f"{name}: {problem}")

for failure in failures:
    print("window lost: " + failure, file=sys.stderr)
sys.exit(1 if failures else 0)
