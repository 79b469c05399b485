// The replay's bar under the picture: a track with a mark at each round's start in its
// winner's colour, where the replay stands (drag or click it to go anywhere), the time, round
// and speed, and buttons that type the viewer's own keys: Home, a round and five seconds back,
// a step back, pause and go on, a step on, five seconds and a round on, slower and faster; and
// Copy link, a link that replays the recording in a browser (shown to copy where the browser
// keeps its clipboard to itself).
// The game draws the picture and tells the bar where the replay stands; the bar tells the game
// the places picked on it (page_glue.js: replayLength, replayPlace, replayClose and seek).
(function () {
  'use strict';
  const STEPS_PER_SECOND = 100;
  // How often dragging along the track asks the game for the place under the pointer.
  const DRAG_PICK_MS = 40;

  // The buttons, in the bar's order, each with the key it types (as KeyboardEvent.key) and
  // whether with Shift.
  const BUTTONS = [
    { id: 'start', label: 'Start', title: 'To the start (Home)', key: 'Home' },
    { id: 'round-back', label: '« Round', title: 'A round back (Shift+Left)', key: 'ArrowLeft', shift: true },
    { id: 'back', label: '−5 s', title: 'Five seconds back (Left)', key: 'ArrowLeft' },
    { id: 'step-back', label: '‹', title: 'A step back, paused (comma)', key: ',' },
    { id: 'pause', label: 'Pause', title: 'Pause and go on (Space)', key: ' ' },
    { id: 'step', label: '›', title: 'A step on, paused (period)', key: '.' },
    { id: 'on', label: '+5 s', title: 'Five seconds on (Right)', key: 'ArrowRight' },
    { id: 'round-on', label: 'Round »', title: 'A round on (Shift+Right)', key: 'ArrowRight', shift: true },
    { id: 'slower', label: '½×', title: 'Half the speed ([)', key: '[' },
    { id: 'faster', label: '2×', title: 'Twice the speed (])', key: ']' },
  ];

  const clockText = (places) => {
    const hundredths = Math.max(0, Math.round(places));
    const minutes = Math.floor(hundredths / 6000);
    const seconds = Math.floor(hundredths / 100) % 60;
    return `${minutes}:${String(seconds).padStart(2, '0')}.${String(hundredths % 100).padStart(2, '0')}`;
  };
  const speedText = (speed) => (speed >= 1 ? `${speed}×` : `1/${Math.round(1 / speed)}×`);
  const colourText = (colour) => `#${colour.toString(16).padStart(6, '0')}`;

  // `bar`: the element to fill; `seek(place)`: asks the game to go there; `whenShown(shown)`:
  // told as the bar comes and goes, so the page can make room for it; `copyLink(copied, show)`:
  // hands out the recording's link, then tells `copied()`, or `show(link)` when it cannot. Returns the hooks the
  // game's run calls (Module.korvaReplayBar) and what a test reads (`state`).
  window.createReplayBar = function ({ bar, seek, whenShown, copyLink }) {
    // `settled`: the picture is that of place `at` (not a round's arena going up or settling).
    // `checked`: the places up to it have been checked ahead, and any of them shows at once.
    const state = { length: 0, marks: [], at: 0, paused: false, speed: 1, settled: false, checked: -1,
      shown: false };
    bar.innerHTML = '';
    const track = document.createElement('div');
    track.className = 'track';
    track.setAttribute('role', 'slider');
    track.setAttribute('aria-label', 'Where the replay stands');
    track.tabIndex = -1;
    const checked = document.createElement('div');
    checked.className = 'checked';
    const played = document.createElement('div');
    played.className = 'played';
    const thumb = document.createElement('div');
    thumb.className = 'thumb';
    const marksLayer = document.createElement('div');
    marksLayer.className = 'marks';
    track.append(checked, played, marksLayer, thumb);
    const controls = document.createElement('div');
    controls.className = 'controls';
    const buttons = {};
    for (const entry of BUTTONS) {
      const button = document.createElement('button');
      button.type = 'button';
      button.id = 'replay-' + entry.id;
      button.textContent = entry.label;
      button.title = entry.title;
      button.setAttribute('aria-label', entry.title);
      button.addEventListener('click', () => {
        // The game's own key, down and up, as the keyboard would type it.
        for (const type of ['keydown', 'keyup']) {
          window.dispatchEvent(new KeyboardEvent(type, { key: entry.key, shiftKey: !!entry.shift, bubbles: true }));
        }
        button.blur();  // the keys are the game's, not the button's
      });
      buttons[entry.id] = button;
      controls.append(button);
    }
    const where = document.createElement('span');
    where.className = 'where';
    controls.append(where);
    const copy = document.createElement('button');
    copy.type = 'button';
    copy.id = 'replay-copy-link';
    copy.className = 'copy';
    copy.textContent = 'Copy link';
    copy.title = 'A link that replays this recording in a browser';
    const linkField = document.createElement('input');
    linkField.id = 'replay-link-text';
    linkField.readOnly = true;
    linkField.hidden = true;
    linkField.setAttribute('aria-label', "The replay's link");
    copy.hidden = !copyLink;
    copy.addEventListener('click', () => {
      copy.blur();  // the keys are the game's, not the button's
      copyLink(() => {
        linkField.hidden = true;
        copy.textContent = 'Link copied';
      }, (link) => {
        linkField.value = link;
        linkField.hidden = false;
        linkField.select();
      });
    });
    // Selecting the link to copy it types nothing into the game.
    for (const type of ['keydown', 'keyup']) linkField.addEventListener(type, (event) => event.stopPropagation());
    controls.append(copy, linkField);
    bar.append(track, controls);

    function draw() {
      const last = Math.max(1, state.length - 1);
      const share = Math.min(1, Math.max(0, state.at / last));
      played.style.width = `${share * 100}%`;
      checked.style.width = `${Math.min(1, Math.max(0, state.checked / last)) * 100}%`;
      thumb.style.left = `${share * 100}%`;
      track.setAttribute('aria-valuemin', '0');
      track.setAttribute('aria-valuemax', String(last));
      track.setAttribute('aria-valuenow', String(state.at));
      const round = state.marks.filter((mark) => mark.at <= state.at).length;
      const text = `${clockText(state.at)} / ${clockText(last)}` +
        (state.marks.length ? ` · round ${Math.max(1, round)} of ${state.marks.length}` : '') +
        ` · ${speedText(state.speed)}`;
      track.setAttribute('aria-valuetext', text);
      where.textContent = text;
      buttons.pause.textContent = state.paused ? 'Go on' : 'Pause';
      buttons.pause.setAttribute('aria-pressed', String(state.paused));
    }

    function drawMarks() {
      marksLayer.innerHTML = '';
      const last = Math.max(1, state.length - 1);
      for (const mark of state.marks) {
        const tick = document.createElement('div');
        tick.className = 'mark';
        tick.style.left = `${(mark.at / last) * 100}%`;
        tick.style.background = colourText(mark.colour);
        marksLayer.append(tick);
      }
    }

    // ---- Picking a place: a click, or a drag along the track ----
    let dragging = false;
    let lastPickAt = 0;
    function placeUnder(event) {
      const box = track.getBoundingClientRect();
      const share = Math.min(1, Math.max(0, (event.clientX - box.left) / Math.max(1, box.width)));
      return Math.round(share * Math.max(0, state.length - 1));
    }
    function pick(place) {
      state.at = place;
      state.settled = false;
      draw();
      seek(place);
    }
    track.addEventListener('pointerdown', (event) => {
      if (!state.length) return;
      event.preventDefault();
      dragging = true;
      track.setPointerCapture(event.pointerId);
      lastPickAt = performance.now();
      pick(placeUnder(event));
    });
    track.addEventListener('pointermove', (event) => {
      if (!dragging || performance.now() - lastPickAt < DRAG_PICK_MS) return;
      lastPickAt = performance.now();
      pick(placeUnder(event));
    });
    const endDrag = (event) => {
      if (!dragging) return;
      dragging = false;
      pick(placeUnder(event));
    };
    track.addEventListener('pointerup', endDrag);
    track.addEventListener('pointercancel', () => { dragging = false; });

    function setShown(shown) {
      if (state.shown === shown) return;
      state.shown = shown;
      bar.hidden = !shown;
      whenShown(shown);
    }

    return {
      state,
      // The calls of the game's run.
      hooks: {
        length(length, marks) {
          // A new recording: its link is not yet handed out.
          copy.textContent = 'Copy link';
          linkField.hidden = true;
          state.length = length;
          state.marks = marks;
          drawMarks();
          draw();
          setShown(length > 0);
        },
        place(at, paused, speed, settled) {
          // A drag's own places stand until it ends.
          if (!dragging) state.at = at;
          state.paused = paused;
          state.speed = speed;
          state.settled = settled;
          draw();
        },
        checked(through) {
          state.checked = through;
          draw();
        },
        close() {
          setShown(false);
        },
      },
      // For tests and the console: the same as a pick on the track.
      seek(place) {
        pick(Math.min(Math.max(0, Math.round(place)), Math.max(0, state.length - 1)));
      },
      secondsOf: (places) => places / STEPS_PER_SECOND,
    };
  };
})();
