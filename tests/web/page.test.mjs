// The page as a static folder and as a window on the game: small, fetching nothing but its own
// files, the picture filling its 4:3 box with every row kept (or by whole pixels, the player's
// choice), full screen, and the browser's own actions stopped only for the game's keys.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before, describe, it } from 'node:test';
import { launchChromium, noteFigures, openPage, serve, site, sleep } from './browser.mjs';
import { decodePng, readPng, rowsKept } from './pictures.mjs';
import { referencePictures } from './native.mjs';

const ONE_MEGABYTE = 1024 * 1024;
const figures = {};
let server;
let chromium;
let page;
const fetched = [];

before(async () => {
  server = await serve();
  chromium = await launchChromium();
  page = await openPage(chromium.browser);
  page.on('request', (request) => fetched.push(request.url()));
  await page.goto(server.url);
  await page.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
});

after(async () => {
  noteFigures('page', figures);
  await chromium?.close();
  await server?.close();
});

// The picture's box on the page, in CSS pixels.
const canvasBox = () => page.$eval('#view', (canvas) => {
  const box = canvas.getBoundingClientRect();
  const stage = document.getElementById('stage').getBoundingClientRect();
  return {
    width: box.width, height: box.height,
    left: box.left - stage.left, right: stage.right - box.right,
    top: box.top - stage.top, bottom: stage.bottom - box.bottom,
  };
});

describe('the page', () => {
  it('is a folder under 1 MB compressed, every file as a static host gzips it', () => {
    const files = fs.readdirSync(site);
    for (const name of ['index.html', 'page.js', 'page_view.js', 'page_controls.js',
      'page_sound.js', 'korva.js', 'korva.wasm']) {
      assert.ok(files.includes(name), `${name} is missing from ${site}`);
    }
    let raw = 0;
    let compressed = 0;
    figures.files = {};
    for (const name of files) {
      const bytes = fs.readFileSync(path.join(site, name));
      const gzipped = zlib.gzipSync(bytes, { level: 9 }).length;
      raw += bytes.length;
      compressed += gzipped;
      figures.files[name] = { bytes: bytes.length, gzipped };
    }
    figures.folderBytes = raw;
    figures.folderGzipped = compressed;
    assert.ok(compressed < ONE_MEGABYTE, `${compressed} bytes compressed`);
    // The manual's figure is this one, to a tenth: a page that grows past it says so here.
    const manual = fs.readFileSync(new URL('../../README.md', import.meta.url), 'utf8');
    const said = /about ([\d,]+) KB, ([\d,]+) KB compressed/.exec(manual);
    assert.ok(said, 'the manual gives no size of the page\'s folder');
    const [saidBytes, saidCompressed] = said.slice(1).map((figure) => 1000 * Number(figure.replace(/,/g, '')));
    assert.ok(Math.abs(saidBytes - raw) <= raw / 10 && Math.abs(saidCompressed - compressed) <= compressed / 10,
      `the manual says ${said[0]}, the folder is ${raw} bytes, ${compressed} compressed`);
  });

  it('fetched nothing but its own files, each once', () => {
    assert.deepEqual(fetched.filter((url) => !url.startsWith(server.url)), []);
    const paths = fetched.map((url) => new URL(url).pathname).sort();
    assert.deepEqual(paths, ['/', '/korva.js', '/korva.svg', '/korva.wasm', '/page.js',
      '/page_access.js', '/page_controls.js', '/page_join.js', '/page_layout.js', '/page_link.js',
      '/page_lobby.js', '/page_meter.js', '/page_offline.js', '/page_places.js', '/page_replay.js',
      '/page_settings.js', '/page_sound.js', '/page_view.js', '/sessions']);
    const html = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
    assert.doesNotMatch(html, /(src|href)="(https?:)?\/\//, 'an address on another host');
  });

  it('fills the largest 4:3 box that fits, centred, or keeps whole pixels by choice', async () => {
    const at = async (width, height) => {
      await page.setViewport({ width, height });
      await sleep(100);
      return canvasBox();
    };
    const centred = (box) => Math.abs(box.left - box.right) <= 2 && Math.abs(box.top - box.bottom) <= 2;
    const fills = (box) => Math.min(box.left, box.top) <= 1 && Math.abs(box.width * 3 - box.height * 4) <= 4;
    const rendering = () => page.$eval('#view', (view) => getComputedStyle(view).imageRendering);
    for (const [width, height] of [[1300, 1020], [1200, 700], [500, 420], [1911, 988]]) {
      const box = await at(width, height);
      assert.ok(fills(box) && centred(box), `${width} x ${height}: ${JSON.stringify(box)}`);
    }
    assert.equal(await rendering(), 'auto');
    // A phone held upright: the picture fills the width, 3 screen pixels to the CSS pixel.
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true });
    await sleep(100);
    const phone = await canvasBox();
    figures.phoneScale = +(await page.evaluate(() => korva.view.scale)).toFixed(3);
    figures.phonePicture = `${phone.width * 3} x ${phone.height * 3} screen pixels`;
    assert.ok(phone.width === 390 && fills(phone), JSON.stringify(phone));
    await at(1300, 1020);

    await page.click('#whole-pixels');
    assert.equal(await page.$eval('#whole-pixels', (button) => button.getAttribute('aria-pressed')), 'true');
    const twice = await at(1300, 1020);
    assert.deepEqual([twice.width, twice.height], [1280, 960]);
    assert.ok(centred(twice));
    const once = await at(1200, 700);
    assert.deepEqual([once.width, once.height], [640, 480]);
    const small = await at(500, 420);
    assert.ok(small.width < 640 && Math.abs(small.width / small.height - 4 / 3) < 0.01,
      JSON.stringify(small));
    assert.equal(await rendering(), 'pixelated');
    // The choice is kept for the next visit.
    await at(1300, 1020);
    await page.reload();
    await page.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
    assert.deepEqual(await page.evaluate(() => [korva.view.wholePixels, localStorage.getItem('korva.wholePixels')]),
      [true, '1']);
    await page.click('#whole-pixels');
    assert.equal(await page.evaluate(() => korva.view.wholePixels), false);
  });

  it('shows the title at 1911 x 988 at least 1.9 times its size with every row kept', async () => {
    const title = readPng(path.join(referencePictures().folder, 'title.png'));
    const check = async (width, height) => {
      const box = await (async () => {
        await page.setViewport({ width, height });
        await sleep(200);
        return page.$eval('#view', (view) => {
          const { left, top, width, height } = view.getBoundingClientRect();
          return { x: left, y: top, width, height };
        });
      })();
      const shot = decodePng(Buffer.from(await page.screenshot({ clip: box, type: 'png' })));
      const scale = box.height / 480;
      return { scale, ...rowsKept(shot, title, scale), shot };
    };
    const maximised = await check(1911, 988);
    figures.scaleAt1911x988 = +maximised.scale.toFixed(3);
    figures.meanDifferenceAt1911x988 = +maximised.meanDifference.toFixed(2);
    assert.ok(maximised.scale >= 1.9, `${maximised.scale}x`);
    assert.deepEqual(maximised.missing, [], 'rows of the title missing from the screen');
    // Off by a row or a column anywhere and the difference is many times this.
    assert.ok(maximised.meanDifference < 12, `${maximised.meanDifference} per channel`);
    // A window shorter than the game's picture: it shrinks, yet every row leaves its trace.
    const window800 = await check(800, 600);
    figures.scaleAt800x600 = +window800.scale.toFixed(3);
    assert.deepEqual(window800.missing, []);
    // Whole pixels shrunk into a small window must drop rows, and the check sees them go.
    await page.click('#whole-pixels');
    const shrunk = await check(500, 420);
    await page.click('#whole-pixels');
    assert.ok(shrunk.missing.length > 0, 'no row missing from a shrunk sharp picture');
    await page.setViewport({ width: 1300, height: 1020 });
  });

  it('mutes from its button, tells the sound, and keeps the choice for the next visit', async () => {
    const visit = await openPage(chromium.browser);
    // Every call of the sound's mute hook, whoever made the hook: the page's own sound or this
    // stand-in, there before it.
    await visit.evaluateOnNewDocument(() => {
      window.muteCalls = [];
      let hook;
      Object.defineProperty(window, 'korvaSound', {
        configurable: true,
        get: () => hook,
        set: (value) => {
          hook = value;
          const own = value.setMuted;
          value.setMuted = (muted) => {
            muteCalls.push(muted);
            if (own) own.call(value, muted);
          };
        },
      });
      window.korvaSound = {};
    });
    await visit.goto(server.url);
    await visit.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
    const state = () => visit.evaluate(() => ({
      pressed: document.getElementById('mute').getAttribute('aria-pressed'),
      kept: localStorage.getItem('korva.muted'), calls: muteCalls,
    }));
    assert.deepEqual(await state(), { pressed: 'false', kept: null, calls: [false] });
    await visit.click('#mute');
    assert.deepEqual(await state(), { pressed: 'true', kept: '1', calls: [false, true] });
    await visit.reload();
    await visit.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
    assert.deepEqual(await state(), { pressed: 'true', kept: '1', calls: [true] });
    // Without any hook the button still works and keeps its choice.
    await visit.evaluate(() => { delete window.korvaSound; });
    await visit.click('#mute');
    assert.deepEqual(await state(), { pressed: 'false', kept: '0', calls: [true] });
    await visit.browserContext().close();
  });

  it('shows nothing of the touch controls on a screen without touch', async () => {
    assert.equal(await page.$eval('#touch', (layer) => getComputedStyle(layer).display), 'none');
  });

  it('puts the game\'s box on the whole screen from its button, and gives the keys back', async () => {
    await page.click('#full-screen');
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 2000 });
    const full = await page.evaluate(() => ({
      element: document.fullscreenElement.id, focused: document.activeElement.id,
    }));
    assert.deepEqual(full, { element: 'stage', focused: '' });
    const box = await canvasBox();
    assert.equal(box.width * 3, box.height * 4);
    await page.evaluate(() => document.exitFullscreen());
    await page.waitForFunction(() => document.fullscreenElement === null);
  });

  it('switches full screen on Alt+Enter, which is no key for the game', async () => {
    const shown = await page.evaluate(() => korva.pictures);
    const altEnter = async () => {
      await page.keyboard.down('Alt');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Alt');
    };
    await altEnter();
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 2000 });
    assert.equal(await page.evaluate(() => document.fullscreenElement.id), 'stage');
    await altEnter();
    await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 2000 });
    // The title still waits for its key: nothing new was drawn.
    await sleep(300);
    assert.equal(await page.evaluate(() => korva.pictures), shown);
  });

  it('stops the browser\'s own action for the game\'s keys only', async () => {
    await page.evaluate(() => {
      window.actions = [];
      // Bubbling, after the game's listener has decided.
      window.addEventListener('keydown', (event) => actions.push([event.key, event.defaultPrevented]));
    });
    // F11 is the browser's own full screen, which the page follows as any resize.
    for (const key of ['ArrowDown', ' ', 'w', 'Escape', 'Shift', 'F1', 'F11']) {
      await page.keyboard.press(key);
    }
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyA');
    await page.keyboard.up('Control');
    const actions = await page.evaluate(() => actions);
    assert.deepEqual(actions, [
      ['ArrowDown', true], [' ', true], ['w', true], ['Escape', true], ['Shift', false],
      ['F1', false], ['F11', false], ['Control', false], ['a', false],
    ]);
  });
});
