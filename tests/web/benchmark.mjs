// The page's cost to a pupil's device, beside a floor page built as the page is: the same file,
// with the program and the page's script replaced by a few lines of plain JavaScript that write
// the title and the first prompt, and show the input line. Reported, in headless Chromium under
// Lighthouse's mobile conditions (150 ms round trip, 1.6 Mbps down, the CPU 4× slower):
// - the weight of the one file, somma-frazioni.html, as a server sends it compressed (gzip);
// - the bytes a first visit of the hosted page moves (every file asked for, the service
//   worker's, the manifest's and the icons included), compressed;
// - the time from navigation to the first prompt (the `somma-first-prompt` mark), and the main
//   thread's busy time until then, on a first visit (a fresh profile) and a later one (a reload
//   of the visited page), and on a device without WebAssembly (Chromium without its JIT);
// over rounds that alternate page and floor in one run: medians, their spread (the lowest and
// highest), and the ratios of the medians. A measure to report, not a test: it fails only when
// a page does not load, or the floor asks for a file it lacks.
// Usage: node benchmark.mjs PAGE_FOLDER NPM_FOLDER CASES_JSON [ROUNDS]   (CASES_JSON: the
// dialogue's texts, from the shared table)
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch } from './browsers.mjs';
import { keepPageAsItIs } from './next-version.mjs';
import { fileServed, serveFolder } from './serve-folder.mjs';

const [pageFolder, npmFolder, casesFile, roundsArgument] = process.argv.slice(2);
const { texts } = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
const rounds = Number(roundsArgument || 15);

// The floor: the hosted folder, whose page has the program and the page's script replaced by the
// floor's script, its policy allowing that script by its digest, and its service worker keeping
// the floor's page.
const floorFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'somma-floor-'));
for (const file of fs.readdirSync(pageFolder)) {
  fs.copyFileSync(path.join(pageFolder, file), path.join(floorFolder, file));
}
const digest = (text) => `'sha256-${crypto.createHash('sha256').update(text).digest('base64')}'`;
const floorScript = `'use strict';
document.getElementById('loading').hidden = true;
document.getElementById('console').hidden = false;
document.getElementById('controls').hidden = false;
document.getElementById('transcript').append(${JSON.stringify(`${texts.title}\n`)}, ${JSON.stringify(texts.firstPrompt)});
document.getElementById('line').focus();
document.documentElement.dataset.state = 'reading';
performance.mark('somma-first-prompt');
document.dispatchEvent(new Event('somma-first-prompt'));
`;
function floorOf(html) {
  const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)];
  const [program, pageScript] = [scripts[1], scripts[2]];
  return html
    .replace(digest(program[1]), digest(floorScript))
    .replace(` ${digest(pageScript[1])}`, '')
    .replace(`${program[0]}\n  ${pageScript[0]}`, `<script>${floorScript}</script>`);
}
for (const name of ['index.html', 'somma-frazioni.html']) {
  const file = path.join(floorFolder, name);
  fs.writeFileSync(file, floorOf(fs.readFileSync(file, 'utf8')));
}
keepPageAsItIs(floorFolder);

const gzipSize = (file) => zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;

// The bytes a server sends for the paths it was asked for, each file compressed.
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

const firstPrompt = (page) => page.waitForFunction(() => performance.getEntriesByName('somma-first-prompt').length > 0,
                                                   { timeout: 60000 })
  .then(() => page.evaluate(() => performance.getEntriesByName('somma-first-prompt')[0].startTime));
// The main thread's busy time of the load shown, at its first prompt: the renderer's task time,
// as each load of the page's site starts a renderer of its own.
const mainThreadTime = async (page) => (await page.metrics()).TaskDuration * 1000;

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

// A first visit in a fresh profile, then a later one: the page loaded again. Also the bytes the
// first visit moved, once the service worker has kept the page and the icons have come.
async function firstAndLater(browser, site, folder) {
  const context = await browser.browser.createBrowserContext();
  const page = await mobilePage(context);
  const askedBefore = site.served.length;
  await page.goto(site.url);
  const first = await firstPrompt(page);
  const firstCpu = await mainThreadTime(page);
  await page.evaluate(() => Promise.race([navigator.serviceWorker.ready, new Promise((resolve) => setTimeout(resolve, 5000))]));
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const firstVisitPaths = site.served.slice(askedBefore);
  await page.goto('about:blank');
  await page.goto(site.url);
  const later = await firstPrompt(page);
  const laterCpu = await mainThreadTime(page);
  await context.close();
  return { first, later, firstCpu, laterCpu, firstVisit: bytesSent(folder, new URL(site.url).pathname, firstVisitPaths),
           firstVisitPaths };
}

// Served compressed, as the size of a transfer is (nginx's defaults compress HTML).
const sites = { page: await serveFolder(pageFolder, undefined, { compress: true }),
                floor: await serveFolder(floorFolder, undefined, { compress: true }) };
const folders = { page: pageFolder, floor: floorFolder };
const kinds = ['first', 'later', 'firstCpu', 'laterCpu', 'firstVisit', 'noWasm', 'noWasmCpu'];
const measures = Object.fromEntries(Object.keys(sites).map((name) => [name, Object.fromEntries(kinds.map((kind) => [kind, []]))]));
const browsers = { plain: await launch('chromium', npmFolder), noWasm: await launch('chromium', npmFolder, { withoutWebAssembly: true }) };
let firstVisitPaths = [];
for (let round = 0; round < rounds; ++round) {
  for (const name of round % 2 === 0 ? ['page', 'floor'] : ['floor', 'page']) {
    const measured = await firstAndLater(browsers.plain, sites[name], folders[name]);
    for (const kind of ['first', 'later', 'firstCpu', 'laterCpu', 'firstVisit']) {
      measures[name][kind].push(measured[kind]);
    }
    if (name === 'page') {
      ({ firstVisitPaths } = measured);
    }
    const withoutWasm = await firstAndLater(browsers.noWasm, sites[name], folders[name]);
    measures[name].noWasm.push(withoutWasm.first);
    measures[name].noWasmCpu.push(withoutWasm.firstCpu);
  }
}
for (const browser of Object.values(browsers)) {
  await browser.close();
}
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
const floorWeight = gzipSize(path.join(floorFolder, 'somma-frazioni.html'));
fs.rmSync(floorFolder, { recursive: true, force: true });

const kB = (bytes) => (bytes / 1000).toFixed(1);
const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const spread = (values) => `${sorted(values)[0].toFixed(0)}–${sorted(values)[values.length - 1].toFixed(0)}`;
const ratio = (kind) => (median(measures.page[kind]) / median(measures.floor[kind])).toFixed(2);
function files(paths) {
  const asked = new Map();
  for (const pathname of paths) {
    const name = pathname.split('/').pop() || '(folder)';
    asked.set(name, (asked.get(name) || 0) + 1);
  }
  return [...asked].map(([name, count]) => (count > 1 ? `${name} ×${count}` : name)).join(', ');
}
console.log(`the file:   ${kB(gzipSize(path.join(pageFolder, 'somma-frazioni.html')))} kB gzip (the floor's ${kB(floorWeight)} kB); ` +
            `the hosted page ${kB(gzipSize(path.join(pageFolder, 'index.html')))} kB`);
console.log(`a first visit of the hosted page moves ${kB(median(measures.page.firstVisit))} kB (${files(firstVisitPaths)}); ` +
            `the floor's ${kB(median(measures.floor.firstVisit))} kB`);
console.log(`${rounds} rounds, page and floor alternating, under 150 ms, 1.6 Mbps and a CPU 4× slower: medians (lowest–highest), ms`);
const rows = [['first prompt, first visit', 'first'], ['first prompt, later visit', 'later'],
  ['first prompt, without WebAssembly', 'noWasm'], ['main thread, first visit', 'firstCpu'],
  ['main thread, later visit', 'laterCpu'], ['main thread, without WebAssembly', 'noWasmCpu']];
for (const [title, kind] of rows) {
  console.log(`  ${title.padEnd(34)} page ${median(measures.page[kind]).toFixed(0)} (${spread(measures.page[kind])}), ` +
              `floor ${median(measures.floor[kind]).toFixed(0)} (${spread(measures.floor[kind])}): ${ratio(kind)}×`);
}
