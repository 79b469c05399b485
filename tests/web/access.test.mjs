// The page from the keyboard alone and to a screen reader: Tab and Shift+Tab move between the
// bar's controls, with the focus seen, whenever no round is being played, and the game keeps
// every key in a round; the focused control takes Enter and Space; the picture has a text
// alternative and each round's result and standings are announced in a live region.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchChromium, openPage, serve, sleep, untilQuiet } from './browser.mjs';

// The bar's controls that show, in their order (whatever others the bar has come to hold).
const barControls = (page) => page.$$eval('#bar button, #bar a[href]', (all) => all
  .filter((control) => control.getClientRects().length > 0).map((control) => control.id));
const RIDERS = ['blue', 'green', 'red', 'yellow'];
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

async function freshPage() {
  const page = await openPage(chromium.browser);
  await page.goto(server.url);
  await page.waitForFunction(() => korva.firstPictureAt !== null);
  return page;
}

// The focused element's id ('' for none), and whether its focus ring shows.
const focus = (page) => page.evaluate(() => {
  const element = document.activeElement;
  const style = getComputedStyle(element);
  return {
    id: element === document.body ? '' : element.id,
    ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
  };
});

// Presses `key` (with Shift when it says so) and answers where the focus went.
async function press(page, key) {
  const [modifier, name] = key.startsWith('Shift+') ? ['Shift', key.slice(6)] : [null, key];
  if (modifier) await page.keyboard.down(modifier);
  await page.keyboard.press(name);
  if (modifier) await page.keyboard.up(modifier);
  return focus(page);
}

// The text the live region should give for a round's line and the lines before it.
function expectedAnnouncement(lines) {
  const rounds = lines.filter((line) => /^round \d+ steps \d+ (winner \d|draw) /.test(line));
  const last = rounds.at(-1).split(' ');
  const winner = last[4] === 'draw' ? null : Number(last[5]);
  const scores = last.slice(last.indexOf('scores') + 1, last.indexOf('scores') + 5);
  const wins = RIDERS.map((_, i) => rounds.filter((line) => line.split(' ')[5] === String(i + 1)
    && line.split(' ')[4] === 'winner').length);
  const places = RIDERS.map((rider, i) =>
    `${rider} ${scores[i]} points, ${wins[i]} ${wins[i] === 1 ? 'win' : 'wins'}`);
  return `Round ${last[1]}: ${winner ? `${RIDERS[winner - 1]} wins` : 'a draw'}. ` +
    `Standings: ${places.join('; ')}.`;
}

describe('the page from the keyboard', () => {
  it('moves between the bar\'s controls at the title, both ways, with the focus seen', async () => {
    const page = await freshPage();
    await untilQuiet(page);
    const pictures = await page.evaluate(() => korva.pictures);
    const bar = await barControls(page);
    assert.ok(bar.length >= 5 && bar.includes('join-open') && bar.includes('open'), bar.join(' '));
    // Forward through every one, then back to the first.
    const steps = [...bar.map((id) => ['Tab', id]),
      ...bar.slice(0, -1).reverse().map((id) => ['Shift+Tab', id])];
    for (const [key, id] of steps) {
      assert.deepEqual(await press(page, key), { id, ring: true }, `after ${key}`);
    }
    // None of it reached the game: it still waits at its title for a key, its picture as it was.
    await sleep(500);
    assert.equal(await page.evaluate(() => korva.playing), false);
    assert.equal(await page.evaluate(() => korva.pictures), pictures, 'the title moved on');
    await page.browserContext().close();
  });

  it('works the focused control with Enter and Space, and leaves other keys to the game', async () => {
    const page = await freshPage();
    const pressed = () => page.$eval('#mute', (button) => button.getAttribute('aria-pressed'));
    for (let i = 0; i < 3; i++) await page.keyboard.press('Tab');
    assert.equal((await focus(page)).id, 'mute');
    const cases = [['Enter', 'true'], [' ', 'false'], ['Enter', 'true']];
    for (const [key, after] of cases) {
      await page.keyboard.press(key);
      assert.equal(await pressed(), after, `Mute after ${JSON.stringify(key)}`);
      assert.equal((await focus(page)).id, 'mute', 'the focus stays for Tab to go on from');
    }
    assert.equal(await page.evaluate(() => korva.playing), false, 'the game took a key');
    // A rider's key is the game's: the round begins, and the control gives the focus up.
    await page.keyboard.press('w');
    await page.waitForFunction(() => korva.playing === true, { timeout: 5000 });
    assert.equal((await focus(page)).id, '');
    await page.browserContext().close();
  });

  it('leaves Tab, Space and Shift to the Keys panel while it waits for a rider\'s key', async () => {
    const page = await freshPage();
    await page.click('#settings-open');
    await page.click('#settings button.key[data-rider="0"][data-role="0"]');
    const message = () => page.$eval('#settings .message', (line) => line.textContent);
    // Blue's keys pressed in turn: Shift reaches the panel too, which refuses it.
    for (const key of ['Tab', ' ']) await page.keyboard.press(key);
    await page.keyboard.press('Shift');
    assert.equal(await message(), "That key cannot be a rider's: try another.");
    for (const key of ['x', 'Home']) await page.keyboard.press(key);
    assert.deepEqual(await page.evaluate(() => korvaSettings.settings.keys[0]),
      ['tab', 'space', 'x', 'home']);
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => korva.playing), false, 'a key reached the game');
    await page.browserContext().close();
  });

  it('keeps Tab for the game in a round and gives it back at the report', async () => {
    const page = await freshPage();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => korva.playing === true, { timeout: 5000 });
    for (const key of ['Tab', 'Shift+Tab', 'Tab']) {
      assert.equal((await press(page, key)).id, '', `${key} in a round moved the focus`);
    }
    // Blue, green and red into the walls: yellow wins, and the report waits for a key.
    for (const key of ['w', 'i', 'ArrowDown']) await page.keyboard.press(key);
    await untilQuiet(page);
    assert.equal(await page.evaluate(() => korva.playing), false);
    assert.deepEqual(await press(page, 'Tab'), { id: (await barControls(page))[0], ring: true });
    assert.equal(await page.evaluate(() => korva.lines.filter((l) => l.startsWith('round ')).length), 1);
    await page.browserContext().close();
  });
});

describe('the page\'s reading of the round lines', () => {
  it('counts wins and takes the last round\'s scores, draws and stopped rounds included', async () => {
    const page = await freshPage();
    const line = (round, ending, scores) =>
      `round ${round} steps 900 ${ending} scores ${scores.join(' ')} checksum 0123456789abcdef`;
    const cases = [
      { lines: [line(1, 'winner 2', [10, 520, 30, 40])],
        text: 'Round 1: green wins.', scores: [10, 520, 30, 40], wins: [0, 1, 0, 0] },
      { lines: [line(1, 'winner 4', [1, 2, 3, 504]), line(2, 'draw', [70, 80, 90, 600])],
        text: 'Round 2: a draw.', scores: [70, 80, 90, 600], wins: [0, 0, 0, 1] },
      { lines: [line(1, 'winner 1', [501, 2, 3, 4]), line(2, 'winner 1', [1100, 9, 9, 9]),
        line(3, 'stopped', [1200, 19, 19, 19])],
        text: null, scores: [1100, 9, 9, 9], wins: [2, 0, 0, 0] },
      { lines: ['sent 12 bytes in 3 packets'], text: null, scores: null, wins: null },
    ];
    for (const c of cases) {
      const [standings, text] = await page.evaluate((lines) => {
        const read = korvaAccess.standingsFrom(lines);
        return [read, korvaAccess.roundText(lines.at(-1), read)];
      }, c.lines);
      assert.deepEqual(standings && standings.map((entry) => entry.score), c.scores, c.lines.at(-1));
      assert.deepEqual(standings && standings.map((entry) => entry.wins), c.wins, c.lines.at(-1));
      assert.equal(text && text.slice(0, text.indexOf('.') + 1), c.text, c.lines.at(-1));
    }
    await page.browserContext().close();
  });
});

describe('the page to a screen reader', () => {
  it('gives the picture a text alternative and announces each round and the standings', async () => {
    const page = await freshPage();
    const picture = () => page.$eval('#view', (view) => [view.getAttribute('role'),
      view.getAttribute('aria-label')]);
    assert.deepEqual(await picture(), ['img', 'The game\'s screen: the title']);
    assert.equal(await page.$eval('#announce', (region) => region.getAttribute('aria-live')), 'polite');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => korva.playing === true, { timeout: 5000 });
    assert.deepEqual(await picture(), ['img', 'The game\'s screen: a round being played']);
    for (let round = 1; round <= 2; round++) {
      for (const key of ['w', 'i', 'ArrowDown']) await page.keyboard.press(key);
      await page.waitForFunction((n) => korva.lines.filter((l) => l.startsWith('round ')).length === n,
        { timeout: 20000 }, round);
      const lines = await page.evaluate(() => korva.lines);
      const expected = expectedAnnouncement(lines);
      assert.equal(await page.$eval('#announce', (region) => region.textContent), expected);
      const [, label] = await picture();
      assert.equal(label, 'The game\'s screen: the report of r' + expected.slice(1));
      await untilQuiet(page);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => korva.playing === true, { timeout: 5000 });
    }
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => korva.ended.length === 1, { timeout: 5000 });
    assert.deepEqual(await picture(), ['img', 'The game\'s screen: the session has ended: Game over.']);
    await page.browserContext().close();
  });
});
