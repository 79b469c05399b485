// The lobby of a session server's page, beside the game: Quick play, New session (with the link
// to share and a button that copies it), and the public sessions waiting, each with Join. Shown
// only when the server that served the page answers its list of sessions: a host of one session
// and a page served as plain files have none, and their page stays as it was.
(function () {
  'use strict';
  const LIST = '/sessions';
  // How often the list is asked again while it shows: a waiting session's machines and time.
  const REFRESH_MS = 2000;

  // "12 s", "3 min", as a player reads how long a session has waited.
  function waitedText(seconds) {
    if (seconds < 60) return `${seconds} s`;
    return `${Math.floor(seconds / 60)} min`;
  }

  // The server's list (GET /sessions) as the lobby shows it: [{code, link, machines, waited}],
  // or null when the answer is not a session server's.
  function sessionsFrom(answer) {
    if (!answer || typeof answer !== 'object' || !Array.isArray(answer.sessions)) return null;
    return answer.sessions.filter((session) => session && typeof session.code === 'string' &&
      typeof session.link === 'string' && Number.isInteger(session.machines) &&
      Number.isInteger(session.waited));
  }

  // `panel`: the lobby's element; `join(request)`: joins the session server that served the
  // page, asking it for {ask: 'new'} or {ask: 'quick'}, or a session by {code}. The page tells
  // the lobby of the session's link when the server gives it (`sessionLink`).
  window.createPageLobby = function ({ panel, join, fetchList = (path) => fetch(path) }) {
    const $ = (name) => panel.querySelector(`[data-lobby="${name}"]`);
    const list = $('list');
    const empty = $('empty');
    const share = $('share');
    const linkText = $('link');
    const copied = $('copied');
    let timer = null;
    let shown = false;

    let listedText = null;
    function showSessions(sessions) {
      // Asked again every few seconds: the same list stays as it is, and a new one keeps the
      // keyboard's focus on the Join of the session it was on.
      const text = JSON.stringify(sessions);
      if (text === listedText) return;
      listedText = text;
      const focused = list.contains(document.activeElement) ? document.activeElement.dataset.code : null;
      list.replaceChildren();
      empty.hidden = sessions.length > 0;
      for (const session of sessions) {
        const row = document.createElement('li');
        const words = document.createElement('span');
        const machines = `${session.machines} ${session.machines === 1 ? 'machine' : 'machines'}`;
        words.textContent = `${session.code} · ${machines} · waiting ${waitedText(session.waited)}`;
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = 'Join';
        button.dataset.code = session.code;
        button.setAttribute('aria-label',
          `Join session ${session.code}, ${machines}, waiting ${waitedText(session.waited)}`);
        button.addEventListener('click', () => {
          const target = new URL(session.link, location.href);
          // Another server of the fleet holds it: its own page joins it.
          if (target.host !== location.host) location.href = target.href;
          else join({ code: session.code });
        });
        row.append(words, button);
        list.append(row);
        if (session.code === focused) button.focus();
      }
    }

    async function refresh() {
      timer = null;
      let sessions = null;
      try {
        const answer = await fetchList(LIST);
        if (answer.ok) sessions = sessionsFrom(await answer.json());
      } catch {
        sessions = null;
      }
      if (sessions === null) {
        // A page that showed the lobby keeps it: the server may be restarting.
        if (shown) timer = setTimeout(refresh, REFRESH_MS);
        return false;
      }
      if (!shown) {
        shown = true;
        panel.hidden = false;
        document.body.classList.add('lobby');
        window.dispatchEvent(new Event('resize'));
      }
      showSessions(sessions);
      timer = setTimeout(refresh, REFRESH_MS);
      return true;
    }

    $('quick').addEventListener('click', () => join({ ask: 'quick' }));
    $('new').addEventListener('click', () => join({ ask: 'new' }));
    $('copy').addEventListener('click', async () => {
      try {
        await navigator.clipboard.writeText(linkText.value);
        copied.textContent = 'Copied';
      } catch {
        // No clipboard for this page (not a secure context): the link is selected to copy.
        linkText.select();
        copied.textContent = 'Select and copy the link';
      }
    });

    return {
      // Whether the page came from a session server, once its first answer came.
      ready: refresh(),
      get shown() { return shown; },
      // The link of the session the page is in, to share; null when it is in none of its own.
      sessionLink(link) {
        share.hidden = link === null;
        linkText.value = link ?? '';
        copied.textContent = '';
      },
      stop() {
        if (timer !== null) clearTimeout(timer);
        timer = null;
      },
    };
  };
  window.korvaLobby = { sessionsFrom, waitedText };
})();
