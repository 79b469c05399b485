// Shared by the browser tests: where the page and the native build are, a static server for
// the page's folder on 127.0.0.1, and a headless Chromium driven through puppeteer-core (the
// machine's own Chromium: never a downloaded one).
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

function folderFromEnvironment(name) {
  const folder = process.env[name];
  if (!folder || !fs.existsSync(folder)) {
    throw new Error(`${name} must name an existing folder (scripts/test sets it), not '${folder}'`);
  }
  return folder;
}

// The page's folder (build-web/site), the native build, the digit files, the committed replays.
export const site = folderFromEnvironment('KORVA_SITE');
export const nativeBuild = folderFromEnvironment('KORVA_NATIVE_BUILD');
export const assets = folderFromEnvironment('KORVA_ASSETS');
export const replays = folderFromEnvironment('KORVA_REPLAYS');

// A fresh folder under the system's temporary folder, removed when this test file's process
// ends, however it ends short of a crash: the tests leave nothing behind.
const scratchFolders = [];
process.on('exit', () => {
  for (const folder of scratchFolders) fs.rmSync(folder, { recursive: true, force: true });
});
export function scratchFolder(prefix) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  scratchFolders.push(folder);
  return folder;
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
  '.korva': 'text/plain',
};

// Serves the page's folder (or a copy of it, `folder`), and the committed replays as if they
// lay in it, as a static host would. Every request's path is kept, so a test can see what the
// page fetched. A test may spoil the folder: `replaced` maps a name to the bytes served for it
// (null: not found), and files in the folder `extra` are served beside the page's. Closing it
// drops the browser's open connections too: the host is gone; `port` brings it back at the
// same address. Names in `stalled` are never answered (until the name is taken out of it).
export function serve({ replaced = {}, extra = null, folder = site, port = 0, stalled = new Set() } = {}) {
  const requests = [];
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    requests.push(url.pathname);
    const name = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
    if (stalled.has(name)) return;
    const candidates = name.includes('/') || name.startsWith('.') ? []
      : [path.join(folder, name), path.join(replays, name)].concat(extra ? [path.join(extra, name)] : []);
    const file = candidates.find((candidate) => fs.existsSync(candidate));
    const spoiled = Object.hasOwn(replaced, name);
    if (request.method !== 'GET' || (spoiled ? replaced[name] === null : !file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
    });
    response.end(spoiled ? replaced[name] : fs.readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(port, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        port: server.address().port,
        requests,
        close: () => new Promise((done) => {
          server.close(done);
          server.closeAllConnections();
        }),
      });
    });
  });
}

function chromiumPath() {
  if (process.env.KORVA_CHROMIUM) return process.env.KORVA_CHROMIUM;
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH (or set KORVA_CHROMIUM)');
}

// A fresh headless Chromium with a profile of its own, thrown away on close; with `display`
// (an X display, ":N") a real window there instead, where the browser itself handles full
// screen and the keys typed on the display, as a player's does. `args` are added to its
// command line, and `cores` (such as '0,1') holds the whole browser to those cores.
export async function launchChromium({ display = null, args: extraArgs = [], cores = null } = {}) {
  const profile = scratchFolder('korva-chromium-');
  let executablePath = chromiumPath();
  if (cores !== null) {
    executablePath = path.join(profile, 'chromium-on-cores');
    fs.writeFileSync(executablePath,
      `#!/bin/sh\nexec taskset -c ${cores} '${chromiumPath()}' "$@"\n`, { mode: 0o755 });
  }
  const args = [
    // Nothing but the page: no calls home, no updates, no sync, no GPU on a machine without one.
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-extensions',
    '--disable-default-apps',
    // The sound is still made and fed, only not played on a device.
    '--mute-audio',
  ];
  // Chromium refuses to start as root with its sandbox; a player's own user keeps it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  args.push(...extraArgs);
  const browser = await puppeteer.launch({
    executablePath, headless: display === null, userDataDir: profile, args,
    env: display === null ? process.env : { ...process.env, DISPLAY: display },
    // A real window is as large as the window system makes it, not an emulated size.
    defaultViewport: display === null ? undefined : null,
    // Without the bar that says the browser is driven by a program, which takes its height from
    // the page even in full screen.
    ignoreDefaultArgs: display === null ? [] : ['--enable-automation'],
  });
  return {
    browser,
    close: async () => {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page in a window of its own (tabs behind another tab are hidden, and a hidden page gets
// neither animation frames nor timely timers), sized so the game's screen fits twice over.
// Page errors are kept in `errors`.
export async function openPage(browser, errors = []) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setViewport({ width: 1300, height: 1020 });
  return page;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Until no new picture has reached the canvas for `quietMs`: the game is waiting for a key.
export async function untilQuiet(page, quietMs = 700, timeoutMs = 20000) {
  const start = Date.now();
  let last = await page.evaluate(() => korva.pictures);
  let since = Date.now();
  while (Date.now() - since < quietMs) {
    if (Date.now() - start >= timeoutMs) throw new Error('the page never went quiet');
    await sleep(50);
    const now = await page.evaluate(() => korva.pictures);
    if (now !== last) {
      last = now;
      since = Date.now();
    }
  }
}

// Percent of one core the tab's renderer process used over `ms`, as Chromium counts it.
export async function rendererCpu(page, ms) {
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const processTime = async () => (await session.send('Performance.getMetrics')).metrics
    .find((metric) => metric.name === 'ProcessTime').value;
  const cpuBefore = await processTime();
  const wallBefore = performance.now();
  await sleep(ms);
  const cpu = await processTime() - cpuBefore;
  const wall = (performance.now() - wallBefore) / 1000;
  await session.detach();
  return (100 * cpu) / wall;
}

// Measured figures, printed for the reader and kept beside the page's folder.
export function noteFigures(name, figures) {
  console.log(`figures of ${name}: ${JSON.stringify(figures)}`);
  const file = path.join(path.dirname(site), 'browser-figures.json');
  // Test files, and the cases of one file, run side by side: each adds its figures to what the
  // others wrote, one at a time (the lock is a folder, made or not at once), and the file is
  // replaced whole, so none ever reads it half written.
  const lock = `${file}.lock`;
  for (let tries = 0; ; tries++) {
    try {
      fs.mkdirSync(lock);
      break;
    } catch (error) {
      if (error.code !== 'EEXIST' || tries >= 500) throw error;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 10);
    }
  }
  try {
    const all = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
    all[name] = { ...all[name], ...figures };
    const written = `${file}.${process.pid}`;
    fs.writeFileSync(written, JSON.stringify(all, null, 2) + '\n');
    fs.renameSync(written, file);
  } finally {
    fs.rmdirSync(lock);
  }
}
