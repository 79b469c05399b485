// The page around the game: the canvas kept 4:3 at whole-pixel scales, full screen, what the
// page's address asks for (a replay), a fresh run of the game for every session, and the line
// and buttons once a session has ended.
(function () {
  'use strict';
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const ended = document.getElementById('ended');
  const endLine = document.getElementById('end-line');
  const endDetails = document.getElementById('end-details');
  const again = document.getElementById('again');
  const save = document.getElementById('save');
  const statusLine = document.getElementById('status');
  const fullScreenButton = document.getElementById('full-screen');

  // The game's own screen: both of its modes fill the same 4:3 box.
  const BOX_WIDTH = 640;
  const BOX_HEIGHT = 480;
  const RECORDING = '/session.korva';
  const REPLAYS = '/replays';

  // What the page has seen, for a curious player's console and for the browser tests.
  const korva = window.korva = {
    runs: 0,
    pictures: 0,
    firstPictureAt: null,  // ms since the page's navigation began
    lines: [],             // the game's standard output, line by line
    errors: [],            // its standard error, and the page's own troubles
    ended: [],             // {run, status} as each run ends
    recording: null,       // the last session's recording, as text
    onPicture: null,       // told (canvas) after each picture reaches the canvas
    beforeRun: null,       // told (the run's file system) before each run's program starts
    // The page's sound: its state, rate, blocks made and whether it pulls them now; `tap`,
    // when a list, gets every block that is not silent as {at: its first sample's number,
    // samples}.
    sound: { state: 'none', sampleRate: 0, blocks: 0, pulling: false, tap: null },
  };

  // ---- The canvas: whole screen pixels per game pixel where that fits, letter-boxed ----
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const whole = Math.floor(Math.min(stage.clientWidth * ratio / BOX_WIDTH,
                                      stage.clientHeight * ratio / BOX_HEIGHT));
    const scale = whole >= 1 ? whole / ratio
      : Math.min(stage.clientWidth / BOX_WIDTH, stage.clientHeight / BOX_HEIGHT);
    canvas.style.width = BOX_WIDTH * scale + 'px';
    canvas.style.height = BOX_HEIGHT * scale + 'px';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  fit();

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
  }
  fullScreenButton.addEventListener('click', () => {
    toggleFullScreen();
    fullScreenButton.blur();  // the keys are the game's, not the button's
  });
  // Before the game's own listener, which leaves Alt+Enter to the page as the desktop window
  // leaves it to the window.
  window.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && event.altKey && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      if (!event.repeat) toggleFullScreen();
    }
  }, true);

  // ---- What the address asks for: ?replay=NAME, a recording in this page's own folder ----
  const address = new URLSearchParams(location.search);
  const replayName = address.get('replay');
  // A plain file name only, so the page never fetches from another folder or host.
  const replayNameIsPlain = replayName !== null && /^[A-Za-z0-9][A-Za-z0-9._-]{0,99}$/.test(replayName);
  const replayBytes = !replayNameIsPlain ? Promise.resolve(null)
    : fetch(replayName, { cache: 'no-cache' }).then((response) => {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.arrayBuffer();
    }).then((buffer) => new Uint8Array(buffer), (error) => {
      korva.errors.push('cannot fetch ' + replayName + ': ' + error.message);
      return null;
    });

  // ---- The program, compiled once for every run ----
  const compiled = fetch('korva.wasm').then((response) => {
    if (!response.ok) throw new Error('korva.wasm: HTTP ' + response.status);
    // Streaming compiles while the bytes arrive, but needs the host to call the file
    // application/wasm; any other host gets the plain way.
    const plain = () => response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
    if (!WebAssembly.compileStreaming) return plain();
    return WebAssembly.compileStreaming(response.clone()).catch(plain);
  });
  function instantiateWasm(imports, receiveInstance) {
    compiled
      .then((module) => WebAssembly.instantiate(module, imports)
        .then((instance) => receiveInstance(instance, module)))
      .catch((error) => stopped(korva.runs, null, error));
    return {};
  }

  // ---- Runs: each session is a fresh instance of the program ----
  let current = null;
  const sound = window.createPageSound(() => current, korva.sound);
  let saveAddress = null;

  function argumentsForRun() {
    if (replayName === null) return ['--record', RECORDING];
    // A name that is not plain is passed on unfetched: the game says it cannot read it.
    return ['--replay', REPLAYS + '/' + (replayNameIsPlain ? replayName : 'unusable-name')];
  }

  function startRun(bytes) {
    if (current) current.korvaPage.teardown();
    current = null;
    ended.hidden = true;
    save.hidden = true;
    const run = ++korva.runs;
    statusLine.textContent = 'Starting…';
    const options = {
      canvas: canvas,
      noInitialRun: true,
      instantiateWasm: instantiateWasm,
      print: (line) => { korva.lines.push(line); console.log(line); },
      printErr: (line) => { korva.errors.push(line); console.warn(line); },
      korvaWantSound: () => sound.pull(),
      korvaOnPicture: (shown) => {
        korva.pictures++;
        if (korva.firstPictureAt === null) korva.firstPictureAt = performance.now();
        if (korva.onPicture) korva.onPicture(shown);
      },
      preRun: [(instance) => {
        instance.FS.mkdir(REPLAYS);
        if (bytes) instance.FS.writeFile(REPLAYS + '/' + replayName, bytes);
        if (korva.beforeRun) korva.beforeRun(instance.FS);
      }],
    };
    window.createKorva(options).then((instance) => {
      current = instance;
      instance.korvaPage.setSound(sound.running());
      sound.pull();
      statusLine.textContent = replayName === null ? 'Playing' : 'Replaying ' + replayName;
      return instance.korvaPage.run(argumentsForRun())
        .then((status) => stopped(run, instance, null, status));
    }).catch((error) => stopped(run, current, error));
  }

  function endText(status, error) {
    if (error) return 'The game stopped with an error: ' + (error.message || error);
    if (replayName !== null) {
      return status === 0 ? 'The replay has ended.' : 'The replay could not be played to its end.';
    }
    return status === 0 ? 'Game over.' : 'The game stopped.';
  }

  function offerRecording(instance) {
    korva.recording = null;
    if (replayName !== null || !instance) return;
    // A session that stopped before its first round has nothing recorded.
    if (!instance.FS.analyzePath(RECORDING).exists) return;
    try {
      korva.recording = instance.FS.readFile(RECORDING, { encoding: 'utf8' });
    } catch (error) {
      korva.errors.push('no recording to offer: ' + error);
      return;
    }
    if (saveAddress) URL.revokeObjectURL(saveAddress);
    saveAddress = URL.createObjectURL(new Blob([korva.recording], { type: 'text/plain' }));
    save.href = saveAddress;
    save.download = 'korva-session.korva';
    save.hidden = false;
  }

  function stopped(run, instance, error, status) {
    if (run !== korva.runs || korva.ended.some((end) => end.run === run)) return;
    if (error) korva.errors.push(String(error && error.stack || error));
    if (instance) instance.korvaPage.teardown();
    korva.ended.push({ run: run, status: error ? null : status });
    offerRecording(instance);
    endLine.textContent = endText(status, error);
    // A replay's rounds, and whatever the game said was wrong.
    const details = (replayName !== null ? korva.lines : []).concat(korva.errors);
    endDetails.textContent = details.join('\n');
    again.textContent = replayName === null ? 'Play again' : 'Watch again';
    ended.hidden = false;
    statusLine.textContent = 'Ended';
    again.focus();
  }

  again.addEventListener('click', () => {
    korva.lines = [];
    korva.errors = [];
    replayBytes.then(startRun);
  });
  replayBytes.then(startRun);
})();
