// Sizes, in Chromium: a 400,000-digit line, and narrow and zoomed screens, tapped as phones are.
import { eventually, expectEqual, expectTrue, output, state, waitForState } from '../checks.mjs';
import {
  engine, condition, texts, cases, pausePrompt, title, firstPrompt, browser, driver, check,
  waitForScreen, endAndStartAgain, oneHalfPlusOneThird, openPage, page, insertText,
} from './fixture.mjs';

if (engine === 'chromium' && condition === 'plain') {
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
