// The page kept for play with no network: after one visit it reloads and plays with its host
// gone, the browser finds it installable, and a new build replaces the kept one at the next
// visit. Served from a copy of the folder, so a test can publish a "new build" into it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  launchChromium, noteFigures, scratchFolder, serve, site, sleep,
} from './browser.mjs';

const figures = {};
let folder;
let server;
let chromium;
let page;

// The kept copies' names, and how many files each holds.
const keptCopies = () => page.evaluate(async () => {
  const copies = {};
  for (const name of await caches.keys()) copies[name] = (await (await caches.open(name)).keys()).length;
  return copies;
});

// The name the service worker in the folder keeps its copy under, and its list of files.
function keptName() {
  const worker = fs.readFileSync(path.join(folder, 'service_worker.js'), 'utf8');
  return /const KEPT = '([^']+)'/.exec(worker)[1];
}
function keptFileCount() {
  const worker = fs.readFileSync(path.join(folder, 'service_worker.js'), 'utf8');
  return /const FOLDER = \[([^\]]*)\]/.exec(worker)[1].split(',').length;
}

// Until the page is run by the service worker of this build and its copy holds every file.
async function untilKept() {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
  const name = keptName();
  const count = keptFileCount();
  const start = Date.now();
  for (;;) {
    const copies = await keptCopies();
    if (JSON.stringify(copies) === JSON.stringify({ [name]: count })) return copies;
    if (Date.now() - start > 10000) throw new Error(`kept: ${JSON.stringify(copies)}`);
    await sleep(100);
  }
}

// The title, and a key that starts a round which draws and sounds; then Escape ends it.
async function playsFromTheTitle() {
  await page.waitForFunction(() => korva.firstPictureAt !== null, { timeout: 10000 });
  const shown = await page.evaluate(() => korva.pictures);
  await page.keyboard.press('Enter');
  await sleep(800);
  assert.ok(await page.evaluate(() => korva.pictures) > shown + 20, 'the round was not drawn');
  assert.ok(await page.evaluate(() => korva.sound.blocks) > 0, 'no sound was handed over');
  assert.deepEqual(await page.evaluate(() => korva.errors), []);
  // Ended, so that the next reload is not asked about a session going on.
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => korva.ended.length === 1, { timeout: 5000 });
}

before(async () => {
  folder = scratchFolder('korva-site-');
  fs.cpSync(site, folder, { recursive: true });
  server = await serve({ folder });
  chromium = await launchChromium();
  // In the browser's own profile: a private window's page is never installable. Alone in it,
  // so it is the tab shown.
  page = await chromium.browser.newPage();
  for (const other of await chromium.browser.pages()) if (other !== page) await other.close();
  await page.setViewport({ width: 1300, height: 1020 });
});

after(async () => {
  noteFigures('offline', figures);
  await chromium?.close();
  await server?.close();
});

describe('the page kept for offline play', () => {
  it('is installable: a manifest with the icon, and a service worker', async () => {
    await page.goto(server.url);
    await untilKept();
    const session = await page.createCDPSession();
    const manifest = await session.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    assert.equal(JSON.parse(manifest.data).name, 'Korva');
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    await session.detach();
  });

  it('reloads and plays after one visit, with its host gone', async () => {
    figures.keptFiles = keptFileCount();
    await server.close();
    await page.reload();
    await playsFromTheTitle();
  });

  it('takes a new build at the next visit and drops the old copy', async () => {
    const old = keptName();
    // A new build: a page script changed, and so the service worker's name for its copy.
    fs.appendFileSync(path.join(folder, 'page_offline.js'), "window.korvaBuild = 'next';\n");
    const worker = path.join(folder, 'service_worker.js');
    fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(old, 'korva-next'));
    server = await serve({ folder, port: server.port });
    await page.reload();
    await page.waitForFunction(() => korva.firstPictureAt !== null);
    assert.equal(await page.evaluate(() => window.korvaBuild), 'next', 'the old build was shown');
    assert.deepEqual(await untilKept(), { 'korva-next': keptFileCount() });

    // And it is the new build that plays with no host.
    await server.close();
    await page.reload();
    assert.equal(await page.evaluate(() => window.korvaBuild), 'next');
    await playsFromTheTitle();
  });
});
