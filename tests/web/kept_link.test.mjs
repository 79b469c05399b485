// A replay its host keeps at a short link (/replay/NAME), opened in the page as a player opens
// the link the host printed: the page replays the host's own rounds, its seek bar's Copy link
// while it plays makes a link that needs no host and holds the host's recording, and a name
// the host does not keep (or no name of the host's making) is said in one line. Everything on
// 127.0.0.1.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchChromium, openPage, scratchFolder } from './browser.mjs';
import { linkRecording } from './native.mjs';
import { startHost, startJoiner } from './network.mjs';

const SESSION_MS = 120000;
const GONE = 'korva: this replay is no longer kept by its host (a host keeps one 30 minutes)';
const NO_NAME = 'korva: the replay link is damaged: it names no replay a host keeps';
let chromium;

before(async () => { chromium = await launchChromium(); });
after(async () => { await chromium?.close(); });

async function endPanel(page) {
  await page.waitForFunction(() => korva.ended.length > 0 || !document.getElementById('ended').hidden,
    { timeout: SESSION_MS, polling: 200 });
  return page.evaluate(() => ({
    line: document.getElementById('end-line').textContent,
    details: document.getElementById('end-details').textContent,
    lines: korva.lines,
    runs: korva.runs,
  }));
}

describe('a replay its host keeps at a short link', () => {
  it('replays the host\'s rounds in the page, and its seek bar copies a link that needs no host', async () => {
    const recordFile = path.join(scratchFolder('korva-kept-'), 'host.korva');
    const host = await startHost({ machines: 2, rounds: 2, seed: 11, randomKeys: 5,
      extra: ['--keep-replay', '--record', recordFile] });
    const joiner = startJoiner(host, 6);
    try {
      await host.until((h) => h.lines.some((line) => line.startsWith('replay ')), SESSION_MS,
        'the replay line');
      assert.equal(await joiner.exited, 0, joiner.errors);
      const printed = new URL(host.lines.find((line) => line.startsWith('replay ')).split(' ')[1]);
      assert.match(printed.pathname, /^\/replay\/[0-9A-HJKMNP-TV-Z]{24}$/);
      assert.equal(Number(printed.port), host.port);
      const name = printed.pathname.slice('/replay/'.length);
      const hostRounds = host.roundLines();
      assert.ok(hostRounds.length >= 2, host.lines.join('\n'));

      const errors = [];
      const page = await openPage(chromium.browser, errors);
      // The link as printed, on the loopback address.
      await page.goto(`http://127.0.0.1:${host.port}${printed.pathname}`);
      assert.equal(page.url(), `http://127.0.0.1:${host.port}/?kept=${name}`);
      // While it plays: the bar's own Copy link.
      await page.waitForFunction(() => korva.replayBar.state.shown && korva.ended.length === 0,
        { timeout: SESSION_MS, polling: 100 });
      await page.click('#replay-copy-link');
      await page.waitForFunction(() => korva.copiedLink !== null, { timeout: 10000 });
      const copied = await page.evaluate(() => ({
        link: korva.copiedLink,
        shown: !document.getElementById('replay-link-text').hidden,
        field: document.getElementById('replay-link-text').value,
        button: document.getElementById('replay-copy-link').textContent,
      }));
      assert.ok(copied.link.startsWith(`http://127.0.0.1:${host.port}/#replay=`), copied.link);
      // Copied, or where the browser withholds its clipboard, shown to copy.
      assert.ok(copied.button === 'Link copied' || (copied.shown && copied.field === copied.link),
        JSON.stringify(copied));
      const ending = await endPanel(page);
      assert.equal(ending.line, 'The replay has ended.');
      assert.deepEqual(ending.lines.filter((line) => line.startsWith('round ')), hostRounds);
      // The copied link holds exactly the host's recording file.
      const desktop = linkRecording(copied.link);
      assert.equal(desktop.status, 0, desktop.errors);
      assert.equal(desktop.text, fs.readFileSync(recordFile, 'utf8'));
      await page.browserContext().close();
      assert.deepEqual(errors, []);

      // Names the host does not keep, and names no host makes, each in one line, nothing run.
      const cases = [
        { query: `?kept=${name.slice(1)}${name[0] === 'A' ? 'B' : 'A'}`, line: GONE },
        { query: `?kept=${name.toLowerCase()}`, line: NO_NAME },
        { query: `?kept=${encodeURIComponent('../korva.wasm')}`, line: NO_NAME },
        { query: '?kept=', line: NO_NAME },
      ];
      for (const { query, line } of cases) {
        const refusedErrors = [];
        const refused = await openPage(chromium.browser, refusedErrors);
        await refused.goto(`http://127.0.0.1:${host.port}/${query}`);
        assert.deepEqual(await endPanel(refused),
          { line: 'This recording cannot be played.', details: line, lines: [], runs: 0 }, query);
        await refused.browserContext().close();
        assert.deepEqual(refusedErrors, [], query);
      }
    } finally {
      joiner.kill();
      host.kill();
    }
    // A stop ends the keeping, with the session's own status.
    assert.equal(await host.exited, 0, host.errors);
  });
});
