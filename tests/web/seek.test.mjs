// A replay steered in the page: a table of places picked on its bar (the start, a capture's
// step and its neighbours, every round's first and last step, the last, places at random, back
// across rounds), each showing the native game's picture of that place; the viewer's keys typed
// through DevTools, the picture compared after pause, step and seek, and kept whatever keys the
// player chose for the riders; how long a seek takes to
// show its picture in a half-hour recording; and the page's own session watched from its end
// panel.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchChromium, noteFigures, openPage, serve, sleep } from './browser.mjs';
import { computerRounds, placePictures, recordingFile, replayHeadless } from './native.mjs';
import { canvasPicture, differences, readPng } from './pictures.mjs';

const CAPTURE_SPACING = 200;
let server;
let chromium;
let folder;
let fourRounds;

before(async () => {
  fourRounds = computerRounds(4, 5);
  folder = path.dirname(fourRounds);
  server = await serve({ extra: folder });
  chromium = await launchChromium();
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

// A replay of `name` (beside the page) in a tab of its own, once its bar is up, paused.
async function openPaused(name) {
  const errors = [];
  const page = await openPage(chromium.browser, errors);
  await page.goto(`${server.url}?replay=${encodeURIComponent(name)}`);
  await page.waitForFunction(() => korva.replayBar.state.shown, { timeout: 10000 });
  await page.keyboard.press('Space');
  await page.waitForFunction(() => korva.replayBar.state.paused, { timeout: 5000 });
  return { page, errors };
}

// Until the bar says the replay stands paused at `place` and that picture is on the canvas.
async function standingAt(page, place) {
  await page.waitForFunction((at) => korva.replayBar.state.paused && korva.replayBar.state.settled &&
    korva.replayBar.state.at === at, { timeout: 10000 }, place);
  const pictures = await page.evaluate(() => korva.pictures);
  // The next animation frame puts it on the canvas, if it was not there already.
  await page.waitForFunction((before) => korva.pictures > before, { timeout: 500 }, pictures)
    .catch(() => {});
}

function places(state) {
  const last = state.length - 1;
  const starts = state.marks.map((mark) => mark.at);
  const ends = starts.slice(1).map((start) => start - 1).concat([last]);
  const table = [0, CAPTURE_SPACING - 1, CAPTURE_SPACING, CAPTURE_SPACING + 1];
  starts.forEach((start, i) => table.push(start, ends[i]));
  table.push(last);
  let seed = 29;
  for (let i = 0; i < 6; i++) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    table.push(seed % (last + 1));
  }
  table.push(Math.floor((starts.at(-1) + last) / 2), Math.floor(ends[0] / 2), starts[2] + 7,
    starts[1] - 1);
  return table;
}

describe('a replay steered in the page', () => {
  it('shows at every place picked on its bar the native game\'s picture there', async () => {
    const { page, errors } = await openPaused(path.basename(fourRounds));
    const state = await page.evaluate(() => korva.replayBar.state);
    assert.equal(state.marks.length, 4);
    const table = places(state);
    const reference = placePictures(fourRounds, table);
    assert.equal(reference.status, 0, reference.errors);
    for (const place of table) {
      await page.evaluate((at) => korva.replayBar.seek(at), place);
      await standingAt(page, place);
      const want = readPng(path.join(reference.folder, `place-${place}.png`));
      assert.equal(differences(await canvasPicture(page), want), '', `place ${place}`);
    }
    await page.browserContext().close();
    assert.deepEqual(errors, []);
  });

  it('pauses, steps and seeks at the viewer\'s keys, as DevTools types them', async () => {
    const { page, errors } = await openPaused(path.basename(fourRounds));
    const state = await page.evaluate(() => korva.replayBar.state);
    // Paused in round 1's steps, wherever Space caught it (it may have been the arena).
    const paused = 777;
    await page.evaluate((at) => korva.replayBar.seek(at), paused);
    const steps = [
      { keys: [], at: paused },
      { keys: ['Period'], at: paused + 1 },
      { keys: ['Period', 'Period'], at: paused + 3 },
      { keys: ['Comma'], at: paused + 2 },
      { keys: ['ArrowRight'], at: paused + 502 },
      { keys: ['ArrowLeft', 'ArrowLeft'], at: Math.max(0, paused - 498) },
      { keys: ['Shift+ArrowRight'], at: state.marks[1].at },
      { keys: ['Shift+ArrowRight', 'Shift+ArrowRight'], at: state.marks[3].at },
      { keys: ['Shift+ArrowLeft'], at: state.marks[2].at },
      { keys: ['Home'], at: 0 },
    ];
    const reference = placePictures(fourRounds, steps.map((step) => step.at));
    for (const step of steps) {
      for (const key of step.keys) {
        if (key.startsWith('Shift+')) {
          await page.keyboard.down('Shift');
          await page.keyboard.press(key.slice(6));
          await page.keyboard.up('Shift');
        } else {
          await page.keyboard.press(key);
        }
        await sleep(60);
      }
      await standingAt(page, step.at);
      const want = readPng(path.join(reference.folder, `place-${step.at}.png`));
      assert.equal(differences(await canvasPicture(page), want), '', `${step.keys.join(' ')} to ${step.at}`);
    }
    // The speed, from a quarter to sixteen times, said on the bar.
    const speeds = [];
    for (const key of ['BracketLeft', 'BracketLeft', 'BracketLeft', 'BracketRight', 'BracketRight',
      'BracketRight', 'BracketRight', 'BracketRight', 'BracketRight', 'BracketRight']) {
      await page.keyboard.press(key);
      await sleep(80);
      speeds.push(await page.evaluate(() => korva.replayBar.state.speed));
    }
    assert.deepEqual(speeds, [0.5, 0.25, 0.25, 0.5, 1, 2, 4, 8, 16, 16]);
    // Space goes on; Escape ends the replay as ever.
    await page.keyboard.press('Space');
    await page.waitForFunction(() => !korva.replayBar.state.paused, { timeout: 5000 });
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => korva.ended.length === 1, { timeout: 5000 });
    assert.equal(await page.evaluate(() => korva.replayBar.state.shown), false);
    await page.browserContext().close();
    assert.deepEqual(errors, []);
  });

  it('keeps the viewer\'s keys whatever keys the player chose for the riders', async () => {
    // Rider 1 steered by Space, Home, End and Page Up: in a game those type the game's w a s d;
    // in a replay Space still pauses and Home still goes to the start.
    const chosen = ['space', 'home', 'end', 'pageup'];
    const errors = [];
    const page = await openPage(chromium.browser, errors);
    await page.evaluateOnNewDocument((text) => {
      localStorage.setItem('korva.settings', text);
    }, `rider 1 ${chosen.join(' ')}\n`);
    await page.goto(`${server.url}?replay=${encodeURIComponent(path.basename(fourRounds))}`);
    await page.waitForFunction(() => korva.replayBar.state.shown, { timeout: 10000 });
    // The settings were taken, so the keys below are ones a rider was given.
    assert.deepEqual(await page.evaluate(() => korvaSettings.settings.keys[0]), chosen);
    await page.keyboard.press('Space');
    await page.waitForFunction(() => korva.replayBar.state.paused, { timeout: 5000 });
    await page.evaluate(() => korva.replayBar.seek(777));
    await standingAt(page, 777);
    await page.keyboard.press('Home');
    await standingAt(page, 0);
    const reference = placePictures(fourRounds, [0]);
    assert.equal(reference.status, 0, reference.errors);
    assert.equal(differences(await canvasPicture(page), readPng(path.join(reference.folder, 'place-0.png'))), '');
    await page.browserContext().close();
    assert.deepEqual(errors, []);
  });

  it('shows any place of a half-hour recording soon after it is picked', async () => {
    const long = computerRounds(110, 7);
    const name = path.basename(long);
    fs.copyFileSync(long, path.join(folder, name));
    const { page, errors } = await openPaused(name);
    // Once the replay has been checked through to its end, as it is in the seconds after it
    // opens (the first seeks before that wait for the checking to get there).
    await page.waitForFunction(() => korva.replayBar.state.length > 0 &&
      korva.replayBar.state.checked === korva.replayBar.state.length - 1, { timeout: 120000, polling: 500 });
    const last = await page.evaluate(() => korva.replayBar.state.length - 1);
    assert.ok(last > 30 * 60 * 100 * 0.85, `${last} places`);
    const times = await page.evaluate(async (lastPlace) => {
      const measured = [];
      let seed = 7;
      for (let i = 0; i < 40; i++) {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        const place = seed % (lastPlace + 1);
        // The picture of the place before goes first, so each seek waits for a new one.
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        const start = performance.now();
        const shown = new Promise((resolve) => {
          korva.onPicture = () => {
            const at = korva.replayBar.state;
            if (at.paused && at.settled && at.at === place) resolve(performance.now() - start);
          };
        });
        korva.replayBar.seek(place);
        measured.push(await shown);
        korva.onPicture = null;
      }
      return measured;
    }, last);
    console.log(`seek times: ${times.map((ms) => ms.toFixed(1)).join(' ')}`);
    times.sort((a, b) => a - b);
    const figures = { places: last + 1, seeks: times.length, medianMs: times[times.length >> 1],
      worstMs: times.at(-1) };
    noteFigures('seek', figures);
    // The goal is 50 ms (docs/measurements.md has the figures); this only catches a seek that
    // replays far more than its capture's steps.
    assert.ok(figures.worstMs < 1000, JSON.stringify(figures));
    await page.browserContext().close();
    assert.deepEqual(errors, []);
  });

  it('watches the session just played from the end panel, with its bar', async () => {
    const errors = [];
    const page = await openPage(chromium.browser, errors);
    await page.goto(server.url);
    await page.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 10000 });
    await page.keyboard.press('x');
    // The computer plays the first round out; after its report, Escape in the second round ends
    // the session.
    await page.waitForFunction(() => korva.lines.length >= 1, { timeout: 60000, polling: 200 });
    await sleep(1500);
    await page.keyboard.press('x');
    await sleep(1500);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => korva.ended.length === 1, { timeout: 10000 });
    assert.equal(await page.$eval('#watch', (button) => button.hidden), false);
    const recording = await page.evaluate(() => korva.recording);
    const file = recordingFile(recording);
    const native = replayHeadless(file);
    await page.click('#watch');
    await page.waitForFunction(() => korva.replayBar.state.shown, { timeout: 10000 });
    await page.keyboard.press('Space');
    const start = await page.evaluate(() => korva.replayBar.state.marks[1].at);
    await page.evaluate((at) => korva.replayBar.seek(at), start + 3);
    await standingAt(page, start + 3);
    const reference = placePictures(file, [start + 3]);
    const want = readPng(path.join(reference.folder, `place-${start + 3}.png`));
    assert.equal(differences(await canvasPicture(page), want), '');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => korva.ended.length === 2, { timeout: 60000, polling: 200 });
    assert.deepEqual(await page.evaluate(() => korva.lines), native.lines);
    await page.browserContext().close();
    assert.deepEqual(errors, []);
  });
});
