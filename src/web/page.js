// The page around the game: what the page's address asks for (a replay, or a host's session to
// join), a recording opened from disk, a fresh run of the game for every session, a pause while
// the page is hidden (not in network play, which others play on), the line and buttons once a
// session has ended, and what is kept between visits.
(function () {
  'use strict';
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const stage = $('stage');
  const ended = $('ended');
  const endLine = $('end-line');
  const endDetails = $('end-details');
  const again = $('again');
  const play = $('play');
  const watch = $('watch');
  const save = $('save');
  const copyLink = $('copy-link');
  const linkOut = $('link-out');
  const linkText = $('link-text');
  const statusLine = $('status');
  const lastLine = $('last');
  const pausedPanel = $('paused');
  const openButton = $('open');
  const openFile = $('open-file');
  const muteButton = $('mute');

  const RECORDING = '/session.korva';
  const REPLAYS = '/replays';
  const MUTED_KEY = 'korva.muted';
  const STANDINGS_KEY = 'korva.standings';
  // Keys that go with another, and type nothing alone.
  const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock']);
  // A plain file name only, so the page never fetches from another folder or host.
  const PLAIN_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]{0,99}$/;
  // A replay's name as its host draws them (a short link /replay/NAME sends a browser to the
  // page with ?kept=NAME): 24 letters of the join code's alphabet.
  const KEPT_NAME = /^[0-9A-HJKMNP-TV-Z]{24}$/;

  // What the page has seen, for a curious player's console and for the browser tests.
  const korva = window.korva = {
    runs: 0,
    pictures: 0,
    firstPictureAt: null,  // ms since the page's navigation began
    lines: [],             // the game's standard output, line by line
    errors: [],            // its standard error, and the page's own troubles
    ended: [],             // {run, status} as each run ends
    recording: null,       // the last session's recording, as text
    standings: null,       // the last session's riders, at its last finished round:
                           // [{rider, score, wins}]
    paused: false,         // the session stands still until a key
    joined: null,          // the host's session this run joined: {host, port, code, watch}
    onPicture: null,       // told (canvas) after each picture reaches the canvas
    beforeRun: null,       // told (the run's file system) before each run's program starts
    // The page's sound: its state, rate, blocks made and whether it pulls them now; `tap`,
    // when a list, gets every block that is not silent as {at: its first sample's number,
    // samples}.
    sound: { state: 'none', sampleRate: 0, blocks: 0, pulling: false, tap: null },
  };

  // ---- Kept between visits; a browser that keeps nothing (private windows) keeps nothing ----
  const storage = {
    get(key) {
      try { return window.localStorage.getItem(key); } catch (error) { return null; }
    },
    set(key, value) {
      try { window.localStorage.setItem(key, value); } catch (error) { /* not kept */ }
    },
  };

  // A click leaves the keys to the game; a control worked from the keyboard keeps the focus, so
  // Tab goes on from it.
  const leaveFocus = (event) => { if (event.detail !== 0) event.currentTarget.blur(); };

  const view = korva.view = window.createPageView({
    stage, source: canvas, view: $('view'), wholePixelsButton: $('whole-pixels'),
    hint: $('hint'), wholePixelsNote: $('whole-note'), storage, leaveFocus,
  });
  // ---- A replay's bar under the picture (page_replay.js) ----
  const replayBar = korva.replayBar = window.createReplayBar({
    bar: $('replay-bar'),
    seek: (place) => { if (current && !runEnded) current.korvaPage.seek(place); },
    // The recording playing now, in a link of its own that needs no host.
    copyLink: (copied, show) => {
      if (!replay || !replay.bytes) return;
      const bytes = replay.bytes;
      window.korvaLink.linkFor(window.korvaLink.pageAddress(location), bytes).then((link) => {
        if (replay && replay.bytes === bytes) handOutLink(link, copied, show);
      });
    },
    whenShown: (shown) => {
      document.body.classList.toggle('replaying', shown);
      window.dispatchEvent(new Event('resize'));
    },
  });
  $('full-screen').addEventListener('click', (event) => {
    view.toggleFullScreen();
    leaveFocus(event);
  });
  // Before the game's own listener, which leaves Alt+Enter to the page as the desktop window
  // leaves it to the window.
  window.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && event.altKey && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      if (!event.repeat) view.toggleFullScreen();
    }
  }, true);

  // ---- The machine's notes and the link meter over the picture's foot (F3, the Meter button) ----
  const meter = korva.meter = window.createPageMeter({
    stage, view: $('view'), button: $('meter'),
  });

  // ---- The Join form, whose keys are its own: its listeners come before every other ----
  korva.joinForm = window.korvaJoin.createJoinForm({
    form: $('join'), hostField: $('join-host'), codeField: $('join-code'),
    message: $('join-message'), openButton: $('join-open'), cancelButton: $('join-cancel'),
    join: (request) => beginJoin({ ...request, randomKeys: null }),
  });

  // ---- Mute: the sound's own code does the muting, once it offers the hook ----
  let muted = storage.get(MUTED_KEY) === '1';
  function applyMute() {
    muteButton.setAttribute('aria-pressed', String(muted));
    muteButton.textContent = muted ? 'Sound off' : 'Mute';
    const sound = window.korvaSound;
    if (sound && typeof sound.setMuted === 'function') sound.setMuted(muted);
  }
  muteButton.addEventListener('click', (event) => {
    muted = !muted;
    storage.set(MUTED_KEY, muted ? '1' : '0');
    applyMute();
    leaveFocus(event);
  });
  applyMute();

  // ---- The last session's standings, as the round report counts them ----
  // Read from the game's line for each round it finished.
  const standingsFrom = window.korvaAccess.standingsFrom;
  function standingsText(standings) {
    const rows = standings.map((entry) =>
      entry.rider.padEnd(8) + String(entry.score).padStart(8) + String(entry.wins).padStart(6));
    return ['RIDER      SCORE  WINS'].concat(rows).join('\n');
  }
  function standingsLine(standings) {
    return standings.map((entry) =>
      `${entry.rider} ${entry.score} (${entry.wins} ${entry.wins === 1 ? 'win' : 'wins'})`)
      .join(' · ');
  }
  function showLastSession() {
    let kept = null;
    try { kept = JSON.parse(storage.get(STANDINGS_KEY) || 'null'); } catch (error) { kept = null; }
    if (!kept || !Array.isArray(kept.standings)) return;
    lastLine.textContent = 'Last session: ' + standingsLine(kept.standings);
    lastLine.title = lastLine.textContent + ' — ' + new Date(kept.at).toLocaleString();
  }
  showLastSession();

  // ---- What to run: a session to play, or a recording to replay ----
  // {name, bytes} for a replay (with `linked` when a link brought it), null for play.
  const address = new URLSearchParams(location.search);
  const addressReplay = address.get('replay');
  const addressKept = address.get('kept');
  let replay = null;
  // The host's session to join, for network runs: {host, port, code, randomKeys}.
  let joining = null;

  // One line, as the game says a file cannot be opened: what was given, quoted as the game
  // quotes names (so a name with a newline or a quote in it keeps the message on one line), and
  // why.
  const quoted = (name) => `"${name.replace(/[\\"]/g, (c) => `\\${c}`)
    .replace(/[\x00-\x1f\x7f]/g, (c) => ({ '\n': '\\n', '\t': '\\t', '\r': '\\r' }[c] ??
      `\\x${c.charCodeAt(0).toString(16).padStart(2, '0')}`))}"`;
  const cannotOpen = (name, why) => `korva: ${quoted(name)}: cannot be opened: ${why}`;

  function fetchReplay(name) {
    if (!PLAIN_NAME.test(name)) {
      return Promise.resolve({ name, refused: cannotOpen(name, 'only a file name in this folder') });
    }
    return fetch(name, { cache: 'no-cache' }).then((response) => {
      if (response.status === 404) return { name, refused: cannotOpen(name, 'no such file in this folder') };
      if (!response.ok) return { name, refused: cannotOpen(name, `the server answered ${response.status}`) };
      return response.arrayBuffer().then((buffer) => ({ name, bytes: new Uint8Array(buffer) }));
    }, () => ({ name, refused: cannotOpen(name, 'the server cannot be reached') }));
  }

  // A replay its host keeps at a short link, fetched from the host's own replay/ (beside the
  // page, behind a proxy too); the name is checked first, so nothing else is ever asked for.
  function fetchKept(name) {
    const gone = 'korva: this replay is no longer kept by its host (a host keeps one 30 minutes)';
    if (!KEPT_NAME.test(name)) {
      return Promise.resolve({ name: 'kept.korva', refused: 'korva: the replay link is damaged: it names no replay a host keeps' });
    }
    return fetch(`replay/${name}`, { cache: 'no-store' }).then((response) => {
      if (response.status === 404) return { name: 'kept.korva', refused: gone };
      if (!response.ok) return { name: 'kept.korva', refused: `korva: the replay's host answered ${response.status}` };
      return response.arrayBuffer().then((buffer) => ({ name: 'kept.korva', bytes: new Uint8Array(buffer), linked: true }));
    }, () => ({ name: 'kept.korva', refused: "korva: the replay's host cannot be reached" }));
  }

  // ---- The program, compiled once for every run; a browser that cannot run it is told so ----
  function programTrouble(line) {
    const error = new Error(line);
    error.pageLine = line;
    return error;
  }
  const compiled = typeof WebAssembly !== 'object'
    ? Promise.reject(programTrouble('This browser cannot run the game: it has no WebAssembly.'))
    : typeof window.createKorva !== 'function'
      ? Promise.reject(programTrouble('The game cannot start: korva.js is missing from this folder.'))
      : fetch('korva.wasm').then((response) => {
        if (response.status === 404) {
          throw programTrouble('The game cannot start: korva.wasm is missing from this folder.');
        }
        if (!response.ok) {
          throw programTrouble(`The game cannot start: the server answered ${response.status} for korva.wasm.`);
        }
        // Streaming compiles while the bytes arrive, but needs the host to call the file
        // application/wasm; any other host gets the plain way.
        const plain = () => response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
        const compiling = WebAssembly.compileStreaming
          ? WebAssembly.compileStreaming(response.clone()).catch(plain) : plain();
        return compiling.catch(() => {
          throw programTrouble('The game cannot start: korva.wasm is damaged (it is not a program this browser can run).');
        });
      }, () => {
        throw programTrouble('The game cannot start: korva.wasm cannot be fetched from the server.');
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
  let runEnded = true;
  let runPictures = 0;
  // The game moves while its pictures keep coming: the pads are read more often then.
  let lastPictureAt = -Infinity;
  let startedAt = null;
  const sound = window.createPageSound(() => current, korva.sound);
  let saveAddress = null;
  korva.playing = false;  // the game says a round is being played: every key is the game's
  const access = window.createPageAccess({
    played: () => korva.playing && !korva.paused && !runEnded,
    picture: $('view'), announcer: $('announce'),
  });

  // The player's keys, which the game reads from this file at the start of each run.
  const SETTINGS = '/settings';
  function argumentsForRun() {
    const settings = window.korvaSettings ? ['--settings', SETTINGS] : [];
    return settings.concat(sessionArguments());
  }
  function sessionArguments() {
    if (replay) return ['--replay', replay.name];
    if (!joining) return ['--record', RECORDING];
    const args = ['--record', RECORDING, '--join', `${joining.host}:${joining.port}`];
    // A session server's lobby asks it for a new session or quick play, without a code.
    if (joining.ask) args.push(joining.ask === 'new' ? '--new' : '--quick');
    else args.push('--code', joining.code);
    if (joining.watch) return args.concat(['--watch']);
    if (joining.randomKeys !== null && joining.randomKeys !== undefined) {
      args.push('--random-keys', joining.randomKeys);
    }
    // The token of the place this tab had in the session, to come back to it.
    if (place && place.token) args.push('--token', place.token);
    return args;
  }

  // The place a joining tab holds in its host's session (page_places.js), while its run lasts.
  let place = null;
  function takePlace() {
    if (place) place.release();
    place = joining && !joining.watch && !joining.ask
      ? window.korvaPlaces.take(joining.host, joining.port, joining.code) : null;
  }
  // A session ended as sessions do leaves nothing to come back to; any other end keeps the
  // place (for the minute a host keeps it) for the tab to come back to.
  function endPlace(status) {
    if (!place) return;
    if (status === 0) place.forget();
    else place.release();
    place = null;
  }

  function startRun() {
    if (current) current.korvaPage.teardown();
    current = null;
    replayBar.hooks.close();
    hidePause();
    ended.hidden = true;
    save.hidden = true;
    offerLink(null);
    korva.lines = [];
    korva.errors = [];
    korva.playing = false;
    lobby.sessionLink(null);
    korva.joined = joining &&
      { host: joining.host, port: joining.port, code: joining.code, watch: !!joining.watch };
    takePlace();
    meter.show([], []);
    access.started(replay ? 'the replay of ' + replay.name
      : joining && joining.watch ? 'network play, watching'
        : joining ? 'network play, joining' : 'the title');
    const run = ++korva.runs;
    runEnded = false;
    runPictures = 0;
    startedAt = new Date();
    statusLine.textContent = 'Starting…';
    const options = {
      canvas: canvas,
      noInitialRun: true,
      instantiateWasm: instantiateWasm,
      print: (line) => {
        korva.lines.push(line);
        if (line.startsWith('link ') && joining) sessionLinked(line.slice('link '.length));
        console.log(line);
        access.line(line, standingsFrom(korva.lines));
      },
      printErr: (line) => { korva.errors.push(line); console.warn(line); },
      korvaWantSound: () => sound.pull(),
      korvaKeepPlace: (token) => { if (place) place.keep(token); },
      korvaReplayBar: replayBar.hooks,
      korvaOnNotes: (notes, lines) => meter.show(notes, lines),
      korvaOnPlaying: (playing) => {
        korva.playing = playing;
        access.playing(playing);
      },
      korvaOnPicture: (shown) => {
        korva.pictures++;
        runPictures++;
        if (korva.firstPictureAt === null) korva.firstPictureAt = performance.now();
        lastPictureAt = performance.now();
        view.present();
        if (korva.onPicture) korva.onPicture(shown);
      },
      preRun: [(instance) => {
        instance.FS.mkdir(REPLAYS);
        if (window.korvaSettings) instance.FS.writeFile(SETTINGS, window.korvaSettings.text());
        if (replay) instance.FS.writeFile(REPLAYS + '/' + replay.name, replay.bytes);
        if (korva.beforeRun) korva.beforeRun(instance.FS);
      }],
    };
    window.createKorva(options).then((instance) => {
      current = instance;
      if (window.korvaSettings) window.korvaSettings.use(instance);
      instance.korvaPage.setSound(sound.running());
      sound.pull();
      if (document.hidden) pauseRun();
      statusLine.textContent = replay ? 'Replaying ' + replay.name
        : joining && joining.watch ? `Watching ${joining.host}:${joining.port}`
          : joining ? `Network play with ${joining.host}:${joining.port}` : 'Playing';
      return instance.korvaPage.run(argumentsForRun())
        .then((status) => stopped(run, instance, null, status));
    }).catch((error) => stopped(run, current, error));
  }

  // Why a network game ended, as the game said it last ("korva: the host left the session"),
  // as a sentence; the others of its lines stay among the details.
  function networkEnding() {
    const said = korva.errors.filter((line) => line.startsWith('korva: '));
    if (said.length === 0) return null;
    const reason = said.at(-1).slice('korva: '.length);
    return { line: said.at(-1), text: reason.charAt(0).toUpperCase() + reason.slice(1) + '.' };
  }

  function endText(status) {
    if (korva.joined) {
      const ending = networkEnding();
      if (ending) return ending.text;
    }
    if (replay) {
      if (status === 0) return 'The replay has ended.';
      return runPictures > 0 ? 'The replay could not be played to its end.'
        : 'This recording cannot be played.';
    }
    return status === 0 ? 'Game over.' : 'The game stopped.';
  }

  // Saves are named by when the session began, so a player's folder keeps them apart.
  function saveName(date) {
    const two = (n) => String(n).padStart(2, '0');
    return `korva-${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}-` +
      `${two(date.getHours())}${two(date.getMinutes())}.korva`;
  }

  // A recording's link, to the clipboard where the browser allows it, else shown to copy.
  korva.copiedLink = null;
  let linkBytes = null;
  function offerLink(bytes) {
    linkBytes = bytes;
    copyLink.hidden = !bytes;
    linkOut.hidden = true;
  }
  // `link` to the clipboard, then `copied()`; where the browser refuses, `show(link)` to copy.
  function handOutLink(link, copied, show) {
    korva.copiedLink = link;
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(link).then(copied, () => show(link));
    } else {
      show(link);
    }
  }
  copyLink.addEventListener('click', () => {
    const bytes = linkBytes;
    window.korvaLink.linkFor(window.korvaLink.pageAddress(location), bytes).then((link) => {
      if (bytes !== linkBytes) return;
      handOutLink(link, () => { copyLink.textContent = 'Link copied'; }, (shownLink) => {
        linkText.value = shownLink;
        linkOut.hidden = false;
        linkText.select();
      });
    });
  });

  // What the end panel offers of the session's recording: a replay that played to its end as
  // recorded can be linked to, and kept as a file when a link brought it.
  function offerRecording(instance, status) {
    korva.recording = null;
    copyLink.textContent = 'Copy link';
    if (replay) {
      if (status !== 0 || !replay.bytes) return;
      offerLink(replay.bytes);
      // A recording that came in a link is nowhere else: it can be kept as a file.
      if (replay.linked && replay.bytes) offerFile(replay.bytes, 'korva-replay.korva');
      return;
    }
    offerLink(null);
    if (!instance) return;
    // A session that stopped before its first round has nothing recorded.
    if (!instance.FS.analyzePath(RECORDING).exists) return;
    try {
      korva.recording = instance.FS.readFile(RECORDING, { encoding: 'utf8' });
    } catch (error) {
      korva.errors.push('no recording to offer: ' + error);
      return;
    }
    if (!/^round /m.test(korva.recording)) return;
    const bytes = new TextEncoder().encode(korva.recording);
    offerFile(bytes, saveName(startedAt));
    offerLink(bytes);
  }

  function offerFile(bytes, name) {
    if (saveAddress) URL.revokeObjectURL(saveAddress);
    saveAddress = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
    save.href = saveAddress;
    save.download = name;
    save.textContent = replay ? 'Save this recording' : 'Save this session';
    save.hidden = false;
  }

  // The end panel: one line, what the game said (a replay's rounds, a session's standings,
  // whatever went wrong), and only the buttons that can work.
  function showEnd(line, details, buttons) {
    endLine.textContent = line;
    endDetails.textContent = details.join('\n');
    again.hidden = !buttons.again;
    // A host's session does not come back: again is a session on this page alone.
    again.textContent = replay ? 'Watch again' : korva.joined ? 'Play here alone' : 'Play again';
    play.hidden = !buttons.play;
    watch.hidden = !buttons.watch;
    ended.classList.toggle('alone', details.length === 0 && !buttons.again && !buttons.play && !buttons.watch);
    ended.hidden = false;
    access.ended(line);
    const first = [again, play, watch].find((button) => !button.hidden);
    if (first) first.focus();
  }

  function stopped(run, instance, error, status) {
    if (run !== korva.runs || korva.ended.some((end) => end.run === run)) return;
    runEnded = true;
    korva.playing = false;
    hidePause();
    endPlace(error ? null : status);
    replayBar.hooks.close();
    if (instance) instance.korvaPage.teardown();
    korva.ended.push({ run: run, status: error ? null : status });
    statusLine.textContent = 'Ended';
    if (error && error.pageLine) {
      // The program itself cannot run: nothing to offer but the line, not even a replay.
      korva.errors.push(error.pageLine);
      openButton.hidden = true;
      programMissing = true;
      showEnd(error.pageLine, [], {});
      statusLine.textContent = 'Stopped';
      return;
    }
    if (error) {
      korva.errors.push(String(error && error.stack || error));
      console.error(error);
      showEnd('The game stopped with an error: ' + (error.message || error), [], { again: !replay, play: !!replay });
      return;
    }
    offerRecording(instance, status);
    const details = [];
    if (replay) {
      details.push(...korva.lines);
    } else if (korva.recording) {
      korva.standings = standingsFrom(korva.lines);
      if (korva.standings) {
        details.push(standingsText(korva.standings));
        storage.set(STANDINGS_KEY, JSON.stringify({ at: Date.now(), standings: korva.standings }));
        showLastSession();
      }
    }
    const ending = korva.joined && networkEnding();
    details.push(...korva.errors.filter((line) => !ending || line !== ending.line));
    // A replay that never showed a picture cannot play: watching it again would fail again.
    const playable = !replay || runPictures > 0;
    // The session just played can be watched, and scrubbed, from its recording.
    const watchable = !replay && !!korva.recording && /^round /m.test(korva.recording);
    showEnd(endText(status), details, { again: playable, play: !!replay, watch: watchable });
  }

  // A replay refused before any run: the page says why in the game's own words.
  function refuse(line) {
    korva.errors = [line];
    korva.lines = [];
    statusLine.textContent = 'Ended';
    showEnd('This recording cannot be played.', [line], { play: true });
  }

  function begin(chosen) {
    replay = chosen;
    korva.standings = null;
    compiled.then(() => startRun(), (error) => stopped(korva.runs, null, error));
  }

  function beginReplay(fetched) {
    if (fetched.refused) {
      replay = { name: fetched.name };
      compiled.then(() => refuse(fetched.refused), (error) => stopped(korva.runs, null, error));
      return;
    }
    begin(fetched);
  }

  again.addEventListener('click', () => {
    if (joining) {
      joining = null;
      // The address no longer names the session that ended.
      history.replaceState(null, '', location.pathname + location.search);
    }
    begin(replay);
  });
  watch.addEventListener('click', () => {
    const bytes = new TextEncoder().encode(korva.recording);
    joining = null;
    begin({ name: saveName(startedAt), bytes, session: true });
  });
  play.addEventListener('click', () => {
    // A replay page's address names its recording: a game is played on the page's own.
    if (addressReplay !== null || addressKept !== null || linked) {
      location.href = location.pathname;
      return;
    }
    begin(null);
  });

  // ---- A session under way is not lost by a careless reload or close ----
  // Under way once a key has taken the session past its title (the recording is written a
  // round at a time, so it cannot tell yet).
  let keyedRun = 0;
  window.addEventListener('keydown', (event) => {
    if (!runEnded && !korva.paused && !MODIFIERS.has(event.key)) keyedRun = korva.runs;
  }, true);
  function sessionUnderWay() {
    return !!current && !runEnded && !replay && keyedRun === korva.runs;
  }
  window.addEventListener('beforeunload', (event) => {
    if (!sessionUnderWay()) return;
    event.preventDefault();
    event.returnValue = '';
  });

  // ---- Recordings from disk: the button, or dropped on the page ----
  let programMissing = false;
  function openRecording(file) {
    if (!file || programMissing) return;
    if (sessionUnderWay() && !window.confirm('End this session and replay ' + file.name + '?')) return;
    const name = file.name;
    if (name === '.' || name === '..' || name.includes('/') || name.length > 255) {
      beginReplay({ name, refused: cannotOpen(name, 'only a file name in this folder') });
      return;
    }
    file.arrayBuffer().then((buffer) => begin({ name, bytes: new Uint8Array(buffer) }),
      () => beginReplay({ name, refused: cannotOpen(name, 'the file cannot be read') }));
  }
  openButton.addEventListener('click', (event) => {
    openFile.value = '';
    openFile.click();
    leaveFocus(event);
  });
  openFile.addEventListener('change', () => openRecording(openFile.files[0]));
  const drop = $('drop');
  const carriesFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files');
  window.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    drop.hidden = false;
  });
  window.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) drop.hidden = true;
  });
  window.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    drop.hidden = true;
    openRecording(event.dataTransfer.files[0]);
  });

  // ---- A hidden page: the session stands still, and goes on at a key once it is seen ----
  let waitingForKey = false;
  function pauseRun() {
    // The others play on: a hidden tab keeps its machine in the session, its riders steered by
    // whatever it has typed, as a desktop in the background does.
    if (!current || runEnded || korva.joined) return;
    current.korvaPage.pause();
    korva.paused = true;
  }
  function hidePause() {
    waitingForKey = false;
    pausedPanel.hidden = true;
    korva.paused = false;
  }
  function resumeRun() {
    const run = current;
    hidePause();
    if (run && !runEnded) run.korvaPage.resume();
  }
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      pauseRun();
    } else if (korva.paused) {
      // Over the picture, never in it: the game's own screen is part of what it plays.
      pausedPanel.hidden = false;
      waitingForKey = true;
    }
  });
  // Before the game's listener: the key that goes on is the page's, not a key of the game.
  window.addEventListener('keydown', (event) => {
    if (!korva.paused) return;
    event.stopImmediatePropagation();
    event.preventDefault();
    if (waitingForKey && !MODIFIERS.has(event.key) && !event.repeat) resumeRun();
  }, true);
  window.addEventListener('keyup', (event) => {
    if (korva.paused) event.stopImmediatePropagation();
  }, true);
  pausedPanel.addEventListener('pointerdown', () => { if (waitingForKey) resumeRun(); });

  // ---- Pads and touch type keys as the keyboard does ----
  korva.controls = window.createPageControls({
    stage, leaveToPage: (target) => !!target.closest('#ended, #paused'),
    moving: () => performance.now() - lastPictureAt < 500,
  });

  // ---- Around the picture: the bar's lines, the end panel and the close button in the clear ----
  korva.layout = window.createPageLayout({
    stage, bar: $('bar'), view, ended, close: korva.controls.touch.querySelector('.close'),
  });

  // The address's random-keys=SEED, for the lobby's joins as for a link's.
  const addressSeed = () => {
    const seed = new URLSearchParams(location.search).get('random-keys');
    return seed !== null && /^\d{1,20}$/.test(seed) ? seed : null;
  };
  // ---- A session server's lobby (page_lobby.js): its asks join the server that served the page ----
  const lobby = korva.lobby = window.createPageLobby({
    panel: $('lobby'),
    join: (asked) => beginJoin({
      host: location.hostname, port: Number(location.port || (location.protocol === 'https:' ? 443 : 80)),
      code: asked.code ?? null, ask: asked.ask ?? null,
      randomKeys: addressSeed(),
    }),
  });

  // The session server told the link of the session this tab asked for: the lobby shows it to
  // share, and the address names the session from now on, so that a reload comes back to it.
  function sessionLinked(link) {
    lobby.sessionLink(link);
    const code = link.slice(link.lastIndexOf('#') + 1);
    if (korva.joined) korva.joined.code = code;
    if (joining && joining.ask) history.replaceState(null, '', location.pathname + location.search + '#' + code);
  }

  // ---- Network play: a host's link joins at once; the Join form joins any other host ----
  function beginJoin(request) {
    if (sessionUnderWay() && !window.confirm(`End this session and join ${request.host}:${request.port}?`)) return;
    joining = request;
    begin(null);
  }

  // A link that holds a recording replays it at once; its address stays as it was, so a reload
  // replays it again.
  const linked = location.hash.startsWith(window.korvaLink.MARKER)
    ? window.korvaLink.recordingFromLink(location.hash) : null;
  const addressJoin = linked ? null : window.korvaJoin.joinFromAddress(location);
  if (linked) {
    linked.then((read) => beginReplay(read.refused ? { name: 'shared.korva', refused: read.refused }
      : { name: 'shared.korva', bytes: read.bytes, linked: true }));
  } else if (addressKept !== null) fetchKept(addressKept).then(beginReplay);
  else if (addressReplay !== null) fetchReplay(addressReplay).then(beginReplay);
  else if (addressJoin && addressJoin.refused) {
    compiled.then(() => {
      statusLine.textContent = 'Ended';
      showEnd(addressJoin.refused, [], { again: true });
    }, (error) => stopped(korva.runs, null, error));
  } else if (addressJoin) beginJoin(addressJoin);
  else begin(null);
  // Set up: from here on the page tells its own troubles (index.html's watch stands down).
  window.korvaPageReady = true;
})();
