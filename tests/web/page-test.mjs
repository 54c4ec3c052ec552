// The page as a person meets it, in one browser engine (browsers.mjs): served under a sub-path
// from 127.0.0.1, typed at key by key. Every engine types every case of the shared dialogue
// table, the final key and a fresh start, edits with Backspace and the arrows, and the
// "Ricomincia" control; Chromium, whose protocol can, also types as phones, voice and input
// methods do, pastes, and is checked for the accessibility tree, narrow and zoomed screens,
// offline use, a very long line, the final key's burst and the page's security policy.
// Each check prints its name; any failure makes the run fail.
// Under a condition the page meets on some devices, a dialogue, its edits and a fresh start:
// --from-disk (the one file, somma-frazioni.html, opened as file://, as from a USB stick or an
// e-mail), --without-webassembly (an engine that cannot run WebAssembly, which the page never
// needs).
// Usage: node page-test.mjs ENGINE PAGE_FOLDER NPM_FOLDER CASES_JSON [PICTURE] [--CONDITION]
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch } from './browsers.mjs';
import { serveFolder } from './serve-folder.mjs';
import { checker, eventually, expectEqual, expectTrue, output, resultRead, sleep, state, waitForState } from './checks.mjs';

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
// What the person sees: the transcript, and the line being typed after it.
const screen = (d) => d.evaluate(() =>
  document.getElementById('transcript').textContent + document.getElementById('line').value);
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

// ---- In every engine ----

await check('one half plus one third, typed: the program\'s bytes and the screen, the final key, a fresh start', async () => {
  await driver.type('1 2\n1 3\n');
  await waitForState(driver, 'waiting-for-key');
  expectEqual(await output(driver), cases[0].dialogue + pausePrompt, "the program's bytes");
  await waitForScreen(driver, oneHalfPlusOneThird);
  expectEqual(await driver.evaluate(() => document.activeElement.id), 'line', 'the focus at the final wait');
  // As rendered: the transcript's lines as they stand, and the input right after the prompt.
  expectEqual(await driver.evaluate(() => document.getElementById('transcript').innerText), oneHalfPlusOneThird,
              'the rendered transcript');
  const layout = await driver.evaluate(() => {
    const range = document.createRange();
    range.selectNodeContents(document.getElementById('transcript'));
    const rects = range.getClientRects();
    const prompt = rects[rects.length - 1];
    const input = document.getElementById('line').getBoundingClientRect();
    return { gap: input.left - prompt.right, promptMiddle: (prompt.top + prompt.bottom) / 2, inputTop: input.top,
             inputBottom: input.bottom };
  });
  expectTrue(layout.gap >= 0 && layout.gap < 4 && layout.inputTop < layout.promptMiddle && layout.promptMiddle < layout.inputBottom,
             `the input line is not right after the prompt: ${JSON.stringify(layout)}`);
  await driver.type('x');
  await waitForState(driver, 'ended');
  expectEqual(await output(driver), `${cases[0].dialogue}${pausePrompt}\n`, "the program's bytes after the key");
  await waitForScreen(driver, `${oneHalfPlusOneThird}\n${startAgainLine}\n`, 'the screen after the key');
  await resultRead();
  await driver.type('y');
  await waitForState(driver, 'reading');
  await waitForScreen(driver, `${title}\n${firstPrompt}`, 'the screen of a fresh dialogue');
  expectEqual(await output(driver), `${title}\n${firstPrompt}`, "the fresh dialogue's bytes");
});

// The whole table on the hosted page; one dialogue is enough under a condition.
for (const dialogueCase of condition === 'plain' ? cases : []) {
  await check(`dialogue case ${dialogueCase.name}`, async () => {
    await typeInput(driver, dialogueCase.input);
    await waitForState(driver, 'waiting-for-key');
    expectEqual(await output(driver), dialogueCase.dialogue + pausePrompt, "the program's bytes");
    await waitForScreen(driver, (shown) => shown.includes(`${resultText}${dialogueCase.result}\n\n${pausePrompt}`),
                        `the screen shows no result ${dialogueCase.result}`);
    await endAndStartAgain(driver);
  });
}

await check('Backspace, the arrows, Home, End and Delete edit the line', async () => {
  await driver.type('1 3');
  await driver.press('Backspace');
  await driver.type('2');
  await driver.press('Enter');
  // "x13" made "1 3": the x deleted at the start, a space put between the digits.
  await driver.type('x13');
  await driver.press('Home');
  await driver.press('Delete');
  await driver.press('End');
  await driver.press('ArrowLeft');
  await driver.type(' ');
  await driver.press('Enter');
  await waitForState(driver, 'waiting-for-key');
  await waitForScreen(driver, oneHalfPlusOneThird);
  expectEqual(await output(driver), cases[0].dialogue + pausePrompt, "the program's bytes");
  await endAndStartAgain(driver);
});

await check('"Ricomincia" ends a run at any moment and starts a fresh dialogue', async () => {
  await driver.type('7 8\n');
  await waitForScreen(driver, `${title}\n${firstPrompt}7 8\n${texts.secondPrompt}`);
  await driver.type('5');
  await driver.click('#restart');
  await waitForScreen(driver, `${title}\n${firstPrompt}`, 'the screen after "Ricomincia"');
  await waitForState(driver, 'reading');
  expectEqual(await driver.evaluate(() => document.activeElement.id), 'line', 'the focus after "Ricomincia"');
  // What the program reads is what the screen shows: nothing of the run left behind.
  await driver.type('1 2\n1 3\n');
  await waitForState(driver, 'waiting-for-key');
  expectEqual(await output(driver), cases[0].dialogue + pausePrompt, "the program's bytes");
  await driver.click('#restart');
  await waitForState(driver, 'reading');
  await waitForScreen(driver, `${title}\n${firstPrompt}`, 'the screen after "Ricomincia" at the final wait');
});

// ---- Pupils' hands: held keys, clicks and Tab, in every engine ----

// Keys as a held key's repeats come, dispatched in the page: at the times given (ms after the
// first), each with the code and repeat flag given. Returns the gaps kept between them.
const repeatKeys = (d, key, code, times, repeat = true) => d.evaluate(async (k, c, at, r) => {
  const started = performance.now();
  const kept = [];
  for (const time of at) {
    await new Promise((resolve) => setTimeout(resolve, Math.max(0, started + time - performance.now())));
    kept.push(performance.now() - started);
    (document.activeElement || document.body).dispatchEvent(
      new KeyboardEvent('keydown', { key: k, code: c, repeat: r, bubbles: true, cancelable: true }));
  }
  return kept;
}, key, code, times, repeat);
// A held key's repeats: after 500 ms, then every 33 ms, for about a second.
const heldRepeats = Array.from({ length: 16 }, (_, index) => 500 + 33 * index);

if (condition === 'plain') {
  await check('a held Enter sends the line, and its repeats neither end the final wait nor start a dialogue', async () => {
    await driver.type('1 2\n1 3');
    // The code the engine gives the Enter key, as its driver sends it.
    await driver.evaluate(() => document.addEventListener('keydown', (event) => {
      window.enterCode = event.key === 'Enter' && event.isTrusted ? event.code : window.enterCode;
    }, { once: true }));
    await driver.keyDown('Enter');
    await waitForState(driver, 'waiting-for-key');
    const enterCode = await driver.evaluate(() => window.enterCode);
    await repeatKeys(driver, 'Enter', enterCode, heldRepeats);
    // A repeat some keyboards send without its flag: the key is still held since before the wait.
    if (enterCode) {
      await repeatKeys(driver, 'Enter', enterCode, [0], false);
    } else {
      console.log(`  ${engine}'s driver sends Enter with no code: a repeat without its flag is not tried`);
    }
    await driver.keyUp('Enter');
    await sleep(300);
    expectEqual(await state(driver), 'waiting-for-key', 'the held Enter ended the wait');
    await waitForScreen(driver, oneHalfPlusOneThird, 'the result after the held Enter');
    await endAndStartAgain(driver);
  });

  // Keys as people press them: each one down, held 60 to 150 ms, then up, the dialogue's as the
  // final wait's. The Enter that sent the second fraction is still down when the wait begins;
  // the key that ended the final wait, pressed again once released, starts the next dialogue.
  for (const [name, key] of [['Enter', 'Enter'], ['Space', 'Space'], ['the keypad\'s Enter', 'NumpadEnter']]) {
    await check(`keys held as people hold them: ${name} ends the final wait, and ${name} again starts the next dialogue`, async () => {
      await driver.typeHeld('1 2\n1 3\n');
      await waitForState(driver, 'waiting-for-key');
      await waitForScreen(driver, oneHalfPlusOneThird);
      await driver.hold(key);
      await waitForState(driver, 'ended');
      await waitForScreen(driver, `${oneHalfPlusOneThird}\n${startAgainLine}\n`, `the screen after ${name}`);
      await resultRead();
      await driver.hold(key);
      await waitForState(driver, 'reading');
      await waitForScreen(driver, `${title}\n${firstPrompt}`, 'the screen of a fresh dialogue');
    });
  }

  // The browser's own keys stay the browser's: F5 reloads the page, and ends no wait. The page
  // leaves it to the browser (it does not prevent its default). WebKit's window takes the key
  // as a keyboard gives it, and reloads before the page sees it; a headless engine's driver
  // gives the key to the page alone, which must leave it and go on waiting.
  await check('F5 at the final wait reloads the page, and does not end the wait', async () => {
    await driver.typeHeld('1 2\n1 3\n');
    await waitForState(driver, 'waiting-for-key');
    // What the key was to the page, once the page's own handlers had it (the window's listener
    // comes last), kept across a reload.
    await driver.evaluate(() => {
      window.beforeF5 = true;
      sessionStorage.removeItem('seenF5');
      window.addEventListener('keydown', (event) => sessionStorage.setItem('seenF5', JSON.stringify({ prevented: event.defaultPrevented })));
    });
    await driver.browserKey('F5');
    // The page as it is now: loaded again (no mark of before), or still the same one.
    const now = () => driver.evaluate(() => ({ before: window.beforeF5 === true, seen: JSON.parse(sessionStorage.getItem('seenF5')),
                                               state: document.documentElement.dataset.state })).catch(() => null);
    const reloaded = await eventually(now, (page) => page !== null && !page.before, 'no reload', engine === 'webkit' ? 10000 : 1000)
      .then(() => true, () => false);
    const page = await now();
    // WebKit's window takes F5 before the page would see it.
    expectTrue(page !== null && (page.seen === null ? reloaded : !page.seen.prevented),
               `the page took F5 for itself: ${JSON.stringify(page)}`);
    if (reloaded) {
      await waitForState(driver, 'reading');
      await waitForScreen(driver, `${title}\n${firstPrompt}`, 'the screen after F5');
      return;
    }
    expectEqual(page.state, 'waiting-for-key', 'F5 ended the wait');
    expectTrue(engine !== 'webkit', `F5 did not reload the page, though the page left it to the browser: ${JSON.stringify(page)}`);
    console.log(`  ${engine}: its driver's F5 reaches the page alone, which left it to the browser and went on waiting`);
    await endAndStartAgain(driver);
  });

  // Escape and the other function keys too: the page leaves them to the browser, and goes on
  // waiting (a driver gives them to the page; what the browser does with them is its own).
  await check('Escape, F11 and F12 at the final wait are the browser\'s: the page leaves them, and goes on waiting', async () => {
    await driver.typeHeld('1 2\n1 3\n');
    await waitForState(driver, 'waiting-for-key');
    await driver.evaluate(() => {
      window.keysSeen = [];
      window.addEventListener('keydown', (event) => window.keysSeen.push({ key: event.key, prevented: event.defaultPrevented }));
    });
    for (const key of ['Escape', 'F11', 'F12']) {
      await driver.hold(key);
    }
    await sleep(300);
    const seen = await driver.evaluate(() => window.keysSeen);
    expectEqual(seen.map(({ key, prevented }) => (prevented ? `${key} (prevented)` : key)).join(', '), 'Escape, F11, F12',
                'the keys as the page left them');
    expectEqual(await state(driver), 'waiting-for-key', 'a browser\'s key ended the wait');
    await endAndStartAgain(driver);
  });

  // A mouse click (or a double click, which selects a word) on the result, to copy it, is no key.
  await check('a click and a double click on the result, to select and copy it, do not end the final wait', async () => {
    await driver.typeHeld('1 2\n1 3\n');
    await waitForState(driver, 'waiting-for-key');
    const at = await driver.evaluate(() => {
      const transcript = document.getElementById('transcript');
      const range = document.createRange();
      range.selectNodeContents(transcript);
      const rects = [...range.getClientRects()].filter((rect) => rect.width > 0);
      // The result line: the last line but the empty one and the pause prompt.
      const result = rects.filter((rect) => rect.height > 0).sort((a, b) => a.top - b.top);
      const line = result[result.length - 2] || result[0];
      return { x: line.left + line.width / 2, y: line.top + line.height / 2 };
    });
    await driver.clickAt(at.x, at.y);
    await driver.clickAt(at.x, at.y);
    await sleep(300);
    expectEqual(await state(driver), 'waiting-for-key', 'a click on the result ended the wait');
    await endAndStartAgain(driver);
  });

  // A keydown whose keyup never came (macOS drops a letter's while Cmd is held): the same key,
  // pressed again, is a key all the same.
  await check('a key whose keyup never came ends a wait when it is pressed again', async () => {
    await driver.typeHeld('1 2\n1 3\n');
    await waitForState(driver, 'waiting-for-key');
    await repeatKeys(driver, 'c', 'KeyC', [0], false);
    await waitForState(driver, 'ended');
    await sleep(1200);
    await repeatKeys(driver, 'c', 'KeyC', [0], false);
    await waitForState(driver, 'reading');
  });

  // A double tap at the final wait: the first tap ends it, the second leaves the result in view;
  // a tap a second later starts the next dialogue. Judged where the driver kept the taps close.
  await check('two taps 150 ms apart at the final wait leave the result in view; a tap a second later starts the next dialogue', async () => {
    for (let attempt = 1; ; ++attempt) {
      await driver.typeHeld('1 2\n1 3\n');
      await waitForState(driver, 'waiting-for-key');
      // On the transcript, the place a pupil's finger is.
      const at = await driver.evaluate(() => {
        window.taps = [];
        document.addEventListener('pointerdown', (event) => window.taps.push({ at: performance.now(), type: event.pointerType }));
        const box = document.getElementById('transcript').getBoundingClientRect();
        return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
      });
      await driver.tap(at.x, at.y);
      await sleep(150);
      await driver.tap(at.x, at.y);
      await sleep(300);
      const taps = await driver.evaluate(() => window.taps);
      expectEqual(taps.length, 2, 'the taps the page saw');
      if (taps[0].type !== 'touch') {
        // WebKitGTK's driver makes a mouse of a finger: there is no tap to judge.
        console.log(`  ${engine}: its driver's touch comes as a ${taps[0].type}: double taps not judged here`);
        expectEqual(await state(driver), 'waiting-for-key', 'a click ended the wait');
        await endAndStartAgain(driver);
        break;
      }
      const gap = taps[1].at - taps[0].at;
      if (gap >= 450) {
        await driver.click('#restart');
        await waitForState(driver, 'reading');
        expectTrue(attempt < 5, `the driver kept no two taps within 450 ms in 5 tries (${gap.toFixed(0)} ms)`);
        continue;
      }
      expectEqual(await state(driver), 'ended', `a second tap ${gap.toFixed(0)} ms after the first started a new dialogue`);
      await waitForScreen(driver, `${oneHalfPlusOneThird}\n${startAgainLine}\n`, 'the screen after a double tap');
      await sleep(1000);
      await driver.tap(at.x, at.y);
      await waitForState(driver, 'reading');
      break;
    }
  });

  await check('a letter held at the final wait ends it once, and its repeats start no dialogue', async () => {
    await driver.type('1 2\n1 3\n');
    await waitForState(driver, 'waiting-for-key');
    await driver.keyDown('x');
    await waitForState(driver, 'ended');
    // Repeats as keyboards send them, with the key's code, and without (the flag alone tells).
    await repeatKeys(driver, 'x', 'KeyX', heldRepeats.slice(0, 8));
    await repeatKeys(driver, 'x', '', heldRepeats.slice(8));
    await driver.keyUp('x');
    await sleep(300);
    expectEqual(await state(driver), 'ended', 'the held letter started a new dialogue');
    await waitForScreen(driver, `${oneHalfPlusOneThird}\n${startAgainLine}\n`, 'the screen after the held letter');
    await resultRead();
    await driver.type('y');
    await waitForState(driver, 'reading');
    await waitForScreen(driver, `${title}\n${firstPrompt}`, 'the screen of a fresh dialogue');
  });

  await check('a click on blank space brings the input line: a dialogue typed after it', async () => {
    await driver.evaluate(() => document.activeElement && document.activeElement.blur());
    // Below the console and beside "Ricomincia": nothing there but the page.
    await driver.clickAt(880, 580);
    expectEqual(await driver.evaluate(() => document.activeElement.id), 'line', 'the focus after a click on blank space');
    await driver.type('1 2\n1 3\n');
    await answeredOneHalfPlusOneThird(driver);
  });

  await check('Tab at the final wait moves the focus, and a letter typed then ends the wait', async () => {
    await driver.type('1 2\n1 3\n');
    await waitForState(driver, 'waiting-for-key');
    await driver.press('Tab');
    expectEqual(await driver.evaluate(() => document.activeElement.id), 'restart', 'the focus after Tab');
    expectEqual(await state(driver), 'waiting-for-key', 'Tab ended the wait');
    // A key pressed, as on a keyboard (not text put in a field, which a button has not).
    await driver.press('x');
    await waitForState(driver, 'ended');
    await resultRead();
    await driver.type('y');
    await waitForState(driver, 'reading');
  });

  // Keys dispatched in the page at its final wait, one every gap ms for up to limit ms (with
  // untilEnded, only until the wait ends), then 300 ms more for a late end to show: when each
  // key went and the widest gap between two, and when the wait ended (ms after the first
  // key; null if it did not).
  const keysAtTheWait = (d, gap, limit, untilEnded) => d.evaluate(async (g, l, u) => {
    const root = document.documentElement;
    const started = performance.now();
    let ended = null;
    const watcher = new MutationObserver(() => {
      if (ended === null && root.dataset.state !== 'waiting-for-key') {
        ended = performance.now() - started;
      }
    });
    watcher.observe(root, { attributes: true, attributeFilter: ['data-state'] });
    const times = [];
    while (performance.now() - started <= l && !(u && ended !== null)) {
      times.push(performance.now() - started);
      document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true, cancelable: true }));
      await new Promise((resolve) => setTimeout(resolve, g));
    }
    await new Promise((resolve) => setTimeout(resolve, 300));
    watcher.disconnect();
    const widest = Math.max(0, ...times.slice(1).map((time, index) => time - times[index]));
    return { times, ended, widest };
  }, gap, limit, untilEnded);

  // The burst's two bounds, as at a terminal: keys less than 20 ms apart are one key, for at
  // most a second. Judged only where the page kept the gaps it meant.
  // (An engine whose timers slip, as WebKit's may on a loaded machine, is not judged on the
  // first bound after 5 tries: it says so.)
  await check('the final key\'s burst: keys 12 ms apart are one key; keys 10 ms apart for 1.5 s end the wait by about 1 s', async () => {
    for (let attempt = 1; ; ++attempt) {
      await driver.type('1 2\n1 3\n');
      await waitForState(driver, 'waiting-for-key');
      // The wait ends once the burst is over, after its last key, not at its first.
      const { times: kept, ended: endedAt, widest } = await keysAtTheWait(driver, 12, 96, false);
      await sleep(100);
      if (widest >= 20) {
        await driver.click('#restart');
        await waitForState(driver, 'reading');
        if (attempt === 5) {
          console.log(`  keys 12 ms apart not judged in ${engine}: the page kept no gap under 20 ms in 5 tries (widest ${widest.toFixed(1)} ms)`);
          break;
        }
        continue;
      }
      expectEqual(await state(driver), 'ended', `keys ${widest.toFixed(1)} ms apart at most: not one key`);
      expectTrue(endedAt !== null && endedAt >= kept[kept.length - 1],
                 `keys ${widest.toFixed(1)} ms apart at most: the wait ended ${endedAt?.toFixed(0)} ms after the first, before the last (${kept[kept.length - 1].toFixed(0)} ms)`);
      await resultRead();
      await driver.type('y');
      await waitForState(driver, 'reading');
      break;
    }
    for (let attempt = 1; ; ++attempt) {
      await driver.type('1 2\n1 3\n');
      await waitForState(driver, 'waiting-for-key');
      const { ended: endedAfter, widest } = await keysAtTheWait(driver, 10, 1500, true);
      await driver.click('#restart');
      await waitForState(driver, 'reading');
      // A gap of 20 ms or more ends the burst where it falls, and a stall of the page's own
      // thread delays its one-second timer as much: neither bound is judged then.
      const withinBounds = endedAfter !== null && endedAfter >= 950 && endedAfter < 1300;
      if (widest >= 20 && !withinBounds) {
        if (attempt === 5) {
          console.log(`  keys 10 ms apart not judged in ${engine}: the page kept no gaps under 20 ms in 5 tries (widest ${widest.toFixed(1)} ms)`);
          break;
        }
        continue;
      }
      expectTrue(endedAfter !== null, `keys every 10 ms (widest gap ${widest.toFixed(1)} ms) for 1.5 s did not end the wait`);
      expectTrue(withinBounds,
                 `keys every 10 ms ended the wait after ${endedAfter.toFixed(0)} ms, not about 1 s (widest gap ${widest.toFixed(1)} ms)`);
      break;
    }
  });
}

if (picture) {
  await check('a picture of the page at its final wait', async () => {
    await driver.type('1 2\n1 3\n');
    await waitForState(driver, 'waiting-for-key');
    await waitForScreen(driver, oneHalfPlusOneThird);
    await sleep(300);
    await driver.screenshot(picture);
    await endAndStartAgain(driver);
  });
}

// ---- In Chromium, whose DevTools protocol types as phones and input methods do ----

const { page } = driver;
if (engine === 'chromium' && condition === 'plain') {
  const client = await page.createCDPSession();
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

  await check('an Android keyboard: keydown 229, text, keyup per character', async () => {
    await typeAsAndroid('12 5\n');
    await waitForScreen(driver, `${title}\n${firstPrompt}12 5\n${texts.secondPrompt}`);
    await typeAsAndroid('3 4\n');
    await waitForState(driver, 'waiting-for-key');
    expectEqual(await output(driver), `${title}\n${firstPrompt}${texts.secondPrompt}${resultText}63/20\n\n${pausePrompt}`,
                "the program's bytes");
    // At the final wait the keyboard's key is taken as the key, its text dropped.
    await typeAsAndroid('x');
    await waitForState(driver, 'ended');
    await resultRead();
    await typeAsAndroid('y');
    await waitForState(driver, 'reading');
    await waitForScreen(driver, `${title}\n${firstPrompt}`, 'the screen of a fresh dialogue');
  });

  await check('an input method: composition, then its commit', async () => {
    for (const [composing, committed] of [['1', '1 2'], ['1', '1 3']]) {
      await client.send('Input.imeSetComposition', { text: composing, selectionStart: 1, selectionEnd: 1 });
      await insertText(committed);
      await page.keyboard.press('Enter');
    }
    await answeredOneHalfPlusOneThird(driver);
  });

  await check('text with no key event (voice typing), "è" among it', async () => {
    await insertText('1 2');
    await page.keyboard.press('Enter');
    await insertText('è 3');
    await page.keyboard.press('Enter');
    await waitForState(driver, 'waiting-for-key');
    await waitForScreen(driver, `${title}\n${firstPrompt}1 2\n${texts.secondPrompt}è 3\n${resultText}0/0\n\n${pausePrompt}`);
    await endAndStartAgain(driver);
  });

  await check('Ctrl-V with text on the clipboard, several lines, ended as Unix, Windows and old Macs end them: each goes as a terminal sends it', async () => {
    await browser.browser.defaultBrowserContext().overridePermissions(site.origin,
      ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    for (const lineEnd of ['\n', '\r\n', '\r']) {
      await page.evaluate((end) => navigator.clipboard.writeText(`1 2${end}1 3${end}`), lineEnd);
      await driver.ctrl('v');
      await waitForState(driver, 'waiting-for-key');
      expectEqual(await output(driver), cases[0].dialogue + pausePrompt, `the program's bytes (${JSON.stringify(lineEnd)})`);
      // Both lines are echoed as they arrive, before the program writes its second prompt.
      await waitForScreen(driver, `${title}\n${firstPrompt}1 2\n1 3\n${texts.secondPrompt}${resultText}5/6\n\n${pausePrompt}`,
                          `the screen (${JSON.stringify(lineEnd)})`);
      await endAndStartAgain(driver);
    }
    // A part of a line pasted into the line being typed, where the caret is.
    await page.evaluate(() => navigator.clipboard.writeText(' 2\n1'));
    await driver.type('1');
    await driver.ctrl('v');
    await driver.type(' 3\n');
    await answeredOneHalfPlusOneThird(driver);
  });

  await check('an input method at the final wait: its composition is one key, when it ends', async () => {
    await driver.type('1 2\n1 3\n');
    await waitForState(driver, 'waiting-for-key');
    for (const step of ['k', 'か']) {
      await client.send('Input.imeSetComposition', { text: step, selectionStart: 1, selectionEnd: 1 });
      await sleep(100);
      expectEqual(await state(driver), 'waiting-for-key', `the composition's step "${step}" ended the wait`);
    }
    await insertText('か');
    await waitForState(driver, 'ended');
    await sleep(300);
    expectEqual(await state(driver), 'ended', 'one composition ended both waits');
    await resultRead();
    await driver.type('y');
    await waitForState(driver, 'reading');
  });

  await check('a paste of 1,000 lines: the dialogue answered, the rest dropped, the transcript short', async () => {
    await browser.browser.defaultBrowserContext().overridePermissions(site.origin,
      ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    const lines = ['1 2', '1 3', ...Array.from({ length: 998 }, (_, index) => `${index} ${index + 1}`)];
    await page.evaluate((text) => navigator.clipboard.writeText(text), `${lines.join('\n')}\n`);
    const started = Date.now();
    await driver.ctrl('v');
    await waitForState(driver, 'waiting-for-key');
    console.log(`  answered ${Date.now() - started} ms after the paste`);
    expectEqual(await output(driver), cases[0].dialogue + pausePrompt, "the program's bytes");
    // The first and the last 100 lines, and between them how many are left out.
    const shown = [...lines.slice(0, 100), `… [800 ${texts.linesLeftOut}] …`, ...lines.slice(-100)].join('\n');
    await waitForScreen(driver, `${title}\n${firstPrompt}${shown}\n${texts.secondPrompt}${resultText}5/6\n\n${pausePrompt}`,
                        'the transcript of the paste');
    await endAndStartAgain(driver);
  });

  await check('Ctrl-S freezes nothing: a whole dialogue after it', async () => {
    await driver.ctrl('s');
    await driver.type('1 2\n1 3\n');
    await answeredOneHalfPlusOneThird(driver);
  });

  await check('Ctrl-C copies and ends nothing', async () => {
    await driver.type('1 2');
    await page.evaluate(() => document.getElementById('line').select());
    await driver.ctrl('c');
    expectEqual(await page.evaluate(() => navigator.clipboard.readText()), '1 2', 'the clipboard');
    await driver.type('1 2\n1 3\n');
    await answeredOneHalfPlusOneThird(driver);
  });

  await check('the final wait drops what was typed ahead, and the rest of its burst', async () => {
    // Lines that arrive with the fractions, before the final wait's prompt, are dropped, and so
    // is the start of the next line.
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', '1 2 1 3\n4 5\n6');
      document.getElementById('line').dispatchEvent(
        new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await waitForState(driver, 'waiting-for-key');
    await sleep(300);
    expectEqual(await state(driver), 'waiting-for-key', 'typed-ahead text ended the wait');
    expectEqual(await page.evaluate(() => document.getElementById('line').value), '', 'typed-ahead text left in the line');
    // Two keys 5 ms apart: the second is the first's burst, not the next wait's key.
    const gaps = await page.evaluate(async () => {
      const line = document.getElementById('line');
      const key = (k) => line.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
      const first = performance.now();
      key('x');
      await new Promise((resolve) => setTimeout(resolve, 5));
      const second = performance.now();
      key('y');
      return second - first;
    });
    await waitForState(driver, 'ended');
    await sleep(300);
    expectTrue(gaps < 20 || (await state(driver)) === 'ended', 'the second key of a burst started a new dialogue');
    expectEqual(await state(driver), 'ended', `the second key, ${gaps.toFixed(1)} ms after the first, started a new dialogue`);
    await resultRead();
    await driver.type('y');
    await waitForState(driver, 'reading');
    await waitForScreen(driver, `${title}\n${firstPrompt}`, 'the screen of a fresh dialogue');
  });

  // The accessible names and the live regions, as a screen reader gets them: for each node with
  // a live setting, the setting, its name and its text.
  async function accessibility() {
    const { nodes } = await client.send('Accessibility.getFullAXTree');
    const named = (role) => nodes.filter((node) => node.role?.value === role).map((node) => node.name?.value ?? '');
    const property = (node, name) => node.properties?.find((p) => p.name === name)?.value?.value;
    const live = nodes.filter((node) => property(node, 'live') !== undefined && property(node, 'live') !== 'off' &&
                                        !nodes.some((other) => other.childIds?.includes(node.nodeId) && property(other, 'live')))
      .map((node) => ({ live: property(node, 'live'), name: node.name?.value ?? '' }));
    // Lines as a screen reader has them: white space runs as one space.
    const spoken = (await page.evaluate(() => document.getElementById('spoken').textContent)).split('\n')
      .map((text) => text.replace(/\s+/g, ' ').trim()).filter(Boolean);
    return { textboxes: named('textbox'), buttons: named('button'), headings: named('heading'), live, spoken };
  }
  await check('a screen reader: one polite live region without a name holding what was written since the last wait, the input named the same in Italian, the transcript under its heading', async () => {
    const inputName = ['Riga da inviare al programma'];
    const atFirst = await eventually(accessibility, (a) => a.spoken.length > 0, 'nothing to be spoken at the first prompt');
    expectEqual(JSON.stringify(atFirst.live), JSON.stringify([{ live: 'polite', name: '' }]), 'the live regions');
    expectEqual(JSON.stringify(atFirst.spoken), JSON.stringify([title, firstPrompt.trim()]), 'spoken at the first prompt');
    expectEqual(JSON.stringify(atFirst.textboxes), JSON.stringify(inputName), 'the input\'s name at the first prompt');
    expectEqual(JSON.stringify(atFirst.buttons), JSON.stringify(['Ricomincia']), 'the buttons');
    expectTrue(atFirst.headings.includes('Dialogo del programma'), `no heading for the transcript: ${atFirst.headings}`);
    await driver.type('1 2\n');
    const atSecond = await eventually(accessibility, (a) => a.spoken[0] === texts.secondPrompt.trim(), 'spoken at the second prompt');
    expectEqual(JSON.stringify(atSecond.spoken), JSON.stringify([texts.secondPrompt.trim()]), 'spoken at the second prompt');
    expectEqual(JSON.stringify(atSecond.textboxes), JSON.stringify(inputName), 'the input\'s name at the second prompt');
    await driver.type('1 3\n');
    await waitForState(driver, 'waiting-for-key');
    const asSpoken = (text) => text.replace(/\s+/g, ' ').trim();
    await eventually(accessibility, (a) => JSON.stringify(a.spoken) === JSON.stringify([asSpoken(`${resultText}5/6`), asSpoken(pausePrompt)]),
                     'spoken at the final wait');
    await endAndStartAgain(driver);
    // No English anywhere a screen reader reads.
    const english = /\b(terminal|input|output|press|key|start|restart|loading|error)\b/i;
    const names = (await client.send('Accessibility.getFullAXTree')).nodes.map((node) => String(node.name?.value ?? ''));
    expectEqual(names.filter((name) => english.test(name)).join(' | '), '', 'English names');
  });

  await check('nothing is asked of the server before the first prompt but the page itself', async () => {
    const before = site.served.length;
    await page.reload();
    await waitForState(driver, 'reading');
    const asked = await page.evaluate(() => {
      const prompt = performance.getEntriesByName('somma-first-prompt')[0].startTime;
      return performance.getEntriesByType('resource').filter((entry) => entry.startTime < prompt).map((entry) => entry.name);
    });
    expectEqual(asked.join(', '), '', 'the requests before the first prompt');
    expectEqual(site.served.slice(before).filter((served) => !served.endsWith('/manifest.webmanifest')
      && !served.endsWith('/service-worker.js')).join(', '), new URL(site.url).pathname, 'what the server was asked for');
  });

  await check('the page is Italian, with its title, icon and manifest, installable, its scope its folder', async () => {
    const facts = await page.evaluate(async () => {
      const link = document.querySelector('link[rel=manifest]');
      return {
        lang: document.documentElement.lang,
        title: document.title,
        manifestUrl: link.href,
        manifest: await (await fetch(link.href)).json(),
      };
    });
    expectEqual(facts.lang, 'it', 'lang');
    expectEqual(facts.title, 'Somma di frazioni', 'title');
    expectEqual(facts.manifest.lang, 'it', "the manifest's language");
    expectEqual(new URL(facts.manifest.scope, facts.manifestUrl).href, site.url, "the manifest's scope");
    expectEqual(new URL(facts.manifest.start_url, facts.manifestUrl).href, site.url, "the manifest's start_url");
    const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
    expectEqual(JSON.stringify(installabilityErrors), '[]', 'installability errors');
  });

  await check('the security policy: no inline script but the page\'s own, no script of another origin', async () => {
    const elsewhere = await serveFolder(pageFolder, '/');
    const before = problems.length;
    try {
      const ran = await page.evaluate(async (otherScript) => {
        window.inlineRan = false;
        window.otherRan = false;
        const inline = document.createElement('script');
        inline.textContent = 'window.inlineRan = true;';
        document.head.append(inline);
        const other = document.createElement('script');
        other.src = otherScript;
        const loaded = new Promise((resolve) => { other.onload = () => resolve('loaded'); other.onerror = () => resolve('refused'); });
        document.head.append(other);
        return { inline: window.inlineRan, other: await loaded };
      }, `${elsewhere.url}page.js`.replace('127.0.0.1', 'localhost'));
      expectEqual(ran.inline, false, 'an inline script ran');
      expectEqual(ran.other, 'refused', 'a script of another origin');
    } finally {
      await elsewhere.close();
    }
    // Those two refusals are this check's own.
    await sleep(500);
    expectTrue(problems.slice(before).some((problem) => problem.includes('Content Security Policy')),
               'no violation reported');
    problems.splice(before);
  });

  await check('a 400,000-digit line is answered as the stream reads it, and the page goes on', async () => {
    const started = Date.now();
    // The first number is past the 32-bit range: the stream fails, and the rest reads nothing.
    await insertText(`${'9'.repeat(400000)} 1`);
    await page.keyboard.press('Enter');
    await eventually(() => state(driver), (s) => s === 'waiting-for-key', 'no answer to a 400,000-digit line', 60000);
    expectEqual(await output(driver), cases.find((c) => c.name === 'above_range_first_fails_the_rest').dialogue + pausePrompt,
                "the program's bytes");
    console.log(`  answered after ${Date.now() - started} ms`);
    // The line's first and last thousand characters, and between them how many are left out.
    const line = `${'9'.repeat(400000)} 1`;
    const shown = `${line.slice(0, 1000)} … [${line.length - 2000} ${texts.charactersLeftOut}] … ${line.slice(-1000)}`;
    const beforeTheLine = `${title}\n${firstPrompt}`;
    await waitForScreen(driver, `${beforeTheLine}${shown}\n${(await output(driver)).slice(beforeTheLine.length)}`,
                        'the transcript of the long line');
    await endAndStartAgain(driver);
  });

  for (const [name, viewport, width] of [
    ['a 360-pixel phone', { width: 360, height: 640, isMobile: true, hasTouch: true, deviceScaleFactor: 3 }, 360],
    ['a 320-pixel screen', { width: 320, height: 568, isMobile: true, hasTouch: true, deviceScaleFactor: 2 }, 320],
    ['200% zoom of a 1280-pixel window', { width: 640, height: 400, deviceScaleFactor: 2 }, 640],
  ]) {
    await check(`${name}: the device's width, no sideways scrolling, a tap at the final wait`, async () => {
      const phone = await browser.newDriver(viewport);
      try {
        await openPage(phone);
        expectEqual(await phone.evaluate(() => window.innerWidth), width, 'the page\'s width (the viewport)');
        await phone.evaluate(() => document.activeElement?.blur());
        await phone.page.tap('#transcript');
        expectEqual(await phone.evaluate(() => document.activeElement?.id), 'line', 'a tap did not bring the input');
        await phone.type('1 2\n1 3\n');
        await waitForState(phone, 'waiting-for-key');
        await waitForScreen(phone, oneHalfPlusOneThird);
        const sizes = await phone.evaluate(() => {
          const box = document.getElementById('line').getBoundingClientRect();
          return { scrollWidth: document.documentElement.scrollWidth, innerWidth: window.innerWidth,
                   inputRight: box.right, inputBottom: box.bottom, innerHeight: window.innerHeight };
        });
        expectTrue(sizes.scrollWidth <= sizes.innerWidth, `the page is ${sizes.scrollWidth} pixels wide on a ${sizes.innerWidth}-pixel screen`);
        expectTrue(sizes.inputRight <= sizes.innerWidth && sizes.inputBottom <= sizes.innerHeight,
                   `the input line is out of sight: ${JSON.stringify(sizes)}`);
        // A tap below the console, on the page's blank lower part, is the key too.
        await phone.page.touchscreen.tap(Math.round(width / 2), Math.round(viewport.height - 10));
        await waitForState(phone, 'ended');
      } finally {
        await phone.close();
      }
    });
  }

}

// A first visit, as a new device makes it: each file downloaded once, the service worker's
// keeping of the page included (it takes the page's own downloads from the HTTP cache). The
// worker's script is the browser's to fetch, as often as it looks for a new version.
if (engine === 'chromium' && condition === 'plain') {
  await check('a first visit downloads each file once', async () => {
    const context = await browser.browser.createBrowserContext();
    try {
      const visitor = await context.newPage();
      const before = site.served.length;
      await visitor.goto(site.url);
      await waitForState(visitor, 'reading');
      await visitor.evaluate(() => navigator.serviceWorker.ready);
      await eventually(() => visitor.evaluate(async () => (await caches.keys()).length), (count) => count > 0,
                       'the service worker kept nothing');
      const asked = new Map();
      for (const served of site.served.slice(before).filter((pathname) => !pathname.endsWith('/service-worker.js'))) {
        // The folder's address and index.html are one file.
        const pathname = served.replace(/\/index\.html$/, '/');
        asked.set(pathname, (asked.get(pathname) || 0) + 1);
      }
      const again = [...asked].filter(([, count]) => count > 1).map(([pathname, count]) => `${pathname} ×${count}`);
      expectEqual(again.join(', '), '', 'files downloaded more than once');
      expectTrue(asked.has(new URL(site.url).pathname) && asked.has(`${new URL(site.url).pathname}manifest.webmanifest`),
                 `the files downloaded: ${[...asked.keys()]}`);
    } finally {
      await context.close();
    }
  });
}

// Offline, once the service worker has kept the page.
if (engine === 'chromium' && condition !== 'from-disk') {
  await check('offline, once visited: the page loads and answers with no server', async () => {
    expectTrue(await page.evaluate(() => Promise.race([navigator.serviceWorker.ready.then(() => true),
                                                       new Promise((resolve) => setTimeout(() => resolve(false), 20000))])),
               'no service worker kept the page');
    await page.reload();
    await waitForState(driver, 'reading');
    expectTrue(await page.evaluate(() => navigator.serviceWorker.controller !== null), 'no service worker controls the page');
    // The page has looked for a new version before the network goes: a look of the test's
    // own ends after the page's.
    await eventually(() => page.evaluate(() => performance.getEntriesByType('resource')
      .filter((entry) => entry.name.endsWith('/service-worker.js')).length), (count) => count > 0, 'no look for a new version');
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((registration) => registration.update()));
    await site.close();
    await page.setOfflineMode(true);
    const online = problems.length;
    const before = site.served.length;
    await page.reload();
    await waitForState(driver, 'reading');
    await driver.type('1 2\n1 3\n');
    await waitForState(driver, 'waiting-for-key');
    await waitForScreen(driver, oneHalfPlusOneThird, 'the screen offline');
    expectEqual(site.served.length, before, 'requests reached the server offline');
    // Offline, the browser's own look for a new version of the service worker fails, as it
    // must; nothing else may.
    const offlineProblems = problems.splice(online);
    expectEqual(offlineProblems.filter((problem) => !/service-worker\.js$|Failed to load resource/.test(problem)).join('\n'), '',
                'problems offline');
  });

}

if (engine === 'chromium') {
  await check('no console error, no Content-Security-Policy violation, no request elsewhere', async () => {
    expectEqual(problems.join('\n'), '', 'problems');
  });
}

await browser.close();
await site.close();
check.finish(`in ${engine}`);
