// The page as a blind pupil hears it: the one file opened from a disk in a browser on a desktop
// where Debian's Orca speaks (screen-reader/desktop-with-orca.sh), typed at with keys pressed on
// the X display as a keyboard presses them (each held about 100 ms), through a whole dialogue,
// the final wait's key, the next dialogue, "Ricomincia" (twice) and a long line; then the file as it
// fails to start, cut short before its scripts and after its first. What Orca says (its
// "SPEECH OUTPUT" lines) is printed whole and judged:
//  - each line the program writes is spoken once, when it is written, alone: no earlier line
//    again, no region's name before it, nothing of what the pupil typed but the keys' own echo;
//  - the title and the first prompt at load, and again after "Ricomincia", once each;
//  - the note of a page whose scripts never ran, by its words; a start failure's message.
// The AT-SPI events it spoke from are judged too: at every wait the focus is on the input line,
// whose name does not change. WebKit is recorded, not judged: Orca 43 speaks no live region of
// WebKitGTK's.
// Usage: node screen-reader-test.mjs ENGINE PAGE_FOLDER NPM_FOLDER CASES_JSON
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch } from './browsers.mjs';
import { checker, eventually, expectEqual, expectTrue, sleep, waitForState } from './checks.mjs';

const [engine, pageFolder, npmFolder, casesFile] = process.argv.slice(2);
const { texts } = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
const judged = engine !== 'webkit';
const judging = judged ? '' : ' (recorded, not judged)';
const orcaLog = process.env.SOMMA_ORCA_LOG;
const atSpiEvents = process.env.SOMMA_AT_SPI_EVENTS;
const inputName = 'Riga da inviare al programma';

// Text as Orca speaks it: runs of white space as one space, none at the ends.
const spokenForm = (text) => text.replace(/\s+/g, ' ').trim();
// Every utterance so far, in order, and whether Orca made it as a live region's announcement.
// Each record of Orca's log begins with its time, or is a line that marks where it presents a
// live region's message; an utterance may span lines, and ends with the voice it is spoken in,
// where one is named.
function spoken() {
  const records = fs.readFileSync(orcaLog, 'utf8')
    .split(/\n(?=\d\d:\d\d:\d\d\.\d{6} - |vvvvv |\^\^\^\^\^ )/);
  const said = [];
  let announcing = false;
  for (const record of records) {
    if (/^(vvvvv|\^\^\^\^\^) PRESENT LIVE REGION MESSAGE/.test(record)) {
      announcing = record.startsWith('vvvvv');
      continue;
    }
    const match = record.match(/^[\d:.]+ - SPEECH OUTPUT: '([\s\S]*)'(?:\s*(?:voice=\S+\s*)?\[?\{[^{}]*\}\]?)?\s*$/);
    if (match) {
      said.push({ text: spokenForm(match[1]), announced: announcing });
    }
  }
  return said;
}
const utterances = () => spoken().map((utterance) => utterance.text);
// An utterance as the program lines it is made of, in order, or null when it holds anything else.
function programLinesOf(utterance, lines) {
  const parts = [];
  for (let rest = utterance; rest !== '';) {
    const line = lines.find((candidate) => rest === candidate || rest.startsWith(`${candidate} `));
    if (line === undefined) {
      return null;
    }
    parts.push(line);
    rest = rest.slice(line.length).trimStart();
  }
  return parts;
}
// The AT-SPI events so far.
const events = () => fs.readFileSync(atSpiEvents, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));

// Keys on the X display, through xdotool.
function xdotool(...words) {
  return new Promise((resolve, reject) => {
    const child = spawn('xdotool', words, { stdio: 'ignore' });
    child.on('error', reject);
    child.on('exit', (status) => (status === 0 ? resolve() : reject(new Error(`xdotool ended with ${status}`))));
  });
}
// A key pressed as a keyboard presses it: down, held about 100 ms, up.
const pressKey = (key) => xdotool('keydown', key, 'sleep', ((80 + Math.random() * 40) / 1000).toFixed(3), 'keyup', key);
const keyNames = { ' ': 'space', '\n': 'Return', '\t': 'Tab' };
async function typeKeys(text) {
  for (const character of text) {
    await pressKey(keyNames[character] ?? character);
    await sleep(60 + Math.random() * 60);
  }
}
// A long line typed fast, as a keyboard's repeat or a quick typist sends it.
const typeFast = (text) => xdotool('type', '--delay', '2', text);

// Waits until Orca has said `line` since utterance number `from` (where judged).
async function heard(line, from, what) {
  if (!judged) {
    await sleep(2000);
    return;
  }
  await eventually(() => utterances().slice(from), (said) => said.some((utterance) => utterance.includes(spokenForm(line))),
                   `Orca did not say ${JSON.stringify(spokenForm(line))} ${what}`, 30000);
}

// The browser starts with the file, as when a pupil opens it from the desktop.
const beforeTheStart = utterances().length;
const browser = await launch(engine, npmFolder, {
  onScreen: true,
  viewport: { width: 1000, height: 700 },
  arguments: ['--force-renderer-accessibility'],
  startAt: pathToFileURL(path.resolve(pageFolder, 'somma-frazioni.html')).href,
});
const driver = await browser.newDriver();
const check = checker();
const printed = new Set();
function printHeard(title, from) {
  const said = utterances().slice(from);
  if (!printed.has(title)) {
    printed.add(title);
    console.log(`--- what Orca said in ${engine}, ${title}:`);
    for (const utterance of said) {
      console.log(`    ${JSON.stringify(utterance)}`);
    }
  }
  return said;
}

const pageFile = fs.readFileSync(path.join(pageFolder, 'somma-frazioni.html'), 'utf8');
const title = texts.title.trim();
const firstPrompt = texts.firstPrompt.trim();
const secondPrompt = texts.secondPrompt.trim();
const pausePrompt = texts.pausePrompt.trim();
const startAgain = texts.startAgain.trim();
const resultLine = (result) => `${texts.resultText}${result}`;
const programLines = new Set([title, firstPrompt, secondPrompt, pausePrompt, startAgain, resultLine('5/6'), resultLine('0/0')]
  .map(spokenForm));

// A whole visit, from the browser's start, keys pressed as a pupil presses them, each step
// awaited until Orca has spoken.
async function aWholeVisit(from) {
  await waitForState(driver, 'reading');
  await heard(firstPrompt, from, 'at load');
  await typeKeys('1 2\n');
  await heard(secondPrompt, from, 'after the first fraction');
  await typeKeys('1 3\n');
  await waitForState(driver, 'waiting-for-key');
  await heard(pausePrompt, from, 'at the final wait');
  // Enter again ends the wait, and once more starts the next dialogue: the same key as the one
  // that sent the line, pressed again, as a pupil presses it.
  await typeKeys('\n');
  await waitForState(driver, 'ended');
  await heard(startAgain, from, 'after the final key');
  await sleep(700); // the result stays in view for half a second
  const secondDialogue = utterances().length;
  await typeKeys('\n');
  await waitForState(driver, 'reading');
  await heard(firstPrompt, secondDialogue, 'in the next dialogue');
  await typeKeys('1 2\n');
  await heard(secondPrompt, secondDialogue, 'in the next dialogue');
  // "Ricomincia" is the next Tab stop; Enter presses it, and the focus goes back to the line.
  await typeKeys('\t');
  await heard('Ricomincia push button', secondDialogue, 'on Tab');
  const restarted = utterances().length;
  await typeKeys('\n');
  await waitForState(driver, 'reading');
  await heard(firstPrompt, restarted, 'after "Ricomincia"');
  // Again at once, at the first prompt: the same lines again are spoken again.
  await typeKeys('\t');
  await heard('Ricomincia push button', restarted, 'on Tab');
  const restartedAgain = utterances().length;
  await typeKeys('\n');
  await heard(firstPrompt, restartedAgain, 'after "Ricomincia" at the first prompt');
  // A line longer than the transcript shows whole: later prompts do not read it again.
  const longLine = '7'.repeat(2100);
  await typeFast(longLine);
  await typeKeys('\n');
  // The browser takes each of its keys with the screen reader listening: on a machine loaded
  // three times over, WebKit took more than the usual 20 s to reach the line's end.
  await waitForState(driver, 'waiting-for-key', 60000);
  await heard(pausePrompt, restartedAgain, 'after the long line');
  await sleep(2000); // anything said late is said by now
}

await check(`the dialogue, the final wait, the next dialogue, "Ricomincia" and a long line: each line spoken once${judging}`, async () => {
  const from = beforeTheStart;
  const eventsFrom = 0;
  try {
    await aWholeVisit(from);
  } finally {
    printHeard('one whole dialogue, the next, "Ricomincia" and a long line', from);
  }
  const said = utterances().slice(from);
  if (!judged) {
    return;
  }

  // Each program line once, in the order written, with nothing but program lines in its
  // utterance (lines written together may be said together).
  const expected = [title, firstPrompt, secondPrompt, resultLine('5/6'), pausePrompt, startAgain,
                    title, firstPrompt, secondPrompt,
                    title, firstPrompt,
                    title, firstPrompt, secondPrompt, resultLine('0/0'), pausePrompt].map(spokenForm);
  const lines = [...programLines];
  const saidLines = [];
  const withMore = [];
  for (const utterance of said.filter((u) => lines.some((line) => u.includes(line)))) {
    const parts = programLinesOf(utterance, lines);
    if (parts === null) {
      withMore.push(utterance);
    } else {
      saidLines.push(...parts);
    }
  }
  expectEqual(JSON.stringify(withMore), '[]', 'utterances that hold a program line with other words (a name, earlier lines)');
  expectEqual(JSON.stringify(saidLines), JSON.stringify(expected), 'the program\'s lines as Orca said them');
  // Each as it was written, announced by the live region (not read as a name, or by moving).
  const unannounced = spoken().slice(from).filter((u) => !u.announced && programLinesOf(u.text, lines) !== null);
  expectEqual(JSON.stringify(unannounced.map((u) => u.text)), '[]', 'program lines said other than as an announcement');
  // What the pupil typed is spoken by the keys' echo alone, never as a line of the dialogue.
  const typedLines = said.filter((utterance) => ['1 2', '1 3'].includes(utterance) || /7{20}/.test(utterance));
  expectEqual(JSON.stringify(typedLines), '[]', 'typed lines spoken again');
  expectTrue(!said.some((utterance) => utterance.includes('Dialogo del programma')), 'a region\'s name was spoken');

  // Through AT-SPI: the focus went only to the input line, named the same throughout, and to
  // the button. (Firefox, starting, may report the input's focus before its name: a focus
  // without a name is left out; Orca said the name.)
  const focused = events().slice(eventsFrom)
    .filter((event) => event.type === 'object:state-changed:focused' && event.detail1 === 1 && event.source.inPage &&
                       event.source.name !== '')
    .map((event) => `${event.source.role}: ${event.source.name}`);
  const controls = [...new Set(focused.filter((name) => !name.startsWith('document')))].sort();
  expectEqual(JSON.stringify(controls), JSON.stringify([`entry: ${inputName}`, 'push button: Ricomincia']), 'what had the focus');
  const renamed = events().slice(eventsFrom).filter((event) => event.type === 'object:property-change:accessible-name' &&
                                                                 event.source.inPage && event.source.role === 'entry' &&
                                                                 event.source.name !== inputName);
  expectEqual(JSON.stringify(renamed.map((event) => event.source.name)), '[]', 'other names the input line was given');
});

// The file as it fails to start: cut short before its scripts, where none runs and the static
// note stays; and cut after its first script, which then says that the file is incomplete.
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'somma-screen-reader-'));
const firstScriptEnd = pageFile.indexOf('</script>') + '</script>'.length;
const damaged = {
  'cut-before-the-scripts.html': pageFile.slice(0, pageFile.indexOf('<script>')),
  'cut-after-the-first-script.html': pageFile.slice(0, firstScriptEnd),
};
for (const [name, text] of Object.entries(damaged)) {
  fs.writeFileSync(path.join(folder, name), text);
}
// The note's words as the browser has them (the file writes its letters as references).
const noteWords = spokenForm(await driver.evaluate(() => document.getElementById('loading').textContent));
const cutShortMessage = spokenForm(await driver.evaluate(() => window.sommaPage && window.sommaPage.texts.cutShort));

// The note is read with the page; a failure's message is also announced when it appears.
for (const [name, what, words, announced] of [
  ['cut-before-the-scripts.html', 'the note of a page whose scripts never ran', noteWords, false],
  ['cut-after-the-first-script.html', 'the message of a file cut short', cutShortMessage, true],
]) {
  await check(`${what}, read by its words${announced ? ', and announced' : ''}${judging}`, async () => {
    const from = utterances().length;
    await driver.open(pathToFileURL(path.join(folder, name)).href);
    if (judged) {
      // Long texts come in several utterances, by sentence: each sentence must be said.
      const sentences = words.split(/(?<=[.:])\s+/).filter(Boolean);
      await eventually(() => utterances().slice(from).join(' '), (said) => sentences.every((sentence) => said.includes(sentence)),
                       `Orca did not say ${JSON.stringify(words)}`, 30000);
      if (announced) {
        await eventually(() => spoken().slice(from).filter((utterance) => utterance.announced).map((utterance) => utterance.text),
                         (said) => said.includes(words), `Orca did not announce ${JSON.stringify(words)}`, 10000);
      }
    } else {
      await sleep(4000);
    }
    printHeard(what, from);
  });
}

await browser.close();
fs.rmSync(folder, { recursive: true, force: true });
check.finish(`the page with Orca, in ${engine}`);
