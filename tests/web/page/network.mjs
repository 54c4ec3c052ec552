// The network, in Chromium: a first visit downloads each file once; offline, once visited, the
// page loads and answers with no server.
import { eventually, expectEqual, expectTrue, waitForState } from '../checks.mjs';
import {
  engine, condition, site, browser, driver, check, waitForScreen, oneHalfPlusOneThird, problems,
  page,
} from './fixture.mjs';

// A first visit, as a new device makes it: each file downloaded once, the service worker's
// keeping of the page included (it takes the page's own downloads from the HTTP cache). The
// worker's script is the browser's to fetch, as often as it looks for a new version.
if (engine === 'chromium' && condition === 'plain') {
  await check('a first visit downloads each file once', async () => {
    const context = await browser.browser.createBrowserContext();
    try {
      const visitor = await context.newPage();
      const before = site.served.length;
      await visitor.goto(site.url);
      await waitForState(visitor, 'reading');
      await visitor.evaluate(() => navigator.serviceWorker.ready);
      await eventually(() => visitor.evaluate(async () => (await caches.keys()).length), (count) => count > 0,
                       'the service worker kept nothing');
      const asked = new Map();
      for (const served of site.served.slice(before).filter((pathname) => !pathname.endsWith('/service-worker.js'))) {
        // The folder's address and index.html are one file.
        const pathname = served.replace(/\/index\.html$/, '/');
        asked.set(pathname, (asked.get(pathname) || 0) + 1);
      }
      const again = [...asked].filter(([, count]) => count > 1).map(([pathname, count]) => `${pathname} ×${count}`);
      expectEqual(again.join(', '), '', 'files downloaded more than once');
      expectTrue(asked.has(new URL(site.url).pathname) && asked.has(`${new URL(site.url).pathname}manifest.webmanifest`),
                 `the files downloaded: ${[...asked.keys()]}`);
    } finally {
      await context.close();
    }
  });
}

// Offline, once the service worker has kept the page.
if (engine === 'chromium' && condition !== 'from-disk') {
  await check('offline, once visited: the page loads and answers with no server', async () => {
    expectTrue(await page.evaluate(() => Promise.race([navigator.serviceWorker.ready.then(() => true),
                                                       new Promise((resolve) => setTimeout(() => resolve(false), 20000))])),
               'no service worker kept the page');
    await page.reload();
    await waitForState(driver, 'reading');
    expectTrue(await page.evaluate(() => navigator.serviceWorker.controller !== null), 'no service worker controls the page');
    // The page has looked for a new version before the network goes: a look of the test's
    // own ends after the page's.
    await eventually(() => page.evaluate(() => performance.getEntriesByType('resource')
      .filter((entry) => entry.name.endsWith('/service-worker.js')).length), (count) => count > 0, 'no look for a new version');
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((registration) => registration.update()));
    await site.close();
    await page.setOfflineMode(true);
    const online = problems.length;
    const before = site.served.length;
    await page.reload();
    await waitForState(driver, 'reading');
    await driver.type('1 2\n1 3\n');
    await waitForState(driver, 'waiting-for-key');
    await waitForScreen(driver, oneHalfPlusOneThird, 'the screen offline');
    expectEqual(site.served.length, before, 'requests reached the server offline');
    // Offline, the browser's own look for a new version of the service worker fails, as it
    // must; nothing else may.
    const offlineProblems = problems.splice(online);
    expectEqual(offlineProblems.filter((problem) => !/service-worker\.js$|Failed to load resource/.test(problem)).join('\n'), '',
                'problems offline');
  });

}
