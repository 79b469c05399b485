// The page's settings panel as a player uses it: each rider's keys chosen by pressing them (by
// the character they type, or by their place on the keyboard, as an AZERTY keyboard sends them),
// a key another rider has refused, the choice kept in the browser's storage and taken by the game
// at once, the pads' and touch's keys still the riders' own, the volume beside the mute; and the
// recordings holding the game's own keys, so the native game replays them with no settings.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchChromium, openPage, serve, sleep } from './browser.mjs';
import { recordingFile, replayHeadless } from './native.mjs';

let server;
let chromium;

// The keyed steps of a recording's rounds, as keys only: [[keys...], ...], one list a round.
function roundKeys(text) {
  const rounds = [];
  for (const line of text.split('\n')) {
    if (line.startsWith('round ')) rounds.push([]);
    const keyed = /^\d+ ([a-z0-9 ]+?)(?: [0-9a-f]{8})?$/.exec(line);
    if (keyed && rounds.length > 0) rounds.at(-1).push(keyed[1]);
  }
  return rounds;
}

// A page whose storage holds `settings` (the desktop's text) before it loads, when given.
async function pageWith(settings, errors) {
  const page = await openPage(chromium.browser, errors);
  if (settings !== undefined) {
    await page.evaluateOnNewDocument((text) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem('korva.settings', text);
        sessionStorage.setItem('seeded', '1');
      }
    }, settings);
  }
  await page.goto(server.url);
  await page.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
  return page;
}

// A key as the keyboard sends it: `key` what it types, `code` where it sits.
async function send(page, key, code, keyCode) {
  const session = await page.createCDPSession();
  for (const type of ['keyDown', 'keyUp']) {
    await session.send('Input.dispatchKeyEvent', {
      type, key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode,
      text: type === 'keyDown' && key.length === 1 ? key : undefined,
    });
  }
  await session.detach();
  await sleep(60);
}

// From the title into the round (Enter steers nobody), the `typed` keys, Escape; the round's
// keys as the recording keeps them, and the recording.
async function playRound(page, typed) {
  await page.keyboard.press('Enter');
  await sleep(900);
  for (const press of typed) {
    await press();
    await sleep(60);
  }
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => korva.ended.length === 1, { timeout: 5000 });
  const recording = await page.evaluate(() => korva.recording);
  return { keys: roundKeys(recording)[0], recording };
}

const press = (page, key) => () => page.keyboard.press(key);

// The page opened again beside it, as at the next visit: the same browser's storage.
async function revisit(page, errors) {
  const again = await page.browserContext().newPage();
  again.on('pageerror', (error) => errors.push(error.message));
  await again.setViewport({ width: 1300, height: 1020 });
  await again.goto(server.url);
  await again.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
  return again;
}

function replaysNatively(recording) {
  const replayed = replayHeadless(recordingFile(recording));
  assert.equal(replayed.status, 0, replayed.errors);
  assert.match(replayed.lines.at(-1), /^round 1 steps \d+ stopped /);
}

before(async () => {
  server = await serve();
  chromium = await launchChromium();
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

describe('the settings panel', () => {
  it('chooses keys by pressing them, refuses a rider\'s key twice and keeps the choice', async () => {
    const errors = [];
    const page = await pageWith(undefined, errors);
    await page.click('#settings-open');
    assert.equal(await page.evaluate(() => korvaSettings.open), true);
    // Rider 1's up, then its left, down and right in turn.
    await page.click('#settings button.key[data-rider="0"][data-role="0"]');
    for (const key of ['z', 'q', 's', 'd']) await page.keyboard.press(key);
    // Rider 2's up as z: Blue's already.
    await page.click('#settings button.key[data-rider="1"][data-role="0"]');
    await page.keyboard.press('z');
    assert.equal(await page.$eval('#settings .message', (line) => line.textContent),
      "z is Blue's up key already.");
    // A key no rider may have.
    await page.keyboard.press('F2');
    assert.equal(await page.$eval('#settings .message', (line) => line.textContent),
      "That key cannot be a rider's: try another.");
    await page.keyboard.press('Escape');  // stops waiting for the key
    assert.equal(await page.evaluate(() => korvaSettings.open), true);
    await page.keyboard.press('Escape');  // closes the panel
    assert.equal(await page.evaluate(() => korvaSettings.open), false);
    const kept = await page.evaluate(() => localStorage.getItem('korva.settings'));
    assert.match(kept, /^keys by character$/m);
    assert.match(kept, /^rider 1 z q s d$/m);
    assert.match(kept, /^rider 2 i j k l$/m);
    // None of those keys reached the game: it still waits on its title, and the next visit
    // has them.
    assert.equal(await page.evaluate(() => korva.ended.length), 0);
    const next = await revisit(page, errors);
    assert.deepEqual(await next.evaluate(() => korvaSettings.settings.keys[0]), ['z', 'q', 's', 'd']);
    // z steers blue up, q left; w is nobody's now; the recording holds the game's own keys.
    const played = await playRound(next, ['z', 'w', 'q', 'ArrowUp'].map((key) => press(next, key)));
    assert.deepEqual(played.keys, ['w', 'a', 'up', 'esc']);
    replaysNatively(played.recording);
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });

  it('reads keys by their place, as an AZERTY keyboard sends them', async () => {
    const errors = [];
    const page = await pageWith('keys by position\n', errors);
    assert.equal(await page.evaluate(() => korvaSettings.settings.reading), 'position');
    // AZERTY: z at W's place, q at A's, w at Z's; _ on the 8 key; the keypad's 8 with Num Lock
    // off says ArrowUp.
    const played = await playRound(page, [
      () => send(page, 'z', 'KeyW', 90), () => send(page, 'q', 'KeyA', 81),
      () => send(page, 'w', 'KeyZ', 87), () => send(page, '_', 'Digit8', 56),
      () => send(page, 'ArrowUp', 'Numpad8', 104),
    ]);
    assert.deepEqual(played.keys, ['w', 'a', '8', '8', 'esc']);
    replaysNatively(played.recording);
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });

  it('gives the game the keys changed while it waits on its title, at once', async () => {
    const errors = [];
    const page = await pageWith(undefined, errors);
    await page.click('#settings-open');
    await page.click('#settings input[name="reading"][value="position"]');
    await page.click('#settings button.key[data-rider="0"][data-role="0"]');
    await send(page, 'e', 'KeyE', 69);
    await page.click('#settings-done');
    const played = await playRound(page, [() => send(page, 'e', 'KeyE', 69),
      () => send(page, 'w', 'KeyW', 87)]);
    assert.deepEqual(played.keys, ['w', 'esc'], 'the place of E is blue\'s up, W\'s nobody\'s');
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });

  it('leaves the touch pads steering their riders whatever keys were chosen', async () => {
    const errors = [];
    const page = await openPage(chromium.browser, errors);
    await page.setViewport({ width: 1024, height: 768, hasTouch: true });
    await page.evaluateOnNewDocument(() => {
      localStorage.setItem('korva.settings', 'rider 1 z q s d\nrider 3 home end pageup pagedown\n');
    });
    await page.goto(server.url);
    await page.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
    const tapOn = async (selector) => {
      const box = await page.$eval(selector, (element) => element.getBoundingClientRect().toJSON());
      await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
      await sleep(60);
    };
    const stage = await page.$eval('#stage', (element) => element.getBoundingClientRect().toJSON());
    await page.touchscreen.tap(stage.width / 2, stage.height / 2);
    await sleep(900);
    await tapOn('#touch .rider-1 .up');
    await tapOn('#touch .rider-3 .left');
    await tapOn('#touch .close');
    await page.waitForFunction(() => korva.ended.length === 1, { timeout: 5000 });
    const [round] = roundKeys(await page.evaluate(() => korva.recording));
    assert.deepEqual(round, ['w', 'left', 'esc']);
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });

  it('sets the volume beside the mute, scaling the sound and nothing else', async () => {
    const errors = [];
    const page = await pageWith(undefined, errors);
    await page.click('#settings-open');
    await page.$eval('#settings-volume', (slider) => {
      slider.value = '30';
      slider.dispatchEvent(new Event('input'));
    });
    await page.click('#settings-done');
    assert.equal(await page.evaluate(() => korvaSound.volume), 0.3);
    assert.match(await page.evaluate(() => localStorage.getItem('korva.settings')), /^volume 30$/m);
    // The first key makes the sound's output: at the volume, silent while muted.
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => korvaSound.gain !== null, { timeout: 5000 });
    assert.ok(Math.abs(await page.evaluate(() => korvaSound.gain) - 0.3) < 1e-6);
    await page.click('#mute');
    assert.equal(await page.evaluate(() => korvaSound.gain), 0);
    await page.click('#mute');
    assert.ok(Math.abs(await page.evaluate(() => korvaSound.gain) - 0.3) < 1e-6);
    const next = await revisit(page, errors);
    assert.equal(await next.evaluate(() => korvaSound.volume), 0.3);
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });

  it('stops the game on stored settings two riders share a key in, naming the line', async () => {
    const errors = [];
    const page = await openPage(chromium.browser, errors);
    await page.evaluateOnNewDocument(() => {
      localStorage.setItem('korva.settings', 'rider 1 i a s d\n');
    });
    await page.goto(server.url);
    await page.waitForFunction(() => korva.ended.length === 1, { timeout: 5000 });
    assert.deepEqual(await page.evaluate(() => korva.ended), [{ run: 1, status: 1 }]);
    const said = await page.evaluate(() => korva.errors);
    assert.ok(said.includes("korva: the page's settings, line 4: rider 2's up key \"i\" is " +
      "rider 1's up key already (line 3): two riders cannot share a key"), JSON.stringify(said));
    await page.browserContext().close();
  });
});
