// The page's sound: one Web Audio context for the page, kept for every session, started at the
// player's first key or click (browsers let a page sound only after a gesture). Where the page
// may have an audio worklet (a secure context: https, or http on this machine), the context is
// made and its worklet loaded as the page loads, suspended, so the first key only starts it and
// the first tone comes as soon as any later one; the game hands its tones' samples over to the
// worklet ahead of need and the browser's audio thread plays them, whatever the page's own
// thread is doing; the context is suspended while the sound rests, so a waiting tab costs
// nothing for it. Elsewhere a ScriptProcessorNode, made at the first gesture, pulls blocks from
// the game on the page's own thread, as before worklets. `window.korvaSound` mutes and unmutes
// the output; the game's timing never depends on either.
window.createPageSound = function (currentRun, seen) {
  'use strict';
  // The page's-thread node's block: 21 ms at 48 kHz, the smallest that keeps a busy page from
  // missing one.
  const BLOCK_SAMPLES = 1024;
  // Silence this long after the last sample handed over, and the context is suspended.
  const REST_AFTER_MS = 1000;
  const WORKLET = 'page_sound_worklet.js';
  let onAudioThread = window.isSecureContext === true && typeof AudioWorkletNode === 'function';
  let context = null;
  let gestured = false; // the player has pressed a key or touched the page: it may sound
  let gestureAt = null; // when the latest gesture came, on the page's clock
  let output = null;   // the gain every node plays through: the mute
  let muted = false;
  let volume = 1;      // the player's volume, 0 to 1, under the mute
  let hasRun = false;  // the context has run once: a suspension after that stops the sound...
  let resting = false; // ...unless the page suspended it itself, while the sound rests,
  let paused = false;  // which it has until the context runs again
  let told = false;    // whether the game was last told that the page may sound
  let node = null;
  let pulling = false; // the page's-thread node is connected, so the browser calls it
  let position = 0;    // samples that node made so far, for the tests' tap
  let waiting = [];    // blocks handed over before the worklet was loaded
  // The audio's frame after the last sample handed over; none yet: -1, which no block goes on
  // from (the first may well start at frame 0).
  let handedUntil = -1;
  let restTimer = 0;
  let askedAt = null;  // when a tone from silence was handed over, until it sounded
  let resuming = null; // the resumption a hand-over waits for
  let tap = null;

  seen.path = onAudioThread ? 'worklet' : 'script processor';
  seen.ready = false;  // the node that plays the sound is made (the worklet loaded)
  seen.muted = false;
  seen.volume = 1;
  // How soon each stretch of sound after a silence sounded: {askedAt, soundedAt, keyAt} on the
  // page's clock (keyAt: the latest key or touch before it), the latest few.
  seen.starts = [];
  // The tests' tap: while a list, every block heard that is not silent, as {at: its first
  // sample's frame, samples}.
  Object.defineProperty(seen, 'tap', {
    get: () => tap,
    set: (list) => {
      tap = list;
      if (onAudioThread && node) node.port.postMessage({ tap: !!list });
    },
  });

  // What the running game is told: the sound's rate and block (none: handed over), or
  // nothing while it is silent. A fresh context is "suspended" until the browser has started
  // it, a few milliseconds after the gesture; the game lays out tones from the gesture on, so
  // the first is not lost.
  function running() {
    if (!context || !gestured) return null;
    const starting = context.state === 'suspended' && !hasRun;
    const rests = context.state === 'suspended' && paused;
    if (context.state !== 'running' && !starting && !rests) return null;
    return { sampleRate: context.sampleRate, blockSamples: onAudioThread ? 0 : BLOCK_SAMPLES };
  }

  function tellTheGame() {
    seen.state = context ? context.state : 'none';
    if (context && context.state === 'running') {
      hasRun = true;
      paused = false;
    }
    const now = running();
    if ((now !== null) === told) return;
    told = now !== null;
    const run = currentRun();
    if (run) run.korvaPage.setSound(now);
    // Back after a suspension: a fresh stream, which the node may have stopped pulling.
    if (told) pull();
  }

  // ---- On the audio thread: blocks handed over ahead of need ----

  function framesMade() {
    return context.currentTime * context.sampleRate;
  }

  function post(message) {
    if (node) {
      node.port.postMessage(message, message.samples ? [message.samples.buffer] : []);
    } else {
      waiting.push(message);
    }
  }

  function wake() {
    resting = false;
    seen.pulling = true;
    const resumed = context.resume();
    restLater();
    return resumed;
  }

  // The game asked for a tone (or a run started): whatever it laid out goes to the worklet now,
  // or, while the audio is suspended, as soon as it runs again: its frames stand still until
  // then, and the browser makes the first ones after a resumption in a rush.
  function handOver(asked = performance.now()) {
    const run = currentRun();
    if (!run || !told) return;
    if (resting || (context.state !== 'running' && hasRun)) {
      if (!resuming) {
        resuming = (resting ? wake() : context.resume()).then(() => {
          resuming = null;
          handOver(asked);
        }, () => { resuming = null; });
      }
      return;
    }
    const now = performance.now();
    const made = framesMade();
    const handed = run.korvaPage.handOverSound(now, asked, made);
    if (!handed) return;
    // Not on from the last block: a stretch of sound after a silence.
    if (handed.frame !== handedUntil) askedAt = asked;
    // Before the samples go: handing them over empties the array here.
    handedUntil = handed.frame + handed.samples.length;
    post({ frame: handed.frame, samples: handed.samples });
    seen.blocks++;
    seen.pulling = true;
    restLater();
  }

  function restLater() {
    clearTimeout(restTimer);
    const left = Math.max(0, (1000 * (handedUntil - framesMade())) / context.sampleRate);
    restTimer = setTimeout(restIfSilent, left + REST_AFTER_MS);
  }

  function restIfSilent() {
    restTimer = 0;
    if (!context || context.state !== 'running' || resting) return;
    if (framesMade() < handedUntil) {
      restLater();
      return;
    }
    resting = true;
    paused = true;
    seen.pulling = false;
    context.suspend();
  }

  function heard(event) {
    const message = event.data;
    if ('sounded' in message) {
      if (askedAt !== null) {
        seen.starts.push({ askedAt: askedAt, soundedAt: performance.now(), keyAt: gestureAt });
        if (seen.starts.length > 20) seen.starts.shift();
      }
      askedAt = null;
    } else if (message.samples && tap) {
      tap.push({ at: message.tap, samples: Array.from(message.samples) });
    }
  }

  function startWorklet() {
    context.audioWorklet.addModule(WORKLET).then(() => {
      node = new AudioWorkletNode(context, 'korva-tones',
        { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1] });
      node.port.onmessage = heard;
      node.connect(output);
      if (tap) node.port.postMessage({ tap: true });
      for (const message of waiting) post(message);
      waiting = [];
      seen.ready = true;
    }).catch((error) => {
      // A worklet that will not load: the page's own thread makes the sound after all.
      console.warn('the sound worklet did not load (' + error + '); the page makes the sound');
      onAudioThread = false;
      seen.path = 'script processor';
      waiting = [];
      const run = currentRun();
      if (told && run) run.korvaPage.setSound(null);
      told = false;
      startScriptProcessor();
      tellTheGame();
    });
    restLater();
  }

  // ---- On the page's thread: a node that pulls blocks from the game ----

  // A connected node is called for every block, silent or not, which costs an idle tab a few
  // per cent of a core: while the game's stream rests the node is left unconnected.
  function connect() {
    if (!node || pulling) return;
    node.connect(output);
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
    const samples = event.outputBuffer.getChannelData(0);
    const run = currentRun();
    // The block is made now; the browser plays it a fixed latency later.
    const rests = run ? run.korvaPage.renderSound(samples, performance.now()) : true;
    if (!run) samples.fill(0);
    seen.blocks++;
    if (tap && samples.some((sample) => sample !== 0)) {
      tap.push({ at: position, samples: Array.from(samples) });
    }
    position += samples.length;
    if (rests) rest();
  }

  function startScriptProcessor() {
    node = context.createScriptProcessor(BLOCK_SAMPLES, 0, 1);
    node.onaudioprocess = fill;
    seen.ready = true;
    connect();
  }

  // `pull`: a run started, or the game has a tone again.
  function pull() {
    if (!context) return;
    if (onAudioThread) handOver(); else connect();
  }

  // The context and its node. Made before any gesture, it stays suspended until one: a browser
  // that would let it run at once is told to hold it, so an untouched page costs nothing.
  function make() {
    const AudioContext = window.AudioContext || window.webkitAudioContext;
    if (!AudioContext) return;
    try {
      context = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
    } catch (error) {
      context = new AudioContext();
    }
    seen.sampleRate = context.sampleRate;
    output = context.createGain();
    output.gain.value = muted ? 0 : volume;
    output.connect(context.destination);
    if (!gestured && context.state === 'running') context.suspend();
    if (onAudioThread) startWorklet(); else startScriptProcessor();
    context.onstatechange = tellTheGame;
    tellTheGame();
  }

  function start(event) {
    gestureAt = event && event.timeStamp ? event.timeStamp : performance.now();
    const first = !gestured;
    gestured = true;
    if (!context) make();
    if (!context) return;
    if (first) {
      tellTheGame();
      if (context.state !== 'running') context.resume();
      return;
    }
    // A key is what starts the game's next sound (a round after its report): the audio is
    // running again by the time the game asks for it.
    if (resting) wake();
    else if (context.state === 'suspended') context.resume();
  }

  // Silences the output, or lets it sound again; the samples are made and played all the
  // same, so nothing of the game's timing changes.
  function setMuted(on) {
    muted = !!on;
    seen.muted = muted;
    if (output) output.gain.value = muted ? 0 : volume;
  }

  // Scales the output by `level` (0 silent, 1 as made) from now on: the samples are made and
  // played all the same.
  function setVolume(level) {
    volume = Math.min(1, Math.max(0, Number(level) || 0));
    seen.volume = volume;
    if (output) output.gain.value = muted ? 0 : volume;
  }

  // In the capture phase and before the game's own listener, so the key that starts the game
  // has started the sound by the time the game hears it.
  window.addEventListener('keydown', start, true);
  window.addEventListener('pointerdown', start, true);
  // The worklet loads while the page does, ahead of the first key.
  if (onAudioThread) make();
  window.korvaSound = {
    setMuted: setMuted,
    get muted() { return muted; },
    setVolume: setVolume,
    get volume() { return volume; },
    // The gain the output plays through now, once there is an output.
    get gain() { return output ? output.gain.value : null; },
    // 'worklet' (the audio thread) or 'script processor' (the page's own thread).
    get path() { return seen.path; },
  };
  return { running: running, pull: pull };
};
