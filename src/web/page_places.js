// The places this browser's tabs had in hosts' sessions, kept in its local storage so that a tab
// reloaded, or closed and opened again with the host's link, comes back to its place: the token
// each host handed a tab, under the host and the session's code. A tab marks the place it holds
// with a beat it renews while it plays, and knows its own by an id the browser keeps for the tab
// (session storage, which a reload and a reopened tab keep); another tab of the same session
// takes a place no tab has marked for a few seconds, or a fresh one, and comes as a machine of
// its own. The tokens are never shown or logged.
(function () {
  'use strict';
  const KEY = 'korva.places';
  const TAB_KEY = 'korva.tab';
  const BEAT_MS = 1000;
  // A place not marked for this long is held by no tab.
  const GONE_MS = 4000;
  // A place no tab has marked for a day is of no use any more: hosts keep one a minute.
  const KEPT_MS = 24 * 3600 * 1000;

  const randomId = () => Array.from(crypto.getRandomValues(new Uint8Array(8)),
    (b) => b.toString(16).padStart(2, '0')).join('');

  function tabId() {
    try {
      let id = sessionStorage.getItem(TAB_KEY);
      if (!id) {
        id = randomId();
        sessionStorage.setItem(TAB_KEY, id);
      }
      return id;
    } catch (error) {
      return randomId();
    }
  }

  function read() {
    try {
      const all = JSON.parse(localStorage.getItem(KEY) || '{}');
      return all && typeof all === 'object' ? all : {};
    } catch (error) {
      return {};
    }
  }
  function write(all) {
    try {
      localStorage.setItem(KEY, JSON.stringify(all));
    } catch (error) {
      // No storage (a private window that refuses it): the tab comes back as a new machine.
    }
  }

  // The session's name among the places: its host and code as the host gives it out.
  const sessionOf = (host, port, code) =>
    `${String(host).toLowerCase()}:${port}/${String(code).toUpperCase().replace('-', '')}`;

  // The place of this tab in the session at `host`:`port` with `code`: {token, keep(token),
  // forget(), release()}. `token` is what the tab comes back with ('' for none); keep() keeps
  // the one the host handed it ('' clears it); forget() gives the place up (the session is
  // over); release() stops marking it, for this tab or another to take.
  function take(host, port, code, now = Date.now) {
    const session = sessionOf(host, port, code);
    const me = tabId();
    const all = read();
    for (const name of Object.keys(all)) {
      if (!Array.isArray(all[name])) delete all[name];
      else all[name] = all[name].filter((place) => now() - place.beat < KEPT_MS);
      if (all[name] && all[name].length === 0) delete all[name];
    }
    const places = all[session] || [];
    let place = places.find((p) => p.tab === me) ||
      places.find((p) => now() - p.beat > GONE_MS);
    if (!place) {
      place = { token: '' };
      places.push(place);
    }
    place.tab = me;
    place.beat = now();
    all[session] = places;
    write(all);
    const token = typeof place.token === 'string' ? place.token : '';

    const change = (update) => {
      const every = read();
      const list = every[session] || [];
      let mine = list.find((p) => p.tab === me);
      if (!mine) {
        mine = { tab: me, token: '' };
        list.push(mine);
      }
      update(mine);
      mine.beat = now();
      every[session] = list;
      write(every);
    };
    let marking = setInterval(() => change(() => {}), BEAT_MS);
    const stop = () => {
      clearInterval(marking);
      marking = null;
    };
    return {
      token,
      keep(newToken) {
        if (marking !== null) change((mine) => { mine.token = String(newToken); });
      },
      forget() {
        stop();
        const every = read();
        const list = (every[session] || []).filter((p) => p.tab !== me);
        if (list.length > 0) every[session] = list;
        else delete every[session];
        write(every);
      },
      release: stop,
    };
  }

  window.korvaPlaces = { take, BEAT_MS, GONE_MS };
})();
