// One dialogue, one half plus one third, on the program built with emscripten's assertions, in
// Node.js, through the page's console contract (console-bridge.js): each read answered only
// after the program has waited for it, so that every read suspends it, and the final key. The
// fractions come after 3,000 empty lines, each a wait of its own, whose memory must come back
// (the waits' memory holds a few at a time). Fails when the program stops, or does not answer
// within 10 s.
// Usage: node assertions-dialogue.mjs PROGRAM_JS CASES_JSON
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [program, casesFile] = process.argv.slice(2);
const { texts, cases } = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
const createSommaFrazioni = createRequire(import.meta.url)(path.resolve(program));

const lines = [...Array(3000).fill('\n'), '1 2\n', '1 3\n'];
let output = '';
let errors = '';
const consoleHost = {
  writeBytes(fd, bytes) {
    if (fd === 1) {
      output += Buffer.from(bytes).toString('latin1');
    } else {
      errors += Buffer.from(bytes).toString('latin1');
    }
  },
  readLine: () => new Promise((resolve) => setImmediate(() => resolve(new TextEncoder().encode(lines.shift() ?? '')))),
  awaitFinalKey: () => new Promise((resolve) => setTimeout(resolve, 10)),
};
const timeout = setTimeout(() => {
  console.log(`FAILED: no answer within 10 s; the program wrote ${JSON.stringify(output)}`);
  process.exit(1);
}, 10000);
try {
  const instance = await createSommaFrazioni({ consoleHost });
  const status = await instance.runMain();
  const expected = `${cases[0].dialogue}${texts.pausePrompt}\n`;
  if (status !== 0 || output !== expected || errors !== '') {
    console.log(`FAILED: status ${status}, wrote ${JSON.stringify(output)}${errors ? `, and on standard error ${JSON.stringify(errors)}` : ''}; ` +
                `expected status 0 and ${JSON.stringify(expected)}`);
    process.exit(1);
  }
  console.log('ok: one half plus one third after 3,000 empty lines, every read suspending the program, with its assertions on');
} catch (error) {
  console.log(`FAILED: the program stopped: ${error.message}`);
  process.exit(1);
}
clearTimeout(timeout);
