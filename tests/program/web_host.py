#!/usr/bin/env python3
"""A headless host serves the page's files on its TCP port while a desktop plays it over ENet.

The host is started on a free port with KORVA_WEB_DIR naming a small site of the test's own; it
must print `port P`, `code C` and then `link http://ADDRESS:P/#C` lines. While an ENet joiner
plays a short session with it, GET and HEAD of `/` and of a `.wasm` on 127.0.0.1:P answer with
the files and their types, and a file the build's site.list does not name is 404 whatever
it is. Both machines print the same round lines and end with status 0.

A KORVA_WEB_DIR that is missing, no folder, or a folder that is not the build's page is said
once in the host's log, with the folder the page comes from instead.

Then a host given a certificate the test makes (--tls-cert, --tls-key) prints https links and
serves the page over https only; one given a certificate that is no certificate, or a key
alone, ends at once with a message naming what is wrong.

With --measure OTHER_KORVA SECONDS it also prints the host's CPU time over SECONDS waiting in the
lobby, for this program (web side listening, idle) and for OTHER_KORVA (a build without it).

Usage: web_host.py KORVA DATA_FOLDER [--measure OTHER_KORVA SECONDS]
"""

import http.client
import os
import re
import ssl
import subprocess
import sys
import tempfile
import threading
import time

KORVA, DATA = sys.argv[1], sys.argv[2]
MEASURE = sys.argv[4:6] if len(sys.argv) >= 6 and sys.argv[3] == "--measure" else None
failures = []


def fail(what):
    failures.append(what)
    print("web host: " + what, file=sys.stderr, flush=True)


class Host:
    """A headless host whose printed lines are collected as they come."""

    def __init__(self, program, env, machines, rounds, extra=()):
        self.process = subprocess.Popen(
            [program, "--headless", "--host", "--port", "0", "--machines", str(machines),
             "--rounds", str(rounds), "--seed", "20261226", "--random-keys", "1", *extra],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            text=True)
        self.lines = []
        self.errors = []
        self.reader = threading.Thread(target=self._read, args=(self.process.stdout, self.lines),
                                       daemon=True)
        self.error_reader = threading.Thread(target=self._read,
                                             args=(self.process.stderr, self.errors), daemon=True)
        self.reader.start()
        self.error_reader.start()

    @staticmethod
    def _read(stream, into):
        for line in stream:
            into.append(line.rstrip("\n"))

    def opening(self):
        """The lines up to the first that is no link, or all once the host has ended."""
        until = time.monotonic() + 10
        while time.monotonic() < until and self.reader.is_alive():
            # The links go out in one write with the port and code.
            if len(self.lines) >= 2:
                time.sleep(0.2)
                break
            time.sleep(0.05)
        return list(self.lines)

    def finish(self, timeout):
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            fail("the host did not end")
        self.reader.join(5)
        self.error_reader.join(5)
        return "\n".join(self.errors)


def read_opening(lines):
    """The port, the code and the links the host printed first."""
    port = re.fullmatch(r"port (\d+)", lines[0]) if lines else None
    code = re.fullmatch(r"code ([0-9A-Z]{5}-[0-9A-Z]{5})", lines[1]) if len(lines) > 1 else None
    if not port or not code:
        fail(f"the host did not print its port and code first: {lines!r}")
        return None, None, []
    links = [line[len("link "):] for line in lines[2:] if line.startswith("link ")]
    return int(port.group(1)), code.group(1), links


def fetch(port, method, target, tls=None):
    connection = (http.client.HTTPSConnection("127.0.0.1", port, timeout=5, context=tls)
                  if tls else http.client.HTTPConnection("127.0.0.1", port, timeout=5))
    try:
        connection.request(method, target)
        answer = connection.getresponse()
        return answer.status, answer.getheader("Content-Type", ""), answer.read()
    finally:
        connection.close()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def lobby_cpu(program, env, seconds):
    """The CPU time a host spends waiting for a machine that never comes."""
    host = Host(program, env, 2, 1)
    try:
        host.opening()
        start = cpu_seconds(host.process.pid)
        time.sleep(seconds)
        return cpu_seconds(host.process.pid) - start
    finally:
        host.process.kill()
        host.finish(5)


with tempfile.TemporaryDirectory() as folder:
    site = os.path.join(folder, "site")
    os.makedirs(site)
    page = b"<!doctype html><title>korva</title>\n"
    # A WebAssembly module's header, which is all a type check needs.
    program = b"\0asm\1\0\0\0" + bytes(range(256)) * 8
    with open(os.path.join(site, "index.html"), "wb") as file:
        file.write(page)
    with open(os.path.join(site, "korva.wasm"), "wb") as file:
        file.write(program)
    # A file of a type the page has, left beside it: not the build's, so never served.
    with open(os.path.join(site, "notes.js"), "w") as file:
        file.write("// a note\n")
    with open(os.path.join(site, "site.list"), "w") as file:
        file.write("index.html\nkorva.wasm\n")
    env = dict(os.environ, KORVA_DATA_DIR=DATA, KORVA_WEB_DIR=site)

    host = Host(KORVA, env, 2, 3)
    lines = host.opening()
    port, code, links = read_opening(lines)
    joiner = None
    if port:
        for link in links:
            if not re.fullmatch(rf"http://(\d+\.){{3}}\d+:{port}/#{code}", link):
                fail(f"a link is not http://ADDRESS:{port}/#{code}: {link!r}")
        if not links:
            fail(f"the host printed no link after its port and code: {lines!r}")
        joiner = subprocess.Popen(
            [KORVA, "--headless", "--join", f"127.0.0.1:{port}", "--code", code, "--random-keys",
             "2"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True)
        # The page is asked for while the session plays.
        for method, target, status, kind, body in [
                ("GET", "/", 200, "text/html", page),
                ("HEAD", "/", 200, "text/html", b""),
                ("GET", "/korva.wasm", 200, "application/wasm", program),
                ("GET", "/index.html", 200, "text/html", page),
                ("GET", "/missing.js", 404, None, None),
                ("GET", "/notes.js", 404, None, None),
                ("GET", "/site.list", 404, None, None)]:
            try:
                got_status, got_kind, got_body = fetch(port, method, target)
            except OSError as error:
                fail(f"{method} {target}: {error}")
                continue
            if got_status != status:
                fail(f"{method} {target}: status {got_status}, not {status}")
            if kind and not got_kind.startswith(kind):
                fail(f"{method} {target}: type {got_kind!r}, not {kind}")
            if body is not None and got_body != body:
                fail(f"{method} {target}: {len(got_body)} bytes, not the file's {len(body)}")
    outputs = {}
    errors = host.finish(120)
    if host.process.returncode != 0:
        fail(f"the host ended with status {host.process.returncode}: {errors}")
    outputs["host"] = [line for line in host.lines if line.startswith("round ")]
    if joiner is not None:
        try:
            out, errors = joiner.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            joiner.kill()
            out, errors = joiner.communicate()
            fail("the joiner did not end")
        if joiner.returncode != 0:
            fail(f"the joiner ended with status {joiner.returncode}: {errors}")
        outputs["joiner"] = [line for line in out.splitlines() if line.startswith("round ")]
    if joiner is not None:
        if len(outputs["host"]) != 3:
            fail(f"the host printed {len(outputs['host'])} round lines, not 3")
        if outputs["host"] != outputs["joiner"]:
            fail(f"the machines printed other rounds: {outputs['host']} against "
                 f"{outputs['joiner']}")
        print(f"the host served its page on port {port} while two machines played "
              f"{len(outputs['host'])} rounds alike; links {links}", flush=True)

    # A KORVA_WEB_DIR the page cannot come from is said once, and the page comes from the next
    # folder that holds one (none, where the program has no build of the page beside it).
    with open(os.path.join(folder, "a-file"), "w") as file:
        file.write("not a folder\n")
    os.makedirs(os.path.join(folder, "by-hand"))
    with open(os.path.join(folder, "by-hand", "index.html"), "wb") as file:
        file.write(page)
    for given, why in [(os.path.join(folder, "missing"), "no such folder"),
                       (os.path.join(folder, "a-file"), "not a folder"),
                       (folder, "a folder without the page's index.html"),
                       (os.path.join(folder, "by-hand"), "a folder without the build's site.list")]:
        odd = Host(KORVA, dict(env, KORVA_WEB_DIR=given), 2, 1)
        odd.opening()
        said = f'korva: KORVA_WEB_DIR names "{given}", {why}'
        until = time.monotonic() + 5
        while time.monotonic() < until and not any(line.startswith(said) for line in odd.errors):
            time.sleep(0.05)
        told = [line for line in odd.errors if "KORVA_WEB_DIR names" in line]
        if len(told) != 1 or not told[0].startswith(said):
            fail(f"KORVA_WEB_DIR={given}: said {told!r}, not {said!r} once")
        odd.process.kill()
        odd.finish(10)

    # https with a certificate for 127.0.0.1 made here, which the client trusts alone.
    certificate = os.path.join(folder, "host.pem")
    key = os.path.join(folder, "host.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", certificate], check=True, capture_output=True)
    secure = Host(KORVA, env, 2, 1, ["--tls-cert", certificate, "--tls-key", key])
    port, code, links = read_opening(secure.opening())
    if port:
        if not links or not all(link.startswith("https://") and link.endswith(f":{port}/#{code}")
                                for link in links):
            fail(f"the https host's links are not https://ADDRESS:{port}/#{code}: {links!r}")
        trust = ssl.create_default_context(cafile=certificate)
        try:
            status, kind, body = fetch(port, "GET", "/", trust)
            if (status, body) != (200, page) or not kind.startswith("text/html"):
                fail(f"GET / over https: status {status}, type {kind!r}, {len(body)} bytes")
        except (OSError, ssl.SSLError) as error:
            fail(f"GET / over https: {error}")
        try:
            status, _, _ = fetch(port, "GET", "/")
            fail(f"the https host answered plain http with status {status}")
        except (OSError, http.client.HTTPException):
            pass
        print(f"the https host served its page on port {port}; links {links}", flush=True)
    secure.process.kill()
    secure.finish(10)

    # What cannot be used is said before the session opens.
    with open(os.path.join(folder, "junk.pem"), "w") as file:
        file.write("not a certificate\n")
    for what, extra, status, said in [
            ("a certificate that is none", ["--tls-cert", os.path.join(folder, "junk.pem"),
                                            "--tls-key", key], 1, "junk.pem"),
            ("a missing key", ["--tls-cert", certificate, "--tls-key",
                               os.path.join(folder, "missing.key")], 1, "missing.key"),
            ("a certificate alone", ["--tls-cert", certificate], 2,
             "--tls-cert and --tls-key go together")]:
        refused = subprocess.run([KORVA, "--headless", "--host", "--port", "0", *extra], env=env,
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                 timeout=30)
        if refused.returncode != status or said not in refused.stderr:
            fail(f"{what}: status {refused.returncode} (not {status}), said {refused.stderr!r}")
        if "port " in refused.stdout:
            fail(f"{what}: the host opened its session anyway: {refused.stdout!r}")

    if MEASURE and not failures:
        other, seconds = MEASURE[0], float(MEASURE[1])
        with_web = lobby_cpu(KORVA, env, seconds)
        without = lobby_cpu(other, env, seconds)
        print(f"host waiting in the lobby for {seconds:g} s: {with_web * 1000:.0f} ms of CPU "
              f"with the web side listening, {without * 1000:.0f} ms without", flush=True)

sys.exit(1 if failures else 0)
