// The page as a person meets it, in one browser engine (browsers.mjs): served under a sub-path
// from 127.0.0.1, typed at key by key. Its checks are in files by concern, run in this order on
// one browser (page/fixture.mjs sets them up): the dialogue, its table, edits and "Ricomincia"
// in every engine (page/dialogue.mjs); pupils' hands, held keys, clicks, taps and the final
// key's burst (page/hands.mjs); in Chromium, whose protocol can, typing as phones, voice and
// input methods do, and pasting (page/typing.mjs), the page itself for a screen reader, the
// server, its language and its policy (page/page-itself.mjs), long lines and small screens
// (page/sizes.mjs), a first visit and offline use (page/network.mjs).
// Under a condition the page meets on some devices, a dialogue, its edits and a fresh start:
// --from-disk (the one file, somma-frazioni.html, opened as file://, as from a USB stick or an
// e-mail), --without-webassembly (an engine that cannot run WebAssembly, which the page never
// needs).
// Usage: node page-test.mjs ENGINE PAGE_FOLDER NPM_FOLDER CASES_JSON [PICTURE] [--CONDITION]
import { expectEqual } from './checks.mjs';
import { engine, site, browser, check, problems } from './page/fixture.mjs';

// One file after the other, each once its checks are done (modules imported side by side would
// run their checks at once).
for (const concern of ['dialogue', 'hands', 'typing', 'page-itself', 'sizes', 'network']) {
  await import(`./page/${concern}.mjs`);
}

// Last, in Chromium: what the page's console and network showed over every check above.
if (engine === 'chromium') {
  await check('no console error, no Content-Security-Policy violation, no request elsewhere', async () => {
    expectEqual(problems.join('\n'), '', 'problems');
  });
}

await browser.close();
await site.close();
check.finish(`in ${engine}`);

