// The page as teachers host it, in headless Chromium: served by Debian's nginx, busybox httpd and
// python3 -m http.server, each with its own default configuration, under a sub-path; updated in
// place to a new version while a tab stays open; embedded in another origin's page; and opened
// where it cannot start, where it must say why.
// Usage: node hosting-test.mjs PAGE_FOLDER NPM_FOLDER CASES_JSON
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { checker, eventually, expectEqual, expectTrue, freePort, output, resultRead, sleep, waitForState } from './checks.mjs';
import os from 'node:os';
import path from 'node:path';
import { launch } from './browsers.mjs';
import { serveFolder } from './serve-folder.mjs';

const [pageFolder, npmFolder, casesFile] = process.argv.slice(2);
const { texts, cases } = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
const oneHalfPlusOneThird = cases[0].dialogue + texts.pausePrompt;
const subPath = '/scuola/somma/';
// The mark the page asks its files with, which the next version changes.
const firstMark = fs.readFileSync(path.join(pageFolder, 'index.html'), 'utf8').match(/\?v=([0-9a-f]+)/)[1];

const check = checker();

function waitForPort(port, child, what) {
  return eventually(() => new Promise((resolve) => {
    if (child.exitCode !== null) {
      resolve('exited');
      return;
    }
    const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve('listening'); });
    socket.on('error', () => resolve('not yet'));
  }), (s) => s !== 'not yet', `${what} did not listen`).then((s) => {
    if (s === 'exited') {
      throw new Error(`${what} exited with status ${child.exitCode}`);
    }
  });
}

// A site's folder, with the page copied in its sub-path as a teacher copies an unzipped folder:
// every file with its time. World-readable, for servers whose workers drop root.
function siteWithPage(folder) {
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'somma-site-'));
  fs.chmodSync(site, 0o755);
  copyPage(folder, path.join(site, subPath));
  return site;
}
function copyPage(from, to) {
  fs.rmSync(to, { recursive: true, force: true });
  fs.mkdirSync(to, { recursive: true, mode: 0o755 });
  for (let folder = to; folder !== path.dirname(folder) && folder.startsWith(os.tmpdir()); folder = path.dirname(folder)) {
    fs.chmodSync(folder, 0o755);
  }
  for (const name of fs.readdirSync(from)) {
    const source = path.join(from, name);
    fs.copyFileSync(source, path.join(to, name));
    const { atime, mtime } = fs.statSync(source);
    fs.utimesSync(path.join(to, name), atime, mtime);
    fs.chmodSync(path.join(to, name), 0o644);
  }
}

// The three servers, each started on a free port with its own defaults: nginx with Debian's
// /etc/nginx/mime.types, as its default configuration includes it.
const servers = {
  async nginx(site) {
    const port = await freePort();
    const prefix = fs.mkdtempSync(path.join(os.tmpdir(), 'somma-nginx-'));
    fs.writeFileSync(path.join(prefix, 'nginx.conf'), `
daemon off;
worker_processes 1;
pid ${prefix}/nginx.pid;
error_log ${prefix}/error.log;
events { worker_connections 64; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log off;
    client_body_temp_path ${prefix}/body;
    proxy_temp_path ${prefix}/proxy;
    fastcgi_temp_path ${prefix}/fastcgi;
    uwsgi_temp_path ${prefix}/uwsgi;
    scgi_temp_path ${prefix}/scgi;
    server {
        listen 127.0.0.1:${port};
        root ${site};
        index index.html;
    }
}
`);
    const child = spawn('/usr/sbin/nginx', ['-p', prefix, '-c', path.join(prefix, 'nginx.conf')], { stdio: 'ignore' });
    await waitForPort(port, child, 'nginx');
    return { port, stop: () => { child.kill(); fs.rmSync(prefix, { recursive: true, force: true }); } };
  },
  async 'busybox httpd'(site) {
    const port = await freePort();
    const child = spawn('/usr/bin/busybox', ['httpd', '-f', '-p', `127.0.0.1:${port}`, '-h', site], { stdio: 'ignore' });
    await waitForPort(port, child, 'busybox httpd');
    return { port, stop: () => child.kill() };
  },
  async 'python3 -m http.server'(site) {
    const port = await freePort();
    const child = spawn('/usr/bin/python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', site],
                        { stdio: 'ignore' });
    await waitForPort(port, child, 'python3 -m http.server');
    return { port, stop: () => child.kill() };
  },
};

// The next version: every file of the page changed in a way its own engine can see (a mark in
// the HTML, the stylesheet and both scripts, a custom section in the WebAssembly), and the
// service worker's digests and cache name made again for them, as the build makes them.
const nextVersion = fs.mkdtempSync(path.join(os.tmpdir(), 'somma-next-'));
function makeNextVersion() {
  copyPage(pageFolder, nextVersion);
  const mark = (name, text) => fs.appendFileSync(path.join(nextVersion, name), text);
  const html = path.join(nextVersion, 'index.html');
  fs.writeFileSync(html, fs.readFileSync(html, 'utf8').replace('</head>', '<meta name="somma-version" content="2">\n</head>')
    .replace(/\?v=([0-9a-f]+)/g, '?v=$1next'));
  mark('page.css', ':root { --somma-version: "2"; }\n');
  mark('page.js', "window.sommaVersions = Object.assign(window.sommaVersions || {}, { page: 2 });\n");
  mark('somma-frazioni.js', "window.sommaVersions = Object.assign(window.sommaVersions || {}, { program: 2 });\n");
  // A custom section "somma-version": id 0, its size, its name's size and name, its content.
  const name = Buffer.from('somma-version');
  mark('somma-frazioni.wasm', Buffer.concat([Buffer.from([0, name.length + 2, name.length]), name, Buffer.from([2])]));
  const workerFile = path.join(nextVersion, 'service-worker.js');
  let worker = fs.readFileSync(workerFile, 'utf8');
  worker = worker.replace(/\{ url: '\.\/([^']*)', sha256: '[0-9a-f]+' \}/g, (entry, file) => {
    const bytes = fs.readFileSync(path.join(nextVersion, file === '' ? 'index.html' : file));
    return `{ url: './${file}', sha256: '${crypto.createHash('sha256').update(bytes).digest('hex')}' }`;
  }).replace(/(const CACHE = `\$\{CACHE_PREFIX\}[^`]*)`/, '$1-next`')
    .replace(/const MARK = '([0-9a-f]+)'/, "const MARK = '$1next'");
  fs.writeFileSync(workerFile, worker);
  // As an unzip leaves them: the same times as the first version's files.
  for (const file of fs.readdirSync(nextVersion)) {
    const { atime, mtime } = fs.statSync(path.join(pageFolder, file));
    fs.utimesSync(path.join(nextVersion, file), atime, mtime);
  }
}
makeNextVersion();

// Which version each of the page's files shown is: the HTML, the stylesheet, both scripts, and
// the WebAssembly as the service worker keeps it.
async function versionsShown(page) {
  return page.evaluate(async () => {
    const shown = {
      html: document.querySelector('meta[name=somma-version]') ? 2 : 1,
      css: getComputedStyle(document.documentElement).getPropertyValue('--somma-version').trim() === '"2"' ? 2 : 1,
      page: window.sommaVersions?.page ?? 1,
      program: window.sommaVersions?.program ?? 1,
    };
    return shown;
  });
}
async function cachedVersions(page) {
  return page.evaluate(async () => {
    const names = (await caches.keys()).filter((name) => name.startsWith('somma-frazioni ') && !name.endsWith(' pages'));
    const kept = [];
    for (const name of names) {
      // Read by name, never opened: opening a cache being removed would make it again.
      const wasm = await (await caches.match('somma-frazioni.wasm', { cacheName: name, ignoreSearch: true }))?.arrayBuffer();
      const html = await (await caches.match('index.html', { cacheName: name }))?.text();
      const module = wasm ? await WebAssembly.compile(wasm) : null;
      kept.push({
        name,
        wasm: module && WebAssembly.Module.customSections(module, 'somma-version').length > 0 ? 2 : 1,
        html: html?.includes('<meta name="somma-version" content="2">') ? 2 : 1,
      });
    }
    return kept;
  });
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
    const site = siteWithPage(pageFolder);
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
      fs.rmSync(site, { recursive: true, force: true });
    }
  });

  await check(`${serverName}: a new version put in place reaches the visitor, never mixed, and an open tab goes on`, async () => {
    const site = siteWithPage(pageFolder);
    const server = await start(site);
    const context = await browser.browser.createBrowserContext();
    const url = `http://127.0.0.1:${server.port}${subPath}`;
    try {
      problems.length = 0;
      // The first visit, kept by the service worker; a tab stays open in the middle of a dialogue.
      const openTab = await newPage(context);
      await visitKept(openTab, url);
      await openTab.keyboard.type('1 2\n');
      // A tab loaded under the worker, that stays open too (one server is enough for it).
      const keptTab = serverName === 'nginx' ? await newPage(context) : null;
      if (keptTab) {
        await keptTab.goto(url);
        await waitForState(keptTab, 'reading');
        await openTab.bringToFront();
      }
      // Another pupil, on a device of their own, has visited too.
      const otherDevice = await browser.browser.createBrowserContext();
      const hurried = await newPage(otherDevice);
      await visitKept(hurried, url);
      // The teacher puts the new version in place. The other pupil loads the page again and
      // again, while the new version is being taken up: no load mixes the two.
      copyPage(nextVersion, path.join(site, subPath));
      let firstNewLoad = 0;
      let slowestLoad = 0;
      for (let load = 1; load <= 8; ++load) {
        const started = Date.now();
        await navigate(hurried, url);
        slowestLoad = Math.max(slowestLoad, Date.now() - started);
        await waitForState(hurried, 'reading');
        const versions = await versionsShown(hurried);
        expectEqual(new Set(Object.values(versions)).size, 1, `a hurried load mixed the versions: ${JSON.stringify(versions)}`);
        if (versions.page === 2 && firstNewLoad === 0) {
          firstNewLoad = load;
        }
        await sleep(50 * load);
      }
      console.log(`  ${serverName}: loads a moment apart showed the new version from load ${firstNewLoad}; ` +
                  `the slowest took ${slowestLoad} ms`);
      await otherDevice.close();
      // Visits, as a pupil comes back to the page, until the new version shows.
      let visit = 0;
      let shown;
      const visitor = await newPage(context);
      for (visit = 1; visit <= 4; ++visit) {
        await visitor.goto(url);
        await waitForState(visitor, 'reading');
        shown = await versionsShown(visitor);
        const versions = new Set(Object.values(shown));
        expectEqual(versions.size, 1, `visit ${visit} mixed the versions: ${JSON.stringify(shown)}`);
        if (versions.has(2)) {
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
      expectTrue(visit <= 2, `the new version did not show within two visits: ${JSON.stringify(shown)}`);
      await typeDialogue(visitor);
      // While both versions are kept, a file asked for with a version's mark is that version's,
      // whichever page asks and whichever worker answers: the open tab was loaded before any
      // worker kept a version, so only its marks say which version it is.
      for (const [tab, own] of [[openTab, 1], [visitor, 2]]) {
        for (const [mark, version] of [[firstMark, 1], [`${firstMark}next`, 2]]) {
          const shownByFile = await tab.evaluate(async (address) => {
            const text = await (await fetch(address)).text();
            return text.includes('{ page: 2 }') ? 2 : 1;
          }, `page.js?v=${mark}`);
          expectEqual(shownByFile, version, `page.js with version ${version}'s mark, asked by a page of version ${own}`);
        }
      }
      // The open tab finishes its dialogue, and starts the next one, on its own version.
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
      expectEqual(JSON.stringify(await versionsShown(openTab)), JSON.stringify({ html: 1, css: 1, page: 1, program: 1 }),
                  'the open tab changed version');
      // Its program compiled once, from its own version's .wasm, whatever the server has now.
      expectEqual(await openTab.evaluate(() => performance.getEntriesByType('resource')
        .filter((entry) => new URL(entry.name).pathname.endsWith('/somma-frazioni.wasm')).length), 1, "the open tab's fetches of the .wasm");
      if (keptTab) {
        // More than the 5 s that a page's record keeps its cache alone: a navigation then looks
        // for caches no page uses, twice 5 s apart, and must find the tab's in use. Its marked
        // files come from that cache, with the browser's HTTP cache emptied.
        await sleep(6000);
        await visitor.goto(url);
        await waitForState(visitor, 'reading');
        await sleep(6000);
        await emptyHttpCache(keptTab);
        expectEqual(await keptTab.evaluate(async (address) => (await (await fetch(address)).text()).includes('{ page: 2 }') ? 2 : 1,
                                           `page.js?v=${firstMark}`), 1, "the marked page.js of a tab loaded under the worker, 12 s on");
        await keptTab.bringToFront();
        await keptTab.click('#restart');
        await waitForState(keptTab, 'reading');
        await typeDialogue(keptTab);
        await keptTab.close();
      }
      // Once the open tabs are closed, only the new version's cache is left.
      await openTab.close();
      await sleep(6000);
      await visitor.goto(url);
      await waitForState(visitor, 'reading');
      const kept = await eventually(() => cachedVersions(visitor), (list) => list.length === 1,
                                    'the old cache is still there, or the new one is missing');
      expectEqual(JSON.stringify(kept.map(({ wasm, html }) => ({ wasm, html }))), JSON.stringify([{ wasm: 2, html: 2 }]),
                  'the files the service worker keeps');
      expectEqual(problems.join('\n'), '', 'problems');
    } finally {
      await context.close();
      server.stop();
      fs.rmSync(site, { recursive: true, force: true });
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
// The names of the caches of the page's versions.
const versionCaches = (page) => page.evaluate(async () => (await caches.keys()).filter((name) => !name.endsWith(' pages')));

// A new version whose files are not all there yet, as a copy in progress leaves them: one file
// stale (the old version's) or cut short. The new version is not kept; the old one still runs,
// with the server gone.
for (const [fault, spoil] of [
  ['stale', (folder) => fs.copyFileSync(path.join(pageFolder, 'page.js'), path.join(folder, 'page.js'))],
  ['cut short', (folder) => fs.truncateSync(path.join(folder, 'somma-frazioni.wasm'), 1000)],
]) {
  await check(`nginx: a new version with a file ${fault} is not kept, and the old one still runs offline`, async () => {
    const site = siteWithPage(pageFolder);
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
      expectEqual(JSON.stringify(await versionsShown(page)), JSON.stringify({ html: 1, css: 1, page: 1, program: 1 }),
                  'the version shown offline');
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
      fs.rmSync(site, { recursive: true, force: true });
    }
  });
}

// Two copies of the page on one site, of two versions, under /a/ and /b/: each keeps its own
// files, and each works offline after the other has been visited.
await check('nginx: two copies under /a/ and /b/ of one site each work offline after the other is visited', async () => {
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'somma-site-'));
  fs.chmodSync(site, 0o755);
  copyPage(pageFolder, path.join(site, 'a'));
  copyPage(nextVersion, path.join(site, 'b'));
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
    // Once /a/'s page has been closed more than 5 s, /b/'s worker looks for unused caches at its
    // next navigation, twice 5 s apart.
    await sleep(6000);
    await page.goto(address('b'));
    await waitForState(page, 'reading');
    await sleep(6000);
    await withoutTheNetwork(page, server);
    serverStopped = true;
    for (const [copy, version] of [['a', 1], ['b', 2]]) {
      await navigate(page, address(copy));
      await waitForState(page, 'reading');
      expectEqual(new Set(Object.values(await versionsShown(page))).size === 1 && (await versionsShown(page)).page, version,
                  `the version /${copy}/ shows offline`);
      await typeDialogue(page);
    }
    expectEqual(problems.filter((problem) => !/service-worker\.js|Failed to load resource/.test(problem)).join('\n'), '',
                'problems');
  } finally {
    await context.close();
    if (!serverStopped) {
      server.stop();
    }
    fs.rmSync(site, { recursive: true, force: true });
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
// no origin, so its fetches need the server's CORS header, and it has no service worker. With
// or without either, the dialogue runs, as WebAssembly where the .wasm can be fetched.
for (const [sandbox, cors, build] of [
  // Enter sends the line where the frame blocks forms too.
  ['allow-scripts', false, 'javascript'],
  ['allow-scripts allow-forms', false, 'javascript'],
  ['allow-scripts allow-forms', true, 'webassembly'],
  ['allow-scripts allow-forms allow-same-origin', false, 'webassembly'],
  ['allow-scripts allow-forms allow-same-origin', true, 'webassembly'],
]) {
  const headers = cors ? { 'Access-Control-Allow-Origin': '*' } : {};
  await check(`in a frame of another origin, sandbox="${sandbox}", ${cors ? 'with' : 'without'} CORS: a whole dialogue, as ${build}`, async () => {
    const site = await serveFolder(pageFolder, subPath, { headers });
    const course = await coursePage(
      `<iframe sandbox="${sandbox}" src="${site.url}" title="Somma di frazioni" width="700" height="450"></iframe>`);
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
      expectEqual(await frame.evaluate(() => window.sommaFrazioni.build), build, 'the build that runs');
      await page.keyboard.type('x');
      await waitForState(frame, 'ended');
    } finally {
      await context.close();
      course.close();
      await site.close();
    }
  });
}

// A slow school network (1 s latency, 10 kB/s): a note says the program is loading, no failure
// shows meanwhile, and a line typed as soon as the input shows reaches the program.
await check('a slow network: the loading note, never a failure, and a line typed while loading kept', async () => {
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
      const shown = (id) => !document.getElementById(id).hidden;
      return { state: document.documentElement.dataset.state, loading: shown('loading'), problem: shown('problem'),
               line: shown('console') };
    }).catch(() => null);
    const started = Date.now();
    // Watched while it loads: the load itself is not awaited.
    const navigation = page.goto(site.url, { timeout: 180000 }).catch((error) => error);
    let typed = false;
    let last;
    for (;;) {
      last = await look();
      if (last) {
        seen.add(`${last.state}${last.loading ? ' with the loading note' : ''}${last.problem ? ' WITH A FAILURE' : ''}`);
        expectTrue(!last.problem, `a failure shows after ${Date.now() - started} ms: ${[...seen].join(', ')}`);
        if (!typed && last.line && last.state === 'loading') {
          await page.keyboard.type('1 2\n');
          typed = true;
        }
        if (last.state === 'reading' || last.state === 'failed') {
          break;
        }
      }
      expectTrue(Date.now() - started < 180000, `no dialogue after 180 s: ${[...seen].join(', ')}`);
      await sleep(200);
    }
    console.log(`  the first prompt after ${Date.now() - started} ms; seen: ${[...seen].join(', ')}`);
    await navigation;
    expectTrue(seen.has('loading with the loading note'), `no loading note: ${[...seen].join(', ')}`);
    expectTrue(typed, 'the input line was not offered while the program loaded');
    await page.keyboard.type('1 3\n');
    await waitForState(page, 'waiting-for-key');
    expectEqual(await output(page), oneHalfPlusOneThird, "the program's bytes");
    expectEqual(await page.evaluate(() => document.getElementById('loading').hidden), true, 'the loading note stays');
  } finally {
    await context.close();
    await site.close();
  }
});

// Where the page cannot start, it says why, in Italian, instead of showing nothing.
const broken = fs.mkdtempSync(path.join(os.tmpdir(), 'somma-broken-'));
// A site's policy that allows the page's own scripts, each by its address, and nothing else: not
// WebAssembly, not the program as plain JavaScript.
const onlyThePagesScripts = (url) => ({
  'Content-Security-Policy': `script-src ${['browser-check.js', 'somma-frazioni.js', 'page.js'].map((name) => url + name).join(' ')}`,
});
for (const [name, prepare, open, expected, headers] of [
  ['opened from the disk (file://)', () => copyPage(pageFolder, broken), () => `file://${broken}/index.html`, /file:\/\/.*server web/s],
  ['without its .wasm', () => { copyPage(pageFolder, broken); fs.rmSync(path.join(broken, 'somma-frazioni.wasm')); },
   null, /somma-frazioni\.wasm.*non si è caricato.*404/s],
  ['without the program\'s script', () => { copyPage(pageFolder, broken); fs.rmSync(path.join(broken, 'somma-frazioni.js')); },
   null, /somma-frazioni\.js.*non si è caricato/s],
  ['without the page\'s script', () => { copyPage(pageFolder, broken); fs.rmSync(path.join(broken, 'page.js')); },
   null, /page\.js.*non si è caricato.*copiata intera/s],
  ['in a browser too old for the page\'s code', () => copyPage(pageFolder, broken), null, /troppo vecchio/],
  ['in a browser that cannot read the page\'s script', () => {
    copyPage(pageFolder, broken);
    // Syntax newer than any engine reads, as ES2017 is to an older one.
    fs.writeFileSync(path.join(broken, 'page.js'), 'const later = () => { return @@; };\n');
  }, null, /troppo vecchio/],
  ['where the site\'s policy forbids WebAssembly and the program as plain JavaScript', () => copyPage(pageFolder, broken),
   null, /regole di sicurezza.*somma-frazioni-javascript\.js.*script-src/s, onlyThePagesScripts],
]) {
  await check(`${name}: a message says what happened and what to do`, async () => {
    prepare();
    const site = await serveFolder(broken, subPath, { headers: headers ? headers(`http://127.0.0.1:*${subPath}`) : {} });
    const context = await browser.browser.createBrowserContext();
    try {
      const page = await context.newPage();
      if (name.includes('too old')) {
        // One of what the page's code needs, as an older engine lacks it.
        await page.evaluateOnNewDocument(() => { delete Object.entries; });
      }
      await page.goto(open ? open() : site.url);
      const message = await eventually(() => page.evaluate(() => {
        const problem = document.getElementById('problem');
        return problem.checkVisibility({ visibilityProperty: true }) ? problem.textContent.replace(/\s+/g, ' ') : '';
      }), (text) => text !== '', 'no message shows', 15000);
      expectTrue(expected.test(message), `the message: ${message}`);
      expectTrue(await page.evaluate(() => document.getElementById('console').hidden), 'the console shows');
    } finally {
      await context.close();
      await site.close();
    }
  });
}

await browser.close();
fs.rmSync(broken, { recursive: true, force: true });
fs.rmSync(nextVersion, { recursive: true, force: true });
check.finish('as hosted');
