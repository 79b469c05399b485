// The machine's notes over the foot of the picture (a machine the session waits for, one that
// left) and the link meter above them, switched on and off by F3 or the Meter button: laid over
// the view, never drawn into the game's picture, whose every pixel the machines compare.
(function () {
  'use strict';

  window.createPageMeter = function (options) {
    const { stage, view, button } = options;
    const panel = document.createElement('div');
    panel.id = 'notes';
    panel.setAttribute('role', 'status');
    panel.setAttribute('aria-live', 'polite');
    const meterBlock = document.createElement('div');
    meterBlock.className = 'meter';
    const notesBlock = document.createElement('div');
    notesBlock.className = 'notes';
    panel.append(meterBlock, notesBlock);
    stage.append(panel);

    let notes = [];
    let meter = [];
    let meterOn = false;

    const lineElement = (line) => {
      const element = document.createElement('div');
      element.textContent = line.text;
      element.style.color = /^#[0-9a-f]{6}$/i.test(line.colour) ? line.colour : '#ffff55';
      return element;
    };

    // Over the view's lower edge, as wide as the view, whatever its box is now.
    function place() {
      panel.style.left = view.style.left;
      panel.style.width = view.style.width;
      const top = parseFloat(view.style.top) || 0;
      const height = parseFloat(view.style.height) || 0;
      panel.style.top = '';
      panel.style.bottom = Math.max(0, stage.clientHeight - top - height) + 'px';
      // The game's letters are 8 x 16 of its 640 x 480 pixels: the same share of the view.
      panel.style.fontSize = (height / 30) * 0.8 + 'px';
    }

    function draw() {
      meterBlock.replaceChildren(...(meterOn ? meter.map(lineElement) : []));
      notesBlock.replaceChildren(...notes.map(lineElement));
      panel.hidden = notesBlock.childElementCount === 0 && meterBlock.childElementCount === 0;
      button.hidden = meter.length === 0;
      button.setAttribute('aria-pressed', String(meterOn));
      place();
    }

    function toggle() {
      meterOn = !meterOn;
      draw();
    }

    // F3 is the meter's, never the game's (nor the browser's find), as on the desktop.
    window.addEventListener('keydown', (event) => {
      if (event.key !== 'F3' || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) {
        return;
      }
      event.preventDefault();
      event.stopImmediatePropagation();
      if (!event.repeat) toggle();
    }, true);
    window.addEventListener('keyup', (event) => {
      if (event.key === 'F3') event.stopImmediatePropagation();
    }, true);
    button.addEventListener('click', () => {
      toggle();
      button.blur();  // the keys are the game's, not the button's
    });
    window.addEventListener('resize', place);
    document.addEventListener('fullscreenchange', place);

    const meter_ = {
      // The game's notes and meter lines: [{text, colour: '#rrggbb'}].
      show(newNotes, newMeter) {
        notes = newNotes;
        meter = newMeter;
        draw();
      },
      toggle,
    };
    Object.defineProperty(meter_, 'on', { get: () => meterOn });
    Object.defineProperty(meter_, 'notes', { get: () => notes.map((line) => line.text) });
    Object.defineProperty(meter_, 'meter', { get: () => meter.map((line) => line.text) });
    draw();
    return meter_;
  };
})();
