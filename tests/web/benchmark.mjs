// The page's cost to a pupil's device, beside a floor page: the same HTML and stylesheet writing
// the same first prompt from plain JavaScript, with no WebAssembly. Reported: the weight of
// each page's files as a server sends them compressed (gzip), the bytes a first visit moves
// (every file asked for, the service worker's included, until it has kept the page), and the
// time from navigation to the first prompt (the `somma-first-prompt` mark), as wall clock and
// as the main thread's busy time, cold (a fresh profile) and warm (a reload of a visited page),
// over loads that alternate between the two pages in one run, in headless Chromium; medians and
// their ratios. The program as plain JavaScript, which devices where
// WebAssembly cannot run download instead, is weighed on its own and timed in the same run,
// served under a policy that forbids WebAssembly. A measure to report, not a test: it fails
// only when a page does not load.
// Usage: node benchmark.mjs PAGE_FOLDER NPM_FOLDER CASES_JSON [LOADS]   (CASES_JSON: the
// dialogue's texts, from the shared table)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch } from './browsers.mjs';
import { fileServed, serveFolder } from './serve-folder.mjs';

const [pageFolder, npmFolder, casesFile, loadsArgument] = process.argv.slice(2);
const { texts } = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
const loads = Number(loadsArgument || 15);

// The floor: the page's own HTML and stylesheet, and a script that writes the title and the
// first prompt as the program does, then shows the input line. It has every file its HTML asks
// for (the first script, which tells an old browser so, among them), so that no load of it
// pays for a missing one.
const floorFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'somma-floor-'));
for (const file of ['page.css', 'browser-check.js', 'icon.svg', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png']) {
  fs.copyFileSync(path.join(pageFolder, file), path.join(floorFolder, file));
}
const html = fs.readFileSync(path.join(pageFolder, 'index.html'), 'utf8')
  .replace(/\s*<link rel="preload"[^>]*>/, '')
  .replace(/<script src="somma-frazioni.js[^"]*" defer><\/script>\s*/, '')
  .replace(/src="page.js[^"]*"/, 'src="floor.js"');
fs.writeFileSync(path.join(floorFolder, 'index.html'), html);
fs.writeFileSync(path.join(floorFolder, 'floor.js'), `'use strict';
document.getElementById('problem').hidden = true;
document.getElementById('console').hidden = false;
document.getElementById('controls').hidden = false;
document.getElementById('transcript').append(${JSON.stringify(texts.title + '\n')}, ${JSON.stringify(texts.firstPrompt)});
document.getElementById('line').focus();
performance.mark('somma-first-prompt');
document.documentElement.dataset.state = 'reading';
`);

// The bytes a first visit downloads where WebAssembly runs, compressed as a server compresses
// them (the service worker and the manifest's icons, fetched later, included; the text for
// teachers is not, nor the program as plain JavaScript, which such a device never fetches).
const javascriptProgram = 'somma-frazioni-javascript.js';
const gzipSize = (file) => zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;
function gzipWeight(folder) {
  let total = 0;
  for (const name of fs.readdirSync(folder, { recursive: true })) {
    const file = path.join(folder, name);
    if (fs.statSync(file).isFile() && name !== 'LEGGIMI.txt' && name !== javascriptProgram) {
      total += gzipSize(file);
    }
  }
  return total;
}

const browser = await launch('chromium', npmFolder);
const firstPrompt = (page) => page.waitForFunction(() => performance.getEntriesByName('somma-first-prompt').length > 0,
                                                   { timeout: 30000 })
  .then(() => page.evaluate(() => performance.getEntriesByName('somma-first-prompt')[0].startTime));

// The main thread's busy time of the load shown, at its first prompt: the renderer's task time,
// as each load of the page's site starts a renderer of its own.
const mainThreadTime = async (page) => (await page.metrics()).TaskDuration * 1000;

// The bytes a server sends for the paths it was asked for, each file compressed as it would
// compress it.
function bytesSent(folder, prefix, paths) {
  let total = 0;
  for (const pathname of paths) {
    const file = fileServed(folder, prefix, pathname);
    if (file !== null) {
      total += gzipSize(file);
    }
  }
  return total;
}

// One cold load in a fresh profile, then a warm one: the same page loaded again. Also the bytes
// the cold visit moved, until the service worker, where there is one, has kept the page.
async function coldAndWarm(site, folder) {
  const context = await browser.browser.createBrowserContext();
  const page = await context.newPage();
  const askedBefore = site.served.length;
  await page.goto(site.url);
  const cold = await firstPrompt(page);
  const coldCpu = await mainThreadTime(page);
  await page.evaluate(() => (navigator.serviceWorker?.controller === undefined ? null
    : Promise.race([navigator.serviceWorker.ready, new Promise((resolve) => setTimeout(resolve, 3000))])));
  // Icons and the manifest come a moment after the load.
  await new Promise((resolve) => setTimeout(resolve, 500));
  const firstVisitPaths = site.served.slice(askedBefore);
  await page.goto('about:blank');
  await page.goto(site.url);
  const warm = await firstPrompt(page);
  const warmCpu = await mainThreadTime(page);
  await context.close();
  return { cold, warm, coldCpu, warmCpu, firstVisit: bytesSent(folder, new URL(site.url).pathname, firstVisitPaths),
           firstVisitPaths };
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const sites = {
  page: await serveFolder(pageFolder),
  javascript: await serveFolder(pageFolder, undefined, { headers: { 'Content-Security-Policy': "script-src 'self'" } }),
  floor: await serveFolder(floorFolder),
};
const folders = { page: pageFolder, javascript: pageFolder, floor: floorFolder };
const times = Object.fromEntries(Object.keys(sites).map((name) => [name, { cold: [], warm: [], coldCpu: [], warmCpu: [], firstVisit: [] }]));
const orders = [['page', 'javascript', 'floor'], ['floor', 'javascript', 'page'], ['javascript', 'page', 'floor']];
let firstVisitPaths = [];
for (let load = 0; load < loads; ++load) {
  for (const name of orders[load % orders.length]) {
    const measured = await coldAndWarm(sites[name], folders[name]);
    for (const kind of ['cold', 'warm', 'coldCpu', 'warmCpu', 'firstVisit']) {
      times[name][kind].push(measured[kind]);
    }
    if (name === 'page') {
      ({ firstVisitPaths } = measured);
    }
  }
}
// Long pastes: the time from the paste until the program has answered and the page has drawn a
// frame (the tab is responsive again), for N pasted lines and for one line of 1 MB.
async function pasteTimes() {
  const context = await browser.browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(sites.page.url);
  await page.waitForFunction(() => document.documentElement.dataset.state === 'reading');
  const results = [];
  const oneMegabyteOfLines = Math.ceil(1e6 / '1234 5678\n'.length);
  for (const [name, text] of [
    ['250 lines', '1 2\n1 3\n' + '1234 5678\n'.repeat(248)],
    ['500 lines', '1 2\n1 3\n' + '1234 5678\n'.repeat(498)],
    ['1,000 lines', '1 2\n1 3\n' + '1234 5678\n'.repeat(998)],
    [`1 MB of lines (${oneMegabyteOfLines})`, '1 2\n1 3\n' + '1234 5678\n'.repeat(oneMegabyteOfLines)],
    ['one line of 1 MB', `${'9'.repeat(1e6)} 1\n`],
  ]) {
    await page.click('#restart');
    await page.waitForFunction(() => document.documentElement.dataset.state === 'reading');
    const took = await page.evaluate(async (pasted) => {
      const line = document.getElementById('line');
      const data = new DataTransfer();
      data.setData('text/plain', pasted);
      const started = performance.now();
      line.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      while (document.documentElement.dataset.state !== 'waiting-for-key') {
        await new Promise((resolve) => setTimeout(resolve, 1));
      }
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      return performance.now() - started;
    }, text);
    results.push(`${name} ${took.toFixed(0)} ms`);
  }
  await context.close();
  return results;
}
const pastes = await pasteTimes();

await browser.close();
for (const site of Object.values(sites)) {
  await site.close();
}
// A floor that asked for a file it lacks would pay for the server's 404 in every load.
const floorPrefix = new URL(sites.floor.url).pathname;
const floorLacks = sites.floor.served.filter((pathname) => `${pathname}/` !== floorPrefix &&
                                                           fileServed(floorFolder, floorPrefix, pathname) === null);
if (floorLacks.length > 0) {
  throw new Error(`the floor asked for files it lacks: ${[...new Set(floorLacks)].join(', ')}`);
}
const weights = { page: gzipWeight(pageFolder), floor: gzipWeight(floorFolder),
                  javascript: gzipSize(path.join(pageFolder, javascriptProgram)) };
fs.rmSync(floorFolder, { recursive: true, force: true });

const kB = (bytes) => (bytes / 1000).toFixed(1);
const ms = (values) => median(values).toFixed(0);
const ratio = (kind, name = 'page', to = 'floor') => (median(times[name][kind]) / median(times[to][kind])).toFixed(2);
function files(paths) {
  const asked = new Map();
  for (const pathname of paths) {
    const name = pathname.split('/').pop() || '(folder)';
    asked.set(name, (asked.get(name) || 0) + 1);
  }
  return [...asked].map(([name, count]) => (count > 1 ? `${name} ×${count}` : name)).join(', ');
}
console.log(`the page:   ${kB(weights.page)} kB gzip, of which the WebAssembly ${kB(gzipSize(path.join(pageFolder, 'somma-frazioni.wasm')))} kB; ` +
            `a first visit moves ${kB(median(times.page.firstVisit))} kB (${files(firstVisitPaths)})`);
for (const name of ['page', 'floor']) {
  console.log(`${`the ${name}:`.padEnd(11)} first prompt cold ${ms(times[name].cold)} ms, warm ${ms(times[name].warm)} ms; ` +
              `main thread cold ${ms(times[name].coldCpu)} ms, warm ${ms(times[name].warmCpu)} ms (medians of ${loads})`);
}
console.log(`the floor:  ${kB(weights.floor)} kB gzip`);
console.log(`ratios:     first prompt cold ${ratio('cold')}, warm ${ratio('warm')}; main thread cold ${ratio('coldCpu')}, warm ${ratio('warmCpu')}`);
console.log(`the program as plain JavaScript: ${kB(weights.javascript)} kB gzip more, first prompt cold ${ms(times.javascript.cold)} ms, ` +
            `warm ${ms(times.javascript.warm)} ms: ${ratio('cold', 'javascript', 'page')} and ${ratio('warm', 'javascript', 'page')} ` +
            'times the WebAssembly\'s');
console.log(`pastes, answered and drawn: ${pastes.join(', ')}`);
