// Game controllers and touch, as more hands on the keyboard: each types its rider's keys, as
// the desktop's controllers do. The first pad is rider 1's and so on; its D-pad and left stick
// steer, Back (Select) is Escape and any other button carries on. On a touch screen each rider
// has a pad of four directions in a corner of its own, a tap anywhere else carries on, and a
// small close button is Escape.
(function () {
  'use strict';
  // The keys each rider steers with, up, right, down, left, as the game's keyboard has them.
  const RIDER_KEYS = [
    ['w', 'd', 's', 'a'],
    ['i', 'l', 'k', 'j'],
    ['ArrowUp', 'ArrowRight', 'ArrowDown', 'ArrowLeft'],
    ['8', '6', '5', '4'],
  ];
  const RIDER_COLOURS = ['#5555ff', '#55ff55', '#ff5555', '#ffff55'];
  const RIDER_NAMES = ['blue', 'green', 'red', 'yellow'];
  const CARRY_ON = 'Enter';  // steers nobody: "any key" for the game's waits
  const END = 'Escape';
  // The standard layout's buttons: the D-pad's up, down, left, right, and Back (Select).
  const DPAD = { 12: 0, 15: 1, 13: 2, 14: 3 };
  const BACK = 8;
  // The stick steers once pushed this far, until it falls back under the second: a stick
  // resting near the edge cannot chatter. Another direction takes over when it leads by the gap.
  const STICK_ENTER = 0.4;
  const STICK_LEAVE = 0.3;
  // How often pads are read while the game moves, and while it waits on a still screen (the
  // title, a report), where a tenth of a second is not felt and each read costs the tab.
  const POLL_MS = 16;
  const POLL_STILL_MS = 100;

  // A key as the keyboard would type it: down and up, on the window, where the game listens.
  // Its code marks it as the game's own key, which no keys a player chose turn into another.
  const GAME_KEY_CODE = 'KorvaGameKey';
  function typeKey(key) {
    for (const type of ['keydown', 'keyup']) {
      window.dispatchEvent(new KeyboardEvent(type, {
        key, code: GAME_KEY_CODE, bubbles: true, cancelable: true,
      }));
    }
  }

  // ---- Game controllers ----
  function push(direction, x, y) {
    return [-y, x, y, -x][direction];
  }
  function stickDirection(held, x, y) {
    let strongest = Math.abs(x) > Math.abs(y) ? (x > 0 ? 1 : 3) : (y < 0 ? 0 : 2);
    const strongestPush = push(strongest, x, y);
    if (held === null) return strongestPush >= STICK_ENTER ? strongest : null;
    const heldPush = push(held, x, y);
    if (strongest !== held && strongestPush >= STICK_ENTER &&
        strongestPush >= heldPush + (STICK_ENTER - STICK_LEAVE)) {
      return strongest;
    }
    return heldPush < STICK_LEAVE ? null : held;
  }

  function watchPads(moving) {
    // Seat s - 1 holds the pad of rider s: {index, buttons: pressed before, stick}.
    const seats = [null, null, null, null];
    let polling = 0;

    const pads = () => (navigator.getGamepads ? Array.from(navigator.getGamepads() || []) : [])
      .filter((pad) => pad && pad.connected !== false);

    function seatPads(present) {
      seats.forEach((seat, i) => {
        if (seat && !present.some((pad) => pad.index === seat.index)) seats[i] = null;
      });
      for (const pad of present) {
        if (seats.some((seat) => seat && seat.index === pad.index)) continue;
        const free = seats.indexOf(null);
        // A fifth pad waits for a free seat.
        if (free < 0) break;
        // A browser tells of a pad only once a button of it is pressed: that press counts.
        seats[free] = { index: pad.index, buttons: [], stick: null };
      }
    }

    function poll() {
      polling = 0;
      const present = pads();
      seatPads(present);
      seats.forEach((seat, rider) => {
        const pad = seat && present.find((candidate) => candidate.index === seat.index);
        if (!pad) return;
        pad.buttons.forEach((button, number) => {
          const was = seat.buttons[number];
          seat.buttons[number] = button.pressed;
          if (!button.pressed || was) return;
          if (number in DPAD) typeKey(RIDER_KEYS[rider][DPAD[number]]);
          else typeKey(number === BACK ? END : CARRY_ON);
        });
        const before = seat.stick;
        seat.stick = stickDirection(before, pad.axes[0] || 0, pad.axes[1] || 0);
        if (seat.stick !== null && seat.stick !== before) typeKey(RIDER_KEYS[rider][seat.stick]);
      });
      // Pads tell nothing by events but their coming and going: read them while one is there,
      // and not at all without. A timer, not animation frames, since asking for frames keeps
      // the browser drawing them.
      if (seats.some((seat) => seat)) polling = setTimeout(poll, moving() ? POLL_MS : POLL_STILL_MS);
    }

    function rescan() {
      if (!polling) poll();
    }
    window.addEventListener('gamepadconnected', rescan);
    window.addEventListener('gamepaddisconnected', () => {
      seatPads(pads());
    });
    rescan();
    return { seats: () => seats.map((seat) => seat && seat.index) };
  }

  // ---- Touch ----
  function touchControls(stage, leave) {
    const layer = document.createElement('div');
    layer.id = 'touch';
    layer.hidden = true;
    const style = document.createElement('style');
    style.textContent = `
      #touch[hidden] { display: none; }
      #touch .pad { position: absolute; width: min(30vmin, 180px); height: min(30vmin, 180px); }
      #touch .pad button { position: absolute; width: 36%; height: 36%; padding: 0; border: 2px solid;
        border-radius: 20%; color: inherit; background: #0008; font-size: min(5vmin, 28px); line-height: 1; }
      #touch .pad button.active { background: currentColor; color: #000; }
      #touch .up { left: 32%; top: 0; } #touch .right { right: 0; top: 32%; }
      #touch .down { left: 32%; bottom: 0; } #touch .left { left: 0; top: 32%; }
      #touch .rider-1 { left: 1vmin; top: 1vmin; } #touch .rider-2 { right: 1vmin; top: 1vmin; }
      #touch .rider-3 { right: 1vmin; bottom: 1vmin; } #touch .rider-4 { left: 1vmin; bottom: 1vmin; }
      #touch .close { position: absolute; top: 1vmin; left: 50%; transform: translateX(-50%);
        width: 2.4em; height: 2.4em; padding: 0; border-radius: 50%; background: #0008; color: #ccc;
        border: 1px solid #888; }`;
    document.head.appendChild(style);
    const arrows = ['▲', '▶', '▼', '◀'];
    const ways = ['up', 'right', 'down', 'left'];
    RIDER_KEYS.forEach((keys, rider) => {
      const pad = document.createElement('div');
      pad.className = `pad rider-${rider + 1}`;
      pad.style.color = RIDER_COLOURS[rider];
      keys.forEach((key, direction) => {
        const button = document.createElement('button');
        button.type = 'button';
        button.className = ways[direction];
        button.textContent = arrows[direction];
        button.setAttribute('aria-label', `${RIDER_NAMES[rider]} ${ways[direction]}`);
        button.dataset.key = key;
        pad.appendChild(button);
      });
      layer.appendChild(pad);
    });
    const close = document.createElement('button');
    close.type = 'button';
    close.className = 'close';
    close.textContent = '✕';
    close.setAttribute('aria-label', 'end the game');
    close.dataset.key = END;
    layer.appendChild(close);
    stage.appendChild(layer);

    // Every finger on the stage: a pad's button types its key, anywhere else carries on; the
    // end panel's own buttons are left to their clicks.
    stage.addEventListener('touchstart', (event) => {
      layer.hidden = false;
      if (leave(event.target)) return;
      event.preventDefault();
      for (const touch of event.changedTouches) {
        const target = document.elementFromPoint(touch.clientX, touch.clientY);
        const button = target && target.closest('#touch button');
        if (button) {
          button.classList.add('active');
          setTimeout(() => button.classList.remove('active'), 120);
        }
        typeKey(button ? button.dataset.key : CARRY_ON);
      }
    }, { passive: false });
    // A screen that says it has touch shows the pads at once; any other only once touched.
    if (navigator.maxTouchPoints > 0) layer.hidden = false;
    return layer;
  }

  window.createPageControls = function (options) {
    const pads = watchPads(options.moving);
    const touch = touchControls(options.stage, options.leaveToPage);
    return { pads, touch, typeKey };
  };
})();
