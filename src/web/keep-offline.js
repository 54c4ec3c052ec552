// The hosted page's own script: kept by the service worker, so that the page also works offline
// and installs as an app. Registered once the first prompt shows (sommaPage.afterFirstPrompt), so
// that it does not compete with the page's first load.
// A new version is looked for on every visit. The browser asks for the worker's script with its
// cached copy's date, and a server answers "not modified" when a new version's files carry the
// old ones' dates (as an unzip leaves them): the script is first fetched again past that cache,
// so that the browser's own check compares the server's bytes. Offline there is nothing to look
// for. In a sandboxed frame, reading navigator.serviceWorker itself throws, and opened from a disk
// there is none: the page works there without one.
'use strict';

// The worker's address as a site that requires Trusted Types accepts it: through a policy that
// lets this one address through, and nothing else. Where the site allows no such policy, the
// page works without its worker.
function workerAddress() {
  const address = 'service-worker.js';
  if (!window.trustedTypes) {
    return address;
  }
  return window.trustedTypes.createPolicy('somma-frazioni', {
    createScriptURL: (url) => {
      if (url !== address) {
        throw new TypeError(`${url} is not the page's service worker`);
      }
      return url;
    },
  }).createScriptURL(address);
}

function keepOffline() {
  let workers;
  try {
    workers = 'serviceWorker' in navigator ? navigator.serviceWorker : null;
  } catch (error) {
    workers = null;
  }
  if (!workers) {
    return;
  }
  workers.getRegistration()
    .then(async (earlier) => {
      const registration = await workers.register(workerAddress());
      // A first registration has just fetched the script: there is nothing newer to look for.
      if (earlier && navigator.onLine) {
        // Read to its end: a response left half-read keeps the worker busy.
        await (await fetch('service-worker.js', { cache: 'reload' })).arrayBuffer();
        await registration.update();
      }
    })
    .catch(() => {});
}

if (window.sommaPage) {
  window.sommaPage.afterFirstPrompt(keepOffline);
}
