// Recorded sessions replayed in the page, paced as they were played, against the native
// headless replay: the same round lines, checksums included, and the same exit status. Each
// committed recording plays in a tab of its own, all at once.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchChromium, openPage, replays, serve, sleep } from './browser.mjs';
import { replayHeadless } from './native.mjs';

// The longest committed recording takes about 50 s: its rounds, count-ups and flashes.
const REPLAY_TIMEOUT_MS = 120000;
let server;
let chromium;

// Opens the page on `?replay=NAME` and resolves with what it printed once the run has ended.
async function replayInPage(name, whileRunning = async () => {}) {
  const errors = [];
  const page = await openPage(chromium.browser, errors);
  await page.goto(`${server.url}?replay=${encodeURIComponent(name)}`);
  await page.waitForFunction(() => korva.runs === 1, { timeout: 5000 });
  await whileRunning(page);
  await page.waitForFunction(() => korva.ended.length === 1,
    { timeout: REPLAY_TIMEOUT_MS, polling: 200 });
  const result = await page.evaluate(() => ({
    status: korva.ended[0].status, lines: korva.lines, errors: korva.errors,
    endLine: document.getElementById('end-line').textContent,
    details: document.getElementById('end-details').textContent,
  }));
  await page.browserContext().close();
  assert.deepEqual(errors, []);
  return result;
}

before(async () => {
  server = await serve();
  chromium = await launchChromium();
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

describe('a recording replayed in the page', () => {
  const recordings = fs.readdirSync(replays).filter((name) => name.endsWith('.korva')).sort();

  it('gives the native headless replay\'s round lines for every committed recording', async () => {
    assert.ok(recordings.length >= 5, `only ${recordings} to replay`);
    const results = await Promise.all(recordings.map((name) => replayInPage(name)));
    recordings.forEach((name, i) => {
      const native = replayHeadless(path.join(replays, name));
      assert.equal(native.status, 0, `${name}: ${native.errors}`);
      assert.deepEqual({ name, status: results[i].status, lines: results[i].lines },
        { name, status: native.status, lines: native.lines });
      assert.equal(results[i].endLine, 'The replay has ended.');
      // The page shows the rounds' lines to the viewer.
      assert.equal(results[i].details, native.lines.join('\n'));
    });
  });

  it('ends at Escape, the only key a replay takes from the viewer', async () => {
    const result = await replayInPage('computer-only.korva', async (page) => {
      await page.waitForFunction(() => korva.pictures > 0);
      await page.keyboard.press('w');
      await page.keyboard.press('ArrowUp');
      await sleep(1500);
      await page.keyboard.press('Escape');
    });
    assert.equal(result.status, 0);
    assert.deepEqual(result.lines, []);
  });

  it('says in one line what was given and why when the name is refused or the file missing', async () => {
    const cases = [
      { name: 'nothing-here.korva', line: 'korva: "nothing-here.korva": cannot be opened: no such file in this folder' },
      { name: '../CMakeLists.txt', line: 'korva: "../CMakeLists.txt": cannot be opened: only a file name in this folder' },
      { name: 'https://example.com/a.korva',
        line: 'korva: "https://example.com/a.korva": cannot be opened: only a file name in this folder' },
    ];
    for (const { name, line } of cases) {
      const errors = [];
      const page = await openPage(chromium.browser, errors);
      await page.goto(`${server.url}?replay=${encodeURIComponent(name)}`);
      await page.waitForFunction(() => !document.getElementById('ended').hidden, { timeout: 5000 });
      const shown = await page.evaluate(() => ({
        line: document.getElementById('end-line').textContent,
        details: document.getElementById('end-details').textContent,
        buttons: [...document.querySelectorAll('#ended button, #ended a')]
          .filter((button) => !button.hidden).map((button) => button.textContent),
        runs: korva.runs,
      }));
      assert.deepEqual(shown, { line: 'This recording cannot be played.', details: line, buttons: ['Play'], runs: 0 });
      await page.browserContext().close();
      assert.deepEqual(errors, []);
    }
    assert.doesNotMatch(server.requests.join(' '), /CMakeLists|nothing-here.*nothing-here/);
  });
});
