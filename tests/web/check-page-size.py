#!/usr/bin/env python3
"""The page's weight held to its ceilings, as servers send it compressed (gzip): the one file,
somma-frazioni.html, and the hosted index.html at level 1, nginx's default, which must stay
within the first round trip of a connection (TCP's first window: about 14.6 kB; the issue's
bound, 14,300 bytes); the one file at level 9; and a first visit of the hosted page, which
downloads index.html, its manifest, the icons the manifest names and the service worker, at
level 9. A size is the same on every build of the same source, so a ceiling just above it
catches a change that only makes the page bigger (an optimisation or a build setting dropped);
one that is meant to must raise the ceiling with it.

Usage: check-page-size.py PAGE_FOLDER FILE_CEILING_AT_1 INDEX_CEILING_AT_1 FILE_CEILING_AT_9
                          FIRST_VISIT_CEILING_AT_9   (bytes)
"""
import gzip
import json
import os
import sys

# What a connection carries in its first round trip: ten segments of 1,460 bytes, less what the
# response's headers take.
FIRST_ROUND_TRIP = 14300


def compressed(folder, name, level):
    with open(os.path.join(folder, name), 'rb') as file:
        return len(gzip.compress(file.read(), level, mtime=0))


def main(folder, file_at_1, index_at_1, file_at_9, first_visit_at_9):
    with open(os.path.join(folder, 'manifest.webmanifest'), encoding='utf-8') as file:
        icons = [icon['src'] for icon in json.load(file)['icons']]
    first_visit = ['index.html', 'manifest.webmanifest', *icons, 'service-worker.js']
    checks = [
        ('the file somma-frazioni.html, gzip level 1', compressed(folder, 'somma-frazioni.html', 1), int(file_at_1)),
        ('the hosted index.html, gzip level 1', compressed(folder, 'index.html', 1), int(index_at_1)),
        ('the file somma-frazioni.html, gzip level 9', compressed(folder, 'somma-frazioni.html', 9), int(file_at_9)),
        (f"a first visit ({', '.join(first_visit)}), gzip level 9",
         sum(compressed(folder, name, 9) for name in first_visit), int(first_visit_at_9)),
    ]
    failures = 0
    for what, total, ceiling in checks:
        verdict = 'ok' if total <= ceiling else 'FAILED'
        failures += total > ceiling
        print(f'{verdict}: {what}: {total} bytes, its ceiling {ceiling}')
    for what, total, _ in checks[:2]:
        if total > FIRST_ROUND_TRIP:
            failures += 1
            print(f'FAILED: {what}: {total} bytes, past the first round trip ({FIRST_ROUND_TRIP})')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
