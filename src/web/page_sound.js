// The page's sound: one Web Audio context for the page, made at the player's first key or
// click (browsers let a page sound only after a gesture) and kept for every later session,
// whose node pulls each block of samples from the game that runs. A ScriptProcessorNode runs
// its callback on the page's own thread, between the game's turns, so it can ask the game for
// samples directly: no worker, no shared memory, nothing a static host must allow.
window.createPageSound = function (currentRun, seen) {
  'use strict';
  // 21 ms at 48 kHz: the browser's smallest block that keeps a busy page from missing one.
  const BLOCK_SAMPLES = 1024;
  let context = null;
  let hasRun = false;  // the context has run once: a suspension after that stops the sound
  let told = false;    // whether the game was last told that the page may sound
  let node = null;
  let pulling = false; // the node is connected, so the browser calls it for every block
  let position = 0;    // samples made so far, for the tests' tap

  // What the running game is told: the sound's rate and block, or nothing while it is silent.
  // A fresh context is "suspended" until the browser has started it, a few milliseconds after
  // the gesture; the game lays out tones from the gesture on, so the first is not lost.
  function running() {
    if (!context) return null;
    const starting = context.state === 'suspended' && !hasRun;
    if (context.state !== 'running' && !starting) return null;
    return { sampleRate: context.sampleRate, blockSamples: BLOCK_SAMPLES };
  }

  function tellTheGame() {
    seen.state = context ? context.state : 'none';
    if (context && context.state === 'running') hasRun = true;
    const now = running();
    if ((now !== null) === told) return;
    told = now !== null;
    const run = currentRun();
    if (run) run.korvaPage.setSound(now);
    // Back after a suspension: a fresh stream, which the node may have stopped pulling.
    if (told) pull();
  }

  // A connected node is called for every block, silent or not, which costs an idle tab a few
  // per cent of a core: while the game's stream rests the node is left unconnected.
  function pull() {
    if (!node || pulling) return;
    node.connect(context.destination);
    pulling = true;
    seen.pulling = true;
  }

  function rest() {
    if (!pulling) return;
    node.disconnect();
    pulling = false;
    seen.pulling = false;
  }

  function fill(event) {
    const output = event.outputBuffer.getChannelData(0);
    const run = currentRun();
    // The block is made now; the browser plays it a fixed latency later.
    const rests = run ? run.korvaPage.renderSound(output, performance.now()) : true;
    if (!run) output.fill(0);
    seen.blocks++;
    if (seen.tap && output.some((sample) => sample !== 0)) {
      seen.tap.push({ at: position, samples: Array.from(output) });
    }
    position += output.length;
    if (rests) rest();
  }

  function start() {
    if (context) {
      if (context.state === 'suspended') context.resume();
      return;
    }
    const AudioContext = window.AudioContext || window.webkitAudioContext;
    if (!AudioContext) return;
    try {
      context = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
    } catch (error) {
      context = new AudioContext();
    }
    seen.sampleRate = context.sampleRate;
    node = context.createScriptProcessor(BLOCK_SAMPLES, 0, 1);
    node.onaudioprocess = fill;
    pull();
    context.onstatechange = tellTheGame;
    tellTheGame();
    if (context.state !== 'running') context.resume();
  }

  // In the capture phase and before the game's own listener, so the key that starts the game
  // has started the sound by the time the game hears it.
  window.addEventListener('keydown', start, true);
  window.addEventListener('pointerdown', start, true);
  // `pull`: a run started, or the game has a tone again.
  return { running: running, pull: pull };
};
