// The game's picture on the page and the page on the screen: the largest 4:3 box that fits,
// drawn at the whole multiple of the game's pixels at or above the box and smoothed down to it
// (or by whole pixels alone, the player's choice, kept between visits, said in the bar when the
// window is too small for them to keep every row); full screen, where Escape still ends the
// game.
(function () {
  'use strict';
  const WHOLE_PIXELS_KEY = 'korva.wholePixels';
  const BOX_WIDTH = 640;
  const BOX_HEIGHT = 480;
  // How far past a whole scale the last step may smooth upwards.
  const JUST_PAST = 0.05;

  window.createPageView = function (options) {
    const { stage, source, view, wholePixelsButton, hint, wholePixelsNote, storage, leaveFocus } =
      options;
    const context = view.getContext('2d', { alpha: false });
    let wholePixels = storage.get(WHOLE_PIXELS_KEY) === '1';
    const view_ = { scale: 0, wholeFactor: 0 };
    // The picture's box on the stage in CSS pixels, for what is laid out around it.
    let box = { left: 0, top: 0, width: 0, height: 0 };
    const fitted = [];

    // The box in screen pixels, the whole factor the picture is first scaled by, and the CSS
    // size the view is shown at. The whole factor is the first at or above the box's scale, so
    // the browser's smoothing only shrinks in its last step: every row and column stays, each
    // edge soft by at most a screen pixel. Just past a whole scale the factor below serves,
    // smoothed up by a few per cent: the one above would draw half again as many pixels for
    // no visible gain, which a browser drawing without a GPU feels in its sound. Both of the
    // game's modes fill the same 4:3 box.
    function fit() {
      const ratio = window.devicePixelRatio || 1;
      const room = { width: stage.clientWidth * ratio, height: stage.clientHeight * ratio };
      const fits = Math.min(room.width / BOX_WIDTH, room.height / BOX_HEIGHT);
      const whole = Math.floor(fits);
      const scale = wholePixels && whole >= 1 ? whole : fits;
      // Whole screen pixels, and whole offsets, so no edge falls between two of them.
      const width = Math.min(Math.floor(room.width), Math.round(BOX_WIDTH * scale));
      const height = Math.min(Math.floor(room.height), Math.round(BOX_HEIGHT * scale));
      // Smaller than one game pixel per screen pixel, the whole-pixel choice scales down as the
      // smoothed view does.
      const below = Math.floor(scale);
      view_.wholeFactor = Math.max(1, scale - below < JUST_PAST ? below : Math.ceil(scale));
      view_.scale = scale;
      box = {
        left: Math.floor((room.width - width) / 2) / ratio,
        top: Math.floor((room.height - height) / 2) / ratio,
        width: width / ratio,
        height: height / ratio,
      };
      view.style.width = box.width + 'px';
      view.style.height = box.height + 'px';
      view.style.left = box.left + 'px';
      view.style.top = box.top + 'px';
      view.classList.toggle('whole', wholePixels);
      // Whole pixels in a window smaller than the game's screen cannot keep every row.
      wholePixelsNote.hidden = !(wholePixels && whole < 1);
      draw();
      for (const told of fitted) told(box);
    }

    function draw() {
      const width = source.width * view_.wholeFactor;
      const height = source.height * view_.wholeFactor;
      if (view.width !== width || view.height !== height) {
        view.width = width;
        view.height = height;
      }
      context.imageSmoothingEnabled = false;
      context.drawImage(source, 0, 0, width, height);
    }

    // The game's canvas onto the view, each game pixel a square of whole screen pixels.
    const present = draw;

    function setWholePixels(on) {
      wholePixels = on;
      storage.set(WHOLE_PIXELS_KEY, on ? '1' : '0');
      wholePixelsButton.setAttribute('aria-pressed', String(on));
      fit();
    }
    wholePixelsButton.setAttribute('aria-pressed', String(wholePixels));
    wholePixelsButton.addEventListener('click', (event) => {
      setWholePixels(!wholePixels);
      leaveFocus(event);
    });
    window.addEventListener('resize', fit);
    document.addEventListener('fullscreenchange', fit);
    // The stage changes size with the bar too, whose lines follow the window's width.
    if (typeof ResizeObserver === 'function') new ResizeObserver(fit).observe(stage);
    fit();

    // ---- Full screen: Escape is the game's there too, where the browser lets the page keep it
    const keyboard = navigator.keyboard;
    const canKeepEscape = !!(keyboard && typeof keyboard.lock === 'function');
    if (!canKeepEscape) {
      hint.textContent += ' · in full screen, Escape leaves full screen and the next Escape ends the game';
    }
    document.addEventListener('fullscreenchange', () => {
      if (!canKeepEscape) return;
      if (document.fullscreenElement) {
        keyboard.lock(['Escape']).catch(() => {});
      } else {
        keyboard.unlock();
      }
    });

    function toggleFullScreen() {
      if (document.fullscreenElement) {
        document.exitFullscreen();
      } else if (stage.requestFullscreen) {
        stage.requestFullscreen().catch(() => {});
      }
    }

    // `told(box)` after every fit, and now.
    function onFit(told) {
      fitted.push(told);
      told(box);
    }

    Object.assign(view_, { present, fit, toggleFullScreen, canKeepEscape, setWholePixels, onFit });
    Object.defineProperty(view_, 'box', { get: () => ({ ...box }) });
    Object.defineProperty(view_, 'wholePixels', { get: () => wholePixels });
    return view_;
  };
})();
