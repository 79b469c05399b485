// How long a browser machine's steering key takes to show on a windowed host's screen, on
// 127.0.0.1. The host runs in a window on an X display (DISPLAY), a headless Chromium tab joins
// it and steers rider 2 (green) with turns at its own times, taken in the page by a listener
// ahead of the game's; screen_watch (built from screen_watch.c beside this) grabs the host's
// window every millisecond or so and says where its new green pixels lie, and a turn is seen at
// the first picture whose new green pixels leave the line the rider was on.
// Run with the browser tests' environment (KORVA_SITE, KORVA_NATIVE_BUILD, KORVA_ASSETS,
// KORVA_REPLAYS) and SCREEN_WATCH naming the built watcher:
//   node scripts/measure/browser_key.mjs [SAMPLES]
import { spawn, execFileSync } from 'node:child_process';
import path from 'node:path';
import { assets, launchChromium, nativeBuild, site, sleep } from '../../tests/web/browser.mjs';
import { openTab } from '../../tests/web/network.mjs';

const samples = Number(process.argv[2] ?? 20);
const display = process.env.DISPLAY;
if (!display || !process.env.SCREEN_WATCH) throw new Error('DISPLAY and SCREEN_WATCH must be set');

const host = spawn(path.join(nativeBuild, 'korva'), ['--host', '--port', '0', '--window', '--seed', '3'], {
  env: { ...process.env, KORVA_DATA_DIR: assets, KORVA_WEB_DIR: site, SDL_AUDIODRIVER: 'dummy',
    SDL_RENDER_DRIVER: 'software' },
  stdio: ['ignore', 'pipe', 'inherit'],
});
let said = '';
host.stdout.setEncoding('utf8');
host.stdout.on('data', (text) => { said += text; });
while (!/^code /m.test(said)) await sleep(50);
const port = Number(said.match(/^port (\d+)/m)[1]);
const code = said.match(/^code (\S+)/m)[1];
await sleep(500);
const window = execFileSync('xdotool', ['search', '--sync', '--pid', String(host.pid)],
  { encoding: 'utf8' }).trim().split('\n').at(-1);

const frames = [];  // {at, x, y, n}: each changed picture's new green pixels
const watch = spawn(process.env.SCREEN_WATCH, [window, '3600', 'green', '120'],
  { stdio: ['ignore', 'pipe', 'inherit'] });
let rest = '';
watch.stdout.setEncoding('utf8');
watch.stdout.on('data', (text) => {
  rest += text;
  const lines = rest.split('\n');
  rest = lines.pop();
  for (const line of lines) {
    const [at, x, y, n] = line.split(' ').map(Number);
    if (n > 0) frames.push({ at, x, y, n });
  }
});

const { browser, close } = await launchChromium();
const tab = await openTab(browser, { port, code }, {
  first: () => {
    window.keyTimes = [];
    window.addEventListener('keydown', (event) => { window.keyTimes.push([event.key, Date.now()]); }, true);
  },
});
await sleep(3000);
await tab.keyboard.press('x');  // ends the title for everyone

// The rider's way in the last 60 ms before `at`: its last place and the unit step it was
// making, from the first and last pictures then.
function wayBefore(at) {
  const recent = frames.filter((f) => f.at <= at && f.at > at - 60);
  if (recent.length < 2) return null;
  const a = recent[0];
  const b = recent.at(-1);
  const length = Math.hypot(b.x - a.x, b.y - a.y);
  if (length < 1) return null;
  return { x: b.x, y: b.y, dx: (b.x - a.x) / length, dy: (b.y - a.y) / length };
}

const delays = [];
let straightNoise = 0;  // the farthest a picture strayed from the line before any key
let misses = 0;
let idle = 0;
while (delays.length < samples && misses < 60) {
  await sleep(250 + Math.random() * 150);
  const way = wayBefore(Date.now());
  if (!way) {
    // Between rounds, or the green rider is out: any key carries on from a report.
    if (++idle % 8 === 0) await tab.keyboard.press('x');
    continue;
  }
  // A turn toward the arena's middle, square to the way it was going ("up" and "down" run
  // slanted on the screen, left and right plainly across).
  const across = Math.abs(way.dy) < 0.3;
  const key = across ? (way.y > 170 ? 'i' : 'k') : (way.x + way.y < 485 ? 'l' : 'j');
  for (const f of frames.filter((f) => f.at <= Date.now() && f.at > Date.now() - 60)) {
    straightNoise = Math.max(straightNoise, Math.abs((f.x - way.x) * way.dy - (f.y - way.y) * way.dx));
  }
  await tab.keyboard.press(key);
  const pressedAt = (await tab.evaluate(() => window.keyTimes.at(-1)))[1];
  await sleep(200);
  // The first picture after the key whose new pixels lie off the line the rider was on.
  const off = frames.find((f) => f.at > pressedAt &&
    Math.abs((f.x - way.x) * way.dy - (f.y - way.y) * way.dx) > 2.5);
  const straightOn = frames.some((f) => f.at > pressedAt);
  if (off && off.at - pressedAt < 190) delays.push(off.at - pressedAt);
  else ++misses;
  if (!straightOn) ++idle;
}

delays.sort((a, b) => a - b);
// How often the host's picture changed while the green rider rode: its refresh, as seen.
const gaps = frames.slice(1).map((f, i) => f.at - frames[i].at).filter((g) => g < 100).sort((a, b) => a - b);
const pictureEvery = gaps[Math.floor(gaps.length / 2)];
const median = delays.length % 2 ? delays[(delays.length - 1) / 2]
  : (delays[delays.length / 2 - 1] + delays[delays.length / 2]) / 2;
console.log(JSON.stringify({ delays: delays.map((d) => Math.round(d * 10) / 10), misses, straightNoise, pictureEvery,
  median, worst: delays.at(-1), best: delays[0] }));
await close();
watch.kill('SIGTERM');
host.kill();
process.exit(0);
