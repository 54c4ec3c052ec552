// The dialogue in every engine, under every condition: one half plus one third typed, with the
// program's bytes, the screen, the final key and a fresh start; every case of the shared
// dialogue table (on the hosted page); edits of the line; "Ricomincia" at any moment.
import { expectEqual, expectTrue, output, resultRead, waitForState } from '../checks.mjs';
import {
  condition, texts, cases, pausePrompt, resultText, title, firstPrompt, startAgainLine, driver,
  check, waitForScreen, typeInput, endAndStartAgain, oneHalfPlusOneThird,
} from './fixture.mjs';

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
