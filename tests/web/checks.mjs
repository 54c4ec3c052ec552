// What the page's tests share: named checks that count failures, expectations, polling, what
// the page shows its tests, and a free port on 127.0.0.1.
import net from 'node:net';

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
export const waitForState = (page, wanted) => eventually(() => state(page), (s) => s === wanted, `no state ${wanted}`);
export const output = (page) => page.evaluate(() => window.sommaPage.output);

// Runs named checks, printing each one's name and time; failures are counted, and after one
// the `recover` function given puts things right for the next check. SOMMA_CHECKS, a pattern,
// runs only the checks whose names match it (a developer's aid; it says what it left out).
// `run.finish(what)` prints the verdict and exits: 1 when a check failed, and also when no
// check ran at all (a pattern that matches nothing), naming the checks there are, since a run
// that checked nothing has shown nothing.
export function checker(recover = async () => {}) {
  const only = process.env.SOMMA_CHECKS ? new RegExp(process.env.SOMMA_CHECKS) : null;
  const leftOut = [];
  let ran = 0;
  const run = async (name, body) => {
    if (only && !only.test(name)) {
      leftOut.push(name);
      console.log(`left out (SOMMA_CHECKS): ${name}`);
      return;
    }
    ran += 1;
    const started = Date.now();
    try {
      await body();
      console.log(`ok: ${name} (${Date.now() - started} ms)`);
    } catch (error) {
      run.failures += 1;
      console.log(`FAILED: ${name}: ${error.stack}`);
      await recover();
    }
  };
  run.failures = 0;
  run.finish = (what) => {
    if (ran === 0) {
      const pattern = only ? `SOMMA_CHECKS=${JSON.stringify(process.env.SOMMA_CHECKS)} matches` : 'there is';
      console.log(`FAILED: no check ran ${what}: ${pattern} no check; the checks are:`);
      for (const name of leftOut) {
        console.log(`  ${name}`);
      }
      process.exit(1);
    }
    console.log(run.failures === 0 ? `every check passed ${what} (${ran} run)` : `${run.failures} of ${ran} checks failed ${what}`);
    process.exit(run.failures === 0 ? 0 : 1);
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
