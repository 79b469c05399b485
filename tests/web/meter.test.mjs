// The machine's notes and the link meter over the picture: laid over the view's foot, never in
// the game's canvas; the meter shown only once F3 or the Meter button switches it on; F3 no key
// for the game. (What network play puts there is tested in network.test.mjs.)
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchChromium, openPage, serve, sleep, untilQuiet } from './browser.mjs';

let server;
let chromium;
let page;

before(async () => {
  server = await serve();
  chromium = await launchChromium();
  page = await openPage(chromium.browser);
  await page.goto(server.url);
  await page.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
  await untilQuiet(page);
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

// What shows: the panel's lines as read, its box and the view's, and the Meter button.
const shown = () => page.evaluate(() => {
  const panel = document.getElementById('notes');
  const view = document.getElementById('view').getBoundingClientRect();
  const box = panel.getBoundingClientRect();
  const lines = (selector) => [...panel.querySelectorAll(`${selector} > div`)]
    .map((line) => ({ text: line.textContent, colour: getComputedStyle(line).color }));
  return {
    hidden: panel.hidden,
    meter: lines('.meter'),
    notes: lines('.notes'),
    box: { left: box.left, right: box.right, bottom: box.bottom, top: box.top },
    view: { left: view.left, right: view.right, bottom: view.bottom, top: view.top },
    button: { hidden: document.getElementById('meter').hidden,
      pressed: document.getElementById('meter').getAttribute('aria-pressed') },
    on: korva.meter.on,
  };
});

describe('the notes and the link meter', () => {
  it('lie over the picture\'s foot, the meter only once switched on, F3 no key', async () => {
    assert.deepEqual((await shown()).hidden, true, 'nothing to show, nothing shown');
    assert.equal((await shown()).button.hidden, true, 'no meter, no button');
    const pictures = await page.evaluate(() => korva.pictures);
    await page.evaluate(() => korva.meter.show(
      [{ text: 'WAITING FOR MACHINE 3', colour: '#ffff55' }],
      [{ text: '1 BLUE   RTT  12 MS', colour: '#5555ff' },
        { text: '3 RED    RTT 512 MS', colour: '#ff5555' }]));
    let now = await shown();
    assert.equal(now.hidden, false);
    assert.deepEqual(now.notes, [{ text: 'WAITING FOR MACHINE 3', colour: 'rgb(255, 255, 85)' }]);
    assert.deepEqual(now.meter, [], 'the meter waits to be switched on');
    assert.deepEqual(now.button, { hidden: false, pressed: 'false' });
    // Over the view, along its lower edge.
    assert.ok(now.box.left >= now.view.left - 1 && now.box.right <= now.view.right + 1,
      JSON.stringify(now));
    assert.ok(Math.abs(now.box.bottom - now.view.bottom) <= 1, JSON.stringify(now));
    assert.ok(now.box.top > now.view.top + (now.view.bottom - now.view.top) / 2,
      'in the lower half of the picture');

    // The cases: how the meter is switched, and whether it shows after.
    const cases = [
      ['F3', () => page.keyboard.press('F3'), true],
      ['F3 again', () => page.keyboard.press('F3'), false],
      ['the button', () => page.click('#meter'), true],
      ['the button again', () => page.click('#meter'), false],
    ];
    for (const [name, press, on] of cases) {
      await press();
      await sleep(50);
      now = await shown();
      assert.equal(now.on, on, name);
      assert.equal(now.button.pressed, String(on), name);
      assert.deepEqual(now.meter.map((line) => line.text),
        on ? ['1 BLUE   RTT  12 MS', '3 RED    RTT 512 MS'] : [], name);
      if (on) assert.equal(now.meter[1].colour, 'rgb(255, 85, 85)', name);
      assert.equal(now.notes.length, 1, name);
    }
    // The title is still up after every F3: the game never had a key, its picture never
    // changed. Shift+F3 is a key of the game's, which ends the title, and switches nothing.
    await sleep(300);
    assert.equal(await page.evaluate(() => korva.pictures), pictures, 'F3 ended the title');
    await page.keyboard.down('Shift');
    await page.keyboard.press('F3');
    await page.keyboard.up('Shift');
    await page.waitForFunction((before) => korva.pictures > before, { timeout: 5000 }, pictures);
    assert.equal((await shown()).on, false, 'Shift+F3 switched the meter');
  });

  it('go when the game takes them away', async () => {
    await page.evaluate(() => korva.meter.show([], []));
    const now = await shown();
    assert.equal(now.hidden, true);
    assert.equal(now.button.hidden, true);
  });
});
