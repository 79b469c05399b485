// The lobby of a session server's page, with a real `korva --serve` on 127.0.0.1: New session
// and the link it shows, Quick play, and the list of public sessions waiting with its Join;
// every tab's rounds the server's own for its session. A page served otherwise has no lobby.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchChromium, openPage, serve, sleep } from './browser.mjs';
import { openTab, startHost, startServer } from './network.mjs';

const ROUNDS_MS = 90000;
let chromium;
let server;
const cleanups = [];

before(async () => {
  chromium = await launchChromium();
  server = await startServer();
  cleanups.push(() => server.kill('SIGKILL'));
});

after(async () => {
  for (const cleanup of cleanups) await cleanup();
  await chromium?.close();
});

// A tab at the server's page (with the address's random-keys=SEED, so that a program plays
// it; null: a player at it), once its lobby shows.
async function lobbyTab(seed, address = `http://127.0.0.1:${server.port}/`) {
  const errors = [];
  const page = await openPage(chromium.browser, errors);
  page.errors = errors;
  cleanups.push(() => page.browserContext().close());
  const url = new URL(address);
  if (seed !== null) url.search = `?random-keys=${seed}`;
  await page.goto(url.href);
  await page.waitForFunction(() => !document.getElementById('lobby').hidden, { timeout: 20000 });
  return page;
}

// The session a tab is in, once the server told it: {code, link} from the lobby's link to share
// (a session it asked for) or the page's own record of it.
async function sessionOf(page) {
  await page.waitForFunction(() => korva.joined && korva.joined.code, { timeout: 20000 });
  return page.evaluate(() => ({
    code: korva.joined.code,
    link: document.querySelector('[data-lobby="link"]').value,
    shareShown: !document.querySelector('[data-lobby="share"]').hidden,
  }));
}

// Once each tab has played `rounds` rounds: every tab's rounds are the server's for the session.
async function playSameRounds(tabs, code, rounds = 1) {
  const until = Date.now() + ROUNDS_MS;
  for (;;) {
    const played = await Promise.all(tabs.map((tab) =>
      tab.evaluate(() => korva.lines.filter((line) => / (winner \d|draw) scores /.test(line)))));
    const own = server.sessionRounds(code);
    if (played.every((lines) => lines.length >= rounds) && own.length >= rounds) {
      for (const [i, lines] of played.entries()) {
        assert.deepEqual(lines.slice(0, rounds), own.slice(0, rounds), `tab ${i + 1} in ${code}`);
      }
      return;
    }
    if (Date.now() > until) {
      throw new Error(`session ${code}: the tabs played ${played.map((l) => l.length)} rounds, ` +
        `the server ${own.length}, in ${ROUNDS_MS} ms:\n${server.errors}`);
    }
    await sleep(250);
  }
}

const listed = async () => (await (await fetch(`http://127.0.0.1:${server.port}/sessions`)).json()).sessions;

describe('the lobby of a session server\'s page', () => {
  it('opens a new session from the keyboard, shows its link, and a tab joins by the link', async () => {
    // A player at it: the session's maker starts it with a key, which a program never types.
    const maker = await lobbyTab(null);
    // Reached as the page's other controls are: the focus on it, Enter works it.
    await maker.focus('[data-lobby="new"]');
    assert.equal(await maker.evaluate(() => document.activeElement.textContent), 'New session');
    await maker.keyboard.press('Enter');
    const made = await sessionOf(maker);
    assert.ok(made.shareShown, 'the link to share is not shown');
    assert.match(made.link, new RegExp(`^http://127\\.0\\.0\\.1:${server.port}/#${made.code}$`));
    assert.equal(await maker.evaluate(() => location.hash), `#${made.code}`);
    // Private: only its link lets anyone in.
    assert.ok(!(await listed()).some((session) => session.code === made.code), 'a private session listed');

    const friend = await lobbyTab(22, made.link);
    assert.equal((await sessionOf(friend)).code, made.code);
    await server.until((s) => s.errors.includes(`session ${made.code}: machine 2 joined`), 10000,
      'the friend in');
    await maker.evaluate(() => document.activeElement.blur());
    await maker.keyboard.press('Enter');
    await playSameRounds([maker, friend], made.code, 2);
    assert.deepEqual([...maker.errors, ...friend.errors], []);
  });

  it('lists a public session waiting, and its Join takes a tab into it', async () => {
    const first = await lobbyTab(31);
    await first.click('[data-lobby="quick"]');
    const waiting = await sessionOf(first);
    const second = await lobbyTab(32);
    // The list is asked again every few seconds: the session comes with its one machine.
    const row = await second.waitForFunction((code) => [...document.querySelectorAll('#lobby li')]
      .find((item) => item.textContent.startsWith(code)), { timeout: 10000 }, waiting.code);
    const shown = await row.evaluate((item) => ({
      text: item.textContent,
      name: item.querySelector('button').getAttribute('aria-label'),
    }));
    assert.match(shown.text, new RegExp(`^${waiting.code} · 1 machine · waiting \\d+ s`));
    assert.match(shown.name, new RegExp(`^Join session ${waiting.code}, 1 machine`));
    // The list is made again as the session's wait grows: the keyboard's focus stays on its Join.
    await (await row.asElement().$('button')).focus();
    const before = shown.text;
    await second.waitForFunction((was) => [...document.querySelectorAll('#lobby li')]
      .every((item) => item.textContent !== was), { timeout: 10000 }, before);
    assert.equal(await second.evaluate(() => document.activeElement.dataset.code), waiting.code);
    await second.keyboard.press('Enter');
    assert.equal((await sessionOf(second)).code, waiting.code);
    await playSameRounds([first, second], waiting.code);
  });

  it('puts two tabs that ask for quick play in one session', async () => {
    const tabs = [await lobbyTab(41), await lobbyTab(42)];
    const sessions = [];
    for (const tab of tabs) {
      await tab.click('[data-lobby="quick"]');
      sessions.push(await sessionOf(tab));
    }
    assert.equal(sessions[1].code, sessions[0].code);
    await playSameRounds(tabs, sessions[0].code);
  });

  it('is not on the page of a host of one session, nor on a page served as files', async () => {
    const hosting = await startHost({ machines: 2, rounds: 1, seed: 7 });
    cleanups.push(() => hosting.kill('SIGKILL'));
    const files = await serve();
    cleanups.push(() => files.close());
    for (const [what, open] of [
      ['a host\'s page', () => openTab(chromium.browser, hosting)],
      ['a page served as files', async () => {
        const page = await openPage(chromium.browser);
        await page.goto(files.url);
        return page;
      }],
    ]) {
      const page = await open();
      cleanups.push(() => page.browserContext().close());
      await page.waitForFunction(() => window.korvaPageReady && korva.lobby, { timeout: 20000 });
      assert.equal(await page.evaluate(() => korva.lobby.ready), false, what);
      assert.equal(await page.evaluate(() => document.getElementById('lobby').hidden), true, what);
    }
  });
});
