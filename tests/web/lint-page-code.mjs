// The page's code held to the browsers it supports, as src/web/package.json declares them
// (browserslist): each script of src/web/page-parts.json and the service worker at the
// ECMAScript level declared there, every API they use checked against MDN's compatibility data
// (eslint-plugin-compat); and every script as the page's two HTML files hold it, minified, the
// program among them, parsed at its level, in the declared order.
// Usage: node lint-page-code.mjs PAGE_FOLDER NPM_FOLDER
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { inlineScripts } from './checks.mjs';

const [pageFolder, npmFolder] = process.argv.slice(2);
const require = createRequire(path.resolve(npmFolder, 'package.json'));
const { ESLint } = require('eslint');
const compat = require('eslint-plugin-compat');
const esX = require('eslint-plugin-es-x');
const acorn = require('acorn');
const browserslist = require('browserslist');

// Where the targets are declared, read by browserslist as it reads any package's.
const pageSource = fileURLToPath(new URL('../../src/web/', import.meta.url));
const targets = browserslist(undefined, { path: pageSource });
const oldest = {};
for (const target of targets) {
  const [browser, version] = target.split(' ');
  if (!(browser in oldest) || parseFloat(version) < parseFloat(oldest[browser])) {
    oldest[browser] = version;
  }
}
console.log(`targets (src/web/package.json), the oldest of each: ${Object.entries(oldest).map((entry) => entry.join(' ')).join(', ')}`);

const browserGlobals = Object.fromEntries(['window', 'self', 'document', 'navigator', 'location', 'performance',
  'fetch', 'caches', 'requestAnimationFrame', 'crypto', 'console', 'setTimeout', 'clearTimeout', 'URL', 'Request', 'Response',
  'TextDecoder', 'TextEncoder', 'KeyboardEvent', 'Promise', 'Set', 'Map', 'Uint8Array', 'Element', 'Event'
].map((name) => [name, 'readonly']));
const atLevel = (files, level, syntaxRules) => ({
  files,
  languageOptions: { ecmaVersion: 2022, sourceType: 'script', globals: browserGlobals },
  plugins: { compat, 'es-x': esX },
  // Trusted Types: used only where the browser has them (keep-offline.js tests for them first).
  settings: { browserslistOpts: { path: pageSource }, lintAllEsApis: true, polyfills: ['trustedTypes'] },
  rules: {
    ...syntaxRules,
    'compat/compat': 'error',
    'no-undef': 'error',
  },
  linterOptions: { reportUnusedDisableDirectives: 'error' },
  ecmaLevel: level,
});
// The scripts of the page as declared, each at its level (the program is emscripten's, and is
// only parsed below).
const parts = JSON.parse(fs.readFileSync(path.join(pageSource, 'page-parts.json'), 'utf8'));
const esLevel = (ecma) => (ecma === 5 ? 'es5' : `es${ecma}`);
const linted = [...parts.scripts.filter((script) => !script.program),
  { source: 'service-worker.js', ecma: parts.worker.ecma, laidOut: true }];
const levels = [...new Set(linted.map((script) => script.ecma))].map((ecma) =>
  atLevel(linted.filter((script) => script.ecma === ecma).map((script) => script.source), `ES${ecma}`,
          esX.configs[`flat/restrict-to-${esLevel(ecma)}`].rules));
const eslint = new ESLint({
  cwd: path.resolve(pageFolder),
  overrideConfigFile: true,
  overrideConfig: levels.map(({ ecmaLevel, ...config }) => config),
});

// The page's scripts as written (the service worker as laid out), linted for their syntax and
// the APIs they use.
const sources = linted.map((script) => (script.laidOut ? path.join(pageFolder, script.source) : path.join(pageSource, script.source)));
let failures = 0;
for (const file of sources) {
  const name = path.basename(file);
  const { ecmaLevel } = levels.find((level) => level.files.includes(name));
  for (const result of await eslint.lintText(fs.readFileSync(file, 'utf8'), { filePath: path.join(path.resolve(pageFolder), name) })) {
    if (result.messages.length === 0) {
      console.log(`ok: ${name} (${ecmaLevel} syntax, APIs of every target)`);
      continue;
    }
    failures += 1;
    for (const message of result.messages) {
      console.log(`FAILED: ${name}:${message.line}:${message.column}: ${message.message} (${message.ruleId})`);
    }
  }
}

// The scripts as the two HTML files hold them, minified: the declared ones in their order, the
// one file without those for the hosted page only; each parsed at the level its engines read.
const scriptsOf = (name) => inlineScripts(fs.readFileSync(path.join(pageFolder, name), 'utf8')).map((match) => match[1]);
const single = scriptsOf('somma-frazioni.html');
const hosted = scriptsOf('index.html');
const inOne = parts.scripts.map((script, index) => index).filter((index) => !parts.scripts[index].hostedOnly);
if (hosted.length !== parts.scripts.length || single.join() !== inOne.map((index) => hosted[index]).join()) {
  failures += 1;
  console.log(`FAILED: the two files' scripts are not the declared ones: ${single.length} and ${hosted.length} of ${parts.scripts.length}`);
}
parts.scripts.forEach((script, index) => {
  const name = script.program ? 'the program' : script.source;
  try {
    acorn.parse(hosted[index] || '', { ecmaVersion: script.ecma, sourceType: 'script' });
    console.log(`ok: ${name}, as the files hold it, parses at ES${script.ecma}`);
  } catch (error) {
    failures += 1;
    console.log(`FAILED: ${name}, as the files hold it, does not parse at ES${script.ecma}: ${error.message}`);
  }
});
console.log(failures === 0 ? 'the page\'s code holds to its targets' : `${failures} scripts fail their targets`);
process.exit(failures === 0 ? 0 : 1);
