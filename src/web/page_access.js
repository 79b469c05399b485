// The page for a player without a mouse or without sight of the screen: Tab and Shift+Tab move
// between the page's controls whenever no round is being played (in a round every key is the
// game's), Enter and Space work the control that has the focus then, and the picture has a text
// alternative, with each round's result and the standings announced to screen readers.
(function () {
  'use strict';
  const RIDERS = ['blue', 'green', 'red', 'yellow'];
  // A finished round's line: "round 3 steps 1582 winner 2 scores 1582 2090 1411 1377 checksum
  // ...", or "draw" in place of the winner for a round nobody won.
  const ROUND = /^round (\d+) steps \d+ (?:winner (\d)|draw) scores (-?\d+) (-?\d+) (-?\d+) (-?\d+) /;

  // The standings after the rounds whose lines are among `lines`, as the round report counts
  // them: [{rider, score, wins}] with the scores the last round ended on; null before any.
  function standingsFrom(lines) {
    const rounds = lines.map((line) => ROUND.exec(line)).filter((round) => round);
    if (rounds.length === 0) return null;
    const scores = rounds.at(-1).slice(3).map(Number);
    return RIDERS.map((rider, i) => ({
      rider: rider.toUpperCase(),
      score: scores[i],
      wins: rounds.filter((round) => round[2] === String(i + 1)).length,
    }));
  }

  // The text a screen reader gives for a round's line, with the standings after it
  // ([{rider, score, wins}], as the end panel shows them); null for any other line.
  function roundText(line, standings) {
    const round = ROUND.exec(line);
    if (!round) return null;
    const result = round[2] ? `${RIDERS[Number(round[2]) - 1]} wins` : 'a draw';
    const places = (standings || []).map((entry) =>
      `${entry.rider.toLowerCase()} ${entry.score} points, ${entry.wins} ${entry.wins === 1 ? 'win' : 'wins'}`);
    return `Round ${round[1]}: ${result}.` + (places.length ? ` Standings: ${places.join('; ')}.` : '');
  }

  // `played()`: whether a round is being played now, so every key is the game's; `picture`: the
  // element that shows the game; `announcer`: a polite live region.
  window.createPageAccess = function ({ played, picture, announcer }) {
    // A control the player can see: one hidden with its panel keeps the focus until the
    // browser next lays the page out, and must not take the game's keys meanwhile.
    const isControl = (element) => !!element && element !== document.body &&
      element.matches('button, a[href], input, select, textarea, [tabindex]') &&
      element.getClientRects().length > 0;

    // Shift went down outside a round: the game hears of it only as it comes up, and only if
    // nothing went down meanwhile, since Shift alone is a key press to the game's title but
    // Shift+Tab is the browser's. {alone}.
    let shift = null;
    let telling = false;  // the page's own word of a lone Shift, which goes to the game

    // A panel that takes every key itself while it shows (the Keys panel, which may be asked
    // for Tab, Space or Shift as a rider's key) is left to do so.
    const panelTakesKeys = () => !!document.querySelector('[data-own-keys]:not([hidden])');

    // Before the game's listener (and the page's other ones): outside a round, Tab is the
    // browser's, so it moves the focus, and a control with the focus takes Enter and Space.
    window.addEventListener('keydown', (event) => {
      if (telling) return;
      if (played() || panelTakesKeys()) {
        shift = null;
        return;
      }
      if (event.key === 'Shift') {
        if (!event.repeat) shift = { alone: true };
        if (shift) event.stopImmediatePropagation();
        return;
      }
      if (shift) shift.alone = false;
      if (event.ctrlKey || event.altKey || event.metaKey) return;
      const forTheFocus = (event.key === 'Enter' || event.key === ' ') &&
        isControl(document.activeElement);
      if (event.key === 'Tab' || forTheFocus) event.stopImmediatePropagation();
    }, true);
    window.addEventListener('keyup', (event) => {
      if (panelTakesKeys()) return;
      if (event.key === 'Shift' && shift) {
        const alone = shift.alone;
        shift = null;
        if (alone) {
          telling = true;
          window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Shift', code: event.code,
            shiftKey: true, bubbles: true, cancelable: true }));
          telling = false;
        }
      }
      if (!played() && event.key === 'Tab') event.stopImmediatePropagation();
    }, true);
    window.addEventListener('keypress', (event) => {
      if (!played() && !panelTakesKeys() && event.key === 'Tab') event.stopImmediatePropagation();
    }, true);

    function describe(text) {
      picture.setAttribute('aria-label', 'The game\'s screen: ' + text);
    }
    describe('loading');

    return {
      // A round began to be played, or the game waits again: a control keeps no focus through
      // a round, where Enter and Space are the game's.
      playing(on) {
        if (on) {
          const focused = document.activeElement;
          if (isControl(focused) && !focused.closest('form')) focused.blur();
          describe('a round being played');
        }
      },
      // A line of the game's: a finished round's is announced.
      line(line, standings) {
        const text = roundText(line, standings);
        if (text === null) return;
        announcer.textContent = text;
        describe('the report of ' + text.charAt(0).toLowerCase() + text.slice(1));
      },
      started(what) { describe(what); },
      ended(line) { describe('the session has ended: ' + line); },
    };
  };
  window.korvaAccess = { roundText, standingsFrom };
})();
