// The three browser engines the page is tested in, each behind the same small driver, so that
// one set of checks types at all of them as a person would:
//   chromium  Debian's chromium, headless, over the DevTools protocol (puppeteer-core)
//   firefox   Debian's firefox-esr, headless, over WebDriver BiDi (puppeteer-core)
//   webkit    Debian's WebKitWebDriver with its MiniBrowser, over W3C WebDriver (HTTP); the
//             MiniBrowser needs an X display (the test runs under xvfb-run)
// A driver: open(url), evaluate(fn, ...args), type(text), press(key), keyDown(key), keyUp(key),
// hold(key, ms), typeHeld(text), browserKey(key), ctrl(key), click(selector), clickAt(x, y),
// tap(x, y), screenshot(path), close(); named keys are Enter, NumpadEnter, Space, Escape, F5, Tab,
// Backspace, Delete, ArrowLeft, ArrowRight, Home and End. hold and typeHeld press as a person
// does: each key down, held 60 to 150 ms, then up. browserKey presses a key where the browser's
// own keys are handled too: WebKit's MiniBrowser has a window on the test's X display, which
// takes the key as a keyboard gives it (xdotool); a headless engine's driver gives it to the
// page alone. `page` is puppeteer's page, where the engine has one.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { freePort } from './checks.mjs';

export const executables = {
  chromium: '/usr/bin/chromium',
  firefox: '/usr/bin/firefox-esr',
  webkit: '/usr/bin/WebKitWebDriver',
};
const miniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

// Chromium as this machine allows it: as root without its sandbox; no background connections,
// which the closed network would refuse.
export const chromiumArguments = [
  ...(process.getuid() === 0 ? ['--no-sandbox'] : []),
  '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage',
];

function loadPuppeteer(npmFolder) {
  return createRequire(path.resolve(npmFolder, 'package.json'))('puppeteer-core');
}

// Usage: await launch(engine, npmFolder, { viewport, withoutWebAssembly, arguments, onScreen }) → { driver, close }
// withoutWebAssembly: the engine as one that cannot run WebAssembly (Chromium without its JIT,
// Firefox with WebAssembly turned off); arguments: Chromium's own, besides the suite's;
// onScreen: Chromium and Firefox in a window on the X display (DISPLAY), not headless;
// startAt: an address the browser opens as it starts, as when a file is opened from a desktop
// (the first driver is that first tab's).
export async function launch(engine, npmFolder, options = {}) {
  if (!fs.existsSync(executables[engine])) {
    throw new Error(`${engine} is not installed (${executables[engine]})`);
  }
  if (engine === 'webkit') {
    if (options.withoutWebAssembly) {
      throw new Error('WebKit cannot be started without WebAssembly here');
    }
    return launchWebKit(options);
  }
  const puppeteer = loadPuppeteer(npmFolder);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `somma-${engine}-`));
  const browser = await puppeteer.launch(engine === 'chromium'
    ? { executablePath: executables.chromium, headless: !options.onScreen, userDataDir: profile,
        args: [...chromiumArguments, ...(options.withoutWebAssembly ? ['--js-flags=--jitless'] : []), ...(options.arguments ?? []),
               ...(options.startAt ? [options.startAt] : [])] }
    : { browser: 'firefox', executablePath: executables.firefox, headless: !options.onScreen, userDataDir: profile,
        args: options.startAt ? [options.startAt] : [],
        protocolTimeout: 120000,
        extraPrefsFirefox: options.withoutWebAssembly ? { 'javascript.options.wasm': false } : {} });
  if (engine === 'chromium') {
    await leaveServiceWorkersAlone(browser);
  }
  let startedTab = Boolean(options.startAt);
  return {
    browser,
    async newDriver(viewport = options.viewport ?? { width: 900, height: 600 }) {
      const [first] = startedTab ? await browser.pages() : [];
      startedTab = false;
      const page = first ?? await browser.newPage();
      await page.setViewport(viewport);
      return puppeteerDriver(page, engine);
    },
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// puppeteer attaches to each new target, held at its start until it is let go, and lets a
// service worker go at once; now and then a worker was never let go, and every request it was
// to answer stalled until Chromium gave up on it, a minute later. The tests need nothing of the
// workers but what the pages see, so the browser's automatic attaching leaves them out (the
// same request puppeteer makes at its start, with service workers excluded).
async function leaveServiceWorkersAlone(browser) {
  const session = await browser.target().createCDPSession();
  await session.connection().send('Target.setAutoAttach', {
    autoAttach: true,
    waitForDebuggerOnStart: true,
    flatten: true,
    filter: [{ type: 'page', exclude: true }, { type: 'service_worker', exclude: true }, {}],
  });
  await session.detach();
}

// How long a person holds a key: 60 to 150 ms.
export const heldFor = () => 60 + Math.floor(Math.random() * 91);
const sleepFor = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Over WebDriver BiDi (Firefox), a key is a character or a WebDriver key code.
const bidiKeys = { Space: ' ', NumpadEnter: '\uE006', F5: '\uE035', F11: '\uE03B', F12: '\uE03C' };

export function puppeteerDriver(page, engine = 'chromium') {
  const named = (key) => (engine === 'firefox' && bidiKeys[key]) || key;
  const hold = async (key, ms = heldFor()) => {
    await page.keyboard.down(named(key));
    await sleepFor(ms);
    await page.keyboard.up(named(key));
  };
  return {
    page,
    open: (url) => page.goto(url),
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    async type(text) {
      for (const character of text) {
        if (character === '\n') {
          await page.keyboard.press('Enter');
        } else {
          await page.keyboard.sendCharacter(character);
        }
      }
    },
    press: (key) => page.keyboard.press(key),
    keyDown: (key) => page.keyboard.down(key),
    keyUp: (key) => page.keyboard.up(key),
    hold,
    browserKey: (key) => hold(key),
    async typeHeld(text) {
      for (const character of text) {
        await hold(character === '\n' ? 'Enter' : character === ' ' ? 'Space' : character);
      }
    },
    tap: (x, y) => page.touchscreen.tap(x, y),
    async ctrl(key) {
      await page.keyboard.down('Control');
      await page.keyboard.press(key);
      await page.keyboard.up('Control');
    },
    // A key pressed with modifiers held, as a hand does: the modifiers down, the key, all up.
    async chord(modifiers, key) {
      for (const modifier of modifiers) {
        await page.keyboard.down(modifier);
      }
      await hold(key);
      for (const modifier of [...modifiers].reverse()) {
        await page.keyboard.up(modifier);
      }
    },
    click: (selector) => page.click(selector),
    clickAt: (x, y) => page.mouse.click(x, y),
    screenshot: (file) => page.screenshot({ path: file }),
    close: () => page.close(),
  };
}

// ---- WebKit, over plain W3C WebDriver ----

const webDriverKeys = {
  Enter: '\uE007', NumpadEnter: '\uE006', Space: '\uE00D', Escape: '\uE00C', F5: '\uE035', F11: '\uE03B',
  F12: '\uE03C', Tab: '\uE004', Backspace: '\uE003', Delete: '\uE017', ArrowLeft: '\uE012', ArrowRight: '\uE014',
  Home: '\uE011', End: '\uE010', Control: '\uE009', Shift: '\uE008',
};

async function launchWebKit(options) {
  const port = await freePort();
  const driverProcess = spawn(executables.webkit, [`--port=${port}`, '--host=127.0.0.1'],
                              { stdio: ['ignore', 'ignore', 'pipe'] });
  let driverErrors = '';
  driverProcess.stderr.on('data', (data) => { driverErrors += data; });
  const base = `http://127.0.0.1:${port}`;
  async function call(method, route, body) {
    const response = await fetch(`${base}${route}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) {
      throw new Error(`WebDriver ${method} ${route}: ${answer.value?.message ?? response.status}`);
    }
    return answer.value;
  }
  // The driver listens within a moment; a loaded machine may take a few seconds.
  for (const deadline = Date.now() + 60000; ;) {
    try {
      await call('GET', '/status');
      break;
    } catch (error) {
      if (Date.now() > deadline || driverProcess.exitCode !== null) {
        throw new Error(`WebKitWebDriver did not start: ${error.message}\n${driverErrors}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }
  const sessions = [];
  let startAt = options.startAt;
  return {
    async newDriver(viewport = options.viewport ?? { width: 900, height: 600 }) {
      const { sessionId } = await call('POST', '/session', {
        capabilities: {
          alwaysMatch: {
            browserName: 'MiniBrowser',
            'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] },
          },
        },
      });
      sessions.push(sessionId);
      const session = (method, route, body) => call(method, `/session/${sessionId}${route}`, body);
      await session('POST', '/window/rect', { width: viewport.width, height: viewport.height });
      if (startAt) {
        await session('POST', '/url', { url: startAt });
        startAt = undefined;
      }
      const keys = (actions) => session('POST', '/actions', {
        actions: [{ type: 'key', id: 'keyboard', actions }],
      });
      const tap = (key) => [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }];
      const held = (key, ms = heldFor()) => [{ type: 'keyDown', value: key }, { type: 'pause', duration: ms }, { type: 'keyUp', value: key }];
      const named = (key) => webDriverKeys[key] || key;
      return {
        page: null,
        open: (url) => session('POST', '/url', { url }),
        evaluate: (fn, ...args) => session('POST', '/execute/sync', {
          script: `return (${fn}).apply(null, arguments);`, args,
        }),
        async type(text) {
          await keys([...text].flatMap((character) => tap(character === '\n' ? webDriverKeys.Enter : character)));
        },
        press: (key) => keys(tap(named(key))),
        keyDown: (key) => keys([{ type: 'keyDown', value: named(key) }]),
        keyUp: (key) => keys([{ type: 'keyUp', value: named(key) }]),
        hold: (key, ms) => keys(held(named(key), ms)),
        async browserKey(key) {
          await new Promise((resolve, reject) => {
            const xdotool = spawn('xdotool', ['keydown', key, 'sleep', '0.1', 'keyup', key], { stdio: 'ignore' });
            xdotool.on('error', reject);
            xdotool.on('exit', (status) => (status === 0 ? resolve() : reject(new Error(`xdotool ended with ${status}`))));
          });
        },
        typeHeld: (text) => keys([...text].flatMap((character) => held(character === '\n' ? webDriverKeys.Enter : character))),
        tap: (x, y) => session('POST', '/actions', {
          actions: [{ type: 'pointer', id: 'finger', parameters: { pointerType: 'touch' }, actions: [
            { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' },
            { type: 'pointerDown', button: 0 }, { type: 'pause', duration: 50 }, { type: 'pointerUp', button: 0 }] }],
        }),
        ctrl: (key) => keys([{ type: 'keyDown', value: webDriverKeys.Control }, ...tap(key),
                             { type: 'keyUp', value: webDriverKeys.Control }]),
        chord: (modifiers, key) => keys([...modifiers.map((modifier) => ({ type: 'keyDown', value: named(modifier) })),
                                         ...held(named(key)),
                                         ...[...modifiers].reverse().map((modifier) => ({ type: 'keyUp', value: named(modifier) }))]),
        async click(selector) {
          const element = await session('POST', '/element', { using: 'css selector', value: selector });
          await session('POST', `/element/${Object.values(element)[0]}/click`, {});
        },
        clickAt: (x, y) => session('POST', '/actions', {
          actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
            { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' },
            { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }],
        }),
        async screenshot(file) {
          fs.writeFileSync(file, Buffer.from(await session('GET', '/screenshot'), 'base64'));
        },
        async close() {
          await session('DELETE', '');
          sessions.splice(sessions.indexOf(sessionId), 1);
        },
      };
    },
    async close() {
      for (const sessionId of [...sessions]) {
        await call('DELETE', `/session/${sessionId}`).catch(() => {});
      }
      driverProcess.kill();
    },
  };
}
