// The hosted page changed in its folder, as a build of changed sources lays it out: the service
// worker made again by the layout step itself (cmake/lay-web-page.py --remake-worker) for the
// folder's files as they now are, and, for a next version, with a cache name of its own, so that
// the browser sees a new worker. The build gives the layout step's command in
// SOMMA_REMAKE_WORKER: a JSON list of the Python, the script and its --parts and --version.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

// The service worker made to keep the folder's files as they now are; a cache name of its own
// for a version that is not the build's (suffix).
export function keepPageAsItIs(folder, suffix = '') {
  const [command, ...options] = JSON.parse(process.env.SOMMA_REMAKE_WORKER);
  execFileSync(command, [...options, '--remake-worker', '--page', folder, `--cache-suffix=${suffix}`], { stdio: 'inherit' });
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
