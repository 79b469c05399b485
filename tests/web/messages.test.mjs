// What the page says when it cannot do what was asked, and recordings from the player's own
// disk: a browser without WebAssembly and a missing or damaged program each get one clear line
// and no button that cannot work; a damaged recording gets the native game's own message; a
// recording opened by the button or dropped on the page replays as the native game replays it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  assets, launchChromium, nativeBuild, openPage, replays, scratchFolder, serve,
} from './browser.mjs';
import { replayHeadless } from './native.mjs';

let chromium;

before(async () => {
  chromium = await launchChromium();
});

after(async () => {
  await chromium?.close();
});

// Opens the page (served with `spoil`, `prepare` run in it before its scripts, `act` after it
// loaded) and gives what its end panel shows once it shows, and `close` for the page and server.
async function endPanel({ spoil = {}, prepare = null, query = '', act = null } = {}) {
  const server = await serve(spoil);
  const errors = [];
  const page = await openPage(chromium.browser, errors);
  const close = async () => {
    await page.browserContext().close();
    await server.close();
  };
  try {
    if (prepare) await page.evaluateOnNewDocument(prepare);
    await page.goto(server.url + query);
    if (act) await act(page);
    await page.waitForFunction(() => !document.getElementById('ended').hidden, { timeout: 60000 });
    const shown = await page.evaluate(() => ({
      line: document.getElementById('end-line').textContent,
      details: document.getElementById('end-details').textContent,
      buttons: [...document.querySelectorAll('#ended button, #ended a')]
        .filter((button) => !button.hidden).map((button) => button.textContent),
      text: document.body.innerText,
      canOpen: !document.getElementById('open').hidden,
      lines: korva.lines,
    }));
    return { ...shown, errors, page, close };
  } catch (error) {
    await close();
    throw error;
  }
}

describe('a browser or folder that cannot run the game', () => {
  const cases = [
    { name: 'no WebAssembly', prepare: () => { delete window.WebAssembly; },
      line: 'This browser cannot run the game: it has no WebAssembly.' },
    { name: 'korva.wasm missing', spoil: { replaced: { 'korva.wasm': null } },
      line: 'The game cannot start: korva.wasm is missing from this folder.' },
    { name: 'korva.wasm damaged', spoil: { replaced: { 'korva.wasm': Buffer.from('<html>not found</html>') } },
      line: 'The game cannot start: korva.wasm is damaged (it is not a program this browser can run).' },
    { name: 'korva.wasm cut short', spoil: { replaced: {
      'korva.wasm': fs.readFileSync(path.join(process.env.KORVA_SITE, 'korva.wasm')).subarray(0, 100000),
    } }, line: 'The game cannot start: korva.wasm is damaged (it is not a program this browser can run).' },
  ];
  for (const { name, spoil, prepare, line } of cases) {
    it(`says so in one line, with no stack trace and no button, for ${name}`, async () => {
      const shown = await endPanel({ spoil, prepare });
      assert.deepEqual({ line: shown.line, details: shown.details, buttons: shown.buttons },
        { line, details: '', buttons: [] });
      assert.doesNotMatch(shown.text, /\bat \S+:\d+|Error:|\.js:\d+/);
      assert.equal(shown.canOpen, false, 'a recording cannot be replayed without the program');
      assert.deepEqual(shown.errors, []);
      await shown.close();
    });
  }
});

describe('a page whose own scripts do not all arrive or run', () => {
  const cases = [
    { name: 'page_view.js missing', spoil: { replaced: { 'page_view.js': null } },
      line: /^The page could not load page_view\.js from its server\.$/ },
    { name: 'page.js missing', spoil: { replaced: { 'page.js': null } },
      line: /^The page could not load page\.js from its server\.$/ },
    { name: 'page_access.js cut short', spoil: { replaced: { 'page_access.js': Buffer.from('(function () {') } },
      line: /^The page could not run page_access\.js in this browser \(SyntaxError: .*; it could not run page\.js in this browser \(/ },
    { name: 'page_controls.js never coming', spoil: { stalled: new Set(['page_controls.js']) },
      line: /^The page is still waiting for page_controls\.js from its server\.$/ },
  ];
  for (const { name, spoil, line } of cases) {
    it(`says which and offers Try again, which loads the page once it can, for ${name}`, async () => {
      const server = await serve(spoil);
      const page = await openPage(chromium.browser);
      // A script that never comes holds the page's loading for ever: not waited for.
      const loading = page.goto(server.url).catch(() => {});
      const startedAt = Date.now();
      await page.waitForFunction(() => !document.getElementById('load-trouble').hidden,
        { timeout: 15000 });
      const shown = await page.evaluate(() => ({
        line: document.getElementById('load-line').textContent,
        button: document.getElementById('load-again').textContent,
        status: document.getElementById('status').textContent,
        focused: document.activeElement.id,
      }));
      assert.match(shown.line, line);
      assert.deepEqual([shown.button, shown.status, shown.focused], ['Try again', 'Stopped', 'load-again']);
      // A file that failed is said as the page finishes loading; one that never comes, after a
      // few seconds.
      assert.ok(Date.now() - startedAt < (spoil.stalled ? 12000 : 3000), `${Date.now() - startedAt} ms`);
      // The host has its files again: Try again loads the page, which plays.
      for (const file of Object.keys(spoil.replaced || {})) delete spoil.replaced[file];
      spoil.stalled?.clear();
      await Promise.all([page.waitForNavigation(), page.click('#load-again')]);
      await loading;
      await page.waitForFunction(() => window.korva && korva.firstPictureAt !== null,
        { timeout: 10000 });
      assert.equal(await page.$eval('#load-trouble', (panel) => panel.hidden), true);
      await page.browserContext().close();
      await server.close();
    });
  }
  it('says nothing of the kind on a page that loads', async () => {
    const server = await serve();
    const page = await openPage(chromium.browser);
    await page.goto(server.url);
    await page.waitForFunction(() => korva.firstPictureAt !== null);
    await new Promise((resolve) => setTimeout(resolve, 8500));
    assert.equal(await page.$eval('#load-trouble', (panel) => panel.hidden), true);
    await page.browserContext().close();
    await server.close();
  });
});

describe('a damaged recording', () => {
  const folder = scratchFolder('korva-damaged-');
  const damaged = {
    'not-a-recording.korva': 'hello\n',
    'cut-short.korva': 'korva-replay 1 game 1.0.0\nseed\n',
    'bad-key.korva': 'korva-replay 1 game 1.0.0\nseed 3\ntitle 0.00\nround 1\n2 nokey ab926086\n',
  };
  for (const [name, text] of Object.entries(damaged)) fs.writeFileSync(path.join(folder, name), text);

  // The native game, given the bare name in the folder the file lies in.
  const native = (name) => {
    const result = spawnSync(path.join(nativeBuild, 'korva'), ['--replay', name, '--headless'],
      { cwd: folder, encoding: 'utf8', env: { ...process.env, KORVA_DATA_DIR: assets } });
    return { status: result.status, message: result.stderr.trim() };
  };

  for (const name of Object.keys(damaged)) {
    it(`gets the native game's message, naming ${name} as given, and no Watch again`, async () => {
      const expected = native(name);
      assert.equal(expected.status, 1);
      assert.match(expected.message, new RegExp(`^korva: "${name.replace('.', '\\.')}"`));
      const shown = await endPanel({ spoil: { extra: folder }, query: `?replay=${name}` });
      assert.deepEqual({ line: shown.line, details: shown.details, buttons: shown.buttons },
        { line: 'This recording cannot be played.', details: expected.message, buttons: ['Play'] });
      await shown.close();
    });
  }
});

describe('a recording from the player\'s disk', () => {
  const name = 'draw.korva';
  const file = path.join(replays, name);
  const expected = replayHeadless(file);

  it('replays from the open button as the native game does, then offers both ways on', async () => {
    const shown = await endPanel({
      act: async (page) => {
        await page.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
        const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open')]);
        await chooser.accept([file]);
      },
    });
    assert.deepEqual({ line: shown.line, lines: shown.lines, buttons: shown.buttons },
      { line: 'The replay has ended.', lines: expected.lines, buttons: ['Watch again', 'Play', 'Copy link'] });
    assert.deepEqual(shown.errors, []);
    // Play starts a game on the same page.
    await shown.page.click('#play');
    // Runs: the title's, the replay's, and the game's.
    await shown.page.waitForFunction(() => korva.runs === 3 && document.getElementById('ended').hidden &&
      document.getElementById('status').textContent === 'Playing', { timeout: 5000 });
    await shown.close();
  });

  it('replays when dropped on the page', async () => {
    const text = fs.readFileSync(file, 'utf8');
    const shown = await endPanel({
      act: async (page) => {
        await page.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
        await page.evaluate((dropped, named) => {
          const transfer = new DataTransfer();
          transfer.items.add(new File([dropped], named, { type: 'text/plain' }));
          const stage = document.getElementById('stage');
          for (const type of ['dragenter', 'dragover', 'drop']) {
            stage.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
          }
        }, text, name);
        await page.waitForFunction(() => document.getElementById('status').textContent === 'Replaying draw.korva');
      },
    });
    assert.deepEqual({ line: shown.line, lines: shown.lines },
      { line: 'The replay has ended.', lines: expected.lines });
    await shown.close();
  });

  it('on a replay page, Play leaves the replay for a game', async () => {
    const shown = await endPanel({ query: '?replay=bonus.korva' });
    assert.deepEqual(shown.buttons, ['Watch again', 'Play', 'Copy link']);
    await Promise.all([shown.page.waitForNavigation(), shown.page.click('#play')]);
    assert.equal(new URL(shown.page.url()).search, '');
    await shown.page.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
    await shown.close();
  });
});
