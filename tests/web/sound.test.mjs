// The page's sound: none before the player's first key, then the arena's rising sweep exactly
// as the tone queue's renderer makes it, tone after tone with no gap, and a game that keeps the
// same time whether the page can sound or not.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  launchChromium, noteFigures, openPage, serve, sleep, untilQuiet,
} from './browser.mjs';

// The arena's walls rise one level a tone: 33 levels, 40 Hz apart from 40 Hz, each 0.1 clock
// ticks of 1/18.2 s. The wave's two levels are +0.2 and -0.2.
const WALL_LEVELS = 33;
const LOWEST_HZ = 40;
const STEP_HZ = 40;
const TONE_SECONDS = 0.1 / 18.2;
const LEVEL = Math.fround(0.2);

const figures = {};
let server;
let chromium;

// The sweep as the renderer lays it out: tones back to back, each starting a fresh half period
// on the level the wave was not at, each half period a whole number of samples from its start.
function expectedSweep(sampleRate) {
  const samples = [];
  let last = 0;
  for (let level = 0; level < WALL_LEVELS; level++) {
    const hz = LOWEST_HZ + STEP_HZ * level;
    const length = Math.round(TONE_SECONDS * sampleRate);
    const first = last > 0 ? -LEVEL : LEVEL;
    for (let i = 0; i < length; i++) {
      const halfPeriods = Math.floor((2 * hz * i) / sampleRate);
      samples.push(halfPeriods % 2 === 0 ? first : -first);
    }
    last = samples.at(-1);
  }
  return samples;
}

// Everything the tap caught, as one stream from its first sound.
function tapped(blocks) {
  const start = blocks[0].at;
  const end = blocks.at(-1).at + blocks.at(-1).samples.length;
  const samples = new Array(end - start).fill(0);
  for (const block of blocks) block.samples.forEach((s, i) => { samples[block.at - start + i] = s; });
  const first = samples.findIndex((s) => s !== 0);
  let last = samples.length - 1;
  while (samples[last] === 0) last--;
  return samples.slice(first, last + 1);
}

// Plays into the first round, steers rider 2 a second after the key that left the title, and
// ends: the step at which that key landed, as the session's recording has it.
async function stepOfATimedKey(page) {
  await page.goto(server.url);
  await page.waitForFunction(() => korva.firstPictureAt !== null);
  await page.keyboard.press('Enter');
  await sleep(1000);
  await page.keyboard.press('l');
  await sleep(300);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => korva.ended.length === 1, { timeout: 5000 });
  const recording = await page.evaluate(() => korva.recording);
  const keyed = /\n(\d+) l [0-9a-f]{8}\n/.exec(recording);
  assert.ok(keyed, recording);
  return Number(keyed[1]);
}

before(async () => {
  server = await serve();
  chromium = await launchChromium();
});

after(async () => {
  noteFigures('sound', figures);
  await chromium?.close();
  await server?.close();
});

describe('the page\'s sound', () => {
  it('starts with the first key and plays the arena\'s sweep as the renderer makes it', async () => {
    const page = await openPage(chromium.browser);
    await page.goto(server.url);
    await page.waitForFunction(() => korva.firstPictureAt !== null);
    assert.equal(await page.evaluate(() => korva.sound.state), 'none', 'sound before a gesture');
    await page.evaluate(() => { korva.sound.tap = []; });
    await page.keyboard.press('Enter');
    await sleep(1500);
    const sound = await page.evaluate(() => korva.sound);
    assert.equal(sound.state, 'running');
    assert.ok(sound.tap.length > 0, 'nothing was heard');
    const heard = tapped(sound.tap);
    const expected = expectedSweep(sound.sampleRate);
    figures.sampleRate = sound.sampleRate;
    figures.sweepMs = +((1000 * heard.length) / sound.sampleRate).toFixed(2);
    const firstDifference = heard.findIndex((s, i) => s !== expected[i]);
    assert.equal(heard.length, expected.length,
      `heard ${heard.length} samples of sweep, made ${expected.length}`);
    assert.equal(firstDifference, -1, `the sweep differs from sample ${firstDifference} on`);
    await page.browserContext().close();
  });

  it('stops pulling blocks while silent, and plays the next round\'s sweep whole', async () => {
    const page = await openPage(chromium.browser);
    await page.goto(server.url);
    await page.waitForFunction(() => korva.firstPictureAt !== null);
    await page.evaluate(() => { korva.sound.tap = []; });
    // Blue, green and red are sent into the walls: yellow wins a short first round.
    for (const key of ['w', 'i', 'ArrowDown']) await page.keyboard.press(key);
    await untilQuiet(page);
    assert.equal(await page.evaluate(() => korva.sound.pulling), false, 'still pulling');
    const blocks = await page.evaluate(() => korva.sound.blocks);
    await sleep(1000);
    assert.equal(await page.evaluate(() => korva.sound.blocks), blocks, 'blocks made at rest');
    const expected = expectedSweep(await page.evaluate(() => korva.sound.sampleRate));
    const first = tapped(await page.evaluate(() => korva.sound.tap));
    assert.deepEqual(first, expected, 'round 1');

    await page.evaluate(() => { korva.sound.tap = []; });
    await page.keyboard.press('Enter');
    await sleep(1500);
    const second = tapped(await page.evaluate(() => korva.sound.tap));
    figures.secondSweepSamples = second.length;
    assert.deepEqual(second, expected, 'round 2');
    await page.browserContext().close();
  });

  it('keeps the game\'s time the same whether the page can sound or not', async () => {
    const sounding = await openPage(chromium.browser);
    figures.stepOfKeyWithSound = await stepOfATimedKey(sounding);
    assert.equal(await sounding.evaluate(() => korva.sound.state), 'running');
    await sounding.browserContext().close();

    const silent = await openPage(chromium.browser);
    await silent.evaluateOnNewDocument(() => {
      delete window.AudioContext;
      delete window.webkitAudioContext;
    });
    figures.stepOfKeyWithoutSound = await stepOfATimedKey(silent);
    assert.equal(await silent.evaluate(() => korva.sound.state), 'none');
    await silent.browserContext().close();

    assert.ok(Math.abs(figures.stepOfKeyWithSound - figures.stepOfKeyWithoutSound) <= 2,
      JSON.stringify(figures));
  });
});
