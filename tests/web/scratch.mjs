import { launchChromium, openPage, serve, sleep } from './browser.mjs';
const server = await serve();
const chromium = await launchChromium({ headed: true });
for (const lock of [true, false]) {
  const page = await openPage(chromium.browser, []);
  if (!lock) await page.evaluateOnNewDocument(() => { Object.defineProperty(navigator, 'keyboard', { value: undefined }); });
  await page.goto(server.url);
  await page.waitForFunction(() => korva.firstPictureAt !== null);
  await page.keyboard.press('Enter');
  await sleep(500);
  await page.click('#full-screen');
  await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 2000 });
  await sleep(300);
  await page.bringToFront(); (await import('node:child_process')).execSync('xdotool key Escape');
  await sleep(1000); console.log('after one', await page.evaluate(() => ({ended: korva.ended.length, full: !!document.fullscreenElement}))); (await import('node:child_process')).execSync('xdotool key Escape'); await sleep(800);
  console.log(lock, await page.evaluate(() => ({ ended: korva.ended, full: document.fullscreenElement && document.fullscreenElement.id, hint: document.getElementById('hint').textContent })));
  await page.browserContext().close();
}
await chromium.close(); await server.close();
