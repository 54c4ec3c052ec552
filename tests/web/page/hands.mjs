// Pupils' hands, in every engine (on the hosted page): held keys, the browser's own keys, clicks
// and taps, Tab, the final key's burst; and a picture of the page at its final wait.
import { eventually, expectEqual, expectTrue, resultRead, sleep, state, waitForState } from '../checks.mjs';
import {
  engine, condition, title, firstPrompt, startAgainLine, driver, check, waitForScreen,
  endAndStartAgain, oneHalfPlusOneThird, answeredOneHalfPlusOneThird, picture, repeatKeys,
  heldRepeats,
} from './fixture.mjs';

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
