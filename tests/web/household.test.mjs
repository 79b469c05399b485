// A household behind one address: three tabs opened at once from 127.0.0.1, as three players of
// one home join a host, all load the page, join and play the session to its end, run after run.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchChromium, noteFigures } from './browser.mjs';
import { openTab, startHost, tabEnding } from './network.mjs';

const ROUND_MS = 60000;
const RUNS = 3;
const TABS = 3;
const figures = { joinedMs: [] };
let chromium;
const cleanups = [];

before(async () => {
  chromium = await launchChromium();
});

after(async () => {
  for (const cleanup of cleanups) cleanup();
  noteFigures('household', figures);
  await chromium?.close();
});

describe('a household behind one address', () => {
  it(`joins ${TABS} tabs opened at once, in each of ${RUNS} runs`, async () => {
    for (let run = 1; run <= RUNS; run++) {
      const hosting = await startHost({ machines: TABS + 1, rounds: 1, seed: 50 + run, randomKeys: 1 });
      cleanups.push(() => hosting.kill('SIGKILL'));
      const openedAt = Date.now();
      // Each tab in a browser context of its own, as each player's own browser.
      const tabs = await Promise.all(Array.from({ length: TABS },
        (_, i) => openTab(chromium.browser, hosting, { randomKeys: 10 * run + i })));
      await hosting.until((h) => (h.errors.match(/machine \d joined/g) || []).length === TABS,
        20000, `run ${run}: all ${TABS} tabs in`);
      figures.joinedMs.push(Date.now() - openedAt);
      const [status, ...endings] = await Promise.all([hosting.exited,
        ...tabs.map((tab) => tabEnding(tab, 2 * ROUND_MS))]);
      assert.equal(status, 0, hosting.errors);
      for (const ending of endings) {
        assert.equal(ending.status, 0, `run ${run}: ${ending.errors.join('\n')}`);
        assert.deepEqual(ending.rounds, hosting.roundLines(), `run ${run}`);
      }
      assert.doesNotMatch(hosting.errors, /turned away/, `run ${run}`);
      for (const tab of tabs) {
        assert.deepEqual(tab.errors, []);
        await tab.browserContext().close();
      }
    }
  });
});
