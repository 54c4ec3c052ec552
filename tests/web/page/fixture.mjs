// What the page's checks share, in one browser engine (browsers.mjs), for every file of
// checks by concern (page-test.mjs runs them in order): the page served under a sub-path from
// 127.0.0.1, or opened from a disk (--from-disk), or in an engine without WebAssembly
// (--without-webassembly); the browser and its driver; the dialogue's texts and cases; what a
// person sees, and how a person types a dialogue, ends it and starts the next.
// Usage (through page-test.mjs): ENGINE PAGE_FOLDER NPM_FOLDER CASES_JSON [PICTURE] [--CONDITION]
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch } from '../browsers.mjs';
import { serveFolder } from '../serve-folder.mjs';
import { checker, eventually, expectEqual, keysDispatched, resultRead, screen, state, waitForState } from '../checks.mjs';

const conditionArgument = process.argv.slice(2).find((argument) => argument.startsWith('--'));
const condition = conditionArgument ? conditionArgument.slice(2) : 'plain';
if (!['plain', 'from-disk', 'without-webassembly'].includes(condition)) {
  throw new Error(`no condition ${conditionArgument}`);
}
const [engine, pageFolder, npmFolder, casesFile, picture] = process.argv.slice(2).filter((argument) => !argument.startsWith('--'));
// The dialogue's texts and cases, as every suite expects them, with the page's own words.
const { texts, cases } = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
const { pausePrompt, resultText, title, firstPrompt } = texts;
const startAgainLine = texts.startAgain;

// From a disk there is no server: nothing is served, and the page's origin is the file's.
const site = condition === 'from-disk'
  ? { url: pathToFileURL(path.resolve(pageFolder, 'somma-frazioni.html')).href, origin: 'file://', served: [],
      close: async () => {} }
  : await serveFolder(pageFolder);
const browser = await launch(engine, npmFolder, { withoutWebAssembly: condition === 'without-webassembly' });

let driver;
// Each check starts on a fresh dialogue; after a failed one the page is loaded again, so that
// one failure does not spill into the checks after it.
const check = checker(async () => {
  await driver.open(site.url).catch(() => {});
  await waitForState(driver, 'reading').catch(() => {});
});
async function waitForScreen(d, expected, what = 'the screen') {
  const holds = typeof expected === 'function' ? expected : (text) => text === expected;
  try {
    return await eventually(() => screen(d), holds, what, 10000);
  } catch (error) {
    if (typeof expected === 'string') {
      expectEqual(await screen(d), expected, what);
    }
    throw error;
  }
}

// Types a whole input as a person at a terminal would, line by line, until the program answers
// (a read that failed ends the reading: what follows would be keys at the final wait). A last
// line without its line end is sent with Ctrl-D, and a second Ctrl-D (or one on an empty
// input) ends input. A tab cannot be typed into a page's input line (it moves the focus): it
// is typed as a space, which the program reads alike.
async function typeInput(d, input) {
  const answered = async () => (await state(d)) === 'waiting-for-key';
  const lines = input.replace(/\t/g, ' ').split('\n');
  const lastLine = lines.pop();
  for (const line of lines) {
    await d.type(`${line}\n`);
    await eventually(() => state(d), (s) => s !== 'running', 'the program did not answer a line');
    if (await answered()) {
      return;
    }
  }
  await d.type(lastLine);
  if (lastLine !== '') {
    await d.ctrl('d');
    await eventually(() => state(d), (s) => s !== 'running', 'the program did not answer Ctrl-D');
  }
  if (!(await answered())) {
    await d.ctrl('d');
  }
}

// Ends the run with a key, then starts a fresh dialogue with another.
async function endAndStartAgain(d) {
  await d.type('x');
  await waitForState(d, 'ended');
  await waitForScreen(d, (text) => text.endsWith(`${startAgainLine}\n`), 'no line tells how to start again');
  await resultRead();
  await d.type('y');
  await waitForState(d, 'reading');
  await waitForScreen(d, `${title}\n${firstPrompt}`, 'the screen of a fresh dialogue');
}

const oneHalfPlusOneThird = `${title}\n${firstPrompt}1 2\n${texts.secondPrompt}1 3\n${resultText}5/6\n\n${pausePrompt}`;

// The program answered one half plus one third, as the screen shows; then a fresh start.
async function answeredOneHalfPlusOneThird(d) {
  await waitForState(d, 'waiting-for-key');
  await waitForScreen(d, oneHalfPlusOneThird);
  await endAndStartAgain(d);
}

async function openPage(d) {
  await d.open(site.url);
  await waitForState(d, 'reading');
}

driver = await browser.newDriver();
// In Chromium: console errors (Content-Security-Policy violations among them), failed requests
// and requests to any other origin.
const problems = [];
if (driver.page && engine === 'chromium') {
  driver.page.on('console', (message) => {
    if (message.type() === 'error') {
      problems.push(`console: ${message.text()}`);
    }
  });
  driver.page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  driver.page.on('requestfailed', (request) => problems.push(`failed: ${request.url()}`));
  driver.page.on('request', (request) => {
    if (!request.url().startsWith(site.origin) && !request.url().startsWith('data:')) {
      problems.push(`left the page's origin: ${request.url()}`);
    }
  });
}
await openPage(driver);

// Keys as a held key's repeats come, dispatched in the page: at the times given (ms after the
// first), each with the code and repeat flag given. Returns the gaps kept between them.
const repeatKeys = (d, key, code, times, repeat = true) =>
  keysDispatched(d, times.map((at) => ({ at, type: 'keydown', key, code, repeat })));
// A held key's repeats: after 500 ms, then every 33 ms, for about a second.
const heldRepeats = Array.from({ length: 16 }, (_, index) => 500 + 33 * index);

// In Chromium, its DevTools protocol, which types as phones and input methods do.
const { page } = driver;
const client = engine === 'chromium' && condition === 'plain' ? await page.createCDPSession() : null;
// Text that arrives with no key event: voice typing, handwriting, many input methods.
const insertText = (text) => client.send('Input.insertText', { text });
// An Android keyboard: keydown 229, the text, keyup, for each character.
async function typeAsAndroid(text) {
  for (const character of text) {
    if (character === '\n') {
      await page.keyboard.press('Enter');
      continue;
    }
    await client.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', windowsVirtualKeyCode: 229, key: 'Unidentified' });
    await insertText(character);
    await client.send('Input.dispatchKeyEvent', { type: 'keyUp', windowsVirtualKeyCode: 229, key: 'Unidentified' });
  }
}

export {
  engine, condition, texts, cases, pausePrompt, resultText, title, firstPrompt, startAgainLine,
  site, browser, driver, check, screen, waitForScreen, typeInput, endAndStartAgain,
  oneHalfPlusOneThird, answeredOneHalfPlusOneThird, openPage, problems, picture, pageFolder,
  npmFolder, repeatKeys, heldRepeats, page, client, insertText, typeAsAndroid,
};
