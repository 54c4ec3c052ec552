// The page as a person meets it, in Debian's chromium (headless), driven over the DevTools
// protocol by puppeteer-core: served from 127.0.0.1 on a free port, typed at key by key. Each
// check prints its name; any failure makes the run fail.
// Usage: node page-test.mjs PAGE_FOLDER NPM_FOLDER CHROMIUM CASES_JSON [PICTURE]
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchChromium, serveFolder } from './headless-chromium.mjs';

const [pageFolder, npmFolder, chromium, casesFile, picture] = process.argv.slice(2);
const puppeteer = createRequire(path.join(npmFolder, 'package.json'))('puppeteer-core');
const cases = JSON.parse(fs.readFileSync(casesFile, 'utf8'));

const pausePrompt = 'Premere un tasto per continuare . . . ';
const startAgainLine = 'Programma terminato. Premere un tasto per ricominciare.';
const resultText = "La frazione risultato della somma e':  ";

const { server, origin, served } = await serveFolder(pageFolder);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'somma-web-'));
const browser = await launchChromium(puppeteer, chromium, { userDataDir: profile });

// Each check starts on a fresh dialogue; after a failed one the page is loaded again, so that
// one failure does not spill into the checks after it.
let failures = 0;
let page;
async function check(name, body) {
  try {
    await body();
    console.log(`ok: ${name}`);
  } catch (error) {
    failures += 1;
    console.log(`FAILED: ${name}: ${error.message}`);
    await page.reload();
    await waitForState(page, 'reading');
  }
}
function expectEqual(actual, expected, what) {
  if (actual !== expected) {
    throw new Error(`${what}:\n  expected ${JSON.stringify(expected)}\n  got      ${JSON.stringify(actual)}`);
  }
}
function expectTrue(condition, what) {
  if (!condition) {
    throw new Error(what);
  }
}

// A page of the site, whose console errors (CSP violations among them), failed requests and
// requests to any other origin are collected.
const problems = [];
async function openPage(viewport = { width: 900, height: 500 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.on('console', (message) => {
    if (message.type() === 'error') {
      problems.push(`console: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`failed: ${request.url()}`));
  page.on('request', (request) => {
    if (!request.url().startsWith(origin) && !request.url().startsWith('data:')) {
      problems.push(`left the page's origin: ${request.url()}`);
    }
  });
  await page.goto(`${origin}/`);
  await waitForState(page, 'reading');
  return page;
}

const patience = { timeout: 20000 };
async function waitForState(page, state) {
  await page.waitForFunction((s) => document.documentElement.dataset.state === s, patience, state);
}
const output = (page) => page.evaluate(() => window.sommaFrazioni.output);

// The terminal's text as it shows it: its rows, each without trailing blanks, and without
// the empty rows below the last written one.
async function screen(page) {
  const rows = await page.evaluate(() =>
    [...document.querySelectorAll('.xterm-rows > div')].map((row) => row.textContent));
  const lines = rows.map((row) => row.replace(/\u00a0/g, ' ').replace(/\s+$/, ''));
  while (lines.length > 0 && lines[lines.length - 1] === '') {
    lines.pop();
  }
  return lines.join('\n');
}

// Waits until the screen shows what is expected (the terminal draws on its next frame), or
// gives what it shows when it never does. expected: the text, or a test of it.
async function waitForScreen(page, expected, what = 'the screen') {
  const holds = typeof expected === 'function' ? expected : (text) => text === expected;
  let shown = '';
  for (const deadline = Date.now() + 10000; Date.now() < deadline;) {
    shown = await screen(page);
    if (holds(shown)) {
      return shown;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  if (typeof expected === 'function') {
    throw new Error(`${what}:\n${shown}`);
  }
  expectEqual(shown, expected, what);
  return shown;
}

// Types text as keys: Enter for a line end, Tab for a tab.
async function typeKeys(page, text) {
  for (const character of text) {
    if (character === '\n') {
      await page.keyboard.press('Enter');
    } else if (character === '\t') {
      await page.keyboard.press('Tab');
    } else {
      await page.keyboard.type(character);
    }
  }
}
// Pastes text as the browser delivers a paste to the terminal: all of it at once.
async function paste(page, text) {
  await page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    document.querySelector('.xterm-helper-textarea').dispatchEvent(
      new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

async function pressCtrl(page, key) {
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
}

// Types a whole input as a person at a terminal would, line by line, until the program
// answers (a read that failed ends the reading: what follows would be keys at the final
// wait): a last line without its line end is sent with Ctrl-D, and a second Ctrl-D (or one on
// an empty input) ends input.
async function typeInput(page, input) {
  const answered = async () => (await page.evaluate(() => window.sommaFrazioni.state)) === 'waiting-for-key';
  const lines = input.split('\n');
  const lastLine = lines.pop();
  for (const line of lines) {
    await typeKeys(page, `${line}\n`);
    await new Promise((resolve) => setTimeout(resolve, 50));
    if (await answered()) {
      return;
    }
  }
  await typeKeys(page, lastLine);
  if (lastLine !== '') {
    await pressCtrl(page, 'd');
  }
  if (!(await answered())) {
    await pressCtrl(page, 'd');
  }
}

// Ends the run with a key, then starts a fresh dialogue with another.
async function endAndStartAgain(page) {
  await page.keyboard.type('x');
  await waitForState(page, 'ended');
  await waitForScreen(page, (text) => text.endsWith(startAgainLine), 'no line tells how to start again');
  await page.keyboard.type('y');
  await waitForState(page, 'reading');
}

const oneHalfPlusOneThird = [
  'Programma che legge la somma di due frazioni.',
  'Leggi la prima frazione (num den):  1 2',
  'Leggi la seconda frazione (num den):  1 3',
  "La frazione risultato della somma e':  5/6",
  '',
  pausePrompt.trimEnd(),
].join('\n');

page = await openPage();

await check('the page is Italian, with its title, icon and manifest', async () => {
  const facts = await page.evaluate(async () => ({
    lang: document.documentElement.lang,
    title: document.title,
    icon: document.querySelector('link[rel=icon]')?.getAttribute('href'),
    manifest: await (await fetch(document.querySelector('link[rel=manifest]').href)).json(),
  }));
  expectEqual(facts.lang, 'it', 'lang');
  expectEqual(facts.title, 'Somma di frazioni', 'title');
  expectEqual(facts.icon, 'icon.svg', 'icon');
  expectEqual(facts.manifest.name, 'Somma di frazioni', "the manifest's name");
  expectEqual(facts.manifest.lang, 'it', "the manifest's language");
  expectEqual(facts.manifest.start_url, './', "the manifest's start_url");
  expectEqual(facts.manifest.display, 'standalone', "the manifest's display");
  const client = await page.createCDPSession();
  const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
  expectEqual(JSON.stringify(installabilityErrors), '[]', 'installability errors');
});

await check('one half plus one third, typed: the program\'s bytes and the screen', async () => {
  await typeKeys(page, '1 2\n1 3\n');
  await waitForState(page, 'waiting-for-key');
  expectEqual(await output(page), cases[0].dialogue + pausePrompt, "the program's bytes");
  await waitForScreen(page, oneHalfPlusOneThird);
  await page.keyboard.type('x');
  await waitForState(page, 'ended');
  expectEqual(await output(page), `${cases[0].dialogue}${pausePrompt}\n`, "the program's bytes after the key");
  await waitForScreen(page, `${oneHalfPlusOneThird}\n${startAgainLine}`, 'the screen after the key');
  await page.keyboard.type('y');
  await waitForState(page, 'reading');
  await waitForScreen(page, 'Programma che legge la somma di due frazioni.\nLeggi la prima frazione (num den):',
                      'the screen of a fresh dialogue');
});

for (const dialogueCase of cases) {
  await check(`dialogue case ${dialogueCase.name}`, async () => {
    await typeInput(page, dialogueCase.input);
    await waitForState(page, 'waiting-for-key');
    expectEqual(await output(page), dialogueCase.dialogue + pausePrompt, "the program's bytes");
    // Rows joined again where a long line wrapped.
    await waitForScreen(page, (shown) => shown.replace(/\n/g, '').includes(`${resultText}${dialogueCase.result}`) &&
                                         shown.endsWith(`\n\n${pausePrompt.trimEnd()}`),
                        `the screen shows no result ${dialogueCase.result}`);
    await endAndStartAgain(page);
  });
}

await check('a paste of two lines is answered exactly, and shown as a terminal shows it', async () => {
  await paste(page, '1 2\n1 3\n');
  await waitForState(page, 'waiting-for-key');
  expectEqual(await output(page), cases[0].dialogue + pausePrompt, "the program's bytes");
  // Both lines are echoed as they arrive, before the program writes its second prompt.
  await waitForScreen(page, [
    'Programma che legge la somma di due frazioni.',
    'Leggi la prima frazione (num den):  1 2',
    '1 3',
    "Leggi la seconda frazione (num den):  La frazione risultato della somma e':  5/6",
    '',
    pausePrompt.trimEnd(),
  ].join('\n'));
  await endAndStartAgain(page);
});

await check('Backspace edits the line', async () => {
  await typeKeys(page, '1 3');
  await page.keyboard.press('Backspace');
  await typeKeys(page, '2\n1 3\n');
  await waitForState(page, 'waiting-for-key');
  await waitForScreen(page, oneHalfPlusOneThird);
  await endAndStartAgain(page);
});

await check('Ctrl-D ends input: 0/0, as in a terminal', async () => {
  await pressCtrl(page, 'd');
  await waitForState(page, 'waiting-for-key');
  expectEqual(await output(page), cases.find((c) => c.name === 'empty_input').dialogue + pausePrompt, "the program's bytes");
  await endAndStartAgain(page);
});

await check('Ctrl-C ends the program, at a prompt and at the final wait', async () => {
  await typeKeys(page, '1 2');
  await pressCtrl(page, 'c');
  await waitForState(page, 'ended');
  await waitForScreen(page,
                      `Programma che legge la somma di due frazioni.\nLeggi la prima frazione (num den):  1 2^C\n${startAgainLine}`,
                      'the screen after Ctrl-C');
  await page.keyboard.type('y');
  await waitForState(page, 'reading');
  await typeKeys(page, '1 2 1 3\n');
  await waitForState(page, 'waiting-for-key');
  await pressCtrl(page, 'c');
  await waitForState(page, 'ended');
  expectTrue((await output(page)).endsWith(pausePrompt), 'the program went on after Ctrl-C');
  await page.keyboard.type('y');
  await waitForState(page, 'reading');
});

await check('the final wait drops what was typed ahead, and the rest of its burst', async () => {
  // Lines that arrive with the fractions, before the prompt is shown, and part of another;
  // then a key with more text in the same burst, as a paste brings it.
  await paste(page, '1 2 1 3\nxyz\nuvw\nrst');
  await waitForState(page, 'waiting-for-key');
  await new Promise((resolve) => setTimeout(resolve, 300));
  expectEqual(await page.evaluate(() => window.sommaFrazioni.state), 'waiting-for-key', 'typed-ahead text ended the wait');
  await paste(page, 'abc');
  await waitForState(page, 'ended');
  await new Promise((resolve) => setTimeout(resolve, 300));
  expectEqual(await page.evaluate(() => window.sommaFrazioni.state), 'ended', 'the rest of the burst started a new dialogue');
  await page.keyboard.type('y');
  await waitForState(page, 'reading');
});

await check('the dialogue and its result reach the accessibility tree', async () => {
  await typeKeys(page, '1 2\n1 3\n');
  await waitForState(page, 'waiting-for-key');
  // The screen reader's rows follow the screen within a moment.
  const client = await page.createCDPSession();
  const lines = ["La frazione risultato della somma e': 5/6", 'Leggi la prima frazione (num den): 1 2'];
  let texts = [];
  for (const deadline = Date.now() + 10000; Date.now() < deadline;) {
    const { nodes } = await client.send('Accessibility.getFullAXTree');
    texts = nodes.map((node) => String(node.name?.value ?? '').replace(/\s+/g, ' '));
    if (lines.every((line) => texts.some((text) => text.includes(line)))) {
      break;
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  for (const line of lines) {
    expectTrue(texts.some((text) => text.includes(line)), `"${line}" is not in the accessibility tree`);
  }
  if (picture) {
    await page.setViewport({ width: 640, height: 220 });
    await new Promise((resolve) => setTimeout(resolve, 200));
    await page.screenshot({ path: picture });
  }
  await endAndStartAgain(page);
});

await check('on a phone: the whole dialogue shows without horizontal scrolling, a tap brings the keyboard', async () => {
  const phone = await openPage({ width: 360, height: 640, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  await phone.evaluate(() => document.activeElement?.blur());
  await phone.tap('#terminal');
  expectTrue(await phone.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea')),
             'a tap on the terminal did not focus its input');
  await typeKeys(phone, '1 2\n1 3\n');
  await waitForState(phone, 'waiting-for-key');
  await waitForScreen(phone, oneHalfPlusOneThird, 'the screen (a line wrapped or cut)');
  const widths = await phone.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
  expectTrue(widths[0] <= widths[1], `the page is ${widths[0]} pixels wide on a ${widths[1]}-pixel screen`);
  await phone.close();
});

await check('offline, once visited: the page loads and answers with no server', async () => {
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
  });
  await page.reload();
  await waitForState(page, 'reading');
  expectTrue(await page.evaluate(() => navigator.serviceWorker.controller !== null), 'no service worker controls the page');
  await new Promise((resolve) => server.close(resolve));
  server.closeAllConnections?.();
  await page.setOfflineMode(true);
  const before = served.length;
  await page.reload();
  await waitForState(page, 'reading');
  await typeKeys(page, '1 2\n1 3\n');
  await waitForState(page, 'waiting-for-key');
  await waitForScreen(page, oneHalfPlusOneThird, 'the screen offline');
  expectEqual(served.length, before, 'requests reached the server offline');
});

await check('no console error, no Content-Security-Policy violation, no request elsewhere', async () => {
  expectEqual(problems.filter((problem) => !problem.includes('ERR_INTERNET_DISCONNECTED')).join('\n'), '', 'problems');
});

await browser.close();
fs.rmSync(profile, { recursive: true, force: true });
server.close();
console.log(failures === 0 ? 'every check passed' : `${failures} checks failed`);
process.exit(failures === 0 ? 0 : 1);
