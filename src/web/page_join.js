// Joining a host's session from the page: the session its address names (a host's link,
// http://HOST:PORT/#CODE, joins the host that served it), and the Join form for any other
// host, with what a browser will not do said plainly.
(function () {
  'use strict';
  // The session code as the host shows it, typed as a player may: either case, with or without
  // its dash. The game reads it again and says what is wrong with it.
  const CODE = /^[0-9A-Za-z]{5}-?[0-9A-Za-z]{5}$/;
  const HOST = /^[A-Za-z0-9.-]{1,253}$/;
  const SEED = /^\d{1,20}$/;
  // A host's link to watch its session rather than play in it: #watch-CODE.
  const WATCH = 'watch-';
  const ASKS = ['new', 'quick'];

  // A port the address leaves out is the scheme's own.
  const portOf = (url) => Number(url.port || (url.protocol === 'https:' ? 443 : 80));

  // What the page's own address asks for: {host, port, code, watch, randomKeys} when it is a
  // host's link (#CODE to play, #watch-CODE only to watch), {host, port, ask} when it asks a
  // session server for a new session or quick play (#new, #quick), {refused} when its code cannot be
  // one, null when it names no session.
  function joinFromAddress(location) {
    let code = decodeURIComponent(location.hash.slice(1));
    if (code === '') return null;
    // A session server's own asks, as its lobby makes them: #new, #quick.
    const ask = ASKS.find((word) => word === code.toLowerCase()) ?? null;
    const watch = code.toLowerCase().startsWith(WATCH);
    if (watch) code = code.slice(WATCH.length);
    if (!ask && !CODE.test(code)) return { refused: `The link's session code "${code}" is not one a host gives out.` };
    const address = new URLSearchParams(location.search);
    const seed = address.get('random-keys');
    if (seed !== null && !SEED.test(seed)) {
      return { refused: `random-keys=${seed} must be a whole number.` };
    }
    if (ask) return { host: location.hostname, port: portOf(location), code: null, ask, watch: false, randomKeys: seed };
    return { host: location.hostname, port: portOf(location), code, watch, randomKeys: seed };
  }

  // What a player typed in the form: HOST:PORT (or a host's whole link, which brings its code
  // too) and the code, on a page at `page` ({secure, hostname, port}). {host, port, code} or
  // {refused}. A host lets in only sockets its own page opened (it checks their Origin), so
  // another host is refused here, with where to go instead.
  function joinFromForm(typedHost, typedCode, page) {
    const pageIsSecure = page.secure;
    let text = typedHost.trim();
    let code = typedCode.trim();
    let scheme = null;
    const schemed = /^([a-z]+):\/\/(.*)$/i.exec(text);
    if (schemed) {
      scheme = schemed[1].toLowerCase();
      text = schemed[2];
      const hash = text.indexOf('#');
      if (hash >= 0) {
        if (code === '') code = decodeURIComponent(text.slice(hash + 1));
        text = text.slice(0, hash);
      }
      text = text.replace(/[/?].*$/, '');
      if (!['http', 'https', 'ws', 'wss'].includes(scheme)) {
        return { refused: `${scheme}:// is not a host's address: give HOST:PORT.` };
      }
    }
    const plain = scheme === 'http' || scheme === 'ws';
    if (pageIsSecure && plain) {
      return {
        refused: 'This page came over https, and browsers forbid an https page to open a plain ' +
          'ws:// connection. Open the host\'s own link (http://HOST:PORT/#CODE) instead, or ' +
          'have the host serve https (korva --host --tls-cert FILE --tls-key FILE).',
      };
    }
    const parts = /^([^:]+):(\d{1,5})$/.exec(text);
    if (!parts || !HOST.test(parts[1]) || Number(parts[2]) < 1 || Number(parts[2]) > 65535) {
      return { refused: `"${typedHost.trim()}" is not HOST:PORT, such as 192.168.1.5:25800.` };
    }
    if (!CODE.test(code)) {
      return { refused: 'The session code is the ten letters and digits the host shows, such as K7QMX-9RTBH.' };
    }
    const host = parts[1];
    const port = Number(parts[2]);
    if (host.toLowerCase() !== page.hostname.toLowerCase() || port !== page.port) {
      const linkScheme = pageIsSecure || scheme === 'https' || scheme === 'wss' ? 'https' : 'http';
      return {
        refused: `A host lets in only its own page: open ${linkScheme}://${host}:${port}/#${code} ` +
          '(the link it shows) to join it.',
      };
    }
    return { host, port, code };
  }

  // The form: shown by the bar's Join button, gone on Escape or Cancel; `join(request)` is told
  // a request the form accepted. Keys typed in it are the form's, not the game's.
  function createJoinForm({ form, hostField, codeField, message, openButton, cancelButton, join }) {
    const close = () => {
      form.hidden = true;
      message.textContent = '';
    };
    openButton.addEventListener('click', () => {
      form.hidden = false;
      message.textContent = '';
      hostField.focus();
    });
    cancelButton.addEventListener('click', close);
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      const request = joinFromForm(hostField.value, codeField.value,
        { secure: location.protocol === 'https:', hostname: location.hostname, port: portOf(location) });
      if (request.refused) {
        message.textContent = request.refused;
        return;
      }
      close();
      join(request);
    });
    // Before the game's listener, which would take the letters for its riders.
    for (const type of ['keydown', 'keyup', 'keypress']) {
      window.addEventListener(type, (event) => {
        if (form.hidden || !form.contains(event.target)) return;
        event.stopImmediatePropagation();
        if (type === 'keydown' && event.key === 'Escape') close();
      }, true);
    }
    return { close, get open() { return !form.hidden; } };
  }

  window.korvaJoin = { joinFromAddress, joinFromForm, createJoinForm };
})();
