// What the page's tests share: named checks that count failures, expectations, polling, what
// the page shows its tests and a person sees, keys dispatched in it, its inline scripts, and a
// free port on 127.0.0.1.
import net from 'node:net';
import { test } from 'node:test';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// After the final wait, the page takes no key or tap for half a second, so that a double tap
// leaves the result in view: a person reads the line that follows before the next key.
export const resultRead = () => sleep(700);

export function expectEqual(actual, expected, what) {
  if (actual !== expected) {
    throw new Error(`${what}:\n  expected ${JSON.stringify(expected)}\n  got      ${JSON.stringify(actual)}`);
  }
}
export function expectTrue(condition, what) {
  if (!condition) {
    throw new Error(what);
  }
}

// Polls until holds(value) for what probe gives, or fails with the last value seen.
export async function eventually(probe, holds, what, timeout = 20000) {
  let value;
  for (const deadline = Date.now() + timeout; ;) {
    value = await probe();
    if (holds(value)) {
      return value;
    }
    if (Date.now() > deadline) {
      throw new Error(`${what}; last seen: ${JSON.stringify(value)}`);
    }
    await sleep(50);
  }
}

// What the page shows its tests, through anything that evaluates in it (a page, a frame, an
// engine's driver): its state (data-state on the root element) and the bytes the program wrote.
export const state = (page) => page.evaluate(() => document.documentElement.dataset.state);
export const waitForState = (page, wanted, timeout) => eventually(() => state(page), (s) => s === wanted, `no state ${wanted}`, timeout);
export const output = (page) => page.evaluate(() => window.sommaPage.output);
// What the person sees: the transcript, and the line being typed after it.
export const screen = (page) => page.evaluate(() =>
  document.getElementById('transcript').textContent + document.getElementById('line').value);

// Keyboard events dispatched in the page at the given times (ms from the first), to the focused
// element (or the window, for a blur): each { at, type, key, code, ... }, as an engine would
// dispatch them where no driver can make them (an unflagged repeat, a lost focus, an input
// method's Enter). Resolves with when each went, as the page's clock had them, so that a rule is
// judged only where the gaps held.
export const keysDispatched = (page, events) => page.evaluate(async (list) => {
  const started = performance.now();
  const went = [];
  for (const { at, type, ...init } of list) {
    await new Promise((resolve) => setTimeout(resolve, Math.max(0, started + at - performance.now())));
    went.push(performance.now() - started);
    if (type === 'blur') {
      window.dispatchEvent(new Event('blur'));
    } else {
      (document.activeElement || document.body).dispatchEvent(
        new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init }));
    }
  }
  return went;
}, events);

// The inline scripts of a page's HTML, in order: each match, its text the first group.
export const inlineScripts = (html) => [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)];

// Runs named checks on Node's own test runner (node:test), each a test whose name and time it
// reports; after a failed one, the `recover` function given puts things right for the next
// check. SOMMA_CHECKS, a pattern, runs only the checks whose names match it (a developer's aid:
// the others are reported skipped). `run.finish(what)` prints the verdict and ends the run: 1
// when a check failed, and also when no check ran at all (a pattern that matches nothing),
// naming the checks there are, since a run that checked nothing has shown nothing. It ends the
// process itself, after the runner has reported, as a browser's or a server's handle may
// outlive the checks.
export function checker(recover = async () => {}) {
  const only = process.env.SOMMA_CHECKS ? new RegExp(process.env.SOMMA_CHECKS) : null;
  const leftOut = [];
  let ran = 0;
  const run = (name, body) => {
    if (only && !only.test(name)) {
      leftOut.push(name);
      return test(name, { skip: 'left out (SOMMA_CHECKS)' }, () => {});
    }
    ran += 1;
    return test(name, async () => {
      try {
        await body();
      } catch (error) {
        run.failures += 1;
        await recover();
        throw error;
      }
    });
  };
  run.failures = 0;
  run.finish = (what) => {
    let status = run.failures === 0 ? 0 : 1;
    if (ran === 0) {
      const pattern = only ? `SOMMA_CHECKS=${JSON.stringify(process.env.SOMMA_CHECKS)} matches` : 'there is';
      console.log(`FAILED: no check ran ${what}: ${pattern} no check; the checks are:`);
      for (const name of leftOut) {
        console.log(`  ${name}`);
      }
      status = 1;
    } else {
      console.log(run.failures === 0 ? `every check passed ${what} (${ran} run)` : `${run.failures} of ${ran} checks failed ${what}`);
    }
    process.exitCode = status;
    setTimeout(() => process.exit(status), 1000).unref();
  };
  return run;
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}
