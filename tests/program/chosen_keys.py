#!/usr/bin/env python3
"""Keys a player chooses, played for real in a virtual display, and `korva --keys` answered there.

Each case has an X server of its own and a settings folder of its own (XDG_CONFIG_HOME):
- a settings file two riders share a key in stops the game before its window, naming the line;
- rider 1 on Z Q S D by character: z steers it, w steers nobody, and the recording holds the
  game's own keys, so it replays headless and in a window with no settings at all;
- an AZERTY keyboard (setxkbmap fr): the game's own keys by character miss the places players
  know, and "keys by position" gives them back (the key at W's place, which types z there);
- `korva --keys` by character and by position (on AZERTY), answered with xdotool: the settings
  file holds what was pressed, and Escape leaves it as it was.

Screenshots of the keys' screen go to KORVA_SCREENSHOTS when it names a folder.

Usage: chosen_keys.py KORVA DATA_FOLDER
"""

import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import time

KORVA, DATA = sys.argv[1], sys.argv[2]
SHOTS = os.environ.get("KORVA_SCREENSHOTS")


def start_display():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "640x480x24",
                               "-nolisten", "tcp", "-noreset"], pass_fds=[write],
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


class Desk:
    """A virtual display with a keyboard layout, and a settings folder."""

    def __init__(self, folder, name, layout=None):
        self.server, self.display = start_display()
        self.config = os.path.join(folder, name, "config")
        os.makedirs(os.path.join(self.config, "korva"))
        self.folder = os.path.join(folder, name)
        self.env = dict(os.environ, DISPLAY=self.display, KORVA_DATA_DIR=DATA,
                        SDL_AUDIODRIVER="dummy", SDL_RENDER_DRIVER="software",
                        XDG_CONFIG_HOME=self.config, ASAN_OPTIONS="detect_leaks=0")
        if layout:
            subprocess.run(["setxkbmap", "-display", self.display, layout], env=self.env,
                           check=True, timeout=30)

    def settings(self, text=None):
        path = os.path.join(self.config, "korva", "settings")
        if text is not None:
            with open(path, "w") as file:
                file.write(text)
        return path

    def key(self, *names):
        subprocess.run(["xdotool", "key", "--delay", "120", *names], env=self.env, check=False,
                       timeout=30)

    def shoot(self, name):
        if SHOTS:
            subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")],
                           env=self.env, check=False, timeout=30)

    def start(self, *arguments):
        game = subprocess.Popen([KORVA, *arguments], env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        subprocess.run(["xdotool", "search", "--sync", "--class", "korva"], env=self.env,
                       capture_output=True, timeout=30)
        time.sleep(0.4)
        return game

    def close(self):
        self.server.kill()
        self.server.wait()


def finish(game, seconds=20):
    try:
        out, errors = game.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        game.kill()
        out, errors = game.communicate()
        return None, out, errors
    return game.returncode, out, errors


def play_keys(desk, keys, recording):
    """A session recorded: the title, a round in which `keys` are typed one by one, Escape."""
    game = desk.start("--window", "--record", recording)
    desk.key("space")
    time.sleep(2.4)  # the arena's sweep, then the round's first steps
    for key in keys:
        desk.key(key)
        time.sleep(0.15)
    desk.key("Escape")
    status, _, errors = finish(game)
    if status != 0:
        return f"the game ended with {status}: {errors!r}", []
    lines = lines_of(recording)
    keyed = [line.split()[1] for line in lines if re.match(r"^\d+ \S+ [0-9a-f]{8}$", line)]
    return None, keyed


def replays(desk, recording):
    headless = subprocess.run([KORVA, "--replay", recording, "--headless"], env=desk.env,
                              capture_output=True, text=True, timeout=60)
    if headless.returncode != 0:
        return f"the headless replay ended with {headless.returncode}: {headless.stderr}"
    # In a window, with no settings: the game's own keys, and the same file.
    bare = dict(desk.env, XDG_CONFIG_HOME=os.path.join(desk.folder, "none"))
    window = subprocess.run([KORVA, "--window", "--replay", recording], env=bare,
                            capture_output=True, text=True, timeout=60)
    if window.returncode != 0:
        return f"the replay in a window ended with {window.returncode}: {window.stderr}"
    return None


def case_refused(folder):
    desk = Desk(folder, "refused")
    try:
        path = desk.settings("keys by character\nrider 2 i j k l\nrider 1 z q s i\n")
        game = subprocess.run([KORVA, "--window"], env=desk.env, capture_output=True, text=True,
                              timeout=30)
        expected = (f'korva: "{path}":3: rider 1\'s right key "i" is rider 2\'s up key already '
                    "(line 2): two riders cannot share a key\n")
        if game.returncode != 1 or game.stderr != expected:
            return f"status {game.returncode}, said {game.stderr!r}"
        return None
    finally:
        desk.close()


def case_by_character(folder):
    desk = Desk(folder, "by-character")
    try:
        desk.settings("keys by character\nrider 1 z q s d\n")
        recording = os.path.join(desk.folder, "zqsd.korva")
        problem, keyed = play_keys(desk, ["z", "w", "q", "Up"], recording)
        if problem:
            return problem
        # z and q are rider 1's up and left; w steers nobody now; the arrow is still rider 3's.
        if keyed != ["w", "a", "up"]:
            return f"the recording keyed {keyed}"
        return replays(desk, recording)
    finally:
        desk.close()


def case_azerty(folder):
    desk = Desk(folder, "azerty", layout="fr")
    try:
        # With the game's own keys by character, AZERTY's z (at W's place) steers nobody.
        recording = os.path.join(desk.folder, "by-character.korva")
        problem, keyed = play_keys(desk, ["z", "q"], recording)
        if problem:
            return "by character: " + problem
        if keyed != []:
            return f"by character the recording keyed {keyed}: is the layout AZERTY?"
        desk.settings("keys by position\n")
        recording = os.path.join(desk.folder, "by-position.korva")
        # z is at W's place, q at A's, w at Z's (nobody's), and _ at 8's.
        problem, keyed = play_keys(desk, ["z", "q", "w", "underscore"], recording)
        if problem:
            return "by position: " + problem
        if keyed != ["w", "a", "8"]:
            return f"by position the recording keyed {keyed}"
        return replays(desk, recording)
    finally:
        desk.close()


def case_keys_by_character(folder):
    desk = Desk(folder, "keys")
    try:
        path = desk.settings()
        game = desk.start("--window", "--keys")
        desk.shoot("keys-question")
        desk.key("c")
        time.sleep(0.3)
        desk.shoot("keys-first-prompt")
        desk.key("z", "q", "s", "d")
        # Rider 2's up: i is rider 2's own, but press rider 1's z first: refused.
        desk.key("z")
        time.sleep(0.3)
        desk.shoot("keys-refused")
        desk.key("u")
        desk.key(*["Return"] * 11)
        time.sleep(0.3)
        desk.shoot("keys-to-save")
        desk.key("Return")
        status, out, errors = finish(game)
        if status != 0:
            return f"--keys ended with {status}: {errors!r}"
        if out != f"The riders' keys are kept in {path}\n":
            return f"--keys said {out!r}"
        lines = [line for line in lines_of(path) if not line.startswith("#")]
        expected = ["keys by character", "rider 1 z q s d", "rider 2 u j k l",
                    "rider 3 up left down right", "rider 4 8 4 5 6", "volume 100"]
        if lines != expected:
            return f"the file holds {lines}"
        # Escape leaves it as it is.
        before = lines_of(path)
        game = desk.start("--window", "--keys")
        desk.key("c", "x", "Escape")
        status, out, errors = finish(game)
        if status != 0 or out != "" or lines_of(path) != before:
            return f"Escape: status {status}, said {out!r} {errors!r}, file {lines_of(path)}"
        # The keys chosen are the game's now.
        recording = os.path.join(desk.folder, "chosen.korva")
        problem, keyed = play_keys(desk, ["q", "u"], recording)
        if problem:
            return problem
        if keyed != ["a", "i"]:
            return f"after --keys the recording keyed {keyed}"
        return None
    finally:
        desk.close()


def case_keys_by_position(folder):
    desk = Desk(folder, "keys-azerty", layout="fr")
    try:
        path = desk.settings("volume 40\n")
        game = desk.start("--window", "--keys")
        desk.key("p")
        time.sleep(0.3)
        # Rider 1: AZERTY's a, q, s, d, which sit at the places of Q, A, S and D.
        desk.key("a", "q", "s", "d")
        time.sleep(0.3)
        desk.shoot("keys-by-position")
        desk.key(*["Return"] * 12)
        desk.key("Return")
        status, out, errors = finish(game)
        if status != 0:
            return f"--keys ended with {status}: {errors!r}"
        lines = [line for line in lines_of(path) if not line.startswith("#")]
        expected = ["keys by position", "rider 1 q a s d", "rider 2 i j k l",
                    "rider 3 up left down right", "rider 4 8 4 5 6", "volume 40"]
        if lines != expected:
            return f"the file holds {lines}"
        return None
    finally:
        desk.close()


CASES = [case_refused, case_by_character, case_azerty, case_keys_by_character,
         case_keys_by_position]
failures = []
with tempfile.TemporaryDirectory() as folder:
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        for case, problem in zip(CASES, pool.map(lambda c: c(folder), CASES)):
            print(f"{case.__name__}: {'ok' if problem is None else 'FAILED: ' + problem}",
                  flush=True)
            if problem is not None:
                failures.append(f"{case.__name__}: {problem}")

for failure in failures:
    print("chosen keys: " + failure, file=sys.stderr)
sys.exit(1 if failures else 0)
