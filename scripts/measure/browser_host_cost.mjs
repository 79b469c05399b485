// What browser machines cost a headless host, on 127.0.0.1: its CPU time (from /proc/PID/stat)
// over SECONDS of play with three tabs joined (random keys on every machine) against the host
// playing alone, and the traffic each tab's WebSocket carried, counted through a relay of no
// delay (every byte of its TCP stream, the upgrade and the frames; TCP/IP headers not counted).
// Run with the browser tests' environment (KORVA_SITE, KORVA_NATIVE_BUILD, KORVA_ASSETS,
// KORVA_REPLAYS):
//   node scripts/measure/browser_host_cost.mjs [SECONDS]
import fs from 'node:fs';
import os from 'node:os';
import { launchChromium, sleep } from '../../tests/web/browser.mjs';
import { openTab, startHost, startRelay } from '../../tests/web/network.mjs';

const seconds = Number(process.argv[2] ?? 30);
const ticksPerSecond = 100;  // USER_HZ on Linux

function cpuMs(pid) {
  // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / ticksPerSecond;
}

async function hostCpu(host) {
  const before = cpuMs(host.child.pid);
  await sleep(seconds * 1000);
  return cpuMs(host.child.pid) - before;
}

const alone = await startHost({ machines: 1, rounds: 1000, seed: 5, randomKeys: 1 });
await sleep(2000);
const aloneMs = await hostCpu(alone);
alone.kill();
await alone.exited;

const { browser, close } = await launchChromium();
const host = await startHost({ machines: 4, rounds: 1000, seed: 5, randomKeys: 1 });
const relay = await startRelay(host.port, { delayMs: 0, jitterMs: 0 });
const tabs = [];
for (const seed of [2, 3, 4]) tabs.push(await openTab(browser, host, { randomKeys: seed, port: relay.port }));
await host.until((h) => /machine 4 joined/.test(h.errors), 20000, 'the third tab');
await sleep(2000);
const [toHost, fromHost] = [relay.toHost, relay.fromHost];
const withTabsMs = await hostCpu(host);
const perTab = (bytes) => Math.round((bytes * 8) / seconds / 3 / 100) / 10;
const figures = {
  seconds,
  cores: os.cpus().length,
  hostAloneCpuMs: aloneMs,
  hostWithThreeTabsCpuMs: withTabsMs,
  kbitPerSecondPerTabToHost: perTab(relay.toHost - toHost),
  kbitPerSecondPerTabFromHost: perTab(relay.fromHost - fromHost),
  roundsPlayed: host.roundLines().length,
};
console.log(JSON.stringify(figures));
host.kill();
relay.close();
await close();
process.exit(0);
