// The page laid out for the windows players have: a phone held upright and on its side (with
// touch), a laptop and a maximised desktop browser. At each the bar's controls are all on the
// screen below the picture, the touch close button lies beside the picture, and the end panel
// covers nothing of the arena (its lower wall included): each checked against the picture's
// box, with a screenshot of each kept beside the page's folder to look at. Whole pixels on a
// window smaller than the game says so in the bar; the smoothed picture's blends are counted.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchChromium, noteFigures, openPage, serve, site, sleep, untilQuiet } from './browser.mjs';
import { decodePng, readPng } from './pictures.mjs';
import { referencePictures } from './native.mjs';

const SIZES = [
  { name: 'phone upright', width: 390, height: 844, deviceScaleFactor: 3, touch: true },
  { name: 'phone on its side', width: 844, height: 390, deviceScaleFactor: 3, touch: true },
  { name: 'laptop', width: 1280, height: 800, deviceScaleFactor: 1, touch: false },
  { name: 'maximised desktop', width: 1911, height: 988, deviceScaleFactor: 1, touch: false },
];
// The arena, its lower wall included, lies in the game's rows above this one.
const ARENA_ROWS = 353;
const shots = path.join(path.dirname(site), 'layout-shots');
const figures = {};
let server;
let chromium;

before(async () => {
  server = await serve();
  chromium = await launchChromium();
  fs.mkdirSync(shots, { recursive: true });
});

after(async () => {
  noteFigures('layout', figures);
  await chromium?.close();
  await server?.close();
});

async function pageAt(size) {
  const page = await openPage(chromium.browser);
  await page.setViewport({
    width: size.width, height: size.height, deviceScaleFactor: size.deviceScaleFactor,
    isMobile: size.touch, hasTouch: size.touch,
  });
  await page.goto(server.url);
  await page.waitForFunction(() => korva.firstPictureAt !== null);
  await sleep(200);
  return page;
}

// Boxes in CSS pixels of the viewport: the picture's, the bar's and its visible controls'.
const layout = (page) => page.evaluate(() => {
  const rect = (element) => {
    const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
    return { left, top, right, bottom, width, height };
  };
  const shown = (element) => element.getClientRects().length > 0 &&
    getComputedStyle(element).visibility !== 'hidden';
  const bar = document.getElementById('bar');
  return {
    viewport: { width: innerWidth, height: innerHeight },
    picture: rect(document.getElementById('view')),
    bar: rect(bar),
    controls: [...bar.children].filter(shown).map((element) => ({ id: element.id, ...rect(element) })),
    hint: shown(document.getElementById('hint')),
  };
});

const overlaps = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 &&
  a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
const within = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 &&
  inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;

async function keepShot(page, name) {
  await page.screenshot({ path: path.join(shots, `${name}.png`) });
}

describe('the page at the sizes players have', () => {
  for (const size of SIZES) {
    const label = `${size.width}x${size.height}`;
    it(`lays the bar, the close button and the end panel out clear of the picture at ${label} (${size.name})`, async () => {
      const page = await pageAt(size);
      const title = await layout(page);
      const screen = { left: 0, top: 0, right: title.viewport.width, bottom: title.viewport.height };
      // Every control of the bar on the screen, whole, in the bar, below the picture.
      for (const id of ['full-screen', 'whole-pixels', 'mute', 'open', 'join-open', 'status']) {
        const control = title.controls.find((candidate) => candidate.id === id);
        assert.ok(control, `${label}: ${id} is not shown`);
        assert.ok(control.width > 0 && within(control, screen) && within(control, title.bar),
          `${label}: ${id} at ${JSON.stringify(control)}, the bar at ${JSON.stringify(title.bar)}`);
      }
      assert.ok(title.bar.top >= title.picture.bottom - 0.5, `${label}: the bar covers the picture`);
      assert.ok(within(title.picture, screen), `${label}: the picture leaves the screen`);
      // The keyboard's hint is no use on a touch screen.
      assert.equal(title.hint, !size.touch && size.width > 640, `${label}: the hint`);
      if (size.touch) {
        const placed = await page.evaluate(() => {
          const rect = (element) => element.getBoundingClientRect().toJSON();
          return {
            close: rect(document.querySelector('#touch .close')),
            pads: [...document.querySelectorAll('#touch .pad')].map(rect),
          };
        });
        assert.ok(!overlaps(placed.close, title.picture),
          `${label}: the close button ${JSON.stringify(placed.close)} covers the picture ${JSON.stringify(title.picture)}`);
        assert.ok(within(placed.close, screen));
        for (const pad of placed.pads) assert.ok(!overlaps(placed.close, pad), `${label}: close over a pad`);
      }
      await keepShot(page, `title-${label}`);

      // A round to its report, and the next ended by Escape: the end panel with standings.
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => korva.playing === true, { timeout: 5000 });
      for (const key of ['w', 'i', 'ArrowDown']) await page.keyboard.press(key);
      await untilQuiet(page);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => korva.playing === true, { timeout: 5000 });
      await sleep(1500);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => korva.ended.length === 1, { timeout: 5000 });
      await sleep(300);
      const end = await layout(page);
      const panel = await page.$eval('#ended .box', (box) => box.getBoundingClientRect().toJSON());
      const arena = { ...end.picture, bottom: end.picture.top + (end.picture.height * ARENA_ROWS) / 480 };
      assert.ok(!overlaps(panel, arena),
        `${label}: the end panel ${JSON.stringify(panel)} covers the arena ${JSON.stringify(arena)}`);
      assert.ok(within(panel, screen) && panel.bottom <= end.bar.top + 0.5, `${label}: the end panel leaves the stage`);
      // Nothing lies over the arena: at points all over it, the picture is what is on top.
      const covered = await page.evaluate((box) => {
        const hits = [];
        for (let i = 1; i < 12; i++) {
          for (let j = 1; j < 12; j++) {
            const x = box.left + (box.right - box.left) * i / 12;
            const y = box.top + (box.bottom - box.top) * j / 12;
            const top = document.elementFromPoint(x, y);
            if (top && top.id !== 'view') hits.push(`${top.id || top.className} at ${x.toFixed(0)},${y.toFixed(0)}`);
          }
        }
        return hits;
      }, arena);
      assert.deepEqual(covered, [], `${label}: over the arena`);
      const buttons = await page.$$eval('#ended button, #ended a.button', (all) => all
        .filter((button) => !button.hidden).map((button) => button.getBoundingClientRect().toJSON()));
      assert.ok(buttons.length >= 2);
      for (const button of buttons) assert.ok(within(button, panel), `${label}: a button out of its panel`);
      assert.match(await page.$eval('#end-details', (details) => details.textContent), /^RIDER +SCORE +WINS\n/);
      await keepShot(page, `end-${label}`);
      await page.browserContext().close();
    });
  }

  it('says in the bar that whole pixels leave rows out of a window smaller than the game', async () => {
    const page = await pageAt(SIZES[2]);
    const note = () => page.$eval('#whole-note', (line) => ({
      shown: line.getClientRects().length > 0,
      inBar: line.getBoundingClientRect().bottom <= document.getElementById('bar').getBoundingClientRect().bottom + 0.5,
      text: line.textContent,
    }));
    const cases = [
      { whole: false, width: 500, height: 420, shown: false },
      { whole: true, width: 500, height: 420, shown: true },
      { whole: true, width: 1280, height: 800, shown: false },
      { whole: true, width: 640, height: 600, shown: false },
      { whole: false, width: 1280, height: 800, shown: false },
    ];
    for (const c of cases) {
      if ((await page.evaluate(() => korva.view.wholePixels)) !== c.whole) await page.click('#whole-pixels');
      await page.setViewport({ width: c.width, height: c.height });
      await sleep(150);
      const got = await note();
      assert.equal(got.shown, c.shown, JSON.stringify(c));
      if (c.shown) {
        assert.ok(got.inBar, 'the note is out of the bar');
        assert.match(got.text, /smaller than the game's 640 × 480/);
      }
    }
    await page.browserContext().close();
  });

  it('counts the pixel centres a smoothed picture blends at 1280 x 800', async () => {
    const page = await pageAt(SIZES[2]);
    const title = readPng(path.join(referencePictures().folder, 'title.png'));
    const box = await page.$eval('#view', (view) => view.getBoundingClientRect().toJSON());
    const shot = decodePng(Buffer.from(await page.screenshot({
      clip: { x: box.left, y: box.top, width: box.width, height: box.height }, type: 'png',
    })));
    const scale = box.height / 480;
    let blends = 0;
    for (let y = 0; y < 480; y++) {
      for (let x = 0; x < 640; x++) {
        const at = 4 * (Math.floor((y + 0.5) * scale) * shot.width + Math.floor((x + 0.5) * scale));
        const want = 4 * (y * 640 + x);
        if (shot.rgba.compare(title.rgba, want, want + 3, at, at + 3) !== 0) blends++;
      }
    }
    figures.scaleAt1280x800 = +scale.toFixed(3);
    figures.drawnAtAt1280x800 = await page.evaluate(() => korva.view.wholeFactor);
    figures.blendedCentresAt1280x800 = blends;
    figures.blendedShareAt1280x800 = +(blends / (640 * 480)).toFixed(4);
    // Drawn at twice the game's size and smoothed down: blends where colours meet, and not
    // many more (every one would be a picture smoothed all over).
    assert.equal(figures.drawnAtAt1280x800, 2);
    assert.ok(blends > 0 && blends < 0.15 * 640 * 480, `${blends} blends`);
    await page.browserContext().close();
  });
});
