#!/usr/bin/env python3
"""The volume scales the sound and nothing else, heard as a player would: the game plays on a
virtual screen with SDL's disk audio driver writing what it sounds to a file, from the title into
the arena (its sweep of 33 tones) and out with Escape, at --volume 100, 25 and 0, and once more
with no --volume, which plays at the 25 the settings file kept.

Each capture must hold the same sweep (the same runs of samples, tone for tone), its samples at
0.2 times the volume, and the settings file the volume last given.

Usage: volume_sound.py KORVA DATA_FOLDER
"""

import array
import os
import subprocess
import sys
import tempfile
import time

KORVA, DATA = sys.argv[1], sys.argv[2]
LEVEL = 0.2  # the square wave's level at full volume
SWEEP_SAMPLES = 33 * 264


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


def capture(env, folder, arguments, name):
    sound = os.path.join(folder, name + ".raw")
    game_env = dict(env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=sound)
    game = subprocess.Popen([KORVA, "--window", *arguments], env=game_env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    subprocess.run(["xdotool", "search", "--sync", "--class", "korva"], env=env,
                   capture_output=True, timeout=30)
    time.sleep(0.5)
    subprocess.run(["xdotool", "key", "space"], env=env, check=False)
    time.sleep(1.5)
    subprocess.run(["xdotool", "key", "Escape"], env=env, check=False)
    _, errors = game.communicate(timeout=30)
    if game.returncode != 0:
        raise RuntimeError(f"{name}: the game ended with {game.returncode}: {errors}")
    samples = array.array("f")
    with open(sound, "rb") as file:
        samples.frombytes(file.read())
    return samples


def runs_of(samples):
    """The lengths of the runs of samples at one level: the sweep's half periods, tone by tone."""
    runs = []
    previous = None
    for sample in samples:
        if sample == 0.0:
            previous = None
            continue
        if previous is not None and sample == previous:
            runs[-1] += 1
        else:
            runs.append(1)
        previous = sample
    return runs


failures = []
server, display = start_display()
try:
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, DISPLAY=display, KORVA_DATA_DIR=DATA, SDL_RENDER_DRIVER="software",
                   XDG_CONFIG_HOME=os.path.join(folder, "config"), ASAN_OPTIONS="detect_leaks=0")
        settings = os.path.join(folder, "config", "korva", "settings")
        played = [("full", ["--volume", "100"], 100), ("quarter", ["--volume", "25"], 25),
                  ("kept", [], 25), ("silent", ["--volume", "0"], 0)]
        heard = {}
        for name, arguments, volume in played:
            samples = capture(env, folder, arguments, name)
            heard[name] = samples
            with open(settings) as file:
                kept = [line for line in file.read().splitlines() if line.startswith("volume ")]
            if kept != [f"volume {volume}"]:
                failures.append(f"{name}: the settings file keeps {kept}")
            levels = sorted({round(abs(s), 6) for s in samples if s != 0.0})
            expected = [round(LEVEL * volume / 100, 6)] if volume else []
            sounding = sum(1 for s in samples if s != 0.0)
            print(f"{name}: {len(samples)} samples, {sounding} sounding at {levels}", flush=True)
            if levels != expected:
                failures.append(f"{name}: the samples are at {levels}, not {expected}")
            if volume and sounding != SWEEP_SAMPLES:
                failures.append(f"{name}: {sounding} samples sound, not the sweep's {SWEEP_SAMPLES}")
        for name in ("quarter", "kept"):
            if runs_of(heard[name]) != runs_of(heard["full"]):
                failures.append(f"{name}: the sweep's half periods are not those at full volume")
finally:
    server.kill()
    server.wait()

for failure in failures:
    print("volume: " + failure, file=sys.stderr)
sys.exit(1 if failures else 0)
