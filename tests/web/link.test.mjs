// Recordings in links: `korva --share` for every committed recording opened in the page, which
// replays it at once with the native headless replay's round lines and offers it as a file; the
// page's own Copy link, read back by the desktop; and damaged links, in the page's own reader in
// a loop and opened as a page, each refused in one line.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchChromium, openPage, replays, serve } from './browser.mjs';
import { linkRecording, replayHeadless, shareLink } from './native.mjs';

const REPLAY_TIMEOUT_MS = 120000;
const CUT_SHORT = 'korva: the replay link is cut short: copy the whole link';
const DAMAGED = 'korva: the replay link is damaged: it is not one the game made';
let server;
let chromium;

before(async () => {
  server = await serve();
  chromium = await launchChromium();
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

async function untilEnded(page) {
  await page.waitForFunction(() => korva.ended.length === 1,
    { timeout: REPLAY_TIMEOUT_MS, polling: 200 });
  return page.evaluate(() => ({
    status: korva.ended[0].status, lines: korva.lines, errors: korva.errors,
    endLine: document.getElementById('end-line').textContent,
    details: document.getElementById('end-details').textContent,
    save: !document.getElementById('save').hidden,
    saveName: document.getElementById('save').download,
    copy: !document.getElementById('copy-link').hidden,
  }));
}

// The bytes the page's Save button offers.
function savedBytes(page) {
  return page.evaluate(async () => {
    const response = await fetch(document.getElementById('save').href);
    return new TextDecoder().decode(await response.arrayBuffer());
  });
}

describe('a recording in a link', () => {
  const recordings = fs.readdirSync(replays).filter((name) => name.endsWith('.korva')).sort();

  it('replays at once in the page with the native replay\'s lines, and is offered as a file', async () => {
    assert.ok(recordings.length >= 5);
    await Promise.all(recordings.map(async (name) => {
      const file = path.join(replays, name);
      const shared = shareLink(file, server.url);
      assert.equal(shared.status, 0, shared.errors);
      assert.equal(shared.lines.length, 1);
      const errors = [];
      const page = await openPage(chromium.browser, errors);
      await page.goto(shared.lines[0]);
      const result = await untilEnded(page);
      const native = replayHeadless(file);
      assert.deepEqual({ name, status: result.status, lines: result.lines },
        { name, status: native.status, lines: native.lines });
      assert.equal(result.endLine, 'The replay has ended.');
      assert.equal(result.details, native.lines.join('\n'));
      assert.ok(result.save && result.copy, name);
      assert.equal(result.saveName, 'korva-replay.korva');
      assert.equal(await savedBytes(page), fs.readFileSync(file, 'utf8'), name);
      await page.browserContext().close();
      assert.deepEqual(errors, []);
    }));
  });

  it('is made by the page\'s Copy link, and reads back on the desktop as the same recording', async () => {
    const file = path.join(replays, 'keys.korva');
    const errors = [];
    const page = await openPage(chromium.browser, errors);
    await page.goto(`${server.url}?replay=keys.korva`);
    await untilEnded(page);
    await page.click('#copy-link');
    await page.waitForFunction(() => korva.copiedLink !== null, { timeout: 5000 });
    const copied = await page.evaluate(() => korva.copiedLink);
    assert.ok(copied.startsWith(`${server.url}#replay=`), copied);
    // Over plain http from another address the clipboard is withheld: the link is shown.
    const desktop = linkRecording(copied);
    assert.equal(desktop.status, 0, desktop.errors);
    assert.equal(desktop.text, fs.readFileSync(file, 'utf8'));
    // And the page's own link replays in the page as the file did.
    const again = await openPage(chromium.browser, errors);
    await again.goto(copied);
    const result = await untilEnded(again);
    assert.deepEqual(result.lines, replayHeadless(file).lines);
    await page.browserContext().close();
    await again.browserContext().close();
    assert.deepEqual(errors, []);
  });

  it('refuses two thousand damaged links in one line each, and never hangs', async () => {
    const links = recordings.map((name) => shareLink(path.join(replays, name), server.url).lines[0]);
    const errors = [];
    const page = await openPage(chromium.browser, errors);
    await page.goto(server.url + '?replay=none-such.korva');
    await page.waitForFunction(() => window.korvaLink !== undefined);
    const outcome = await page.evaluate(async (wholeLinks, cut, damaged) => {
      const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
      // The same small generator every run, so a failure names a link that fails again.
      let seed = 2029;
      const pick = (below) => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed % below;
      };
      const faults = [];
      const wholes = await Promise.all(wholeLinks.map((link) => korvaLink.recordingFromLink(link)));
      let cutShort = 0;
      for (let i = 0; i < 2000; i++) {
        const which = pick(wholeLinks.length);
        const whole = wholeLinks[which];
        const first = whole.indexOf('#replay=') + '#replay='.length;
        const at = first + pick(whole.length - first);
        const kind = i % 5;
        let link;
        if (kind === 0) link = whole.slice(0, at);
        else if (kind === 1) {
          let other = whole[at];
          while (other === whole[at]) other = alphabet[pick(alphabet.length)];
          link = whole.slice(0, at) + other + whole.slice(at + 1);
        } else if (kind === 2) link = whole.slice(0, at) + whole.slice(at + 1);
        else if (kind === 3) link = whole.slice(0, at) + whole[at] + whole.slice(at);
        else if (at + 1 < whole.length && whole[at] !== whole[at + 1]) {
          link = whole.slice(0, at) + whole[at + 1] + whole[at] + whole.slice(at + 2);
        } else link = whole.slice(0, at) + (whole[at] === 'A' ? 'B' : 'A') + whole.slice(at + 1);
        const read = await Promise.race([korvaLink.recordingFromLink(link),
          new Promise((resolve) => setTimeout(() => resolve('hung'), 5000))]);
        if (read === 'hung') {
          faults.push({ i, link, read });
        } else if (read.refused) {
          if (read.refused !== cut && read.refused !== damaged) faults.push({ i, link, read });
          if (kind === 0) {
            cutShort++;
            if (read.refused !== cut) faults.push({ i, link, read });
          }
        } else {
          // Only a change to the last character's spare bits leaves the same bytes.
          const same = read.bytes.length === wholes[which].bytes.length &&
            read.bytes.every((byte, j) => byte === wholes[which].bytes[j]);
          if (!same || at !== link.length - 1) faults.push({ i, link, read: 'passed' });
        }
      }
      return { faults, cutShort };
    }, links, CUT_SHORT, DAMAGED);
    assert.deepEqual(outcome.faults, []);
    assert.equal(outcome.cutShort, 400);
    await page.browserContext().close();
    assert.deepEqual(errors, []);
  });

  it('that is cut or damaged says so on the page in one line, and offers to play', async () => {
    const whole = shareLink(path.join(replays, 'keys.korva'), server.url).lines[0];
    // Past the header, in the stream itself.
    const middle = Math.floor((whole.indexOf('#replay=') + whole.length) / 2) + 20;
    for (const [link, line] of [
      [whole.slice(0, whole.length - 7), CUT_SHORT],
      [whole.slice(0, middle) + (whole[middle] === 'x' ? 'y' : 'x') + whole.slice(middle + 1), DAMAGED],
      [`${server.url}#replay=`, CUT_SHORT],
    ]) {
      const errors = [];
      const page = await openPage(chromium.browser, errors);
      await page.goto(link);
      await page.waitForFunction(() => !document.getElementById('ended').hidden, { timeout: 10000 });
      const shown = await page.evaluate(() => ({
        endLine: document.getElementById('end-line').textContent,
        details: document.getElementById('end-details').textContent,
        play: !document.getElementById('play').hidden,
        runs: korva.runs,
      }));
      assert.deepEqual(shown, { endLine: 'This recording cannot be played.', details: line, play: true, runs: 0 });
      await page.browserContext().close();
      assert.deepEqual(errors, []);
    }
  });
});
