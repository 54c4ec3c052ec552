// The hosted page kept by its service worker, in one browser engine (browsers.mjs): offline once
// visited (at its address with a query, as learning platforms add one, and as index.html too), a
// new version put in place that shows within two visits and is then kept offline, offline use
// that comes back when the browser's Cache Storage was cleared with the worker still
// registered, and the server's page when the worker's copy is gone and the server's is newer.
// The site is served from 127.0.0.1, with every response marked not to be stored, so that what
// answers offline is the worker's own cache and never the browser's HTTP cache; "offline" is the
// site unreachable, each connection cut, as a network gone cuts it.
// Usage: node offline-test.mjs ENGINE PAGE_FOLDER NPM_FOLDER CASES_JSON
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch } from './browsers.mjs';
import { makeNextVersion, versionShown } from './next-version.mjs';
import { serveFolder } from './serve-folder.mjs';
import { checker, eventually, expectEqual, output, waitForState } from './checks.mjs';

const [engine, pageFolder, npmFolder, casesFile] = process.argv.slice(2);
const { texts, cases } = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
const oneHalfPlusOneThird = cases[0].dialogue + texts.pausePrompt;

// The hosted folder, copied where the test can put a new version in place.
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'somma-offline-'));
for (const name of fs.readdirSync(pageFolder)) {
  fs.copyFileSync(path.join(pageFolder, name), path.join(folder, name));
}
let reachable = true;
const site = await serveFolder(folder, undefined, { reachable: () => reachable, headers: { 'Cache-Control': 'no-store' } });

const browser = await launch(engine, npmFolder);
const driver = await browser.newDriver();
const check = checker();

// What the page shows of itself and of its worker, read in the page.
const version = () => driver.evaluate(versionShown);
const controlled = () => driver.evaluate(() => navigator.serviceWorker.controller !== null);
const cacheNames = () => driver.evaluate(() => caches.keys());
// The worker's work settled: a worker active, none installing or waiting.
const settled = () => driver.evaluate(() => navigator.serviceWorker.getRegistration().then((registration) =>
  Boolean(registration && registration.active && !registration.installing && !registration.waiting)));

async function visit(address = site.url) {
  await driver.open(address);
  await waitForState(driver, 'reading');
}

async function typeDialogue(what) {
  await driver.type('1 2\n1 3\n');
  await waitForState(driver, 'waiting-for-key');
  expectEqual(await output(driver), oneHalfPlusOneThird, `the program's bytes ${what}`);
}

async function offlineVisit(expectedVersion, address = site.url) {
  reachable = false;
  try {
    const before = site.served.length;
    await visit(address);
    expectEqual(await version(), expectedVersion, 'the version shown offline');
    await typeDialogue('offline');
    expectEqual(site.served.slice(before).join(', '), '', 'requests that reached the server offline');
  } finally {
    reachable = true;
  }
}

try {
  await check('offline once visited: the page loads and answers with the site unreachable', async () => {
    await visit();
    await eventually(controlled, (is) => is, 'no service worker took the page', 20000);
    await eventually(settled, (is) => is, 'the service worker is still installing', 20000);
    await offlineVisit(1);
  });

  await check('offline, the page\'s address with a query, and its index.html: the page loads and answers', async () => {
    await offlineVisit(1, `${site.url}?utm_source=classe&lezione=3`);
    await offlineVisit(1, `${site.url}index.html`);
    await offlineVisit(1, `${site.url}index.html?utm_source=classe`);
  });

  await check('a new version put in place shows within two visits, and is then kept offline', async () => {
    const cachesBefore = await cacheNames();
    makeNextVersion(folder);
    let shownOn = 0;
    for (let visits = 1; visits <= 2 && shownOn === 0; visits += 1) {
      await visit();
      if (await version() === 2) {
        shownOn = visits;
        break;
      }
      // The pupil comes back once the page has looked for the new version and kept it.
      await eventually(cacheNames, (names) => names.some((name) => name.endsWith('-next')), 'the new version was not kept', 20000);
      await eventually(settled, (is) => is, 'the new version is still being installed', 20000);
    }
    console.log(`  ${engine}: the new version showed on visit ${shownOn} after the update`);
    expectEqual(shownOn > 0, true, 'the new version did not show within two visits');
    await typeDialogue('of the new version');
    const kept = await eventually(cacheNames, (names) => names.length === 1, 'the old version\'s cache is still there', 20000);
    expectEqual(kept[0].endsWith('-next') && !cachesBefore.includes(kept[0]), true, `the cache kept: ${kept}`);
    await offlineVisit(2);
  });

  await check('Cache Storage cleared with the worker still registered: the next visit keeps the page again', async () => {
    await driver.evaluate(() => caches.keys().then((names) => Promise.all(names.map((name) => caches.delete(name)))));
    await visit();
    await eventually(cacheNames, (names) => names.length === 1, 'nothing was kept again', 20000);
    await offlineVisit(2);
  });

  // The worker's copy of the page gone (a browser that evicted one entry), and the server's page
  // no longer the one the worker knows (a new version being put in place): the visit gets the
  // server's page, not an error.
  await check('the page gone from the worker\'s cache, and a newer one on the server: the visit gets the server\'s page', async () => {
    await driver.evaluate(() => caches.keys().then((names) => Promise.all(names.map((name) =>
      caches.open(name).then((cache) => cache.delete('./'))))));
    const page = path.join(folder, 'index.html');
    fs.writeFileSync(page, fs.readFileSync(page, 'utf8').replace('</head>', '<meta name="somma-changed" content="">\n</head>'));
    await visit();
    expectEqual(await driver.evaluate(() => document.querySelector('meta[name=somma-changed]') !== null), true,
                'the page shown is the server\'s');
    await typeDialogue('from the server\'s page');
  });
} finally {
  await browser.close();
  await site.close();
  fs.rmSync(folder, { recursive: true, force: true });
}
check.finish(`in ${engine}`);
