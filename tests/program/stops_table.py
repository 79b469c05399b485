#!/usr/bin/env python3
"""Every way of stopping the recorded game at every moment of a session leaves a file that replays.

The real program plays in a virtual display and is stopped by Escape, the window's close button,
SIGINT, SIGTERM or SIGHUP at the title, while the arena goes up, in the middle of a round, while
the winner's bonus counts up, in the flash and at the report. Each recording must replay headless
with exit status 0 and print, round by round, the checksums the file holds. The signals come from
this process, which does not ignore SIGINT as a shell's background job would.

Beside the table, in displays of their own: a replay in the window ends on Escape within a step
wherever it is, and a full disk at a round's end stops the game with the message on the screen.

Usage: stops_table.py KORVA DATA_FOLDER
"""

import concurrent.futures
import ctypes
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

KORVA, DATA = sys.argv[1], sys.argv[2]
WAYS = ["escape", "close", "SIGINT", "SIGTERM", "SIGHUP"]
MOMENTS = ["title", "arena", "mid-round", "bonus", "flash", "report"]
# How a session that a close or a signal ended at each moment ends its file.
LAST_LINE = {
    "title": r"^title quit$",
    "arena": r"^stop arena ",
    "mid-round": r"^stop [1-9][0-9]* ",
    "bonus": r"^stop settling ",
    "flash": r"^end ",
    "report": r"^report quit$",
}


MISSED = "missed: "


class Xlib:
    """Just enough of libX11 to press a window's close button: WM_DELETE_WINDOW, as a desktop
    sends it."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                      ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display)

    def close_window(self, window):
        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

        event = Event()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.message_type = self.x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = self.x.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        self.x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.display)

    def close(self):
        self.x.XCloseDisplay(self.display)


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


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.02)
    return condition()


def lines_of(path):
    try:
        with open(path) as file:
            return file.read().splitlines()
    except FileNotFoundError:
        return []


def play_case(display, x, folder, moment, way):
    """Plays one session to `moment`, stops it `way`; returns what went wrong, or None."""
    env = dict(os.environ, DISPLAY=display, KORVA_DATA_DIR=DATA, SDL_AUDIODRIVER="dummy",
               SDL_RENDER_DRIVER="software", ASAN_OPTIONS="detect_leaks=0")
    recording = os.path.join(folder, f"{moment}-{way}.korva")
    game = subprocess.Popen([KORVA, "--window", "--record", recording], env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)

    def key(*names):
        subprocess.run(["xdotool", "key", "--delay", "40", *names], env=env, check=False)

    try:
        found = subprocess.run(["xdotool", "search", "--sync", "--name", "^Korva$"], env=env,
                               capture_output=True, text=True, timeout=30)
        window = int(found.stdout.split()[0])
        time.sleep(0.3)
        if moment != "title":
            key("space")
        if moment == "mid-round":
            time.sleep(0.8)
        elif moment in ("bonus", "flash", "report"):
            # Blue, green and red turn back into their own trails: yellow wins at once.
            time.sleep(0.5)
            key("w", "j", "Down")
            if moment == "bonus":
                time.sleep(0.5)
            else:
                # The file is written as the round ends, just before the flash.
                if not wait_for(lambda: any(l.startswith("end ") for l in lines_of(recording)), 15):
                    return "the round did not end: " + " | ".join(lines_of(recording)[-3:])
                time.sleep(0.15 if moment == "flash" else 2.5)

        if way == "escape":
            key("Escape")
        elif way == "close":
            x.close_window(window)
        else:
            game.send_signal(getattr(signal, way))
        # Escape is a key like any other at the title and the report: the session goes on, and
        # later Escapes end it inside a round.
        for _ in range(8):
            try:
                game.wait(timeout=1.5)
                break
            except subprocess.TimeoutExpired:
                key("Escape")
        else:
            return "the game did not end"
        _, errors = game.communicate(timeout=10)
    finally:
        if game.poll() is None:
            game.kill()
            game.wait()
    if game.returncode != 0:
        return f"the game ended with status {game.returncode}: {errors.decode()}"

    lines = lines_of(recording)
    if not lines:
        return "no recording"
    replay = subprocess.run([KORVA, "--replay", recording, "--headless"], env=env,
                            capture_output=True, text=True, timeout=60)
    if replay.returncode != 0:
        return f"the replay ended with {replay.returncode}: {replay.stderr} in " + " | ".join(lines)
    expected = [l.split()[-1] for l in lines if re.match(r"^(end|stop) ", l)]
    replayed = [l.split()[-1] for l in replay.stdout.splitlines()]
    if replayed != expected:
        return f"the replay's checksums {replayed} are not the file's {expected}"
    if way != "escape" and not re.search(LAST_LINE[moment], lines[-1]):
        # The moment came and went before the stop: the case runs again.
        return MISSED + lines[-1]
    return None


def play_moment(moment):
    server, display = start_display()
    x = None
    try:
        x = Xlib(display)
        failures = []
        with tempfile.TemporaryDirectory() as folder:
            for way in WAYS:
                for attempt in range(3):
                    problem = play_case(display, x, folder, moment, way)
                    if problem is None or not problem.startswith(MISSED):
                        break
                if problem is not None and problem.startswith(MISSED):
                    problem = ("three tries missed the moment, the last file ending "
                               + repr(problem[len(MISSED):]))
                status = "ok" if problem is None else "FAILED: " + problem
                if attempt > 0 and problem is None:
                    status += f" (on try {attempt + 1}: the stop missed the moment before)"
                print(f"{moment:9} {way:7} {status}", flush=True)
                if problem is not None:
                    failures.append(f"{moment} by {way}: {problem}")
        return failures
    finally:
        # Before the server goes: a lost connection would end this whole process.
        if x is not None:
            x.close()
        server.terminate()
        server.wait()


def replay_ends_on_escape():
    """A replay in the window ends on Escape within a step or a refresh wherever it is: the
    arena, the round, the bonus count, the flash, the report."""
    server, display = start_display()
    x = None
    failures = []
    try:
        x = Xlib(display)
        with tempfile.TemporaryDirectory() as folder:
            problem = play_case(display, x, folder, "report", "close")
            if problem is not None:
                return ["recording the session to replay: " + problem]
            recording = os.path.join(folder, "report-close.korva")
            env = dict(os.environ, DISPLAY=display, KORVA_DATA_DIR=DATA, SDL_AUDIODRIVER="dummy",
                       SDL_RENDER_DRIVER="software", ASAN_OPTIONS="detect_leaks=0")
            for after in (0.05, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0):
                game = subprocess.Popen([KORVA, "--window", "--replay", recording], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
                subprocess.run(["xdotool", "search", "--sync", "--name", "^Korva$"], env=env,
                               capture_output=True, timeout=30)
                time.sleep(after)
                if game.poll() is not None:
                    break  # the replay is over before this
                pressed = time.monotonic()
                subprocess.run(["xdotool", "key", "Escape"], env=env, check=False)
                try:
                    game.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    game.kill()
                    game.wait()
                took = time.monotonic() - pressed
                # A step is 10 ms and a refresh about 17; the rest is the program closing down.
                status = "ok" if took < 0.6 and game.returncode == 0 else "FAILED"
                print(f"replay    Escape  {after:.2f} s in: ended {took:.2f} s later, status "
                      f"{game.returncode}: {status}", flush=True)
                if status != "ok":
                    failures.append(f"a replay took {took:.2f} s to end on Escape {after} s in"
                                    f" (status {game.returncode})")
        return failures
    finally:
        if x is not None:
            x.close()
        server.terminate()
        server.wait()


def full_disk_in_window():
    """A recording that cannot be written at a round's end (a full disk) stops the window's game as
    a bad digit file does: the message on the screen until a key, then exit status 1. Needs a
    full file system of its own: as root, a small one in a mount namespace of its own."""
    if os.geteuid() != 0 or subprocess.run(["unshare", "-m", "true"]).returncode != 0:
        print("full disk: skipped: it needs root and a mount namespace of its own", flush=True)
        return []
    server, display = start_display()
    try:
        env = dict(os.environ, DISPLAY=display, KORVA_DATA_DIR=DATA, SDL_AUDIODRIVER="dummy",
                   SDL_RENDER_DRIVER="software", ASAN_OPTIONS="detect_leaks=0")
        with tempfile.TemporaryDirectory() as folder:
            script = ('mount -t tmpfs -o size=4k none "$1" && '
                      'dd if=/dev/zero of="$1/fill" bs=4096 count=1 2>/dev/null; '
                      'exec "$2" --window --record "$1/s.korva"')
            game = subprocess.Popen(["unshare", "-m", "sh", "-c", script, "_", folder, KORVA],
                                    env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)

            def key(*names):
                subprocess.run(["xdotool", "key", "--delay", "40", *names], env=env, check=False)

            subprocess.run(["xdotool", "search", "--sync", "--name", "^Korva$"], env=env,
                           capture_output=True, timeout=30)
            time.sleep(0.3)
            key("space")
            time.sleep(0.5)
            key("w", "j", "Down")
            # The round, its bonus and then the message, which waits for a key.
            time.sleep(4)
            waiting = game.poll() is None
            key("space")
            try:
                _, errors = game.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                game.kill()
                _, errors = game.communicate()
        expected = "No space left on device"
        problems = []
        if not waiting:
            problems.append("the game did not wait for a key with the message")
        if game.returncode != 1:
            problems.append(f"status {game.returncode}, not 1")
        if not errors.startswith("Cannot write the recording ") or expected not in errors:
            problems.append(f"said {errors!r}")
        print("full disk: " + ("FAILED: " + "; ".join(problems) if problems else
                               "the message waited for a key, then status 1"), flush=True)
        return ["full disk: " + p for p in problems]
    finally:
        server.terminate()
        server.wait()


def main():
    with concurrent.futures.ThreadPoolExecutor(len(MOMENTS) + 2) as pool:
        escape = pool.submit(replay_ends_on_escape)
        full = pool.submit(full_disk_in_window)
        failures = [f for found in pool.map(play_moment, MOMENTS) for f in found]
        failures += escape.result() + full.result()
    for failure in failures:
        print("stops table: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
