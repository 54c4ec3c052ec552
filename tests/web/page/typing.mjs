// Typing as phones, voice and input methods type, and pasting, in Chromium, whose DevTools
// protocol can: an Android keyboard, composition, text with no key event, Ctrl-V, a paste of
// 1,000 lines, Ctrl-S and Ctrl-C, and what is typed ahead of the final wait.
import { expectEqual, expectTrue, output, resultRead, sleep, state, waitForState } from '../checks.mjs';
import {
  engine, condition, texts, cases, pausePrompt, resultText, title, firstPrompt, site, browser,
  driver, check, waitForScreen, endAndStartAgain, answeredOneHalfPlusOneThird, page, client,
  insertText, typeAsAndroid,
} from './fixture.mjs';

if (engine === 'chromium' && condition === 'plain') {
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
}
