// The one file as teachers' copies of it get damaged or changed, opened from a disk in one browser
// engine (browsers.mjs): each copy says in Italian what happened and what to do.
// - one byte changed inside a script: the file's own policy refuses it, and the page names a
//   damaged or changed file;
// - cut short anywhere after its note: Italian text shows, never a blank page;
// - shown as text (a platform that serves it as text/plain): its first lines say what it is;
// - re-encoded: the file is ASCII, so that any encoding keeps its letters and its digests;
// - saved by Chromium as a web page in one file (MHTML), which keeps no script: the page says
//   it cannot run as saved.
// Usage: node damaged-copy.test.mjs ENGINE PAGE_FOLDER NPM_FOLDER
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import { launch } from './browsers.mjs';
import { eventually, inlineScripts, waitForState } from './checks.mjs';

const [engine, pageFolder, npmFolder] = process.argv.slice(2);
const parts = JSON.parse(fs.readFileSync(new URL('../../src/web/page-parts.json', import.meta.url), 'utf8'));
const file = fs.readFileSync(path.join(pageFolder, 'somma-frazioni.html'), 'latin1');
const scripts = inlineScripts(file);
const noteEnd = file.indexOf('</p>', file.indexOf('id="loading"')) + '</p>'.length;

// What each copy shows: the page's messages, read as a person reads them.
const note = /Avvio del programma\u2026 Se questo messaggio resta.*modificato/s;
const changedFile = /danneggiato, o \u00e8 stato modificato.*Scaricarlo o copiarlo di nuovo/s;
const cutShort = /arrivato incompleto.*di nuovo, intero/s;
const withoutScripts = /non pu\u00f2 funzionare cos\u00ec.*copia salvata dal browser/s;
// The program's first screen, which the file brings: shown by the page's script, which runs before
// the program's arrives, and not to be left showing, as if alive, where the program cannot run.
const firstScreenLine = file.match(/<div id="transcript" class="transcript">([^\n<]+)/)[1];

let browser;
let driver;
let folder;
before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'somma-damaged-'));
  browser = await launch(engine, npmFolder);
  driver = await browser.newDriver();
});
after(async () => {
  await browser?.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

// A copy of the file, as bytes, opened from the disk; resolves with the text it shows once
// settled (the file read, which is when the first script gives its verdict, and the page's
// state no longer "starting"; or a moment for a page whose scripts never ran).
let copies = 0;
async function openCopy(bytes, name = `copia-${copies += 1}.html`) {
  const copy = path.join(folder, name);
  fs.writeFileSync(copy, bytes);
  await driver.open(pathToFileURL(copy).href);
  return shownOnceSettled();
}
async function shownOnceSettled() {
  await eventually(() => driver.evaluate(() => document.readyState !== 'loading' && document.documentElement.dataset.state),
                   (state) => state !== false && state !== 'starting', 'still starting', 3000).catch(() => {});
  return driver.evaluate(() => document.body.innerText.replace(/\s+/g, ' '));
}

test(`${engine}: one byte changed in the program or in the page's script: the page says the file is damaged or changed, and what to do`, async () => {
  for (const [what, index] of [['the program', parts.scripts.findIndex((script) => script.program)],
    ["the page's script", parts.scripts.findIndex((script) => script.source === 'page.js')]]) {
    const [element] = scripts[index];
    const at = scripts[index].index + Math.floor(element.length / 2);
    const changed = file.slice(0, at) + (file[at] === 'a' ? 'b' : 'a') + file.slice(at + 1);
    const shown = await openCopy(Buffer.from(changed, 'latin1'));
    assert.match(shown, changedFile, `what a copy changed in ${what} shows`);
    assert.doesNotMatch(shown, note, `the note beside the message (${what})`);
    assert.ok(!shown.includes(firstScreenLine), `the program's first screen beside the message (${what})`);
  }
});

test(`${engine}: cut short anywhere after its note: Italian text says what happened, never a blank page`, async () => {
  // The note comes before anything large: the head, the heading and the note alone.
  assert.ok(noteEnd < 2500, `the note ends at byte ${noteEnd}`);
  const cuts = [noteEnd, ...Array.from({ length: 10 }, (_, index) => noteEnd + Math.floor((file.length - noteEnd) * (index + 0.5) / 10)),
    ...scripts.map((script) => script.index + Math.floor(script[0].length / 2))];
  for (const cut of cuts) {
    const shown = await openCopy(Buffer.from(file.slice(0, cut), 'latin1'));
    assert.ok(note.test(shown) || cutShort.test(shown), `a copy cut at byte ${cut} of ${file.length} shows: ${shown.slice(0, 200)}`);
    assert.ok(!shown.includes(firstScreenLine), `a copy cut at byte ${cut} shows the program's first screen`);
  }
});

test(`${engine}: the file is ASCII, and its note shows its accented letters: a re-encoded copy keeps every letter and runs`, async () => {
  assert.ok(/^[\x00-\x7f]*$/.test(file), 'the file holds bytes outside ASCII');
  // As Windows-1252, and as UTF-8 taken for Latin-1 and encoded again: the same bytes.
  const doubleEncoded = Buffer.from(Buffer.from(file, 'latin1').toString('latin1'), 'utf8');
  assert.deepEqual(doubleEncoded, Buffer.from(file, 'latin1'), 'the copy encoded twice');
  await openCopy(doubleEncoded);
  await waitForState(driver, 'reading');
  const noteShown = await driver.evaluate(() => document.getElementById('loading').textContent.replace(/\s+/g, ' '));
  assert.match(noteShown, /non \u00e8 partito.*\u00e8 spento/);
});

test(`${engine}: shown as text, the file's first lines say what it is, and to open it in a browser`, () => {
  const firstLines = file.split('\n').slice(0, 4).join('\n');
  assert.match(firstLines, /<!-- Somma di frazioni: questo file e' una pagina web\. Per usare il programma, aprirlo con un\s+browser/);
});

if (engine === 'chromium') {
  test('chromium: saved as "Webpage, Single File" at its final wait, the copy says it cannot run as saved, and shows nothing that looks alive', async () => {
    await openCopy(Buffer.from(file, 'latin1'), 'somma-frazioni.html');
    await waitForState(driver, 'reading');
    await driver.type('1 2\n1 3\n');
    await waitForState(driver, 'waiting-for-key');
    const client = await driver.page.createCDPSession();
    const { data } = await client.send('Page.captureSnapshot', { format: 'mhtml' });
    await client.detach();
    const shown = await openCopy(data, 'somma-frazioni-salvata.mhtml');
    assert.match(shown, withoutScripts);
    assert.doesNotMatch(shown, /Ricomincia|1 3/, 'the saved copy shows its dialogue and its button');
  });
}
