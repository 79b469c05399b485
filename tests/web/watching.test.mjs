// Tabs and desktops that watch a network session the native game hosts, by the host's watch
// link: any number of them, each playing the host's rounds from the session's start, never
// waited for, with a recording that replays natively; and a tab closed and opened again (or
// reloaded) that comes back to its place with its number, by the token kept in the browser.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchChromium, sleep } from './browser.mjs';
import { recordingFile, replayHeadless } from './native.mjs';
import {
  openTab, startHost, startJoiner, startWatcher, tabEnding, tabRounds,
} from './network.mjs';

const ROUND_MS = 60000;
let chromium;
const cleanups = [];

before(async () => {
  chromium = await launchChromium();
});

after(async () => {
  for (const cleanup of cleanups) cleanup();
  await chromium?.close();
});

async function host(options) {
  const started = await startHost(options);
  cleanups.push(() => started.kill('SIGKILL'));
  return started;
}
function native(start) {
  cleanups.push(() => start.kill('SIGKILL'));
  return start;
}

// "round 3 first step at 1234.567 ms, ..." on the host's standard error: each round's moment.
const roundStarts = (machine) => machine.errors.split('\n')
  .filter((line) => / first step at /.test(line)).map((line) => Number(/at ([\d.]+) ms/.exec(line)[1]));

describe('watching a session from the page and the desktop', () => {
  it('any number of tabs and desktops watch: each plays the host\'s rounds, and none is waited for', async () => {
    // Each row: tabs and desktops that watch, beside a tab and a desktop that play. The host
    // takes at most 8 connections of browsers (their pages' loads among them) from one address,
    // and 16 of desktops: all here come from 127.0.0.1.
    const rows = [{ tabs: 0, desktops: 0 }, { tabs: 1, desktops: 1 }, { tabs: 2, desktops: 10 }];
    for (const row of rows) {
      const what = `${row.tabs} tabs and ${row.desktops} desktops watching`;
      const hosting = await host({ machines: 3, rounds: 3, seed: 31, randomKeys: 1 });
      const watchLinks = hosting.lines.filter((line) => line.startsWith('watch '));
      assert.equal(watchLinks.length, hosting.links.length, 'a watch link beside each link');
      assert.match(watchLinks[0], /^watch http:\/\/\S+:\d+\/#watch-[0-9A-Z]{5}-[0-9A-Z]{5}$/);
      const watchingTabs = [];
      for (let i = 0; i < row.tabs; ++i) {
        watchingTabs.push(await openTab(chromium.browser, hosting, { watch: true }));
      }
      const watchingDesktops = [];
      for (let i = 0; i < row.desktops; ++i) watchingDesktops.push(native(startWatcher(hosting)));
      const player = await openTab(chromium.browser, hosting, { randomKeys: 2 });
      const joiner = native(startJoiner(hosting, 3));
      const [hostStatus, joinerStatus, playerEnding] = await Promise.all([
        hosting.exited, joiner.exited, tabEnding(player, 4 * ROUND_MS)]);
      assert.equal(hostStatus, 0, `${what}: ${hosting.errors}`);
      assert.equal(joinerStatus, 0, `${what}: ${joiner.errors}`);
      assert.equal(playerEnding.status, 0, `${what}: ${playerEnding.errors.join('\n')}`);
      const lines = hosting.roundLines();
      assert.equal(lines.length, 3, what);
      // Each row's rounds are its host's. Rows are not compared with each other: the machines'
      // random keys are drawn at each look at the keyboard, and between rounds how often a
      // machine looks follows the clock, so two sessions of the same seeds may part after the
      // first round (they did, on two cores).
      assert.deepEqual(joiner.roundLines(), lines, what);
      assert.deepEqual(playerEnding.rounds, lines, what);
      // Nobody waited for a watcher: no machine left, none paused.
      assert.doesNotMatch(hosting.errors, /left the session|silent|waiting for/i, what);
      for (const tab of watchingTabs) {
        const ending = await tabEnding(tab, 4 * ROUND_MS);
        assert.equal(ending.status, 0, `${what}: ${ending.errors.join('\n')}`);
        assert.deepEqual(ending.rounds, lines, what);
        assert.equal(await tab.$eval('#status', (status) => status.textContent), 'Ended');
        const replayed = replayHeadless(recordingFile(ending.recording));
        assert.equal(replayed.status, 0, replayed.errors);
        assert.deepEqual(replayed.lines.filter((line) => line.startsWith('round ')), lines, what);
        assert.deepEqual(tab.errors, []);
        await tab.close();
      }
      for (const desktop of watchingDesktops) {
        assert.equal(await desktop.exited, 0, `${what}: ${desktop.errors}`);
        assert.deepEqual(desktop.roundLines(), lines, what);
        assert.match(desktop.errors, /watching the session at 127\.0\.0\.1:\d+, 1\.0 seconds behind/);
      }
      await player.close();
    }
  });

  it('a tab that watches says so while the session plays', async () => {
    const hosting = await host({ machines: 2, rounds: 2, seed: 32, randomKeys: 1 });
    const tab = await openTab(chromium.browser, hosting, { watch: true });
    const joiner = native(startJoiner(hosting, 4));
    await tab.waitForFunction(() => document.getElementById('status').textContent.startsWith('Watching'),
      { timeout: 20000, polling: 100 });
    assert.match(await tab.$eval('#status', (status) => status.textContent),
      /^Watching 127\.0\.0\.1:\d+$/);
    const ending = await tabEnding(tab, 3 * ROUND_MS);
    assert.equal(ending.status, 0, ending.errors.join('\n'));
    assert.equal(await joiner.exited, 0, joiner.errors);
    assert.deepEqual(ending.rounds, hosting.roundLines());
    await tab.close();
  });
});

// A tab of its own in the browser context of `tab` (whose local storage it shares, as tabs of one
// browser do), at the host's link.
async function openTabBeside(context, hosting, { randomKeys = null } = {}) {
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.setViewport({ width: 1300, height: 1020 });
  const query = randomKeys === null ? '' : `?random-keys=${randomKeys}`;
  await page.goto(`http://127.0.0.1:${hosting.port}/${query}#${hosting.code}`);
  return page;
}

describe('a tab that comes back', () => {
  it('closed in a round and opened again, it has its number back from the next round', async () => {
    const hosting = await host({ machines: 3, rounds: 30, seed: 33, randomKeys: 1 });
    const joiner = native(startJoiner(hosting, 5));
    const leaving = await openTab(chromium.browser, hosting, { randomKeys: 6 });
    await hosting.until((h) => h.roundLines().length >= 1, ROUND_MS, 'the first round');
    const number = Number(/machine (\d) joined from 127\.0\.0\.1/.exec(
      hosting.errors.split('\n').filter((line) => / joined from /.test(line)).at(-1))[1]);
    // The tab is closed in the middle of a round, and its player opens the link again a few
    // seconds later, in a tab of the same browser.
    await sleep(1500);
    const browser = leaving.browserContext();
    await leaving.close();
    await hosting.until((h) => new RegExp(`machine ${number} left the session`).test(h.errors),
      10000, 'the drop');
    await sleep(5000);
    const back = await openTabBeside(browser, hosting, { randomKeys: 7 });
    await hosting.until((h) => new RegExp(`machine ${number} came back from`).test(h.errors),
      10000, 'the coming back');
    await hosting.until((h) => new RegExp(`machine ${number} plays from round \\d+`).test(h.errors),
      2 * ROUND_MS, 'the place again');
    const from = Number(new RegExp(`machine ${number} plays from round (\\d+)`).exec(hosting.errors)[1]);
    await back.waitForFunction(
      (round) => korva.lines.filter((line) => line.startsWith('round ')).length >= round + 1,
      { timeout: 3 * ROUND_MS, polling: 200 }, from);
    // Whole from the session's start, and the host's rounds.
    const rounds = await tabRounds(back);
    assert.deepEqual(rounds, hosting.roundLines().slice(0, rounds.length));
    assert.ok(roundStarts(hosting).length >= from);
    hosting.kill('SIGTERM');
    await back.close();
    joiner.kill();
  });

  it('reloaded, it comes back at once with its number', async () => {
    const hosting = await host({ machines: 3, rounds: 30, seed: 34, randomKeys: 1 });
    const joiner = native(startJoiner(hosting, 8));
    const tab = await openTab(chromium.browser, hosting, { randomKeys: 9 });
    await hosting.until((h) => h.roundLines().length >= 1, ROUND_MS, 'the first round');
    const number = Number(/machine (\d) joined from 127\.0\.0\.1/.exec(
      hosting.errors.split('\n').filter((line) => / joined from /.test(line)).at(-1))[1]);
    await tab.reload({ waitUntil: 'load' });
    await hosting.until((h) => new RegExp(`machine ${number} came back from`).test(h.errors),
      10000, 'the coming back');
    await hosting.until((h) => new RegExp(`machine ${number} plays from round \\d+`).test(h.errors),
      2 * ROUND_MS, 'the place again');
    hosting.kill('SIGTERM');
    await tab.close();
    joiner.kill();
  });
});
