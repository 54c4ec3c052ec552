// The hosted page's next version, as a build of changed sources lays it out in its folder: the
// page changed (a mark in its head), and the service worker's digest of it and its cache's name
// made again, so that the browser sees a new worker.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

export const nextVersionMark = '<meta name="somma-version" content="2">';

export function makeNextVersion(folder) {
  const page = path.join(folder, 'index.html');
  const html = fs.readFileSync(page, 'utf8').replace('</head>', `${nextVersionMark}\n</head>`);
  fs.writeFileSync(page, html);
  const sha256 = crypto.createHash('sha256').update(html).digest('hex');
  const workerFile = path.join(folder, 'service-worker.js');
  fs.writeFileSync(workerFile, fs.readFileSync(workerFile, 'utf8')
    .replace(/\{ name: '\.\/', sha256: '[0-9a-f]+' \}/, `{ name: './', sha256: '${sha256}' }`)
    .replace(/(const CACHE = `\$\{CACHE_PREFIX\}[^`]*)`/, '$1-next`'));
}

// Which version a page shows (run in the page): 2 for the next one, else 1.
export function versionShown() {
  return document.querySelector('meta[name=somma-version]') ? 2 : 1;
}
