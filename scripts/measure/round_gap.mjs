// How long a session stands between rounds, from a round's last step to the next round's first,
// on a headless host's clock: with a native joiner, and with a browser tab in its place, on
// 127.0.0.1 (no relay: a clean link). Nobody types, so every round is the computer pilot's and
// the two sessions play the same rounds. Each session's gaps come from the host's lines
// "round N first step at A ms, ..., last step at B ms".
// Run with the browser tests' environment (KORVA_SITE, KORVA_NATIVE_BUILD, KORVA_ASSETS,
// KORVA_REPLAYS):
//   node scripts/measure/round_gap.mjs [SESSIONS] [ROUNDS]
import { launchChromium } from '../../tests/web/browser.mjs';
import { openTab, startHost, startJoiner } from '../../tests/web/network.mjs';

const sessions = Number(process.argv[2] ?? 5);
const rounds = Number(process.argv[3] ?? 4);
const ROUND_LINE = /round (\d+) first step at ([0-9.]+) ms, .* last step at ([0-9.]+) ms/;

// The gaps between the rounds of one session, in seconds.
function gaps(host) {
  const firstAndLast = {};
  for (const line of host.errors.split('\n')) {
    const found = ROUND_LINE.exec(line);
    if (found) firstAndLast[Number(found[1])] = [Number(found[2]), Number(found[3])];
  }
  const found = [];
  for (let round = 1; firstAndLast[round + 1]; round++) {
    found.push((firstAndLast[round + 1][0] - firstAndLast[round][1]) / 1000);
  }
  return found;
}

async function session(seed, join) {
  const host = await startHost({ machines: 2, rounds, seed, randomKeys: null });
  const other = await join(host);
  const status = await host.exited;
  await other.done();
  if (status !== 0) throw new Error(`the host ended with ${status}:\n${host.errors}`);
  return gaps(host);
}

const { browser, close } = await launchChromium();
const desktop = (host) => {
  const joiner = startJoiner(host, null);
  return { done: () => joiner.exited };
};
const tab = async (host) => {
  const page = await openTab(browser, host);
  return { done: () => page.close() };
};

const figures = { desktop: [], tab: [] };
for (let run = 0; run < sessions; run++) {
  figures.desktop.push(...await session(11 + run, desktop));
  figures.tab.push(...await session(11 + run, tab));
}
const mean = (list) => list.reduce((a, b) => a + b, 0) / list.length;
console.log(JSON.stringify({
  sessions, rounds,
  desktopMean: mean(figures.desktop).toFixed(3), tabMean: mean(figures.tab).toFixed(3),
  desktop: figures.desktop.map((gap) => gap.toFixed(3)),
  tab: figures.tab.map((gap) => gap.toFixed(3)),
}));
await close();
process.exit(0);
