// A session played in the page as a player plays it, against the native game: the title and
// the finished arena pixel for pixel, keys that take riders over, rounds at 100 steps a second,
// an idle tab on the title and the report, Escape, and play again.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  launchChromium, noteFigures, openPage, rendererCpu, serve, sleep, untilQuiet,
} from './browser.mjs';
import {
  canvasPicture, differences, fingerprint, fingerprintEveryPicture, readPng,
} from './pictures.mjs';
import { recordingFile, referencePictures, replayHeadless } from './native.mjs';

const STEPS_PER_SECOND = 100;
const figures = {};
let server;
let chromium;
let page;
const pageErrors = [];
const title = readPng(path.join(referencePictures().folder, 'title.png'));

// The moment, on the page's clock, that each key went down.
async function pressTimed(key) {
  await page.keyboard.press(key);
  return page.evaluate(() => keyTimes.at(-1));
}

// The keyed steps of a recording's rounds: [[{step, keys}], ...], one list a round.
function keyedSteps(text) {
  const rounds = [];
  for (const line of text.split('\n')) {
    if (line.startsWith('round ')) rounds.push([]);
    const keyed = /^(\d+) ([a-z0-9 ]+?)(?: [0-9a-f]{8})?$/.exec(line);
    if (keyed && rounds.length > 0) {
      rounds.at(-1).push({ step: Number(keyed[1]), keys: keyed[2].split(' ') });
    }
  }
  return rounds;
}

before(async () => {
  server = await serve();
  chromium = await launchChromium();
  page = await openPage(chromium.browser, pageErrors);
  await page.evaluateOnNewDocument(() => {
    window.keyTimes = [];
    window.addEventListener('keydown', () => keyTimes.push(performance.now()), true);
    // The animation frame being run, by its time stamp (the same for every callback of one
    // frame), or null outside frames.
    window.animationFrameNow = null;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => request((time) => {
      window.animationFrameNow = time;
      try {
        callback(time);
      } finally {
        window.animationFrameNow = null;
      }
    });
  });
});

after(async () => {
  noteFigures('play', figures);
  await chromium?.close();
  await server?.close();
});

describe('a session played in the page', () => {
  it('shows the title within 1.5 s of navigation, pixel for pixel the headless one', async () => {
    await page.goto(server.url);
    await page.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
    figures.startToTitleMs = Math.round(await page.evaluate(() => korva.firstPictureAt));
    assert.ok(figures.startToTitleMs < 1500, `title after ${figures.startToTitleMs} ms`);
    assert.equal(differences(await canvasPicture(page), title), '');
  });

  it('waits on the title with the tab well under 10% of a core, showing nothing new', async () => {
    const shown = await page.evaluate(() => korva.pictures);
    figures.titleCpuPercent = +(await rendererCpu(page, 3000)).toFixed(2);
    assert.ok(figures.titleCpuPercent < 5, `${figures.titleCpuPercent}% of a core`);
    assert.equal(await page.evaluate(() => korva.pictures), shown);
  });

  it('starts on a key, and keys typed ahead take riders over step by step', async () => {
    await fingerprintEveryPicture(page);
    // Blue, green and red are sent into the walls; yellow's pilot wins the round.
    for (const key of ['w', 'i', 'ArrowDown']) await page.keyboard.press(key);
    await untilQuiet(page);
    assert.ok(await page.evaluate(() => shownFingerprints.length) > 100, 'the round was shown');
  });

  it('put each picture of the round in an animation frame, one at most a frame', async () => {
    const frames = await page.evaluate(() => shownInFrames);
    assert.deepEqual(frames.filter((frame) => frame === null), [], 'a picture outside a frame');
    figures.roundFrames = new Set(frames).size;
    assert.equal(figures.roundFrames, frames.length, 'two pictures in one frame');
  });

  it('waits on the round report with the tab well under 10% of a core', async () => {
    figures.reportCpuPercent = +(await rendererCpu(page, 3000)).toFixed(2);
    assert.ok(figures.reportCpuPercent < 5, `${figures.reportCpuPercent}% of a core`);
  });

  it('plays a round at 100 steps a second, and Escape ends the session', async () => {
    await page.keyboard.press('Enter');
    await sleep(800);
    const steered = await pressTimed('l');
    await sleep(2500);
    const escaped = await pressTimed('Escape');
    await page.waitForFunction(() => korva.ended.length === 1, { timeout: 5000 });
    assert.deepEqual(await page.evaluate(() => korva.ended), [{ run: 1, status: 0 }]);
    assert.equal(await page.$eval('#ended', (panel) => panel.hidden), false);
    assert.equal(await page.$eval('#end-line', (line) => line.textContent), 'Game over.');

    const recording = await page.evaluate(() => korva.recording);
    const [first, second] = keyedSteps(recording);
    assert.deepEqual(first, [
      { step: 0, keys: ['w'] }, { step: 1, keys: ['i'] }, { step: 2, keys: ['down'] },
    ]);
    assert.equal(second.length, 2, recording);
    assert.deepEqual(second.map((keyed) => keyed.keys), [['l'], ['esc']]);
    const steps = second[1].step - second[0].step;
    figures.stepsPerSecond = +((1000 * steps) / (escaped - steered)).toFixed(2);
    assert.ok(Math.abs(figures.stepsPerSecond - STEPS_PER_SECOND) < 2,
      `${steps} steps in ${(escaped - steered).toFixed(1)} ms`);
  });

  it('offers the recording, which the native game replays exactly', async () => {
    const link = await page.$eval('#save', (save) => ({ hidden: save.hidden, name: save.download }));
    assert.deepEqual(link, { hidden: false, name: 'korva-session.korva' });
    const file = recordingFile(await page.evaluate(() => korva.recording));
    const native = replayHeadless(file);
    assert.equal(native.status, 0, native.errors);
    assert.match(native.lines[0], /^round 1 steps \d+ winner 4 /);
    assert.match(native.lines[1], /^round 2 steps \d+ stopped /);
  });

  it('showed the finished arena pixel for pixel as the native game draws it', async () => {
    const file = recordingFile(await page.evaluate(() => korva.recording));
    const reference = referencePictures(file);
    assert.equal(reference.status, 0, reference.errors);
    const arena = readPng(path.join(reference.folder, 'round-1.png'));
    const shown = await page.evaluate(() => shownFingerprints);
    assert.ok(shown.includes(fingerprint(arena.rgba)),
      'no picture on the canvas was the native finished arena');
    figures.picturesShownInRound1 = shown.length;
  });

  it('starts a new session from the play-again button', async () => {
    await page.evaluate(() => { korva.onPicture = null; });
    await page.click('#again');
    await page.waitForFunction(() => korva.runs === 2 && korva.pictures > 0 &&
      document.getElementById('ended').hidden, { timeout: 5000 });
    await untilQuiet(page, 300);
    assert.equal(differences(await canvasPicture(page), title), '');
    await page.keyboard.press('Enter');
    await sleep(1000);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => korva.ended.length === 2, { timeout: 5000 });
    assert.deepEqual(await page.evaluate(() => korva.ended[1]), { run: 2, status: 0 });
    const [first] = keyedSteps(await page.evaluate(() => korva.recording));
    assert.deepEqual(first.map((keyed) => keyed.keys), [['esc']], 'a fresh recording');
    assert.deepEqual(pageErrors, []);
  });
});
