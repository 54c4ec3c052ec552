#!/usr/bin/env python3
"""The page's weight held to its ceilings, as a server sends it compressed (gzip, level 9): the one
file, somma-frazioni.html; and a first visit of the hosted page, which downloads index.html, its
manifest, the icons the manifest names and the service worker. A size is the same on every build
of the same source, so a ceiling just above it catches a change that only makes the page bigger
(an optimisation or a build setting dropped); one that is meant to must raise the ceiling with it.

Usage: check-page-size.py PAGE_FOLDER FILE_CEILING FIRST_VISIT_CEILING   (bytes)
"""
import gzip
import json
import os
import sys


def compressed(folder, name):
    with open(os.path.join(folder, name), 'rb') as file:
        return len(gzip.compress(file.read(), 9, mtime=0))


def main(folder, file_ceiling, first_visit_ceiling):
    with open(os.path.join(folder, 'manifest.webmanifest'), encoding='utf-8') as file:
        icons = [icon['src'] for icon in json.load(file)['icons']]
    first_visit = ['index.html', 'manifest.webmanifest', *icons, 'service-worker.js']
    sizes = {name: compressed(folder, name) for name in ['somma-frazioni.html', *first_visit]}
    failures = 0
    for what, total, ceiling in [('the file somma-frazioni.html', sizes['somma-frazioni.html'], int(file_ceiling)),
                                 (f"a first visit ({', '.join(first_visit)})", sum(sizes[name] for name in first_visit),
                                  int(first_visit_ceiling))]:
        verdict = 'ok' if total <= ceiling else 'FAILED'
        failures += total > ceiling
        print(f'{verdict}: {what}: {total} bytes gzip, its ceiling {ceiling}')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
