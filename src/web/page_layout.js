// What the page lays out around the game's picture, at any size of window: the stage above the
// bar, however many lines the bar takes; the end panel where it covers nothing of the arena
// (below its lower wall, or beside the picture); the touch close button beside the picture
// rather than over it.
(function () {
  'use strict';
  const GAP = 8;  // CSS pixels between what is laid out and what it must not cover
  // The arena ends above this row of the game's 480: its lower wall with it.
  const ARENA_ROWS = 353;
  const GAME_ROWS = 480;
  // Below this, a stretch of a replay's lines is no use: the panel goes elsewhere.
  const FEWEST_LINES_PX = 48;

  window.createPageLayout = function ({ stage, bar, view, ended, close }) {
    const panel = ended.querySelector('.box');
    const details = ended.querySelector('#end-details');

    function placeBar() {
      document.documentElement.style.setProperty('--bar-height', bar.offsetHeight + 'px');
    }

    // The panel's height but for its details, and its details' own height as they would be
    // whole.
    function measure() {
      details.style.maxHeight = 'none';
      const whole = panel.offsetHeight;
      const detailsHeight = details.offsetHeight;
      return { fixed: whole - detailsHeight, details: detailsHeight };
    }

    function placeEnded() {
      stage.classList.toggle('session-ended', !ended.hidden);
      if (ended.hidden) return;
      const box = view.box;
      const room = { width: stage.clientWidth, height: stage.clientHeight };
      ended.classList.remove('beside');
      ended.style.left = '0px';
      ended.style.right = '0px';
      ended.style.width = '';
      panel.style.maxWidth = '';
      const size = measure();
      const fits = (height) => {
        const forDetails = height - size.fixed;
        return forDetails >= Math.min(size.details, FEWEST_LINES_PX) ? forDetails : null;
      };
      // Below the arena's lower wall, in the middle of what is left.
      const wall = box.top + (box.height * ARENA_ROWS) / GAME_ROWS;
      const below = fits(room.height - wall - 2 * GAP);
      if (below !== null) {
        details.style.maxHeight = below + 'px';
        const top = wall + GAP + Math.max(0, (room.height - wall - 2 * GAP - panel.offsetHeight) / 2);
        ended.style.top = top + 'px';
        ended.style.bottom = 'auto';
        return;
      }
      // Beside the picture, in the wider of the bands it leaves.
      const right = room.width - box.left - box.width;
      const band = Math.max(box.left, right) - 2 * GAP;
      ended.classList.add('beside');
      panel.style.maxWidth = band + 'px';
      ended.style.width = band + 'px';
      ended.style.left = (right >= box.left ? box.left + box.width + GAP : GAP) + 'px';
      ended.style.right = 'auto';
      const sizeBeside = measure();
      const beside = room.height - 2 * GAP - sizeBeside.fixed;
      if (band > 0 && panel.offsetWidth <= band &&
          beside >= Math.min(sizeBeside.details, FEWEST_LINES_PX)) {
        details.style.maxHeight = beside + 'px';
        ended.style.top = Math.max(GAP, (room.height - panel.offsetHeight) / 2) + 'px';
        ended.style.bottom = 'auto';
        return;
      }
      // Nowhere clear of the arena: low on the stage, as small as it goes.
      ended.classList.remove('beside');
      ended.style.left = '0px';
      ended.style.right = '0px';
      ended.style.width = '';
      panel.style.maxWidth = '';
      details.style.maxHeight = '';
      ended.style.top = 'auto';
      ended.style.bottom = GAP + 'px';
    }

    // Over the black the picture leaves: the middle of the band above it, or of the one beside
    // it, between the pads in its corners.
    function placeClose() {
      if (!close) return;
      const box = view.box;
      const size = close.offsetWidth || 34;
      close.style.transform = 'none';
      if (box.top >= size + 2 * GAP || box.left < size + 2 * GAP) {
        close.style.left = `calc(50% - ${size / 2}px)`;
        close.style.top = Math.max(GAP, (box.top - size) / 2) + 'px';
      } else {
        close.style.left = (box.left - size) / 2 + 'px';
        close.style.top = `calc(50% - ${size / 2}px)`;
      }
    }

    function place() {
      placeBar();
      placeEnded();
      placeClose();
    }
    if (typeof ResizeObserver === 'function') new ResizeObserver(placeBar).observe(bar);
    // The panel shows and hides with the session's end, and its lines change while it shows
    // (its own placing changes only styles, which are not watched).
    new MutationObserver(placeEnded).observe(ended, { attributes: true, attributeFilter: ['hidden'] });
    new MutationObserver(placeEnded).observe(panel, {
      childList: true, subtree: true, characterData: true,
    });
    view.onFit(place);
    return { place };
  };
})();
