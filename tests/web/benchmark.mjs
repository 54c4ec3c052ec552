// The page's cost to a pupil's device, beside a floor page built as the page is: the same files,
// with the program and the page's script replaced by a few lines of plain JavaScript that write
// the title and the first prompt and show the input line. Both are served as the servers
// teachers have serve them: Debian's nginx with its default configuration (gzip at level 1, for
// HTML alone; the worker and the manifest go out uncompressed), and python3 -m http.server,
// which compresses nothing. Reported, in headless Chromium under Lighthouse's mobile conditions
// (150 ms round trip, 1.6 Mbps down, the CPU 4× slower):
// - the weight of the one file and of index.html at gzip levels 1 (nginx's default), 6 and 9
//   (this project's own, for information), and what each server sent for them;
// - the first prompt as a person sees it, the same probe for page and floor, watching each
//   document from its start: the time from navigation until the first frame in which the
//   prompt's text is in the transcript, shown, and the input line shown and enabled; and the
//   main thread's busy time until then (the renderer's tasks, traced); and when the program
//   itself first reads, which on the page may come later than its prompt. For index.html (its
//   service worker keeping it) and the one file (the browser's HTTP cache keeping it), on a
//   first visit (a fresh profile) and a later one (the page visited again);
// over rounds that alternate page and floor: medians, their spread (the lowest and highest), and
// the ratios of the medians. A measure to report, not a test: it fails only when a page does not
// load.
// Usage: node benchmark.mjs PAGE_FOLDER NPM_FOLDER CASES_JSON [ROUNDS]   (CASES_JSON: the
// dialogue's texts, from the shared table)
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch } from './browsers.mjs';
import { inlineScripts } from './checks.mjs';
import { keepPageAsItIs } from './next-version.mjs';
import { staticServers } from './servers.mjs';

const [pageFolder, npmFolder, casesFile, roundsArgument] = process.argv.slice(2);
const { texts } = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
const rounds = Number(roundsArgument || 15);
const parts = JSON.parse(fs.readFileSync(new URL('../../src/web/page-parts.json', import.meta.url), 'utf8'));

// One site, with the page and the floor side by side, each with its file times.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'somma-benchmark-'));
// Gone however the run ends.
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));
const site = path.join(work, 'site');
const folders = { page: path.join(site, 'page'), floor: path.join(site, 'floor') };
for (const folder of Object.values(folders)) {
  fs.mkdirSync(folder, { recursive: true });
  for (const file of fs.readdirSync(pageFolder)) {
    fs.copyFileSync(path.join(pageFolder, file), path.join(folder, file));
  }
}

// The floor: the page whose program and page's script are replaced by the floor's script, its
// policy allowing that script by its digest, and its service worker keeping the floor's page.
// Its program, which never runs, is there for the first script's verdict.
const digest = (text) => `'sha256-${crypto.createHash('sha256').update(text).digest('base64')}'`;
const floorScript = `'use strict';
sommaPage.program = function () {};
sommaPage.begin();
document.getElementById('transcript').textContent = ${JSON.stringify(`${texts.title}\n${texts.firstPrompt}`)};
document.getElementById('line').focus();
sommaPage.setState('reading');
sommaPage.firstPromptShown();
`;
const programIndex = parts.scripts.findIndex((script) => script.program);
const pageScriptIndex = parts.scripts.findIndex((script) => script.source === 'page.js');
function floorOf(html) {
  const scripts = inlineScripts(html);
  const [program, pageScript] = [scripts[programIndex], scripts[pageScriptIndex]];
  return html
    .replace(digest(program[1]), digest(floorScript))
    .replace(` ${digest(pageScript[1])}`, '')
    .replace(`\n  ${pageScript[0]}`, '')
    .replace(program[0], `<script>${floorScript}</script>`);
}
for (const name of ['index.html', 'somma-frazioni.html']) {
  const file = path.join(folders.floor, name);
  const { atime, mtime } = fs.statSync(file);
  fs.writeFileSync(file, floorOf(fs.readFileSync(file, 'utf8')));
  fs.utimesSync(file, atime, mtime);
}
keepPageAsItIs(folders.floor);

// A file's size compressed by the system's zlib, as nginx and the size test compress it (Node's
// own zlib makes level 1 about 160 bytes smaller here).
const gzipSize = (file, level) => Number(execFileSync('/usr/bin/python3', ['-c',
  'import gzip, sys; print(len(gzip.compress(open(sys.argv[1], "rb").read(), int(sys.argv[2]), mtime=0)))',
  file, String(level)]));

// The first prompt as a person sees it, watched by a script that every document runs before its
// own: at each change of the document, once the prompt's text is in the transcript and the
// input line enabled, the next frame looks whether both are shown, and marks the time
// ('first-prompt-seen', in the page's clock: ms from navigation). The same for page and floor.
// Also when the program itself first reads (data-state "reading": 'program-reading'): the page
// shows the program's first screen while the program may still be arriving; the floor's script
// "reads" as it writes its prompt.
function watchForTheFirstPrompt(prompt) {
  const byId = (id) => document.getElementById(id);
  const inTheDocument = () => byId('transcript') !== null && byId('transcript').textContent.includes(prompt) &&
    byId('line') !== null && !byId('line').disabled;
  const shown = (element) => element.getClientRects().length > 0;
  let frameAsked = false;
  const observer = new MutationObserver(() => {
    if (frameAsked || !inTheDocument()) {
      return;
    }
    frameAsked = true;
    requestAnimationFrame(() => {
      frameAsked = false;
      if (inTheDocument() && shown(byId('transcript')) && shown(byId('line'))) {
        performance.mark('first-prompt-seen');
        observer.disconnect();
      }
    });
  });
  observer.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
  const reading = new MutationObserver(() => {
    if (document.documentElement.getAttribute('data-state') === 'reading') {
      performance.mark('program-reading');
      reading.disconnect();
    }
  });
  reading.observe(document, { subtree: true, attributes: true, attributeFilter: ['data-state'] });
}
const marked = (page, name) => page.waitForFunction((name) => {
  const mark = performance.getEntriesByName(name)[0];
  return mark === undefined ? false : mark.startTime;
}, { timeout: 60000 }, name).then((handle) => handle.jsonValue());

// A visit, traced: the time of its first prompt, and the main thread's busy time until then: the
// top-level tasks of the renderer's main thread, as each load of the page's site starts a
// renderer of its own (its start counts, as for the floor).
async function visit(page, url) {
  await page.tracing.start({ categories: ['toplevel', 'blink.user_timing'] });
  await page.goto(url);
  const seen = await marked(page, 'first-prompt-seen');
  const { traceEvents } = JSON.parse(Buffer.from(await page.tracing.stop()).toString('utf8'));
  const mark = traceEvents.find((event) => event.name === 'first-prompt-seen');
  let busy = 0;
  let busyUntil = 0;
  for (const task of traceEvents.filter((event) => event.name === 'ThreadControllerImpl::RunTask' && event.ph === 'X' &&
                                        event.pid === mark.pid && event.tid === mark.tid).sort((a, b) => a.ts - b.ts)) {
    // Tasks nested in a task count once.
    const from = Math.max(task.ts, busyUntil);
    const to = Math.min(task.ts + task.dur, mark.ts);
    if (to > from) {
      busy += to - from;
      busyUntil = to;
    }
  }
  return { seen, busy: busy / 1000, reading: await marked(page, 'program-reading') };
}

// Lighthouse's mobile conditions, on a page of a fresh profile.
async function mobilePage(context) {
  const page = await context.newPage();
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  await client.send('Network.emulateNetworkConditions',
                    { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 });
  await client.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  return page;
}

// A first visit in a fresh profile, then a later one: the page visited again, once the service
// worker (withWorker: index.html's) has kept it. Also the bytes of the page's body as sent.
async function firstAndLater(browser, url, withWorker) {
  const context = await browser.browser.createBrowserContext();
  const page = await mobilePage(context);
  await page.evaluateOnNewDocument(watchForTheFirstPrompt, texts.firstPrompt);
  const { seen: first, busy: firstCpu, reading: firstReading } = await visit(page, url);
  // The page's body as it came over the wire (compressed or not).
  const sent = await page.evaluate(() => performance.getEntriesByType('navigation')[0].encodedBodySize);
  if (withWorker) {
    await page.evaluate(() => Promise.race([navigator.serviceWorker.ready, new Promise((resolve) => setTimeout(resolve, 5000))]));
  }
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await page.goto('about:blank');
  const { seen: later, busy: laterCpu, reading: laterReading } = await visit(page, url);
  await context.close();
  return { first, later, firstCpu, laterCpu, firstReading, laterReading, sent };
}

const servers = staticServers(() => fs.mkdtempSync(path.join(work, 'nginx-')));
const served = {
  'nginx, Debian\'s defaults': await servers.nginx(site),
  'python3 -m http.server, uncompressed': await servers['python3 -m http.server'](site),
};
const pages = { 'index.html': '', 'the one file': 'somma-frazioni.html' };
const kinds = ['first', 'later', 'firstCpu', 'laterCpu', 'firstReading', 'laterReading'];
const measures = {};
const sentBytes = {};
const browser = await launch('chromium', npmFolder);
try {
  for (let round = 0; round < rounds; ++round) {
    for (const [server, { port }] of Object.entries(served)) {
      for (const [pageName, file] of Object.entries(pages)) {
        for (const name of round % 2 === 0 ? ['page', 'floor'] : ['floor', 'page']) {
          const key = `${server}|${pageName}|${name}`;
          measures[key] ??= Object.fromEntries(kinds.map((kind) => [kind, []]));
          const measured = await firstAndLater(browser, `http://127.0.0.1:${port}/${name}/${file}`, file === '');
          for (const kind of kinds) {
            measures[key][kind].push(measured[kind]);
          }
          sentBytes[key] = measured.sent;
        }
      }
    }
  }
} finally {
  await browser.close();
  for (const server of Object.values(served)) {
    server.stop();
  }
}

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const spread = (values) => `${sorted(values)[0].toFixed(0)}–${sorted(values)[values.length - 1].toFixed(0)}`;
for (const name of ['index.html', 'somma-frazioni.html']) {
  console.log(`${name.padEnd(20)} page: ${[1, 6, 9].map((level) => `${gzipSize(path.join(pageFolder, name), level)} B at level ${level}`).join(', ')}; ` +
              `raw ${fs.statSync(path.join(pageFolder, name)).size} B`);
}
console.log(`${rounds} rounds, page and floor alternating, under 150 ms, 1.6 Mbps and a CPU 4× slower: medians (lowest–highest), ms`);
const rows = [['first prompt, first visit', 'first'], ['first prompt, later visit', 'later'],
  ['main thread, first visit', 'firstCpu'], ['main thread, later visit', 'laterCpu'],
  ['program reading, first visit', 'firstReading'], ['program reading, later visit', 'laterReading']];
for (const server of Object.keys(served)) {
  for (const pageName of Object.keys(pages)) {
    const page = measures[`${server}|${pageName}|page`];
    const floor = measures[`${server}|${pageName}|floor`];
    const bytes = (name) => sentBytes[`${server}|${pageName}|${name}`];
    console.log(`${server}, ${pageName}: its body sent as ${bytes('page')} B, the floor's ${bytes('floor')} B`);
    for (const [title, kind] of rows) {
      console.log(`  ${title.padEnd(28)} page ${median(page[kind]).toFixed(0)} (${spread(page[kind])}), ` +
                  `floor ${median(floor[kind]).toFixed(0)} (${spread(floor[kind])}): ` +
                  `${(median(page[kind]) / median(floor[kind])).toFixed(2)}×`);
    }
  }
}
