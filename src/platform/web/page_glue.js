// The page's half of the web backend, one copy for each run of the game: it is built into the
// module's factory (-sMODULARIZE), so every run has its own heap, timers and listeners and a
// finished run leaves nothing behind. The page that starts a run passes `canvas`, and may pass
// `korvaOnPicture(canvas)`, told after each picture reaches the canvas, `korvaWantSound()`,
// `korvaOnNotes(notes, meter)`, told the machine's notes and meter lines whenever they change,
// `korvaOnPlaying(playing)`, told as the game begins to be played and as it waits again, and
// `korvaKeepPlace(token)`, told each token a host hands a joining page.
Module.korvaPage = (function () {
  'use strict';
  // An animation frame that never comes (a hidden tab, a browser that stopped drawing) must not
  // hold a wait for the screen for ever.
  const FRAME_FALLBACK_MS = 250;

  let platform = 0;     // the game's platform, handed back with every call into it
  let sound = null;      // the page's audio, while it may sound: {sampleRate, blockSamples}
  let finished = false;  // torn down: nothing reaches the game any more
  let paused = false;    // the page is hidden, or shown but not yet resumed by its players
  let wakeUp = null;     // settles the wait the game is suspended in
  let waitTimer = 0;
  let frame = null;      // the one animation frame asked for: {request, fallback}
  let context = null;
  let image = null;      // an ImageData over the game's own bytes, remade when they move
  let settings = null;   // settings the page changed, for the game to take after its wait

  function animationFrame() {
    cancelAnimationFrame(frame.request);
    clearTimeout(frame.fallback);
    frame = null;
    if (finished || !platform) return;
    Module._korva_web_animation_frame(platform);
    page.wake();
  }

  const page = {
    attach(address) {
      platform = address;
      if (sound) page.setSound(sound);
      if (paused) Module._korva_web_pause(platform);
    },
    detach() { platform = 0; },

    // The page's audio may sound from now on (with its rate and block size), or no longer
    // (null).
    setSound(running) {
      sound = running;
      if (!platform || finished) return;
      if (sound) {
        Module._korva_web_start_sound(platform, performance.now(), sound.sampleRate,
                                      sound.blockSamples);
      } else {
        Module._korva_web_stop_sound(platform);
      }
    },
    // Fills `output` (a Float32Array) with the next samples, made at `madeAtMs` on the page's
    // clock, and answers whether the page may stop pulling (the stream rests). Never waits, so
    // it may run while the game waits.
    renderSound(output, madeAtMs) {
      if (finished) {
        // The session is over: the stream may rest until the next one pulls it again.
        output.fill(0);
        return true;
      }
      if (!platform) {
        output.fill(0);
        return false;
      }
      const address = Module._korva_web_render_sound(platform, madeAtMs, output.length) >> 2;
      output.set(HEAPF32.subarray(address, address + output.length));
      return Module._korva_web_sound_rests(platform) !== 0;
    },
    // For an audio that plays what it is handed (setSound with blockSamples 0): everything the
    // game laid out and not yet handed over, as {frame: the audio's frame of the first sample,
    // samples: a Float32Array of its own}, or null. `frame`: the audio's frames made, read at
    // `nowMs` on the page's clock; `askedMs`: when the game asked for its latest tone.
    handOverSound(nowMs, askedMs, frame) {
      if (finished || !platform) return null;
      const count = Module._korva_web_hand_over_sound(platform, nowMs, askedMs, frame);
      if (count === 0) return null;
      const address = Module._korva_web_handed_over_samples(platform) >> 2;
      return {
        frame: Module._korva_web_handed_over_from(platform),
        samples: HEAPF32.slice(address, address + count),
      };
    },
    // The page was hidden: the game's clock stops until resume(), which the page calls once
    // the players are back.
    pause() {
      paused = true;
      if (platform && !finished) Module._korva_web_pause(platform);
    },
    resume() {
      paused = false;
      if (platform && !finished) Module._korva_web_resume(platform);
    },

    // The replay's bar, which the page draws under the picture (Module.korvaReplayBar): its
    // places and the marks where its rounds begin, {at, colour} each; where it stands; its end.
    replayLength(length, marks, count) {
      const list = [];
      for (let i = 0; i < count; i++) {
        list.push({ at: HEAP32[(marks >> 2) + 2 * i], colour: HEAP32[(marks >> 2) + 2 * i + 1] >>> 0 });
      }
      if (Module.korvaReplayBar) Module.korvaReplayBar.length(length, list);
    },
    replayPlace(at, paused, speed, settled) {
      if (Module.korvaReplayBar) Module.korvaReplayBar.place(at, paused !== 0, speed, settled !== 0);
    },
    replayChecked(through) {
      if (Module.korvaReplayBar) Module.korvaReplayBar.checked(through);
    },
    replayClose() {
      if (Module.korvaReplayBar) Module.korvaReplayBar.close();
    },
    // The player picked a place on the bar: the replay goes there.
    seek(place) {
      if (!platform || finished) return;
      Module._korva_web_seek(platform, place);
    },

    // The game has a tone for a stream that rests: the page pulls again.
    wantSound() {
      if (Module.korvaWantSound) Module.korvaWantSound();
    },
    // The game is being played from now on (true), or waits between plays (false).
    tellPlaying(playing) {
      if (!finished && Module.korvaOnPlaying) Module.korvaOnPlaying(playing);
    },

    // The one wait the game can be in: its whole stack is suspended until this settles, by a
    // wake or after `milliseconds` (never, when negative). A wait for a key sets no timer at
    // all, so a game waiting on its title costs the page nothing.
    yieldFor(milliseconds) {
      return new Promise((resolve) => {
        const settle = () => {
          if (wakeUp !== settle) return;
          wakeUp = null;
          clearTimeout(waitTimer);
          waitTimer = 0;
          resolve();
        };
        wakeUp = settle;
        if (milliseconds >= 0) waitTimer = setTimeout(settle, milliseconds);
      });
    },

    // Settling only schedules the game to go on, after the handler that called this has
    // returned: a key event or a frame never runs the game inside itself.
    wake() {
      if (wakeUp && !finished) wakeUp();
    },

    requestFrame() {
      if (frame || finished) return;
      // A hidden page gets no animation frames and its timers come late: nobody sees its
      // picture, so it counts as shown as soon as the game has yielded. A session that goes on
      // while hidden (network play) is then never held up by a screen.
      if (document.hidden) {
        frame = { request: 0, fallback: 0 };
        queueMicrotask(animationFrame);
        return;
      }
      frame = {
        request: requestAnimationFrame(animationFrame),
        fallback: setTimeout(animationFrame, FRAME_FALLBACK_MS),
      };
    },

    // `address` holds width x height pixels of red, green, blue and alpha bytes; 0 is no
    // picture (the game has not taken the screen, or has given it back): a black canvas.
    putPicture(address, width, height) {
      const canvas = Module.canvas;
      if (!context) context = canvas.getContext('2d', { alpha: false });
      if (!address) {
        context.fillStyle = '#000';
        context.fillRect(0, 0, canvas.width, canvas.height);
      } else {
        // The mode sets the canvas's size; the page keeps it in its 4:3 box.
        if (canvas.width !== width || canvas.height !== height) {
          canvas.width = width;
          canvas.height = height;
          context = canvas.getContext('2d', { alpha: false });
        }
        // A view on the game's heap, no copy; the heap's buffer is replaced when it grows.
        if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== address ||
            image.width !== width || image.height !== height) {
          image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, address, width * height * 4),
                                width, height);
        }
        context.putImageData(image, 0, 0);
      }
      if (Module.korvaOnPicture) Module.korvaOnPicture(canvas);
    },

    // The machine's notes and the meter's lines, each a line "rrggbb<tab>text", for the page
    // to lay over its picture: told to `korvaOnNotes(notes, meter)` as [{text, colour}] lists.
    showNotes(notes, meter) {
      const lines = (text) => text.split('\n').filter((line) => line.length > 0).map((line) => {
        const tab = line.indexOf('\t');
        return { colour: '#' + line.slice(0, tab), text: line.slice(tab + 1) };
      });
      if (Module.korvaOnNotes) Module.korvaOnNotes(lines(notes), lines(meter));
    },

    // The token of the page's place in a host's session, for the page to keep so that it comes
    // back to the place: told to `korvaKeepPlace(token)`, empty when the host refused the token.
    keepPlace(token) {
      if (Module.korvaKeepPlace) Module.korvaKeepPlace(token);
    },

    // The player's settings changed (the desktop's text): the game takes them once its wait
    // hands it back, never while it waits.
    chooseSettings(text) {
      settings = String(text);
      page.wake();
    },
    takeSettings() {
      const text = settings;
      settings = null;
      return text;
    },

    // Stops everything this run has pending or listening, for a run that has ended (or broke).
    teardown() {
      finished = true;
      platform = 0;
      wakeUp = null;
      clearTimeout(waitTimer);
      if (frame) {
        cancelAnimationFrame(frame.request);
        clearTimeout(frame.fallback);
        frame = null;
      }
      if (typeof JSEvents !== 'undefined') JSEvents.removeAllEventListeners();
      // A run dropped in the middle (another session begun) leaves no machine in a host's
      // session behind it.
      if (typeof WS !== 'undefined') {
        for (const socket of WS.sockets) {
          if (!socket) continue;
          socket.onopen = socket.onmessage = socket.onerror = socket.onclose = null;
          socket.close();
        }
      }
    },

    // Runs main with these arguments; settles with its exit status once main has really
    // returned, however many times it waited on the way.
    run(args) {
      const argv = ['korva'].concat(args).map((text) => {
        const size = lengthBytesUTF8(text) + 1;
        const address = _malloc(size);
        stringToUTF8(text, address, size);
        return address;
      });
      const table = _malloc(4 * (argv.length + 1));
      argv.forEach((address, i) => { HEAP32[(table >> 2) + i] = address; });
      HEAP32[(table >> 2) + argv.length] = 0;
      // ccall's async mode: its promise waits for main's end, not for its first suspension.
      return ccall('main', 'number', ['number', 'number'], [argv.length, table], { async: true })
        .catch((error) => {
          if (error && error.name === 'ExitStatus') return error.status;
          throw error;
        });
    },
  };
  return page;
})();
