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
// The first session's standings, as its end panel had them.
let sessionStandings = null;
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
    assert.equal(link.hidden, false);
    // Named by the session's start, in the player's own time.
    const started = new Date(Date.now() - 60000);
    const two = (n) => String(n).padStart(2, '0');
    const day = `${started.getFullYear()}-${two(started.getMonth() + 1)}-${two(started.getDate())}`;
    assert.match(link.name, new RegExp(`^korva-${day}-\\d{4}\\.korva$`));
    const file = recordingFile(await page.evaluate(() => korva.recording));
    const native = replayHeadless(file);
    assert.equal(native.status, 0, native.errors);
    assert.match(native.lines[0], /^round 1 steps \d+ winner 4 /);
    assert.match(native.lines[1], /^round 2 steps \d+ stopped /);
    // The end panel's standings are the session's as its last report had them: the scores the
    // last finished round ended on, and the round yellow won.
    const scores = /scores (\d+) (\d+) (\d+) (\d+)/.exec(native.lines[0]).slice(1).map(Number);
    const details = await page.$eval('#end-details', (element) => element.textContent);
    const rows = ['BLUE', 'GREEN', 'RED', 'YELLOW'].map((rider, i) =>
      rider.padEnd(8) + String(scores[i]).padStart(8) + String(i === 3 ? 1 : 0).padStart(6));
    assert.equal(details, ['RIDER      SCORE  WINS', ...rows].join('\n'));
    sessionStandings = await page.evaluate(() => korva.standings);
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

  // The second session ended inside its first round, with no report: the first one's stay.
  it('shows the last session\'s standings at the next visit', async () => {
    const standings = sessionStandings;
    await page.reload();
    await page.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
    const last = await page.$eval('#last', (line) => line.textContent);
    assert.equal(last, 'Last session: ' + standings.map((entry) =>
      `${entry.rider} ${entry.score} (${entry.wins} ${entry.wins === 1 ? 'win' : 'wins'})`).join(' · '));
  });
});

describe('a hidden page', () => {
  let hidden;
  const errors = [];

  before(async () => {
    hidden = await openPage(chromium.browser, errors);
    await hidden.evaluateOnNewDocument(() => {
      window.keyTimes = [];
      window.addEventListener('keydown', () => keyTimes.push(performance.now()), true);
      window.shownAgain = [];
      document.addEventListener('visibilitychange', () =>
        shownAgain.push([document.visibilityState, performance.now()]));
    });
    await hidden.goto(server.url);
    await hidden.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
  });

  it('stands the session still, says PAUSED over the picture, and goes on at a key of its own', async () => {
    const pressAt = async (key) => {
      await hidden.keyboard.press(key);
      return hidden.evaluate(() => keyTimes.at(-1));
    };
    await hidden.keyboard.press('Enter');
    await sleep(600);
    const steered = await pressAt('i');
    await sleep(400);
    // Another tab in front hides this one, as a player's switching tabs does.
    const other = await hidden.browserContext().newPage();
    await other.bringToFront();
    await hidden.waitForFunction(() => document.hidden, { timeout: 2000 });
    // The picture of the last step before the pause, by the frame's fallback at the latest.
    await sleep(500);
    const before = await canvasPicture(hidden);
    await sleep(1500);
    await hidden.bringToFront();
    await hidden.waitForFunction(() => !document.hidden, { timeout: 2000 });
    await sleep(300);
    assert.equal(await hidden.$eval('#paused', (panel) => !panel.hidden && panel.textContent), 
      'PAUSEDPress a key to go on');
    // Not a step went by, and the word is not in the game's own picture.
    assert.equal(differences(await canvasPicture(hidden), before), '');
    const hiddenAt = await hidden.evaluate(() => shownAgain.find(([state]) => state === 'hidden')[1]);
    const resumed = await pressAt('w');
    assert.equal(await hidden.$eval('#paused', (panel) => panel.hidden), true);
    await sleep(500);
    const steeredAgain = await pressAt('a');
    await sleep(200);
    await hidden.keyboard.press('Escape');
    await hidden.waitForFunction(() => korva.ended.length === 1, { timeout: 5000 });
    const [round] = keyedSteps(await hidden.evaluate(() => korva.recording));
    // The key that went on is the page's: the game never had it.
    assert.deepEqual(round.map((keyed) => keyed.keys), [['i'], ['a'], ['esc']]);
    const playedMs = (steeredAgain - steered) - (resumed - hiddenAt);
    const steps = round[1].step - round[0].step;
    figures.stepsWhilePausedAbout = Math.round(steps - (playedMs * STEPS_PER_SECOND) / 1000);
    assert.ok(Math.abs(figures.stepsWhilePausedAbout) <= 5,
      `${steps} steps for ${playedMs.toFixed(0)} ms played, paused ${(resumed - hiddenAt).toFixed(0)} ms`);
    await other.close();
  });

  it('asks before a reload loses a session under way', async () => {
    const dialogs = [];
    hidden.on('dialog', (dialog) => {
      dialogs.push(dialog.type());
      dialog.dismiss();
    });
    await hidden.click('#again');
    await hidden.waitForFunction(() => korva.runs === 2 && korva.pictures > 0, { timeout: 5000 });
    await hidden.keyboard.press('Enter');
    await sleep(500);
    await hidden.reload({ timeout: 1500 }).catch(() => {});
    assert.deepEqual(dialogs, ['beforeunload']);
    assert.deepEqual(await hidden.evaluate(() => korva.ended.length), 1, 'the session goes on');
    await hidden.keyboard.press('Escape');
    await hidden.waitForFunction(() => korva.ended.length === 2, { timeout: 5000 });
    assert.deepEqual(errors, []);
  });
});
