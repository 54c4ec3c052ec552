// The page itself, in Chromium: what a screen reader has of it, what it asks of the server before
// its first prompt, its language, title, icon and manifest, its security policy, its style.
import fs from 'node:fs';
import { eventually, expectEqual, expectTrue, sleep, waitForState } from '../checks.mjs';
import { serveFolder } from '../serve-folder.mjs';
import {
  engine, condition, texts, pausePrompt, resultText, title, firstPrompt, site, driver, check,
  endAndStartAgain, problems, pageFolder, page, client,
} from './fixture.mjs';

if (engine === 'chromium' && condition === 'plain') {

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

  // The file brings the program's first screen: the first prompt shows, and takes a line, with
  // the page's first paint, before the program has run; a line sent then is the program's first.
  await check('the first prompt and its input line are in the first frame, before the program runs, and take the first line', async () => {
    // Looked at in the first frame after the page's script has run (a mutation observer's
    // callback comes right after the script that set the state to running), as it is painted.
    const { identifier } = await page.evaluateOnNewDocument(() => {
      const observer = new MutationObserver(() => {
        if (document.documentElement.dataset.state !== 'running') {
          return;
        }
        observer.disconnect();
        requestAnimationFrame(() => {
          const line = document.getElementById('line');
          window.atTheFirstScreen = {
            screen: document.getElementById('transcript').textContent, written: window.sommaPage.output,
            focused: document.activeElement === line, shown: line.getClientRects().length > 0,
          };
          line.value = '1 2';
          line.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true, cancelable: true }));
        });
      });
      observer.observe(document, { subtree: true, attributes: true, attributeFilter: ['data-state'] });
    });
    try {
      await page.reload();
      await waitForState(driver, 'reading');
      const atFirst = await page.evaluate(() => window.atTheFirstScreen);
      expectEqual(atFirst.screen, `${title}\n${firstPrompt}`, 'the screen in the first frame');
      expectEqual(atFirst.written, '', 'what the program had written by the first frame');
      expectTrue(atFirst.focused && atFirst.shown, 'the input line was not shown with the focus');
      expectEqual(await page.evaluate(() => document.getElementById('transcript').textContent),
                  `${title}\n${firstPrompt}1 2\n${texts.secondPrompt}`, 'the screen once the program read the line');
      expectEqual(await page.evaluate(() => window.sommaPage.output), `${title}\n${firstPrompt}${texts.secondPrompt}`,
                  'what the program wrote');
    } finally {
      await page.removeScriptToEvaluateOnNewDocument(identifier);
    }
  });

  await check('nothing is asked of the server before the first prompt but the page itself', async () => {
    const before = site.served.length;
    // As on a first visit: past the service worker, which would answer from its cache once it
    // controls the page.
    await client.send('Network.enable');
    await client.send('Network.setBypassServiceWorker', { bypass: true });
    try {
      await page.reload();
      await waitForState(driver, 'reading');
    } finally {
      await client.send('Network.setBypassServiceWorker', { bypass: false });
      await client.send('Network.disable');
    }
    const asked = await page.evaluate(() => {
      const prompt = performance.getEntriesByName('somma-first-prompt')[0].startTime;
      return performance.getEntriesByType('resource').filter((entry) => entry.startTime < prompt).map((entry) => entry.name);
    });
    expectEqual(asked.join(', '), '', 'the requests before the first prompt');
    // The server is asked for the page, and besides it only for what the page asks for once its
    // first prompt shows (its manifest, its worker, and the files the worker keeps), which may
    // come in any order with the page's own, and may be a visit before it looking for a new
    // version.
    const pagePath = new URL(site.url).pathname;
    const servedSince = site.served.slice(before);
    expectTrue(servedSince.includes(pagePath), `the server was not asked for the page: ${servedSince.join(', ')}`);
    expectEqual(servedSince.filter((served) => served !== pagePath &&
                                   !/\/(manifest\.webmanifest|service-worker\.js|icon[-\d]*\.(svg|png))$/.test(served))
      .join(', '), '', 'what the server was asked for besides the page');
  });

  await check('the page is Italian, with its title, icon and manifest, installable, its scope its folder', async () => {
    const facts = await page.evaluate(async () => {
      const link = document.querySelector('link[rel=manifest]');
      // The icon in the head, where browsers look for it, drawn as an image of its own size.
      const icon = document.head.querySelector('link[rel=icon]');
      const drawn = new Image();
      drawn.src = icon ? icon.href : '';
      const iconSize = await drawn.decode().then(() => `${drawn.naturalWidth}x${drawn.naturalHeight}`, (error) => String(error));
      return {
        lang: document.documentElement.lang,
        title: document.title,
        iconSize,
        manifestUrl: link.href,
        manifest: await (await fetch(link.href)).json(),
      };
    });
    expectEqual(facts.lang, 'it', 'lang');
    expectEqual(facts.title, 'Somma di frazioni', 'title');
    expectEqual(facts.iconSize, '64x64', 'the icon, drawn');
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

  // The layout step drops the style's white space: what the browser reads of it must not change.
  await check('the style the page carries is the source\'s, rule for rule, as the browser reads them', async () => {
    const source = fs.readFileSync(new URL('../../../src/web/page.css', import.meta.url), 'utf8');
    const [fromSource, carried] = await page.evaluate((text) => {
      const rules = (css) => {
        const sheet = new CSSStyleSheet();
        sheet.replaceSync(css);
        return [...sheet.cssRules].map((rule) => rule.cssText);
      };
      return [rules(text), rules(document.querySelector('style').textContent)];
    }, source);
    expectTrue(fromSource.length > 10, `the source's style read as ${fromSource.length} rules`);
    expectEqual(JSON.stringify(carried), JSON.stringify(fromSource), 'the rules of the page\'s style');
  });

}
