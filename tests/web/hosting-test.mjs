// The page as teachers host it, in headless Chromium: served by Debian's nginx, busybox httpd and
// python3 -m http.server, each with its own default configuration, under a sub-path; updated in
// place to a new version while a tab stays open; embedded in another origin's page; and opened
// where it cannot start, where it must say why, in Italian.
// Usage: node hosting-test.mjs PAGE_FOLDER NPM_FOLDER CASES_JSON
import fs from 'node:fs';
import http from 'node:http';
import { checker, eventually, expectEqual, expectTrue, inlineScripts, output, resultRead, sleep, waitForState } from './checks.mjs';
import os from 'node:os';
import path from 'node:path';
import { launch } from './browsers.mjs';
import { makeNextVersion, nextVersionMark, versionShown } from './next-version.mjs';
import { serveFolder } from './serve-folder.mjs';
import { staticServers } from './servers.mjs';

const [pageFolder, npmFolder, casesFile] = process.argv.slice(2);
const { texts, cases } = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
const oneHalfPlusOneThird = cases[0].dialogue + texts.pausePrompt;
const subPath = '/scuola/somma/';

const check = checker();

// Everything the run makes on disk is in one folder, removed at its end: each check's site, each
// nginx's prefix, the next version, the damaged copies.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'somma-hosting-'));
let folders = 0;
function workFolder(name) {
  const folder = path.join(work, `${name}-${folders += 1}`);
  fs.mkdirSync(folder);
  return folder;
}

// A site's folder, with copies of the page in its sub-paths (by default the build's page in
// the school's sub-path) as a teacher copies an unzipped folder: every file with its time. The
// servers run as the test's user (nginx's workers too), so no folder's mode is changed, above
// the site or in it.
function siteWithPage(copies = { [subPath]: pageFolder }) {
  const site = workFolder('site');
  for (const [at, folder] of Object.entries(copies)) {
    copyPage(folder, path.join(site, at));
  }
  return site;
}
function copyPage(from, to) {
  fs.rmSync(to, { recursive: true, force: true });
  fs.mkdirSync(to, { recursive: true });
  for (const name of fs.readdirSync(from)) {
    const source = path.join(from, name);
    fs.copyFileSync(source, path.join(to, name));
    const { atime, mtime } = fs.statSync(source);
    fs.utimesSync(path.join(to, name), atime, mtime);
  }
}

// The three servers, each with its own defaults (servers.mjs), its folders in the run's.
const servers = staticServers(() => workFolder('nginx'));

// The next version, in a folder of its own, with the first version's file times, as an unzip
// leaves them.
const nextVersion = workFolder('next-version');
copyPage(pageFolder, nextVersion);
makeNextVersion(nextVersion);
for (const file of fs.readdirSync(nextVersion)) {
  const { atime, mtime } = fs.statSync(path.join(pageFolder, file));
  fs.utimesSync(path.join(nextVersion, file), atime, mtime);
}

// Which version each cache of the page's keeps.
async function cachedVersions(page) {
  return page.evaluate(async (mark) => {
    const kept = [];
    for (const name of (await caches.keys()).filter((cacheName) => cacheName.startsWith('somma-frazioni '))) {
      // Read by name, never opened: opening a cache being removed would make it again.
      const html = await (await caches.match('./', { cacheName: name }))?.text();
      kept.push({ name, html: html?.includes(mark) ? 2 : 1 });
    }
    return kept;
  }, nextVersionMark);
}

const browser = await launch('chromium', npmFolder);
const problems = [];
async function newPage(context) {
  const page = await context.newPage();
  await page.setViewport({ width: 900, height: 600 });
  page.on('console', (message) => message.type() === 'error' && problems.push(`console: ${message.text()}`));
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  return page;
}
// A navigation, which fails with its reason when the page has not loaded within 20 s: a load
// costs a fraction of a second, a loaded machine may make it seconds, and one that waits
// longer is stalled, not slow.
async function navigate(page, url) {
  try {
    return await page.goto(url, { timeout: 20000 });
  } catch (error) {
    throw new Error(`${url} did not load: ${error.message}`);
  }
}

// A visit that the service worker keeps: the page loaded and reading, its worker active.
async function visitKept(page, url) {
  await page.goto(url);
  await waitForState(page, 'reading');
  await page.evaluate(() => navigator.serviceWorker.ready);
}

async function typeDialogue(page) {
  await page.keyboard.type('1 2\n1 3\n');
  await waitForState(page, 'waiting-for-key');
  expectEqual(await output(page), oneHalfPlusOneThird, "the program's bytes");
}

for (const [serverName, start] of Object.entries(servers)) {
  await check(`${serverName}, with its defaults: the page, its sub-path without the final slash, a dialogue`, async () => {
    const site = siteWithPage();
    const server = await start(site);
    const context = await browser.browser.createBrowserContext();
    try {
      const page = await newPage(context);
      problems.length = 0;
      await page.goto(`http://127.0.0.1:${server.port}${subPath.replace(/\/$/, '')}`);
      await waitForState(page, 'reading');
      expectEqual(new URL(page.url()).pathname, subPath, 'the address after the redirect');
      await typeDialogue(page);
      expectEqual(problems.join('\n'), '', 'problems');
    } finally {
      await context.close();
      server.stop();
    }
  });

  await check(`${serverName}: a new version put in place reaches the visitor within two visits, and an open tab goes on`, async () => {
    const site = siteWithPage();
    const server = await start(site);
    const context = await browser.browser.createBrowserContext();
    const url = `http://127.0.0.1:${server.port}${subPath}`;
    try {
      problems.length = 0;
      // The first visit, kept by the service worker; a tab stays open in the middle of a dialogue.
      const openTab = await newPage(context);
      await visitKept(openTab, url);
      await openTab.keyboard.type('1 2\n');
      const openTabRequests = () => openTab.evaluate(() => performance.getEntriesByType('resource').length);
      const requestsBefore = await openTabRequests();
      // Another pupil, on a device of their own, has visited too.
      const otherDevice = await browser.browser.createBrowserContext();
      const hurried = await newPage(otherDevice);
      await visitKept(hurried, url);
      // The teacher puts the new version in place. The other pupil loads the page again and
      // again, while the new version is being taken up: each load is one version, whole.
      copyPage(nextVersion, path.join(site, subPath));
      let firstNewLoad = 0;
      let slowestLoad = 0;
      for (let load = 1; load <= 8; ++load) {
        const started = Date.now();
        await navigate(hurried, url);
        slowestLoad = Math.max(slowestLoad, Date.now() - started);
        await waitForState(hurried, 'reading');
        if (await hurried.evaluate(versionShown) === 2 && firstNewLoad === 0) {
          firstNewLoad = load;
        }
        await sleep(50 * load);
      }
      console.log(`  ${serverName}: loads a moment apart showed the new version from load ${firstNewLoad}; ` +
                  `the slowest took ${slowestLoad} ms`);
      await otherDevice.close();
      // Visits, as a pupil comes back to the page, until the new version shows.
      let visit = 0;
      const visitor = await newPage(context);
      for (visit = 1; visit <= 4; ++visit) {
        await visitor.goto(url);
        await waitForState(visitor, 'reading');
        if (await visitor.evaluate(versionShown) === 2) {
          break;
        }
        // The pupil comes back after a while, once the page has looked for a new version and
        // kept what it found.
        await sleep(1000);
        await eventually(() => visitor.evaluate(async () => {
          const registration = await navigator.serviceWorker.getRegistration();
          return registration?.installing === null && registration?.waiting === null;
        }), (settled) => settled, 'the new version is still being kept, or waits', 10000).catch(() => {});
      }
      console.log(`  ${serverName}: the new version showed on visit ${visit} after the update`);
      expectTrue(visit <= 2, 'the new version did not show within two visits');
      await typeDialogue(visitor);
      // The open tab finishes its dialogue, and starts the next one, on its own version, and asks
      // the server for nothing: it has everything.
      await openTab.bringToFront();
      await openTab.keyboard.type('1 3\n');
      await waitForState(openTab, 'waiting-for-key');
      expectEqual(await output(openTab), oneHalfPlusOneThird, "the open tab's bytes");
      await openTab.keyboard.type('x');
      await waitForState(openTab, 'ended');
      await resultRead();
      await openTab.keyboard.type('y');
      await waitForState(openTab, 'reading');
      await typeDialogue(openTab);
      expectEqual(await openTab.evaluate(versionShown), 1, 'the open tab changed version');
      expectEqual(await openTabRequests(), requestsBefore, "the open tab's requests after its first prompt");
      // Only the new version's cache is left.
      const kept = await eventually(() => cachedVersions(visitor), (list) => list.length === 1,
                                    'the old cache is still there, or the new one is missing');
      expectEqual(kept[0].html, 2, 'the version the service worker keeps');
      expectEqual(problems.join('\n'), '', 'problems');
    } finally {
      await context.close();
      server.stop();
    }
  });
}

// The browser's HTTP cache emptied, which would otherwise answer for the server (nginx's files
// carry their times, from which the browser judges them fresh).
async function emptyHttpCache(page) {
  const session = await page.createCDPSession();
  await session.send('Network.clearBrowserCache');
  await session.detach();
}
// Offline: the server stopped, and the browser's HTTP cache emptied.
async function withoutTheNetwork(page, server) {
  await emptyHttpCache(page);
  server.stop();
}

// What became of the new version's service worker, once the server has a new one: its last state
// ('redundant' when it was not installed), or 'none' when no new worker came within 20 s.
const newWorkerOutcome = (page) => page.evaluate(async () => {
  const registration = await navigator.serviceWorker.getRegistration();
  const worker = registration.installing || registration.waiting || await Promise.race([
    new Promise((resolve) => {
      registration.addEventListener('updatefound', () => resolve(registration.installing), { once: true });
      registration.update().catch(() => {});
    }),
    new Promise((resolve) => setTimeout(resolve, 20000, null)),
  ]);
  if (worker === null) {
    return 'none';
  }
  return new Promise((resolve) => {
    const ended = () => (worker.state === 'redundant' || worker.state === 'activated') && resolve(worker.state);
    worker.addEventListener('statechange', ended);
    ended();
  });
});
// A school's server in plain http, at a name of its own: no secure context, so no service worker,
// and an update arrives as the HTTP cache allows. With the header LEGGIMI.txt gives for it, the
// next visit shows the new version; with the server's defaults, the browser's heuristic
// freshness may keep the old one a while (reported).
const leggimi = fs.readFileSync(path.join(pageFolder, 'LEGGIMI.txt'), 'utf8');
const noCache = leggimi.match(/\(con nginx: ([^)]*)\)/)?.[1];
const plainHttp = await launch('chromium', npmFolder, { arguments: ['--host-resolver-rules=MAP scuola.test 127.0.0.1'] });
for (const [setting, serverLines] of [['its defaults', ''], [`LEGGIMI.txt's ${noCache}`, noCache]]) {
  await check(`nginx in plain http, with ${setting}: no service worker, and the update as the HTTP cache allows`, async () => {
    expectTrue(Boolean(noCache), 'LEGGIMI.txt gives no nginx setting for plain http');
    const site = siteWithPage();
    const server = await servers.nginx(site, serverLines);
    const context = await plainHttp.browser.createBrowserContext();
    const url = `http://scuola.test:${server.port}${subPath}`;
    try {
      const page = await newPage(context);
      await navigate(page, url);
      await waitForState(page, 'reading');
      expectEqual(await page.evaluate(() => window.isSecureContext || 'serviceWorker' in navigator), false,
                  'a secure context, or a service worker');
      copyPage(nextVersion, path.join(site, subPath));
      const visitor = await newPage(context);
      await navigate(visitor, url);
      await waitForState(visitor, 'reading');
      const shown = await visitor.evaluate(versionShown);
      console.log(`  with ${setting}, the next visit showed version ${shown} of 2`);
      if (serverLines !== '') {
        expectEqual(shown, 2, 'the version the next visit shows');
      }
      await typeDialogue(visitor);
    } finally {
      await context.close();
      server.stop();
    }
  });
}
await plainHttp.close();

// The names of the caches of the page's versions.
const versionCaches = (page) => page.evaluate(() => caches.keys());

// A new version whose page is not all there yet, as a copy in progress leaves it: the new
// service worker beside the old page, or the new page cut short. The new version is not kept;
// the old one still runs, with the server gone.
for (const [fault, spoil] of [
  ['stale', (folder) => fs.copyFileSync(path.join(pageFolder, 'index.html'), path.join(folder, 'index.html'))],
  ['cut short', (folder) => fs.truncateSync(path.join(folder, 'index.html'), 10000)],
]) {
  await check(`nginx: a new version whose page is ${fault} is not kept, and the old one still runs offline`, async () => {
    const site = siteWithPage();
    const server = await servers.nginx(site);
    const context = await browser.browser.createBrowserContext();
    const url = `http://127.0.0.1:${server.port}${subPath}`;
    let serverStopped = false;
    try {
      problems.length = 0;
      const page = await newPage(context);
      await visitKept(page, url);
      const kept = await versionCaches(page);
      copyPage(nextVersion, path.join(site, subPath));
      spoil(path.join(site, subPath));
      // The visit that finds the new version, and the worker's try at keeping it.
      await navigate(page, url);
      await waitForState(page, 'reading');
      expectEqual(await newWorkerOutcome(page), 'redundant', "the new version's worker");
      expectEqual(JSON.stringify(await versionCaches(page)), JSON.stringify(kept), 'the caches after the update');
      await withoutTheNetwork(page, server);
      serverStopped = true;
      await navigate(page, url);
      await waitForState(page, 'reading');
      expectEqual(await page.evaluate(versionShown), 1, 'the version shown offline');
      await typeDialogue(page);
      // Offline, the browser's own look for a new version of the service worker fails, and a
      // faulty new version is refused: neither is the page's problem.
      expectEqual(problems.filter((problem) => !/service-worker\.js|Failed to load resource|not this version's/.test(problem))
        .join('\n'), '', 'problems');
    } finally {
      await context.close();
      if (!serverStopped) {
        server.stop();
      }
    }
  });
}

// Two copies of the page on one site, of two versions, under /a/ and /b/: each keeps its own
// files, and each works offline after the other has been visited.
await check('nginx: two copies under /a/ and /b/ of one site each work offline after the other is visited', async () => {
  const site = siteWithPage({ a: pageFolder, b: nextVersion });
  const server = await servers.nginx(site);
  const context = await browser.browser.createBrowserContext();
  const address = (copy) => `http://127.0.0.1:${server.port}/${copy}/`;
  let serverStopped = false;
  try {
    problems.length = 0;
    const page = await newPage(context);
    for (const copy of ['a', 'b']) {
      await visitKept(page, address(copy));
    }
    await withoutTheNetwork(page, server);
    serverStopped = true;
    for (const [copy, version] of [['a', 1], ['b', 2]]) {
      await navigate(page, address(copy));
      await waitForState(page, 'reading');
      expectEqual(await page.evaluate(versionShown), version, `the version /${copy}/ shows offline`);
      await typeDialogue(page);
    }
    expectEqual(problems.filter((problem) => !/service-worker\.js|Failed to load resource/.test(problem)).join('\n'), '',
                'problems');
  } finally {
    await context.close();
    if (!serverStopped) {
      server.stop();
    }
  }
});

// A course page on another origin than the page's (localhost rather than 127.0.0.1), holding
// the given HTML: resolves with its address and a close function.
async function coursePage(body) {
  const course = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(`<!DOCTYPE html><html lang="it"><head><meta charset="utf-8"><title>Corso</title></head><body>
${body}
</body></html>`);
  });
  await new Promise((resolve) => course.listen(0, '127.0.0.1', resolve));
  return { url: `http://localhost:${course.address().port}/`, close: () => course.close() };
}

await check('embedded in another origin\'s page, by the snippet for teachers: a whole dialogue in the frame', async () => {
  const site = await serveFolder(pageFolder, subPath);
  const platform = fs.readFileSync(new URL('../../doc/platforms.md', import.meta.url), 'utf8');
  const snippet = platform.match(/<iframe[\s\S]*?<\/iframe>/)?.[0];
  expectTrue(snippet !== undefined, 'no <iframe> snippet in doc/platforms.md');
  // The teacher's LEGGIMI.txt gives the same snippet, however its lines are folded.
  const readme = fs.readFileSync(path.join(pageFolder, 'LEGGIMI.txt'), 'utf8');
  const folded = (text) => text?.replace(/\s+/g, ' ');
  expectEqual(folded(readme.match(/<iframe[\s\S]*?<\/iframe>/)?.[0]), folded(snippet), "LEGGIMI.txt's snippet");
  const course = await coursePage(`<h1>Le frazioni</h1>\n${snippet.replace('INDIRIZZO-DELLA-PAGINA/', site.url)}`);
  const context = await browser.browser.createBrowserContext();
  try {
    problems.length = 0;
    const page = await newPage(context);
    await page.goto(course.url);
    const frameElement = await page.waitForSelector('iframe');
    expectTrue(Boolean(await frameElement.evaluate((element) => element.title)), 'the frame has no title');
    const frame = await frameElement.contentFrame();
    await waitForState(frame, 'reading');
    await frame.click('#line');
    await page.keyboard.type('1 2\n1 3\n');
    await waitForState(frame, 'waiting-for-key');
    expectEqual(await output(frame), oneHalfPlusOneThird, "the program's bytes");
    // The dialogue fits the frame: nothing scrolls sideways, and the input line is in sight.
    const fits = await frame.evaluate(() => {
      const box = document.getElementById('line').getBoundingClientRect();
      return document.documentElement.scrollWidth <= window.innerWidth && box.bottom <= window.innerHeight;
    });
    expectTrue(fits, 'the dialogue does not fit the frame');
    await page.keyboard.type('x');
    await waitForState(frame, 'ended');
    expectEqual(problems.join('\n'), '', 'problems');
  } finally {
    await context.close();
    course.close();
    await site.close();
  }
});

// Learning platforms embed content in sandboxed frames: without allow-same-origin the page has
// no origin and no service worker; an uploaded file is the one file, served as the platform
// serves files. Either way the dialogue runs.
for (const [sandbox, file] of [
  // Enter sends the line where the frame blocks forms too.
  ['allow-scripts', ''],
  ['allow-scripts allow-forms', ''],
  ['allow-scripts allow-forms allow-same-origin', ''],
  ['allow-scripts', 'somma-frazioni.html'],
]) {
  await check(`in a frame of another origin, sandbox="${sandbox}", ${file || 'the hosted page'}: a whole dialogue`, async () => {
    const site = await serveFolder(pageFolder, subPath);
    const course = await coursePage(
      `<iframe sandbox="${sandbox}" src="${site.url}${file}" title="Somma di frazioni" width="700" height="450"></iframe>`);
    const context = await browser.browser.createBrowserContext();
    try {
      const page = await context.newPage();
      await page.goto(course.url);
      const frame = await (await page.waitForSelector('iframe')).contentFrame();
      await waitForState(frame, 'reading');
      await frame.click('#line');
      await page.keyboard.type('1 2\n1 3\n');
      await waitForState(frame, 'waiting-for-key');
      expectEqual(await output(frame), oneHalfPlusOneThird, "the program's bytes");
      await page.keyboard.type('x');
      await waitForState(frame, 'ended');
    } finally {
      await context.close();
      course.close();
      await site.close();
    }
  });
}

// A site that sends Trusted Types' policy: the page's code hands no string to a sink that needs
// a trusted value, so it runs, with no violation.
await check('under a site\'s policy that requires Trusted Types: a whole dialogue, no violation', async () => {
  const site = await serveFolder(pageFolder, subPath, { headers: { 'Content-Security-Policy': "require-trusted-types-for 'script'" } });
  const context = await browser.browser.createBrowserContext();
  try {
    problems.length = 0;
    const page = await newPage(context);
    await page.goto(site.url);
    await waitForState(page, 'reading');
    await typeDialogue(page);
    expectEqual(problems.join('\n'), '', 'problems');
  } finally {
    await context.close();
    await site.close();
  }
});

// A slow school network (1 s latency, 10 kB/s): while the file arrives, the note says the program
// is starting, no failure shows meanwhile, and the dialogue runs once it has arrived.
await check('a slow network: the starting note, never a failure, then the dialogue', async () => {
  const site = await serveFolder(pageFolder, subPath);
  const context = await browser.browser.createBrowserContext();
  try {
    const page = await context.newPage();
    const client = await page.createCDPSession();
    await client.send('Network.enable');
    await client.send('Network.emulateNetworkConditions',
                      { offline: false, latency: 1000, downloadThroughput: 10000, uploadThroughput: 10000 });
    const seen = new Set();
    const look = () => page.evaluate(() => {
      const shown = (id) => Boolean(document.getElementById(id)) && !document.getElementById(id).hidden;
      return { state: document.documentElement.dataset.state, note: shown('loading'), problem: shown('problem') };
    }).catch(() => null);
    const started = Date.now();
    // Watched while it loads: the load itself is not awaited.
    const navigation = page.goto(site.url, { timeout: 180000 }).catch((error) => error);
    for (;;) {
      const last = await look();
      if (last) {
        seen.add(`${last.state}${last.note ? ' with the starting note' : ''}${last.problem ? ' WITH A FAILURE' : ''}`);
        expectTrue(!last.problem, `a failure shows after ${Date.now() - started} ms: ${[...seen].join(', ')}`);
        if (last.state === 'reading' || last.state === 'failed') {
          break;
        }
      }
      expectTrue(Date.now() - started < 180000, `no dialogue after 180 s: ${[...seen].join(', ')}`);
      await sleep(100);
    }
    console.log(`  the first prompt after ${Date.now() - started} ms; seen: ${[...seen].join(', ')}`);
    await navigation;
    expectTrue(seen.has('starting with the starting note'), `no starting note: ${[...seen].join(', ')}`);
    await typeDialogue(page);
    expectEqual(await page.evaluate(() => document.getElementById('loading').hidden), true, 'the starting note stays');
  } finally {
    await context.close();
    await site.close();
  }
});

// Where the page cannot start, it says why, in Italian, instead of showing nothing or a note
// that never goes. Each case is the one file, served as a platform serves it, or as a browser
// meets it; the message is the page's own text (where no script runs) or the first script's.
const broken = workFolder('damaged');
const single = fs.readFileSync(path.join(pageFolder, 'somma-frazioni.html'), 'utf8');
const scriptAt = (index) => inlineScripts(single)[index];
const cutInside = (index) => () => single.slice(0, scriptAt(index).index + Math.floor(scriptAt(index)[0].length / 2));
const staticNote = /Avvio del programma.*JavaScript.*regole di sicurezza.*incompleto.*modificato/s;
const withoutScripts = /non può funzionare così.*non esegue i suoi script.*JavaScript è spento/s;
const changedFile = /danneggiato, o è stato modificato.*di nuovo/s;
// A script of the file with one byte changed, as a faulty copy or an editor changes it: its
// digest no longer the one the file's policy allows.
const changedIn = (index) => () => {
  const [element] = scriptAt(index);
  const at = element.indexOf('>') + 1 + Math.floor((element.length - 17) / 2);
  const changed = element.slice(0, at) + (element[at] === ' ' ? '\t' : ' ') + element.slice(at + 1);
  return single.replace(element, changed);
};
// The page's first script and the program as they stand, every later script failing at its
// start: the verdict names the first failure, not the last. (Without the file's policy, which
// would refuse the changed scripts.)
const failingScripts = () => single
  .replace(/<meta http-equiv="Content-Security-Policy"[^>]*>/, '')
  .replace(scriptAt(1)[0], '<script>throw new Error("primo guasto")</script>')
  .replace(scriptAt(2)[0], '<script>throw new Error("secondo guasto")</script>');
// What the page's code needs of a browser, each as an older engine lacks it.
const needs = [
  ['Promise', () => { delete window.Promise; }],
  ['Map', () => { delete window.Map; }],
  ['TextDecoder', () => { delete window.TextDecoder; }],
  ['TextEncoder', () => { delete window.TextEncoder; }],
  ['requestAnimationFrame', () => { delete window.requestAnimationFrame; }],
  ['performance', () => { delete window.performance; }],
  ['performance.mark', () => { delete Performance.prototype.mark; }],
  ['Element.prototype.append', () => { delete Element.prototype.append; }],
  ['Object.assign', () => { delete Object.assign; }],
];
for (const [name, html, expected, { headers = {}, javascript = true, lacking = null } = {}] of [
  // Chromium tells pages that it runs no script (scripting: none), which the page's
  // paragraph for that case is shown by.
  ['with JavaScript off', () => single, withoutScripts, { javascript: false }],
  ['with one byte changed in its first script', changedIn(0), staticNote],
  ['with one byte changed in the program', changedIn(1), changedFile],
  ['with one byte changed in the page\'s script', changedIn(2), changedFile],
  ['where its scripts fail as they start', failingScripts, /non si avvia \(.*primo guasto.*\)/],
  ['where the site\'s policy forbids its inline scripts (script-src \'self\')', () => single, staticNote,
   { headers: { 'Content-Security-Policy': "script-src 'self'" } }],
  ['cut short in its first script', cutInside(0), staticNote],
  ['cut short in the program', cutInside(1), /incompleto.*di nuovo, intero/s],
  ['cut short in the page\'s script', cutInside(2), /incompleto.*di nuovo, intero/s],
  ['in a browser that cannot read the page\'s script', () => single
    // Syntax newer than any engine reads, as ES2017 is to an older one; the policy, which would
    // refuse the changed script, left out.
    .replace(/<meta http-equiv="Content-Security-Policy"[^>]*>/, '')
    .replace(scriptAt(2)[0], '<script>const later = () => { return @@; };</script>'), /troppo vecchio/],
  ...needs.map(([need, remove]) => [`in a browser without ${need}`, () => single, /troppo vecchio/, { lacking: remove }]),
]) {
  await check(`${name}: a message in Italian says what happened and what to do`, async () => {
    fs.writeFileSync(path.join(broken, 'index.html'), html());
    const site = await serveFolder(broken, subPath, { headers });
    const context = await browser.browser.createBrowserContext();
    try {
      const page = await context.newPage();
      await page.setJavaScriptEnabled(javascript);
      if (lacking) {
        await page.evaluateOnNewDocument(lacking);
      }
      await page.goto(site.url);
      // Read by the test's own world, whatever the page's scripts did or lacked.
      const shownText = () => page.evaluate(() => [...document.querySelectorAll('#loading, #problem, .without-scripts')]
        .filter((element) => element.checkVisibility({ visibilityProperty: true }))
        .map((element) => element.textContent.replace(/\s+/g, ' ')).join(' | '));
      const message = await eventually(shownText, (text) => expected.test(text), 'no such message shows', 10000)
        .catch(async () => `${await shownText()} (state ${await page.evaluate(() => document.documentElement.dataset.state)})`);
      expectTrue(expected.test(message), `the message: ${message}`);
      // One message, never the note beside the failure's.
      expectEqual(message.split(' | ').length, 1, `the messages shown: ${message}`);
      expectTrue(await page.evaluate(() => !document.getElementById('console') || document.getElementById('console').hidden),
                 'the console shows');
    } finally {
      await context.close();
      await site.close();
    }
  });
}

await browser.close();
fs.rmSync(work, { recursive: true, force: true });
check.finish('as hosted');
