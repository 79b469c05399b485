// The player's settings in the page: each rider's four keys, read by the character a key types
// or by its place on the keyboard (so that AZERTY, QWERTZ and other layouts keep the places under
// the fingers), and the sound's volume, in a panel the bar's Keys button opens. They are kept in
// the browser's local storage as the text the desktop's settings file holds, and the game reads
// that text itself: the keys chosen become the game's as they are typed, so a recording holds the
// game's own keys and replays the same anywhere.
(function () {
  'use strict';
  const STORAGE_KEY = 'korva.settings';
  const ROLES = ['up', 'left', 'down', 'right'];
  const RIDERS = ['Blue', 'Green', 'Red', 'Yellow'];
  const RIDER_COLOURS = ['#5555ff', '#55ff55', '#ff5555', '#ffff55'];
  // The game's own keys, by their names in the settings: keys of both readings.
  const GAME_KEYS = [
    ['w', 'a', 's', 'd'],
    ['i', 'j', 'k', 'l'],
    ['up', 'left', 'down', 'right'],
    ['8', '4', '5', '6'],
  ];
  // KeyboardEvent.key of the keys named by a word.
  const NAMED = {
    ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right', Home: 'home',
    End: 'end', PageUp: 'pageup', PageDown: 'pagedown', Insert: 'insert', Delete: 'delete',
    ' ': 'space', Tab: 'tab',
  };
  // KeyboardEvent.code's places, named as a US keyboard types them without Shift; a digit is
  // its key on the main row and the keypad's.
  const PLACES = {
    Backquote: '`', Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']',
    Backslash: '\\', Semicolon: ';', Quote: "'", Comma: ',', Period: '.', Slash: '/',
    Space: 'space', Tab: 'tab', ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left',
    ArrowRight: 'right', Home: 'home', End: 'end', PageUp: 'pageup', PageDown: 'pagedown',
    Insert: 'insert', Delete: 'delete',
  };
  for (const letter of 'abcdefghijklmnopqrstuvwxyz') PLACES['Key' + letter.toUpperCase()] = letter;
  for (const digit of '0123456789') {
    PLACES['Digit' + digit] = digit;
    PLACES['Numpad' + digit] = digit;
  }

  const storage = {
    get() {
      try { return window.localStorage.getItem(STORAGE_KEY); } catch (error) { return null; }
    },
    set(value) {
      try { window.localStorage.setItem(STORAGE_KEY, value); } catch (error) { /* not kept */ }
    },
  };

  function defaults() {
    return { reading: 'character', keys: GAME_KEYS.map((keys) => keys.slice()), volume: 100 };
  }

  // The text this page writes (a desktop's file would do as well): what is not one of its lines
  // is left as the game's, and the game reads the keys again itself.
  function parse(text) {
    const settings = defaults();
    for (const line of String(text || '').split('\n')) {
      const f = line.trim().split(/[ \t]+/);
      if (f[0] === 'keys' && f[1] === 'by' && (f[2] === 'character' || f[2] === 'position')) {
        settings.reading = f[2];
      } else if (f[0] === 'rider' && /^[1-4]$/.test(f[1]) && f.length === 6) {
        settings.keys[Number(f[1]) - 1] = f.slice(2);
      } else if (f[0] === 'volume' && /^(0|[1-9][0-9]?|100)$/.test(f[1])) {
        settings.volume = Number(f[1]);
      }
    }
    return settings;
  }

  function textOf(settings) {
    return [
      "# Korva's settings, as the desktop's settings file keeps them (see korva(6)).",
      `keys by ${settings.reading}`,
      ...settings.keys.map((keys, rider) => `rider ${rider + 1} ${keys.join(' ')}`),
      `volume ${settings.volume}`,
      '',
    ].join('\n');
  }

  // The name the settings give the key an event is, read as `reading` says; null for a key no
  // rider may have (Escape, Enter, Backspace, function keys, modifiers, keys held with Control).
  function nameOf(event, reading) {
    if (event.ctrlKey || event.altKey || event.metaKey) return null;
    if (reading === 'position') return PLACES[event.code] || null;
    if (Object.prototype.hasOwnProperty.call(NAMED, event.key)) return NAMED[event.key];
    const characters = [...event.key];
    if (characters.length !== 1) return null;  // a key's name: Shift, F1, Dead
    const code = characters[0].codePointAt(0);
    if (code < 32 || code === 127) return null;
    return characters[0];
  }

  let settings = parse(storage.get());
  let program = null;  // the run's program, told the keys as they change
  let choosing = null; // {rider, role} while a key is awaited
  let message = '';

  const panel = document.getElementById('settings');
  const openButton = document.getElementById('settings-open');

  function apply() {
    const text = textOf(settings);
    storage.set(text);
    // The game takes them after its wait: the page never calls into it while it waits.
    if (program && program.korvaPage) program.korvaPage.chooseSettings(text);
    if (window.korvaSound && typeof window.korvaSound.setVolume === 'function') {
      window.korvaSound.setVolume(settings.volume / 100);
    }
  }

  function holder(name, except) {
    for (let rider = 0; rider < 4; ++rider) {
      for (let role = 0; role < 4; ++role) {
        if (except && except.rider === rider && except.role === role) continue;
        if (settings.keys[rider][role] === name) return { rider, role };
      }
    }
    return null;
  }

  function element(tag, properties, children) {
    const made = Object.assign(document.createElement(tag), properties || {});
    for (const child of children || []) made.append(child);
    return made;
  }

  function render() {
    panel.replaceChildren();
    panel.append(element('p', { textContent: 'Keys and volume' }));
    const reading = element('fieldset', {}, [element('legend', { textContent: 'Keys read' })]);
    for (const [value, label] of [['character', 'by the character they type'],
      ['position', 'by their place on the keyboard (the same places on AZERTY, QWERTZ…)']]) {
      const radio = element('input', { type: 'radio', name: 'reading', value,
        checked: settings.reading === value });
      radio.addEventListener('change', () => {
        // A key of one reading may be none of the other: the game's own are keys of both.
        settings = { ...settings, reading: value, keys: GAME_KEYS.map((keys) => keys.slice()) };
        choosing = null;
        message = '';
        apply();
        render();
      });
      reading.append(element('label', {}, [radio, ' ' + label]));
    }
    panel.append(reading);
    const table = element('table');
    table.append(element('tr', {}, [element('th'),
      ...ROLES.map((role) => element('th', { textContent: role }))]));
    for (let rider = 0; rider < 4; ++rider) {
      const row = element('tr', {}, [element('th', { textContent: RIDERS[rider] })]);
      row.firstChild.style.color = RIDER_COLOURS[rider];
      for (let role = 0; role < 4; ++role) {
        const waiting = choosing && choosing.rider === rider && choosing.role === role;
        const button = element('button', {
          type: 'button', className: 'key',
          textContent: waiting ? 'press a key' : settings.keys[rider][role],
          title: `${RIDERS[rider]}'s ${ROLES[role]} key: click, then press the key`,
        });
        button.dataset.rider = rider;
        button.dataset.role = role;
        if (waiting) button.setAttribute('aria-pressed', 'true');
        button.addEventListener('click', () => {
          choosing = { rider, role };
          message = '';
          render();
        });
        row.append(element('td', {}, [button]));
      }
      table.append(row);
    }
    panel.append(table);
    panel.append(element('p', { className: 'help',
      textContent: 'Click a key, then press the key to steer with; Escape stops waiting. ' +
        'Recordings keep the game\'s own keys.' }));
    const volume = element('input', { type: 'range', min: 0, max: 100, step: 1,
      value: settings.volume, id: 'settings-volume' });
    const shown = element('output', { textContent: String(settings.volume) });
    volume.addEventListener('input', () => {
      settings = { ...settings, volume: Number(volume.value) };
      shown.textContent = volume.value;
      apply();
    });
    panel.append(element('label', {}, ['Volume ', volume, ' ', shown]));
    panel.append(element('p', { className: 'message', textContent: message }));
    const reset = element('button', { type: 'button', textContent: "The game's keys" });
    reset.addEventListener('click', () => {
      settings = { ...settings, keys: GAME_KEYS.map((keys) => keys.slice()) };
      choosing = null;
      message = '';
      apply();
      render();
    });
    const done = element('button', { type: 'button', textContent: 'Done', id: 'settings-done' });
    done.addEventListener('click', close);
    panel.append(element('p', {}, [reset, ' ', done]));
  }

  function open() {
    choosing = null;
    message = '';
    render();
    panel.hidden = false;
    openButton.blur();
  }

  function close() {
    choosing = null;
    panel.hidden = true;
  }

  // A key pressed for the key awaited: the next of the rider's keys is awaited after it.
  function choose(event) {
    const name = nameOf(event, settings.reading);
    if (name === null) {
      message = "That key cannot be a rider's: try another.";
      render();
      return;
    }
    const other = holder(name, choosing);
    if (other) {
      message = `${name} is ${RIDERS[other.rider]}'s ${ROLES[other.role]} key already.`;
      render();
      return;
    }
    const keys = settings.keys.map((row) => row.slice());
    keys[choosing.rider][choosing.role] = name;
    settings = { ...settings, keys };
    message = '';
    choosing = choosing.role < 3 ? { rider: choosing.rider, role: choosing.role + 1 } : null;
    apply();
    render();
  }

  // Before the game's own listener: keys pressed in the panel are the panel's.
  for (const type of ['keydown', 'keyup', 'keypress']) {
    window.addEventListener(type, (event) => {
      if (panel.hidden) return;
      event.stopImmediatePropagation();
      if (type !== 'keydown') return;
      if (choosing) {
        event.preventDefault();
        if (event.key === 'Escape') {
          choosing = null;
          message = '';
          render();
        } else if (!event.repeat) {
          choose(event);
        }
      } else if (event.key === 'Escape') {
        close();
      }
    }, true);
  }
  openButton.addEventListener('click', () => (panel.hidden ? open() : close()));
  apply();

  window.korvaSettings = {
    // The text the game reads at the start of each run.
    text: () => textOf(settings),
    // The run's program, told the keys as they change from now on.
    use(instance) { program = instance; },
    get settings() { return JSON.parse(JSON.stringify(settings)); },
    get open() { return !panel.hidden; },
    parse, textOf, nameOf,
  };
})();
