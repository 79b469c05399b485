// Network play for the browser tests: the native game as a headless host that serves the page
// (and as a native joiner), tabs opened at the host's own address with its code, and a TCP
// relay of the tests' own that delays what it carries. Everything on 127.0.0.1 only.
import { spawn, spawnSync } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { assets, nativeBuild, openPage, scratchFolder, site, sleep } from './browser.mjs';

const KORVA = path.join(nativeBuild, 'korva');
// The native joiners keep their places in sessions here, never in the user's own state folder.
const STATE = scratchFolder('korva-state-');

// A native machine: its standard output line by line (`lines`), its standard error as text,
// when each stderr line came (`saidAt`: [{line, at: Date.now()}]), and `exited`, which settles
// with its exit status (or the signal that ended it).
function startNative(args) {
  const child = spawn(KORVA, args, {
    env: { ...process.env, KORVA_DATA_DIR: assets, KORVA_WEB_DIR: site, XDG_STATE_HOME: STATE },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const machine = { child, lines: [], errors: '', saidAt: [], listeners: [] };
  const take = (stream, onLine) => {
    let rest = '';
    stream.setEncoding('utf8');
    stream.on('data', (text) => {
      rest += text;
      const parts = rest.split('\n');
      rest = parts.pop();
      for (const line of parts) onLine(line);
    });
  };
  take(child.stdout, (line) => {
    machine.lines.push(line);
    for (const listener of machine.listeners) listener();
  });
  take(child.stderr, (line) => {
    machine.errors += line + '\n';
    machine.saidAt.push({ line, at: Date.now() });
    for (const listener of machine.listeners) listener();
  });
  machine.exited = new Promise((resolve) => {
    child.on('exit', (status, signal) => resolve(status ?? signal));
  });
  machine.roundLines = () => machine.lines.filter((line) => line.startsWith('round '));
  // Settles once `test()` holds of what the machine has said, or fails after `ms`.
  machine.until = (test, ms, what) => new Promise((resolve, reject) => {
    const look = () => {
      if (!test(machine)) return false;
      clearTimeout(timer);
      machine.listeners = machine.listeners.filter((listener) => listener !== look);
      resolve();
      return true;
    };
    const timer = setTimeout(() => {
      machine.listeners = machine.listeners.filter((listener) => listener !== look);
      reject(new Error(`${what} did not come in ${ms} ms; said:\n${machine.lines.join('\n')}\n${machine.errors}`));
    }, ms);
    if (!look()) machine.listeners.push(look);
  });
  machine.kill = (signal = 'SIGTERM') => { if (child.exitCode === null) child.kill(signal); };
  return machine;
}

// `korva --headless --host --port 0 --machines N --rounds R --seed S`, once it has said its
// port and code.
// With `tls` ({certificate, key}: PEM files) the host serves https and wss; `extra` are more
// of its options.
export async function startHost({ machines, rounds, seed = 1, randomKeys = 1, tls = null, extra = [] }) {
  const args = ['--headless', '--host', '--port', '0', '--machines', String(machines),
    '--rounds', String(rounds), '--seed', String(seed)];
  if (randomKeys !== null) args.push('--random-keys', String(randomKeys));
  if (tls) args.push('--tls-cert', tls.certificate, '--tls-key', tls.key);
  args.push(...extra);
  const host = startNative(args);
  await host.until((h) => h.lines.some((l) => l.startsWith('code ')), 10000, 'the port and code');
  host.port = Number(host.lines.find((l) => l.startsWith('port ')).split(' ')[1]);
  host.code = host.lines.find((l) => l.startsWith('code ')).split(' ')[1];
  host.links = host.lines.filter((l) => l.startsWith('link '));
  return host;
}

// `korva --serve` on 127.0.0.1 at a port free a moment before, its links naming 127.0.0.1 (a
// session server's own link names the address players reach it by, which on this machine may
// be no loopback one), once it has said its port. `sessionRounds(code)`: the round lines the
// server played for that session, as it prints them.
export async function startServer(extra = []) {
  const port = await new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port: free } = probe.address();
      probe.close(() => resolve(free));
    });
  });
  const server = startNative(['--serve', '--port', String(port),
    '--public-url', `http://127.0.0.1:${port}`, ...extra]);
  await server.until((s) => s.lines.some((l) => l.startsWith('port ')), 10000, 'the port');
  server.port = Number(server.lines.find((l) => l.startsWith('port ')).split(' ')[1]);
  server.sessionRounds = (code) => server.errors.split('\n')
    .filter((line) => line.startsWith(`korva: session ${code}: round `))
    .map((line) => line.slice(`korva: session ${code}: `.length))
    .filter((line) => / (winner \d|draw) scores /.test(line));
  return server;
}

// `korva --headless --join 127.0.0.1:P --code C --random-keys S` (S null: nobody types).
export function startJoiner(host, randomKeys) {
  const keys = randomKeys === null ? [] : ['--random-keys', String(randomKeys)];
  return startNative(['--headless', '--join', `127.0.0.1:${host.port}`, '--code', host.code,
    ...keys]);
}

// `korva --headless --watch 127.0.0.1:P --code C`.
export function startWatcher(host) {
  return startNative(['--headless', '--watch', `127.0.0.1:${host.port}`, '--code', host.code]);
}

// A tab opened at the host's page on 127.0.0.1 (or `port`, a relay's), joined with its code,
// typing random keys from `randomKeys` (null: nobody types). Its console and errors are kept.
// `first`, when given, runs in the page before any of its own scripts.
// With `watch`, the tab opens the host's link to watch.
export async function openTab(browser, host,
  { randomKeys = null, port = host.port, scheme = 'http', first = null, watch = false } = {}) {
  const errors = [];
  const page = await openPage(browser, errors);
  page.errors = errors;
  if (first) await page.evaluateOnNewDocument(first);
  const query = randomKeys === null ? '' : `?random-keys=${randomKeys}`;
  await page.goto(`${scheme}://127.0.0.1:${port}/${query}#${watch ? 'watch-' : ''}${host.code}`);
  return page;
}

// What a tab's session came to once it ended: its exit status, the end panel's line, its
// round lines and recording.
export async function tabEnding(page, ms) {
  // Looked at from here: a wait in the page longer than the browser protocol's own timeout
  // would fail on that instead.
  const until = Date.now() + ms;
  while (!(await page.evaluate(() => korva.ended.length > 0))) {
    if (Date.now() > until) throw new Error(`the tab's session did not end in ${ms} ms`);
    await sleep(50);
  }
  return page.evaluate(() => ({
    status: korva.ended.at(-1).status,
    line: document.getElementById('end-line').textContent,
    rounds: korva.lines.filter((line) => line.startsWith('round ')),
    errors: korva.errors,
    recording: korva.recording,
  }));
}

export const tabRounds = (page) =>
  page.evaluate(() => korva.lines.filter((line) => line.startsWith('round ')));

// A TCP relay on 127.0.0.1 to `port`, holding every chunk each way for `delayMs` plus or minus
// `jitterMs` (uniform, from a seeded generator) and never reordering a stream. With
// `lossPercent`, it stalls the stream as a lost segment does: with that chance a chunk is held
// one retransmission time more (`stallMs`; by default as a sender's timer would reckon it from
// the link, twice the delay and four times the jitter, at least the 200 ms TCP waits at the
// least), the time doubled for each further loss of the same chunk, and everything behind it
// in the stream waits with it. Counts the bytes each way of the connections that upgrade to the
// game's WebSocket, and the chunks stalled and their added time (`stalls`: {chunks, ms}).
export function startRelay(port, {
  delayMs = 50, jitterMs = 25, seed = 1, lossPercent = 0,
  stallMs = Math.max(200, 2 * delayMs + 4 * jitterMs),
} = {}) {
  let state = seed >>> 0 || 1;
  const random = () => {
    // xorshift32: the same delays for the same seed.
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return state / 0x100000000;
  };
  const delay = () => delayMs + (random() * 2 - 1) * jitterMs;
  const relay = { toHost: 0, fromHost: 0, sockets: new Set(), stalls: { chunks: 0, ms: 0 } };
  // A lost segment's resend: the time the chunk waits for it, 0 when it was not lost.
  const stall = () => {
    if (lossPercent <= 0) return 0;
    let held = 0;
    for (let wait = stallMs; random() * 100 < lossPercent; wait *= 2) held += wait;
    if (held > 0) {
      relay.stalls.chunks++;
      relay.stalls.ms += held;
    }
    return held;
  };
  // One queue each way, let out in order as each chunk falls due: timers alone could swap two
  // chunks due within the same millisecond.
  const carry = (from, to, isPlay, count) => {
    const queue = [];
    let ended = false;
    let timer = null;
    const pump = () => {
      timer = null;
      while (queue.length > 0 && queue[0].due <= Date.now()) {
        if (!to.destroyed) to.write(queue.shift().chunk);
        else queue.shift();
      }
      if (queue.length > 0) timer = setTimeout(pump, queue[0].due - Date.now());
      else if (ended) to.end();
    };
    from.on('data', (chunk) => {
      if (isPlay()) count(chunk.length);
      const due = Math.max(queue.length > 0 ? queue.at(-1).due : 0,
        Date.now() + delay() + stall());
      queue.push({ due, chunk });
      if (timer === null) timer = setTimeout(pump, due - Date.now());
    });
    from.on('end', () => {
      ended = true;
      if (timer === null) pump();
    });
    from.on('error', () => to.destroy());
  };
  const server = net.createServer((browserSide) => {
    const hostSide = net.connect(port, '127.0.0.1');
    relay.sockets.add(browserSide).add(hostSide);
    let play = null;  // whether this connection is the game's WebSocket, once its request came
    browserSide.once('data', (first) => { play = first.toString('latin1').startsWith('GET /play '); });
    const isPlay = () => play === true;
    carry(browserSide, hostSide, isPlay, (n) => { relay.toHost += n; });
    carry(hostSide, browserSide, isPlay, (n) => { relay.fromHost += n; });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      relay.port = server.address().port;
      relay.close = () => {
        for (const socket of relay.sockets) socket.destroy();
        server.close();
      };
      resolve(relay);
    });
  });
}

// A certificate of the test's own for 127.0.0.1 and its key, made with openssl: {certificate,
// key}. A browser takes it only when told to ignore certificate errors.
export function testCertificate() {
  const folder = scratchFolder('korva-tls-');
  const certificate = path.join(folder, 'host.pem');
  const key = path.join(folder, 'host.key');
  const made = spawnSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
    '-keyout', key, '-out', certificate], { encoding: 'utf8' });
  if (made.status !== 0) throw new Error(`openssl made no certificate: ${made.stderr}`);
  return { certificate, key };
}
