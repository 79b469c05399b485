// Full screen as a player has it: a real Chromium window on a virtual X display with a window
// manager, keys typed on
// the display (not sent into the page), so the browser's own handling of Escape is in play.
// Where the page may keep Escape (Keyboard Lock), one Escape ends the game; where it may not,
// the bar says so, the first Escape leaves full screen and the next ends the game.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import { launchChromium, noteFigures, serve, sleep } from './browser.mjs';

const SCREEN = { width: 1280, height: 800 };
const have = (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;
const missing = ['Xvfb', 'openbox', 'xdotool'].filter((tool) => !have(tool));
const figures = {};
let xvfb;
let windowManager;
let display;
let server;
let chromium;

// A display of its own: Xvfb picks a free number and writes it to the pipe it is given.
function startDisplay() {
  return new Promise((resolve, reject) => {
    xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`,
      '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
}

function typeOnDisplay(key) {
  const typed = spawnSync('xdotool', ['key', key], { env: { ...process.env, DISPLAY: display } });
  assert.equal(typed.status, 0, String(typed.stderr));
}

before(async () => {
  if (missing.length > 0) return;
  display = await startDisplay();
  // A window manager, as a desktop has: without one the window keeps its size in full screen.
  windowManager = spawn('openbox', [], { stdio: 'ignore', env: { ...process.env, DISPLAY: display } });
  await sleep(500);
  server = await serve();
  chromium = await launchChromium({ display });
});

after(async () => {
  noteFigures('fullScreen', figures);
  await chromium?.close();
  await server?.close();
  windowManager?.kill();
  xvfb?.kill();
});

// A session under way in full screen, entered by the page's own button.
async function roundInFullScreen(withoutKeyboardLock) {
  const context = await chromium.browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (withoutKeyboardLock) {
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(Navigator.prototype, 'keyboard', { get: () => undefined });
    });
  }
  await page.goto(server.url);
  await page.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
  await page.keyboard.press('Enter');
  await sleep(300);
  await page.click('#full-screen');
  await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 3000 });
  await sleep(500);
  return { page, errors };
}

const state = (page) => page.evaluate(() => ({
  full: document.fullscreenElement !== null, ended: korva.ended.length,
}));

describe('full screen', { skip: missing.length > 0 && `no ${missing.join(' or ')} on this machine` }, () => {
  it('fills the screen and ends the game at one Escape where the page may keep it', async () => {
    const { page, errors } = await roundInFullScreen(false);
    await sleep(500);
    const box = await page.$eval('#view', (view) => view.getBoundingClientRect().toJSON());
    figures.scaleAt1280x800FullScreen = +(box.height / 480).toFixed(3);
    assert.deepEqual([box.width, box.height], [Math.round(SCREEN.height * 4 / 3), SCREEN.height]);
    typeOnDisplay('Escape');
    await page.waitForFunction(() => korva.ended.length === 1, { timeout: 3000 });
    assert.match(await page.evaluate(() => korva.recording), /^\d+ esc$/m);
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });

  it('says in its bar that the next Escape ends the game where the page may not keep it', async () => {
    const { page, errors } = await roundInFullScreen(true);
    assert.match(await page.$eval('#hint', (hint) => hint.textContent),
      /in full screen, Escape leaves full screen and the next Escape ends the game/);
    typeOnDisplay('Escape');
    await sleep(800);
    assert.deepEqual(await state(page), { full: false, ended: 0 });
    typeOnDisplay('Escape');
    await page.waitForFunction(() => korva.ended.length === 1, { timeout: 3000 });
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });
});
