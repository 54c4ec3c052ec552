// The page's code held to the browsers it supports, as src/web/package.json declares them
// (browserslist): page.js and the service worker at ES2017 syntax, the first script at ES5 (it
// must run where nothing else does, to say so), every API they use checked against MDN's
// compatibility data (eslint-plugin-compat), and the program's emscripten glue of both builds
// parsed at ES2015.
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
  'TextDecoder', 'TextEncoder', 'WebAssembly', 'KeyboardEvent', 'Promise', 'Set', 'Uint8Array', 'Element',
  'createSommaFrazioni'].map((name) => [name, 'readonly']));
const atLevel = (files, level, syntaxRules) => ({
  files,
  languageOptions: { ecmaVersion: 2022, sourceType: 'script', globals: browserGlobals },
  plugins: { compat, 'es-x': esX },
  settings: { browserslistOpts: { path: pageSource }, lintAllEsApis: true },
  rules: {
    ...syntaxRules,
    'compat/compat': 'error',
    'no-undef': 'error',
  },
  linterOptions: { reportUnusedDisableDirectives: 'error' },
  ecmaLevel: level,
});
const levels = [
  atLevel(['page.js', 'service-worker.js'], 'ES2017', esX.configs['flat/restrict-to-es2017'].rules),
  atLevel(['browser-check.js'], 'ES5', esX.configs['flat/restrict-to-es5'].rules),
];
const eslint = new ESLint({
  cwd: path.resolve(pageFolder),
  overrideConfigFile: true,
  overrideConfig: levels.map(({ ecmaLevel, ...config }) => config),
});

let failures = 0;
for (const { files, ecmaLevel } of levels) {
  for (const result of await eslint.lintFiles(files)) {
    const name = path.basename(result.filePath);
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

// The glue emscripten writes, as it stands: at ES2015, which every target parses.
for (const name of ['somma-frazioni.js', 'somma-frazioni-javascript.js']) {
  try {
    acorn.parse(fs.readFileSync(path.join(pageFolder, name), 'utf8'), { ecmaVersion: 2015, sourceType: 'script' });
    console.log(`ok: ${name} parses at ES2015`);
  } catch (error) {
    failures += 1;
    console.log(`FAILED: ${name} does not parse at ES2015: ${error.message}`);
  }
}
console.log(failures === 0 ? 'the page\'s code holds to its targets' : `${failures} files fail their targets`);
process.exit(failures === 0 ? 0 : 1);
