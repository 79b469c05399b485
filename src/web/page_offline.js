// The page kept in the browser for play with no network (a service worker and the manifest
// that makes it installable), where the browser allows it; where it does not, because the
// page came over plain http from another machine, one line in the bar says what this browser
// withholds there (each looked for, since browsers differ: Chromium still gives game pads).
(function () {
  'use strict';
  if (window.isSecureContext) {
    if (!('serviceWorker' in navigator)) return;
    // After the page has loaded, so keeping the folder never slows the first visit down.
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('service_worker.js', { updateViaCache: 'none' })
        .catch((error) => console.warn('the page is not kept for offline play: ' + error.message));
    });
    return;
  }
  // Browsers keep these for secure pages (https, or http from this machine itself).
  const withheld = [
    !('serviceWorker' in navigator) && 'offline play',
    typeof navigator.getGamepads !== 'function' && 'game pads',
    !(navigator.keyboard && typeof navigator.keyboard.lock === 'function') && 'Escape in full screen',
    !(window.korvaSound && window.korvaSound.path === 'worklet') && 'sound on its own thread',
  ].filter((what) => what);
  if (withheld.length === 0) return;
  const listed = withheld.length === 1 ? withheld[0]
    : withheld.slice(0, -1).join(', ') + ' and ' + withheld.at(-1);
  const line = document.createElement('span');
  line.id = 'insecure';
  line.textContent = `Plain http: the browser withholds ${listed}; https lifts this`;
  line.title = line.textContent;
  line.style.cssText = 'flex: 0 1 auto; min-width: 0; overflow: hidden; text-overflow: ellipsis; color: #db5';
  const bar = document.getElementById('bar');
  bar.insertBefore(line, document.getElementById('hint'));
})();
