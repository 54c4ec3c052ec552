// The page's rules for keys, as a table: a state of the dialogue, keys as people press them (or,
// where no driver can make them, as the engine would dispatch them: an unflagged repeat, a
// window that loses the focus, an input method's Enter), and what a person then sees. Each rule
// runs in one browser engine (browsers.mjs), on the hosted page served from 127.0.0.1.
// Usage: node key-rules.test.mjs ENGINE PAGE_FOLDER NPM_FOLDER CASES_JSON
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';
import { launch } from './browsers.mjs';
import { serveFolder } from './serve-folder.mjs';
import { eventually, keysDispatched, screen as screenOf, sleep, state, waitForState } from './checks.mjs';

const [engine, pageFolder, npmFolder, casesFile] = process.argv.slice(2);
const { texts } = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
const freshDialogue = `${texts.title}\n${texts.firstPrompt}`;

let site;
let browser;
let driver;
before(async () => {
  site = await serveFolder(pageFolder);
  browser = await launch(engine, npmFolder);
  driver = await browser.newDriver();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

const screen = () => screenOf(driver);
const dispatched = (events) => keysDispatched(driver, events);

// Each state a rule starts from, reached as a person reaches it on a freshly loaded page.
const states = {
  // The first prompt, the line empty.
  'the first prompt': async () => {},
  // The second prompt, "1 3" typed and not sent.
  'the second prompt, a line typed': async () => {
    await driver.type('1 2\n1 3');
    await eventually(screen, (text) => text.endsWith('1 3'), 'the line typed');
  },
  // The program's final wait, its result on the screen.
  'the final wait': async () => {
    await driver.type('1 2\n1 3\n');
    await waitForState(driver, 'waiting-for-key');
  },
};

// What the person then sees.
const sees = {
  'the final wait goes on': async () => {
    await sleep(300);
    assert.equal(await state(driver), 'waiting-for-key');
  },
  'the line still typed, nothing sent': async () => {
    await sleep(300);
    assert.equal(await state(driver), 'reading');
    assert.ok((await screen()).endsWith(`${texts.secondPrompt}1 3`), `the screen: ${await screen()}`);
  },
  'the end of input: the program goes on to its final wait': async () => {
    await waitForState(driver, 'waiting-for-key');
  },
  'a fresh dialogue': async () => {
    await waitForState(driver, 'reading');
    assert.equal(await screen(), freshDialogue);
  },
};

const rules = [
  {
    rule: 'a held Enter\'s repeat that comes without the repeat flag, 600 ms after the press, is no key',
    from: 'the second prompt, a line typed',
    keys: () => dispatched([{ at: 0, type: 'keydown', key: 'Enter', code: 'Enter' },
                            { at: 600, type: 'keydown', key: 'Enter', code: 'Enter' }]),
    // Within the second a held key takes to repeat.
    heldWithin: [[0, 1, 1000]],
    then: 'the final wait goes on',
  },
  {
    rule: 'a key pressed again after the window lost the focus (and the key\'s release with it) is a new key',
    from: 'the final wait',
    // The key ends the final wait; the window loses the focus while it is down; back, the
    // same key, pressed again once the result has been in view, starts the next dialogue.
    keys: () => dispatched([{ at: 0, type: 'keydown', key: 'c', code: 'KeyC' }, { at: 100, type: 'blur' },
                            { at: 750, type: 'keydown', key: 'c', code: 'KeyC' }]),
    heldWithin: [[0, 2, 1000]],
    then: 'a fresh dialogue',
  },
  // The button's own keys, held as people hold them.
  ...['Space', 'Enter'].map((key) => ({
    rule: `${key} on "Ricomincia", focused at the final wait, presses the button`,
    from: 'the final wait',
    keys: async () => {
      await driver.evaluate(() => document.getElementById('restart').focus());
      await driver.hold(key);
    },
    then: 'a fresh dialogue',
  })),
  {
    rule: 'the Enter that commits an input method\'s composition is the input method\'s, and sends nothing',
    from: 'the second prompt, a line typed',
    keys: () => dispatched([{ at: 0, type: 'keydown', key: 'Enter', code: 'Enter', isComposing: true }]),
    then: 'the line still typed, nothing sent',
  },
  {
    rule: 'Ctrl-Shift-D on an empty line ends input, as Ctrl-D does, and leaves no key to the browser',
    from: 'the first prompt',
    keys: () => driver.chord(['Control', 'Shift'], 'D'),
    then: 'the end of input: the program goes on to its final wait',
  },
  {
    rule: 'Ctrl-D with Caps Lock on (a capital D) on an empty line ends input',
    from: 'the first prompt',
    keys: () => dispatched([{ at: 0, type: 'keydown', key: 'D', code: 'KeyD', ctrlKey: true }]),
    then: 'the end of input: the program goes on to its final wait',
  },
];

for (const { rule, from, keys, heldWithin = [], then } of rules) {
  test(`${engine}: at ${from}, ${rule}: ${then}`, async (t) => {
    for (let attempt = 1; ; ++attempt) {
      await driver.open(site.url);
      await waitForState(driver, 'reading');
      await states[from]();
      // Whether the page handed each key on to the browser, as the window (the last to hear
      // a key) sees it.
      await driver.evaluate(() => {
        window.keysLeftToTheBrowser = [];
        window.addEventListener('keydown', (event) => !event.defaultPrevented && window.keysLeftToTheBrowser.push(event.key));
      });
      const went = await keys();
      // A rule about a key held is judged only where the page's clock kept it held: a loaded
      // machine may delay a dispatch past the time a held key repeats within.
      const slipped = heldWithin.find(([first, second, within]) => went[second] - went[first] >= within);
      if (slipped !== undefined) {
        assert.ok(attempt < 5, `the keys never came within ${slipped[2]} ms in 5 tries: ${went}`);
        t.diagnostic(`the keys came ${went} ms apart: tried again`);
        continue;
      }
      await sees[then]();
      if (then.startsWith('the end of input')) {
        assert.deepEqual(await driver.evaluate(() => window.keysLeftToTheBrowser.filter((key) => /^d$/i.test(key))), [],
                         'the D went to the browser too');
      }
      return;
    }
  });
}
