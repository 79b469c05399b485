// Digit files the page's program cannot use: once the title has had its key, it stops on the
// same message, pixel for pixel, as the headless game with the same files, waits for a key,
// and the page says it stopped.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  assets, launchChromium, openPage, scratchFolder, serve, untilQuiet,
} from './browser.mjs';
import { canvasPicture, differences, readPng } from './pictures.mjs';
import { stopPicture } from './native.mjs';

let server;
let chromium;

// Each case spoils one file; `bytes` null removes it. The same bytes go to the native game's
// folder and into the page's file system.
const CASES = [
  { name: 'a missing file', digit: 3, bytes: null, message: 'File not found in d3.dat' },
  { name: 'a header cut short', digit: 5, bytes: [0xfd, 0, 0xa0, 0, 0, 68],
    message: 'Bad file mode in d5.dat' },
  { name: 'a file with no image', digit: 6, bytes: [0xfd, 0, 0xa0, 0, 0, 0, 0],
    message: 'Illegal function call in d6.dat' },
];

function spoiledFolder(spoil) {
  const folder = scratchFolder('korva-digits-');
  for (let digit = 0; digit <= 9; digit++) {
    fs.copyFileSync(path.join(assets, `d${digit}.dat`), path.join(folder, `d${digit}.dat`));
  }
  const file = path.join(folder, `d${spoil.digit}.dat`);
  if (spoil.bytes === null) fs.rmSync(file);
  else fs.writeFileSync(file, Buffer.from(spoil.bytes));
  return folder;
}

before(async () => {
  server = await serve();
  chromium = await launchChromium();
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

describe('digit files the page cannot use', () => {
  for (const spoil of CASES) {
    it(`stop on the headless game's message for ${spoil.name}`, async () => {
      const native = stopPicture(spoiledFolder(spoil));
      assert.equal(native.status, 1, native.errors);
      assert.equal(native.errors.trim(), spoil.message);
      const reference = readPng(path.join(native.folder, 'stopped.png'));

      const errors = [];
      const page = await openPage(chromium.browser, errors);
      await page.goto(server.url);
      await page.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 5000 });
      // A first session, ended at once; the next one starts on the spoiled files.
      await page.keyboard.press('Enter');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => korva.ended.length === 1, { timeout: 5000 });
      await page.evaluate((digit, bytes) => {
        korva.beforeRun = (files) => {
          const name = `/d${digit}.dat`;
          if (bytes === null) files.unlink(name);
          else files.writeFile(name, new Uint8Array(bytes));
        };
      }, spoil.digit, spoil.bytes);
      await page.click('#again');
      await page.waitForFunction(() => korva.runs === 2 && korva.pictures > 0,
        { timeout: 5000 });
      // The files are read once the title has had its key.
      await untilQuiet(page, 500);
      assert.deepEqual(await page.evaluate(() => korva.errors), []);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => korva.errors.length > 0, { timeout: 5000 });
      await untilQuiet(page, 500);
      assert.equal(differences(await canvasPicture(page), reference), '');
      assert.deepEqual(await page.evaluate(() => korva.ended.length), 1, 'it waits for a key');

      await page.keyboard.press('x');
      await page.waitForFunction(() => korva.ended.length === 2, { timeout: 5000 });
      const ended = await page.evaluate(() => ({
        status: korva.ended[1].status,
        errors: korva.errors,
        line: document.getElementById('end-line').textContent,
        details: document.getElementById('end-details').textContent,
        offered: !document.getElementById('save').hidden,
      }));
      // Stopped before its first round: nothing recorded, nothing to save.
      assert.deepEqual(ended, {
        status: 1, errors: [spoil.message], line: 'The game stopped.', details: spoil.message,
        offered: false,
      });
      assert.deepEqual(errors, []);
      await page.browserContext().close();
    });
  }
});
