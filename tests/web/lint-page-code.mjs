// The page's code held to the browsers it supports, as src/web/package.json declares them
// (browserslist): the page's script, the hosted page's own and the service worker at ES2017
// syntax, the first script at ES5 (it must run where nothing else does, to say so), every API
// they use checked against MDN's compatibility data (eslint-plugin-compat); and every script as
// the page's two HTML files hold it, minified, the program among them, parsed at its level.
// Usage: node lint-page-code.mjs PAGE_FOLDER NPM_FOLDER
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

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
const levels = [
  atLevel(['page.js', 'keep-offline.js', 'service-worker.js'], 'ES2017', esX.configs['flat/restrict-to-es2017'].rules),
  atLevel(['browser-check.js'], 'ES5', esX.configs['flat/restrict-to-es5'].rules),
];
const eslint = new ESLint({
  cwd: path.resolve(pageFolder),
  overrideConfigFile: true,
  overrideConfig: levels.map(({ ecmaLevel, ...config }) => config),
});

// The page's scripts as written (the service worker as laid out), linted for their syntax and
// the APIs they use.
const sources = [...['browser-check.js', 'page.js', 'keep-offline.js'].map((name) => path.join(pageSource, name)),
  path.join(pageFolder, 'service-worker.js')];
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

// The scripts as the two HTML files hold them, minified: the first script, the program, the
// page's script, and the hosted page's own; each parsed at the level its engines read.
const inlineScripts = (name) => [...fs.readFileSync(path.join(pageFolder, name), 'utf8')
  .matchAll(/<script>([\s\S]*?)<\/script>/g)].map((match) => match[1]);
const single = inlineScripts('somma-frazioni.html');
const hosted = inlineScripts('index.html');
if (single.length !== 3 || hosted.length !== 4 || hosted.slice(0, 3).join() !== single.join()) {
  failures += 1;
  console.log(`FAILED: the two files' scripts are not the page's three, and the hosted page's one more: ${single.length}, ${hosted.length}`);
}
for (const [name, text, level] of [['the first script', hosted[0], 5], ['the program', hosted[1], 2015],
  ["the page's script", hosted[2], 2017], ["the hosted page's script", hosted[3], 2017]]) {
  try {
    acorn.parse(text || '', { ecmaVersion: level, sourceType: 'script' });
    console.log(`ok: ${name}, as the files hold it, parses at ES${level === 5 ? 5 : level}`);
  } catch (error) {
    failures += 1;
    console.log(`FAILED: ${name}, as the files hold it, does not parse at ES${level}: ${error.message}`);
  }
}
console.log(failures === 0 ? 'the page\'s code holds to its targets' : `${failures} scripts fail their targets`);
process.exit(failures === 0 ? 0 : 1);
