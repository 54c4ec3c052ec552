// The one file run for real by the engines of the oldest browsers the page supports, where they
// can be had: Node.js builds whose V8 is Chrome 76's (7.6) or near Samsung Internet 10's
// Chromium 71 (7.0), with jsdom 16 for the document. The window is given what those browsers
// have and jsdom lacks (TextEncoder, TextDecoder, performance.mark, scrollIntoView); jsdom runs
// no policy, so the page's scripts run as the file holds them. Every case of the shared
// dialogue table is typed as the page takes a line (the text in the input, then Enter; Ctrl-D
// where the input has no line end), the program's bytes compared; then the final key and a
// fresh dialogue.
// With --planted, optional chaining (newer than those engines) is put once into the page's
// script, and the page must then say the browser is too old: the run shows it can fail.
// Written for those engines: CommonJS, no syntax newer than they read.
// Usage: NODE page-in-jsdom.js JSDOM_FOLDER PAGE_FILE CASES_JSON [--planted]
'use strict';
const fs = require('fs');
const path = require('path');
const util = require('util');

const [jsdomFolder, pageFile, casesFile, planted] = process.argv.slice(2);
const { JSDOM, VirtualConsole } = require(path.resolve(jsdomFolder, 'jsdom'));
const { texts, cases } = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
const engine = `Node.js ${process.version}, V8 ${process.versions.v8}`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let html = fs.readFileSync(pageFile, 'latin1');
if (planted === '--planted') {
  // The third script: the page's.
  let pageScript = -1;
  for (let index = 0; index < 3; index += 1) {
    pageScript = html.indexOf('<script>', pageScript + 1);
  }
  pageScript += '<script>'.length;
  html = `${html.slice(0, pageScript)}window.planted=window?.planted;${html.slice(pageScript)}`;
}

function open() {
  const errors = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('jsdomError', (error) => errors.push(String(error.detail || error.message)));
  const dom = new JSDOM(html, {
    runScripts: 'dangerously',
    pretendToBeVisual: true,
    url: 'file:///scuola/somma-frazioni.html',
    virtualConsole,
    beforeParse(window) {
      // Its bytes in the window's own Uint8Array, as a browser's encoder gives them.
      const encoder = new util.TextEncoder();
      window.TextEncoder = function TextEncoder() {};
      window.TextEncoder.prototype.encode = (text) => new window.Uint8Array(encoder.encode(text));
      window.TextDecoder = util.TextDecoder;
      const marks = [];
      window.performance.mark = (name) => marks.push({ name, startTime: window.performance.now() });
      window.performance.getEntriesByName = (name) => marks.filter((mark) => mark.name === name);
      window.Element.prototype.scrollIntoView = () => {};
    },
  });
  return { window: dom.window, errors };
}

const state = (window) => window.document.documentElement.dataset.state;
async function until(window, holds, what) {
  for (const deadline = Date.now() + 10000; !holds(state(window));) {
    if (Date.now() > deadline) {
      throw new Error(`${what}: the state is ${state(window)}`);
    }
    await sleep(5);
  }
}
function key(window, init) {
  const line = window.document.getElementById('line');
  line.dispatchEvent(new window.KeyboardEvent('keydown', Object.assign({ bubbles: true, cancelable: true }, init)));
  line.dispatchEvent(new window.KeyboardEvent('keyup', Object.assign({ bubbles: true, cancelable: true }, init)));
}

// Types a case's input line by line until the program answers; a last line without its line
// end goes with Ctrl-D, and a second Ctrl-D (or one on an empty line) ends input.
async function typeInput(window, input) {
  const line = window.document.getElementById('line');
  const lines = input.replace(/\t/g, ' ').split('\n');
  const last = lines.pop();
  for (const text of lines) {
    line.value = text;
    key(window, { key: 'Enter', code: 'Enter' });
    await until(window, (s) => s !== 'running', 'no answer to a line');
    if (state(window) === 'waiting-for-key') {
      return;
    }
  }
  line.value = last;
  if (last !== '') {
    key(window, { key: 'd', code: 'KeyD', ctrlKey: true });
    await until(window, (s) => s !== 'running', 'no answer to Ctrl-D');
  }
  if (state(window) !== 'waiting-for-key') {
    key(window, { key: 'd', code: 'KeyD', ctrlKey: true });
  }
}

async function main() {
  const { window, errors } = open();
  await until(window, (s) => s !== 'starting' && s !== 'running', 'the page did not start');
  if (planted === '--planted') {
    const problem = window.document.getElementById('problem');
    if (state(window) !== 'failed' || !/troppo vecchio/.test(problem.textContent)) {
      throw new Error(`with optional chaining planted, the page did not say this browser is too old: state ${state(window)}, ` +
                      `"${problem.textContent}"`);
    }
    console.log(`ok: ${engine}: with optional chaining planted, the page says this browser is too old (${errors[0]})`);
    return;
  }
  if (state(window) !== 'reading') {
    throw new Error(`the page did not reach its first prompt: state ${state(window)}; ${errors.join('; ')}`);
  }
  for (const dialogueCase of cases) {
    await typeInput(window, dialogueCase.input);
    await until(window, (s) => s === 'waiting-for-key', `${dialogueCase.name}: no final wait`);
    const output = window.sommaPage.output;
    if (output !== dialogueCase.dialogue + texts.pausePrompt) {
      throw new Error(`${dialogueCase.name}: the program wrote ${JSON.stringify(output)}, ` +
                      `expected ${JSON.stringify(dialogueCase.dialogue + texts.pausePrompt)}`);
    }
    // The final key, then, once the result has been in view, the next dialogue's.
    key(window, { key: 'x', code: 'KeyX' });
    await until(window, (s) => s === 'ended', `${dialogueCase.name}: the final key did not end the wait`);
    await sleep(600);
    key(window, { key: 'y', code: 'KeyY' });
    await until(window, (s) => s === 'reading', `${dialogueCase.name}: no fresh dialogue`);
    console.log(`ok: ${engine}: ${dialogueCase.name}`);
  }
  if (errors.length > 0) {
    throw new Error(`errors in the page: ${errors.join('; ')}`);
  }
  console.log(`every case of the dialogue table ran in ${engine}`);
}

main().then(() => process.exit(0), (error) => {
  console.log(`FAILED: ${engine}: ${error.message}`);
  process.exit(1);
});
