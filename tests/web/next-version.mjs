// The hosted page changed in its folder, as a build of changed sources lays it out: the service
// worker's digest of the page made again, and, for a next version, its cache's name too, so that
// the browser sees a new worker.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

// The service worker made to keep the folder's index.html as it now is; a cache name of its own
// for a version that is not the build's (suffix).
export function keepPageAsItIs(folder, suffix = '') {
  const sha256 = crypto.createHash('sha256').update(fs.readFileSync(path.join(folder, 'index.html'))).digest('hex');
  const workerFile = path.join(folder, 'service-worker.js');
  fs.writeFileSync(workerFile, fs.readFileSync(workerFile, 'utf8')
    .replace(/\{ name: '\.\/', sha256: '[0-9a-f]+' \}/, `{ name: './', sha256: '${sha256}' }`)
    .replace(/(const CACHE = `\$\{CACHE_PREFIX\}[^`]*)`/, `$1${suffix}\``));
}

export const nextVersionMark = '<meta name="somma-version" content="2">';

// The next version: the page marked in its head.
export function makeNextVersion(folder) {
  const page = path.join(folder, 'index.html');
  fs.writeFileSync(page, fs.readFileSync(page, 'utf8').replace('</head>', `${nextVersionMark}\n</head>`));
  keepPageAsItIs(folder, '-next');
}

// Which version a page shows (run in the page): 2 for the next one, else 1.
export function versionShown() {
  return document.querySelector('meta[name=somma-version]') ? 2 : 1;
}
