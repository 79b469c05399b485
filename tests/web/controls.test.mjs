// Game controllers and touch on the page, as players use them: a pad's D-pad and stick steer its
// rider, its buttons carry on and end the game, pads come and go while the page runs; on a
// touch screen each rider's pad sits in its corner, a tap carries on and the close button ends.
// No pad is attached to the test machine: a stand-in for navigator.getGamepads plays one, as
// the Gamepad API shows it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  launchChromium, noteFigures, openPage, rendererCpu, serve, sleep, untilQuiet,
} from './browser.mjs';

const figures = {};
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

before(async () => {
  server = await serve();
  chromium = await launchChromium();
});

after(async () => {
  noteFigures('controls', figures);
  await chromium?.close();
  await server?.close();
});

describe('game controllers', () => {
  it('steer their riders by D-pad and stick, carry on, end, and come and go', async () => {
    const errors = [];
    const page = await openPage(chromium.browser, errors);
    await page.evaluateOnNewDocument(() => {
      // The pads the browser would show: the standard layout's 17 buttons and 4 axes.
      window.testPads = [];
      navigator.getGamepads = () => testPads.slice();
      window.plugPad = (index) => {
        const pad = {
          index, connected: true, mapping: 'standard', id: `test pad ${index}`,
          buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })),
          axes: [0, 0, 0, 0],
        };
        testPads[index] = pad;
        const event = new Event('gamepadconnected');
        event.gamepad = pad;
        window.dispatchEvent(event);
      };
      window.unplugPad = (index) => {
        const pad = testPads[index];
        pad.connected = false;
        testPads[index] = null;
        const event = new Event('gamepaddisconnected');
        event.gamepad = pad;
        window.dispatchEvent(event);
      };
    });
    await page.goto(server.url);
    await page.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
    // A press lasts a few frames, as a thumb's does; the page reads the pads once a frame.
    const press = async (index, button) => {
      await page.evaluate((i, b) => { testPads[i].buttons[b].pressed = true; }, index, button);
      await sleep(100);
      await page.evaluate((i, b) => { testPads[i].buttons[b].pressed = false; }, index, button);
      await sleep(100);
    };
    const stick = async (index, x, y) => {
      await page.evaluate((i, ax, ay) => { testPads[i].axes[0] = ax; testPads[i].axes[1] = ay; },
        index, x, y);
      await sleep(100);
    };

    await page.evaluate(() => { plugPad(0); plugPad(1); });
    await sleep(100);
    assert.deepEqual(await page.evaluate(() => korva.controls.pads.seats()), [0, 1, null, null]);
    // Pads are read some 60 times a second while there are any: the title's cost with two.
    await sleep(1000);
    figures.titleWithTwoPadsCpuPercent = +(await rendererCpu(page, 3000)).toFixed(2);
    assert.ok(figures.titleWithTwoPadsCpuPercent < 2, `${figures.titleWithTwoPadsCpuPercent}% of a core`);
    // Any button (A) carries on from the title; the round starts.
    const title = await page.evaluate(() => korva.pictures);
    await press(0, 0);
    await page.waitForFunction((shown) => korva.pictures > shown + 10, { timeout: 3000 }, title);
    await press(1, 12);                 // rider 2's D-pad up: i
    await stick(0, 0.9, 0.1);           // rider 1's stick right: d
    await stick(0, 0.35, 0.1);          // still inside the band: nothing more
    await stick(0, 0.35, 0.5);          // down leads, but not by the band's width: nothing
    await stick(0, 0.1, 0.8);           // down: s
    await stick(0, 0, 0);               // back to rest
    // Pad 1 goes; a new pad takes its seat, rider 1's, and steers with its D-pad left.
    await page.evaluate(() => { unplugPad(0); plugPad(2); });
    await sleep(100);
    assert.deepEqual(await page.evaluate(() => korva.controls.pads.seats()), [2, 1, null, null]);
    await press(2, 14);                 // a
    await press(1, 8);                  // Back: Escape ends the game
    await page.waitForFunction(() => korva.ended.length === 1, { timeout: 5000 });
    const [round] = roundKeys(await page.evaluate(() => korva.recording));
    assert.deepEqual(round, ['i', 'd', 's', 'a', 'esc']);
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });
});

describe('touch', () => {
  it('puts each rider\'s pad in its corner, carries on at a tap, ends at the close button', async () => {
    const errors = [];
    const page = await openPage(chromium.browser, errors);
    await page.setViewport({ width: 1024, height: 768, hasTouch: true });
    await page.goto(server.url);
    await page.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
    const pads = await page.$$eval('#touch .pad', (elements) => elements.map((pad) => {
      const box = pad.getBoundingClientRect();
      return { rider: pad.className, colour: getComputedStyle(pad).color,
        x: box.left + box.width / 2, y: box.top + box.height / 2 };
    }));
    const stage = await page.$eval('#stage', (element) => element.getBoundingClientRect().toJSON());
    const corner = ({ x, y }) => (y < stage.height / 2 ? 'top' : 'bottom') + ' ' +
      (x < stage.width / 2 ? 'left' : 'right');
    assert.deepEqual(pads.map((pad) => [pad.rider, pad.colour, corner(pad)]), [
      ['pad rider-1', 'rgb(85, 85, 255)', 'top left'],
      ['pad rider-2', 'rgb(85, 255, 85)', 'top right'],
      ['pad rider-3', 'rgb(255, 85, 85)', 'bottom right'],
      ['pad rider-4', 'rgb(255, 255, 85)', 'bottom left'],
    ]);
    const tapOn = async (selector) => {
      const box = await page.$eval(selector, (element) => element.getBoundingClientRect().toJSON());
      await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
      await sleep(50);
    };
    // A tap in the middle of the picture carries on from the title.
    const title = await page.evaluate(() => korva.pictures);
    await page.touchscreen.tap(stage.width / 2, stage.height / 2);
    await page.waitForFunction((shown) => korva.pictures > shown + 10, { timeout: 3000 }, title);
    await tapOn('#touch .rider-3 .up');
    await tapOn('#touch .rider-4 .left');
    await tapOn('#touch .rider-1 .right');
    await tapOn('#touch .close');
    await page.waitForFunction(() => korva.ended.length === 1, { timeout: 5000 });
    const [round] = roundKeys(await page.evaluate(() => korva.recording));
    assert.deepEqual(round, ['up', '4', 'd', 'esc']);
    // The end panel's buttons are the page's: a tap on one is a click, not a key.
    await tapOn('#again');
    await page.waitForFunction(() => korva.runs === 2 && korva.pictures > 0, { timeout: 5000 });
    await untilQuiet(page, 300);
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });
});
