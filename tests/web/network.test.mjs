// Browser tabs as machines of a network session that the native game hosts: tabs joined by the
// host's link beside a native joiner play the same rounds, their recordings replay natively, a
// tab that leaves is dropped and a host that dies is told, a slow link plays on, a wrong code is
// refused on both sides; and the figures of a browser machine's keys and traffic.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchChromium, noteFigures, openPage, serve, sleep } from './browser.mjs';
import { recordingFile, replayHeadless } from './native.mjs';
import { canvasPicture } from './pictures.mjs';
import {
  openTab, startHost, startJoiner, startRelay, tabEnding, tabRounds, testCertificate,
} from './network.mjs';

// A round takes about 16 s; a session of ten, with its reports, a few minutes.
const ROUND_MS = 60000;
const figures = {};
let chromium;
const cleanups = [];

before(async () => {
  chromium = await launchChromium();
});

after(async () => {
  for (const cleanup of cleanups) cleanup();
  noteFigures('network', figures);
  await chromium?.close();
});

// Starts a host and keeps it from outliving the test.
async function host(options) {
  const started = await startHost(options);
  cleanups.push(() => started.kill('SIGKILL'));
  return started;
}
function joiner(hosting, seed) {
  const started = startJoiner(hosting, seed);
  cleanups.push(() => started.kill('SIGKILL'));
  return started;
}

describe('what the page takes for a session to join', () => {
  it('reads a host\'s link and the Join form, and says what a browser forbids', async () => {
    const server = await serve();
    const page = await openPage(chromium.browser);
    await page.goto(server.url);
    // The page as if at 192.168.1.5:25800 (the host's own), or at korva.example:443 over https.
    const form = (host, code, secure) => page.evaluate(
      (...args) => korvaJoin.joinFromForm(...args), host, code, secure
        ? { secure, hostname: 'korva.example', port: 443 }
        : { secure, hostname: '192.168.1.5', port: 25800 });
    const forbidden = /^This page came over https, and browsers forbid an https page to open a plain ws:\/\/ connection\./;
    const cases = [
      ['192.168.1.5:25800', 'k7qmx9rtbh', false, { host: '192.168.1.5', port: 25800, code: 'k7qmx9rtbh' }],
      ['http://192.168.1.5:25800/#K7QMX-9RTBH', '', false, { host: '192.168.1.5', port: 25800, code: 'K7QMX-9RTBH' }],
      ['korva.example:443', 'K7QMX-9RTBH', true, { host: 'korva.example', port: 443, code: 'K7QMX-9RTBH' }],
      ['https://KORVA.example:443/#K7QMX-9RTBH', '', true, { host: 'KORVA.example', port: 443, code: 'K7QMX-9RTBH' }],
      ['ws://192.168.1.5:25800', 'K7QMX-9RTBH', true, forbidden],
      ['http://192.168.1.5:25800/#K7QMX-9RTBH', '', true, forbidden],
      // Another host would turn this page's socket away by its Origin: its own link is the way.
      ['192.168.1.6:25800', 'K7QMX-9RTBH', false,
        /^A host lets in only its own page: open http:\/\/192\.168\.1\.6:25800\/#K7QMX-9RTBH /],
      ['192.168.1.5:25801', 'K7QMX-9RTBH', false, /^A host lets in only its own page/],
      ['korva.example:8443', 'K7QMX-9RTBH', true, /^A host lets in only its own page: open https:\/\/korva\.example:8443\/#K7QMX-9RTBH /],
      ['192.168.1.5', 'K7QMX-9RTBH', false, /is not HOST:PORT/],
      ['192.168.1.5:70000', 'K7QMX-9RTBH', false, /is not HOST:PORT/],
      ['a b:1', 'K7QMX-9RTBH', false, /is not HOST:PORT/],
      ['ftp://192.168.1.5:21', 'K7QMX-9RTBH', false, /is not a host's address/],
      ['192.168.1.5:25800', 'K7QMX', false, /^The session code is the ten letters and digits/],
    ];
    for (const [host, code, secure, expected] of cases) {
      const got = await form(host, code, secure);
      if (expected instanceof RegExp) assert.match(got.refused ?? '', expected, `${host} ${code}`);
      else assert.deepEqual(got, expected, `${host} ${code}`);
    }
    const address = (href) => page.evaluate((text) => korvaJoin.joinFromAddress(new URL(text)), href);
    assert.deepEqual(await address('http://127.0.0.1:25800/?random-keys=7#K7QMX-9RTBH'),
      { host: '127.0.0.1', port: 25800, code: 'K7QMX-9RTBH', watch: false, randomKeys: '7' });
    assert.deepEqual(await address('https://korva.example/#K7QMX-9RTBH'),
      { host: 'korva.example', port: 443, code: 'K7QMX-9RTBH', watch: false, randomKeys: null });
    // A host's link to watch.
    assert.deepEqual(await address('http://127.0.0.1:25800/#watch-K7QMX-9RTBH'),
      { host: '127.0.0.1', port: 25800, code: 'K7QMX-9RTBH', watch: true, randomKeys: null });
    assert.match((await address('http://127.0.0.1:25800/#watch-K7QM')).refused,
      /is not one a host gives out/);
    assert.equal(await address('http://127.0.0.1:25800/'), null);
    assert.match((await address('http://127.0.0.1:25800/#K7QM')).refused, /is not one a host gives out/);
    assert.match((await address('http://127.0.0.1:1/?random-keys=x#K7QMX-9RTBH')).refused,
      /must be a whole number/);
    await page.close();
    await server.close();
  });
});

describe('browser tabs in a network session', () => {
  it('play ten rounds with a native joiner: the same lines on all four, recordings that replay', async () => {
    const hosting = await host({ machines: 4, rounds: 10, seed: 21, randomKeys: 1 });
    assert.ok(hosting.links.length > 0, 'the host printed no link');
    const tabs = [await openTab(chromium.browser, hosting, { randomKeys: 2 }),
      await openTab(chromium.browser, hosting, { randomKeys: 3 })];
    const native = joiner(hosting, 4);
    const [hostStatus, joinerStatus, ...endings] = await Promise.all([
      hosting.exited, native.exited, ...tabs.map((tab) => tabEnding(tab, 10 * ROUND_MS))]);
    assert.equal(hostStatus, 0, hosting.errors);
    assert.equal(joinerStatus, 0, native.errors);
    const lines = hosting.roundLines();
    assert.equal(lines.length, 10);
    assert.deepEqual(native.roundLines(), lines);
    for (const ending of endings) {
      assert.equal(ending.status, 0, ending.errors.join('\n'));
      assert.deepEqual(ending.rounds, lines);
      // The page's Save this session: its recording, which the desktop replays.
      const replayed = replayHeadless(recordingFile(ending.recording));
      assert.equal(replayed.status, 0, replayed.errors);
      assert.deepEqual(replayed.lines.filter((line) => line.startsWith('round ')), lines);
    }
    for (const tab of tabs) {
      assert.equal(await tab.$eval('#save', (save) => save.hidden), false);
      assert.deepEqual(tab.errors, []);
      await tab.close();
    }
  });

  it('drops a closed tab to the pilot and plays on; every tab says when the host is gone', async () => {
    const hosting = await host({ machines: 4, rounds: 50, seed: 22, randomKeys: 5 });
    const [leaving, staying] = [await openTab(chromium.browser, hosting, { randomKeys: 6 }),
      await openTab(chromium.browser, hosting, { randomKeys: 7 })];
    const native = joiner(hosting, 8);
    await hosting.until((h) => h.roundLines().length >= 1, ROUND_MS, 'the first round');
    // The staying tab is hidden behind another for a while: it keeps its place and its pace.
    const cover = await staying.browserContext().newPage();
    await cover.bringToFront();
    await staying.waitForFunction(() => document.hidden, { timeout: 2000, polling: 100 });
    // Well inside the second round.
    await sleep(4000);
    await leaving.close();
    await hosting.until((h) => /machine \d left the session|dropped/.test(h.errors), 5000,
      'the drop');
    await hosting.until((h) => h.roundLines().length >= 3, 2 * ROUND_MS, 'two rounds more');
    await native.until((j) => j.roundLines().length >= 3, 10000, 'the joiner\'s third round');
    await staying.waitForFunction(() => korva.lines.filter((l) => l.startsWith('round ')).length >= 3,
      { timeout: 10000, polling: 100 });
    const lines = hosting.roundLines().slice(0, 3);
    assert.deepEqual(native.roundLines().slice(0, 3), lines);
    assert.deepEqual((await tabRounds(staying)).slice(0, 3), lines);
    assert.match(native.errors, /left the session; its riders return to the computer pilot/);
    // Only the closed tab left: the hidden one never paused.
    assert.equal(native.errors.match(/left the session; its riders/g).length, 1, native.errors);
    assert.equal(await staying.evaluate(() => korva.paused), false);
    await staying.bringToFront();
    await cover.close();

    hosting.kill('SIGKILL');
    const ending = await tabEnding(staying, 10000);
    assert.equal(ending.status, 1);
    assert.equal(ending.line, 'The host left the session.');
    // Over UDP a host that died says nothing: the native joiner finds it silent.
    assert.equal(await native.exited, 1);
    assert.match(native.errors, /lost the host: nothing heard from it for 2 seconds/);
    await staying.close();
  });

  it('plays through a link of 50 ± 25 ms without parting, and says what it costs', async () => {
    const hosting = await host({ machines: 3, rounds: 3, seed: 23, randomKeys: 9 });
    const relay = await startRelay(hosting.port, { delayMs: 50, jitterMs: 25, seed: 23 });
    cleanups.push(() => relay.close());
    const tab = await openTab(chromium.browser, hosting, { randomKeys: 10, port: relay.port });
    const native = joiner(hosting, 11);
    const startedAt = Date.now();
    const [hostStatus, joinerStatus, ending] = await Promise.all([
      hosting.exited, native.exited, tabEnding(tab, 3 * ROUND_MS)]);
    const seconds = (Date.now() - startedAt) / 1000;
    assert.equal(hostStatus, 0, hosting.errors);
    assert.equal(joinerStatus, 0, native.errors);
    assert.equal(ending.status, 0, ending.errors.join('\n'));
    const lines = hosting.roundLines();
    assert.equal(lines.length, 3);
    assert.deepEqual(native.roundLines(), lines);
    assert.deepEqual(ending.rounds, lines);
    figures.kbitPerSecondToHost = Math.round((relay.toHost * 8) / seconds / 100) / 10;
    figures.kbitPerSecondFromHost = Math.round((relay.fromHost * 8) / seconds / 100) / 10;
    figures.sessionSeconds = Math.round(seconds);
    assert.ok(figures.kbitPerSecondToHost < 64 && figures.kbitPerSecondFromHost < 64,
      JSON.stringify(figures));
    await tab.close();
  });

  it('refuses a wrong code typed in the Join form, with the message on both sides', async () => {
    const hosting = await host({ machines: 2, rounds: 1, seed: 24 });
    const page = await openTab(chromium.browser, { port: hosting.port, code: '' });
    await page.waitForFunction(() => korva.runs === 1, { timeout: 10000, polling: 100 });
    await page.click('#join-open');
    await page.type('#join-host', `127.0.0.1:${hosting.port}`);
    // A code of the right shape that is not this session's.
    const wrong = hosting.code.startsWith('2') ? '3' + hosting.code.slice(1) : '2' + hosting.code.slice(1);
    await page.type('#join-code', wrong);
    await page.click('#join-go');
    const ending = await tabEnding(page, 10000);
    assert.equal(ending.status, 1);
    assert.equal(ending.line, 'The host turned this machine away: the session code is wrong.');
    await hosting.until((h) => /turned away a machine at 127\.0\.0\.1:\d+: the session code is wrong/
      .test(h.errors), 5000, 'the refusal');
    hosting.kill();
    await page.close();
  });

  it('shows a tab turned away by its link the reason at once, and nothing of the session under it', async () => {
    const hosting = await host({ machines: 2, rounds: 1, seed: 26 });
    const wrong = hosting.code.startsWith('2') ? '3' + hosting.code.slice(1) : '2' + hosting.code.slice(1);
    // A player's tab: nobody types for it, so the page is as a person has it.
    const page = await openTab(chromium.browser, { port: hosting.port, code: wrong });
    await hosting.until((h) => /turned away a machine at 127\.0\.0\.1:\d+: the session code is wrong/
      .test(h.errors), 10000, 'the refusal');
    const refusedAt = hosting.saidAt.find(({ line }) => /the session code is wrong/.test(line)).at;
    const ending = await tabEnding(page, 10000);
    const panelAfterMs = Date.now() - refusedAt;
    figures.refusalToEndPanelMs = panelAfterMs;
    assert.equal(ending.status, 1);
    assert.equal(ending.line, 'The host turned this machine away: the session code is wrong.');
    // The end panel at once, not after the reason has been held on the screen for a while.
    assert.ok(panelAfterMs < 1500, `the end panel came ${panelAfterMs} ms after the refusal`);
    // The title's status row (the picture's last 16 rows) is blank under the reason, which the
    // row above it holds.
    const picture = await canvasPicture(page);
    const inked = (first, last) => {
      let count = 0;
      for (let y = first; y <= last; y++) {
        for (let x = 0; x < picture.width; x++) {
          const at = 4 * (y * picture.width + x);
          if (picture.rgba[at] || picture.rgba[at + 1] || picture.rgba[at + 2]) count++;
        }
      }
      return count;
    };
    assert.equal(inked(464, 479), 0, 'something is drawn in the status row');
    assert.ok(inked(448, 463) > 0, 'no reason on the row above');
    hosting.kill();
    await page.close();
  });
});

describe('a host that serves https', () => {
  it('gives a page that joins over wss, and that page refuses a plain ws:// host', async () => {
    const tls = testCertificate();
    const hosting = await host({ machines: 2, rounds: 2, seed: 25, randomKeys: 12, tls });
    const secure = await launchChromium({ args: ['--ignore-certificate-errors'] });
    cleanups.push(() => secure.close());
    const tab = await openTab(secure.browser, hosting, { randomKeys: 13, scheme: 'https' });
    const [hostStatus, ending] = await Promise.all([hosting.exited, tabEnding(tab, 2 * ROUND_MS)]);
    assert.equal(hostStatus, 0, hosting.errors);
    assert.equal(ending.status, 0, ending.errors.join('\n'));
    assert.deepEqual(ending.rounds, hosting.roundLines());
    assert.equal(ending.rounds.length, 2);
    // Asked for a plain host, the secure page says why it cannot, and does not try.
    await tab.click('#join-open');
    await tab.type('#join-host', `ws://127.0.0.1:${hosting.port}`);
    await tab.type('#join-code', hosting.code);
    await tab.click('#join-go');
    assert.match(await tab.$eval('#join-message', (line) => line.textContent),
      /^This page came over https, and browsers forbid an https page to open a plain ws:\/\//);
    assert.equal(await tab.evaluate(() => korva.runs), 1);
    await tab.close();
  });
});

// What the page shows between the join and the round's first step: the title's status line a
// few times, and the arena, a picture at most for each of its 33 wall levels (the page puts one
// picture on the canvas an animation frame at most).
const PICTURES_BEFORE_THE_STEPS = 33 + 5;
// Then a second of the round's steps at 60 frames a second.
const PICTURES_OF_STEPS_BEFORE_THE_ESCAPE = 60;

describe('a browser machine\'s keys', () => {
  it('are all the game\'s in a network round, Tab too, and the bar\'s again once it ends', async () => {
    const hosting = await host({ machines: 2, rounds: 1, seed: 27, randomKeys: null });
    const tab = await openTab(chromium.browser, hosting);
    await hosting.until((h) => /machine 2 joined/.test(h.errors), 10000, 'the tab');
    await tab.waitForFunction(() => korva.playing === true, { timeout: 20000 });
    const focused = () => tab.evaluate(() =>
      (document.activeElement === document.body ? '' : document.activeElement.id));
    for (const key of ['Tab', 'Tab', 'Space']) {
      await tab.keyboard.press(key);
      assert.equal(await focused(), '', `${key} in the round reached the bar`);
    }
    assert.match(await tab.$eval('#view', (view) => view.getAttribute('aria-label')),
      /a round being played/);
    await tab.keyboard.press('Escape');
    assert.equal((await tabEnding(tab, 10000)).status, 0);
    assert.equal(await tab.evaluate(() => korva.playing), false);
    assert.equal(await hosting.exited, 0);
    await tab.close();
  });

  it('reach the host within a step, a refresh and the link (20 Escapes on a clean link)', async () => {
    const delays = [];
    // Each tab holds the session's ending on its screen for 3 s (or until a key): it is
    // checked while the next sample plays, and every one of them before the test ends.
    const tabsEnding = [];
    for (let sample = 0; sample < 20; sample++) {
      const hosting = await host({ machines: 2, rounds: 1, seed: 30 + sample, randomKeys: null });
      // Before the game's own listener, which may play steps before the next one is told.
      const tab = await openTab(chromium.browser, hosting, {
        first: () => {
          window.keyAt = null;
          window.addEventListener('keydown', () => { window.keyAt = Date.now(); }, true);
        },
      });
      await hosting.until((h) => /machine 2 joined/.test(h.errors), 10000, 'the tab');
      // Past the arena's rise, inside the first round: once the canvas has shown more pictures
      // than the title and the rise can, the round's steps are coming (a round of the pilot's
      // lasts 10 s or more; the Escape goes in about a second after its first step).
      const shown = await tab.evaluate(() => korva.pictures);
      await tab.waitForFunction((before) => korva.pictures > before, { polling: 'raf', timeout: 10000 },
        shown + PICTURES_BEFORE_THE_STEPS + PICTURES_OF_STEPS_BEFORE_THE_ESCAPE);
      await tab.keyboard.press('Escape');
      await hosting.until((h) => /machine 2 ended the session/.test(h.errors), 5000, 'the Escape');
      const keyAt = await tab.evaluate(() => window.keyAt);
      const said = hosting.saidAt.find(({ line }) => /machine 2 ended the session/.test(line));
      delays.push(said.at - keyAt);
      assert.equal(await hosting.exited, 0);
      tabsEnding.push(tabEnding(tab, 10000).then(async (ending) => {
        await tab.close();
        return ending.status;
      }, (error) => `sample ${sample}: ${error.message}`));
    }
    assert.deepEqual(await Promise.all(tabsEnding), new Array(20).fill(0));
    delays.sort((a, b) => a - b);
    figures.escapeToHostMs = { median: (delays[9] + delays[10]) / 2, worst: delays.at(-1), all: delays };
    // The figure is for the notes (docs/measurements.md); held here only against a key that
    // waits for something else to wake the game, which would take a nap or more each way.
    assert.ok(delays.at(-1) < 500, JSON.stringify(delays));
  });
});
