// The page's cost to a pupil's machine, beside the floor for any terminal in a page: the
// weight of each page's files as a server sends them compressed (gzip), and the time from
// navigation to the first prompt (for the floor: to an empty terminal of the same library,
// opened), median of several loads with an empty cache in headless Chromium. A measure to
// report, not a test: it fails only when a page does not load.
// Usage: node benchmark.mjs PAGE_FOLDER NPM_FOLDER CHROMIUM [LOADS]
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchChromium, serveFolder } from './headless-chromium.mjs';

const [pageFolder, npmFolder, chromium, loadsArgument] = process.argv.slice(2);
const loads = Number(loadsArgument || 9);
const puppeteer = createRequire(path.join(npmFolder, 'package.json'))('puppeteer-core');

// The floor: the same terminal library, its stylesheet, one module that opens a terminal.
const floorFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'somma-floor-'));
fs.mkdirSync(path.join(floorFolder, 'vendor'));
for (const file of ['vendor/xterm.mjs', 'vendor/xterm.css', 'icon.svg']) {
  fs.copyFileSync(path.join(pageFolder, file), path.join(floorFolder, file));
}
fs.writeFileSync(path.join(floorFolder, 'index.html'), `<!DOCTYPE html>
<html lang="it"><head><meta charset="utf-8"><title>Terminale vuoto</title>
<link rel="icon" href="icon.svg"><link rel="stylesheet" href="vendor/xterm.css">
<script type="module" src="floor.mjs"></script></head><body><main id="terminal"></main></body></html>
`);
fs.writeFileSync(path.join(floorFolder, 'floor.mjs'), `import { Terminal } from './vendor/xterm.mjs';
const terminal = new Terminal();
terminal.open(document.getElementById('terminal'));
terminal.write('', () => { document.documentElement.dataset.state = 'reading'; });
`);

// The bytes a visit downloads, compressed as a server compresses them (the service worker and
// the manifest's icons, fetched later, included).
function gzipWeight(folder) {
  let total = 0;
  for (const name of fs.readdirSync(folder, { recursive: true })) {
    const file = path.join(folder, name);
    if (fs.statSync(file).isFile()) {
      total += zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;
    }
  }
  return total;
}

const browser = await launchChromium(puppeteer, chromium);

// Milliseconds from navigation to the first prompt (the program waits for the first fraction).
async function timeToFirstPrompt(origin) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => document.documentElement.dataset.state === 'reading', { timeout: 30000 });
  const milliseconds = await page.evaluate(() => performance.now());
  await context.close();
  return milliseconds;
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const results = {};
for (const [name, folder] of [['page', pageFolder], ['empty terminal', floorFolder]]) {
  const { server, origin } = await serveFolder(folder);
  const times = [];
  for (let load = 0; load < loads; ++load) {
    times.push(await timeToFirstPrompt(origin));
  }
  server.close();
  results[name] = { weight: gzipWeight(folder), time: median(times) };
}
await browser.close();
fs.rmSync(floorFolder, { recursive: true, force: true });

const kB = (bytes) => (bytes / 1000).toFixed(0);
const page = results.page;
const floor = results['empty terminal'];
console.log(`the page:           ${kB(page.weight)} kB gzip, first prompt after ${page.time.toFixed(0)} ms (median of ${loads})`);
console.log(`an empty terminal:  ${kB(floor.weight)} kB gzip, open after ${floor.time.toFixed(0)} ms`);
console.log(`ratio:              ${(page.weight / floor.weight).toFixed(2)} in weight, ${(page.time / floor.time).toFixed(2)} in time`);
