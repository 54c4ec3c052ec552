#!/usr/bin/env python3
"""Lays out the page (from cmake/web-page.cmake) in PAGE, from the page's sources in SOURCE:

- somma-frazioni.html, the page as one file that works from a disk, an e-mail or a learning
  platform as from any server: the HTML with its style, its scripts and the program (PROGRAM,
  plain JavaScript) inside, and its icon as a data address. Its policy allows each inline
  script and style by its digest, and nothing else.
- index.html, the same page hosted: with the link to its manifest, its touch icon and the script
  that registers its service worker; with the manifest, the icons (ICON, and the PNGs already in
  PAGE) and the service worker, which keeps them by their digests in a cache named after them.
- LEGGIMI.txt, the text for teachers, with Windows line ends, which every editor shows.

Every file carries the release's time (RELEASE_TIME), so that the folder zips the same bytes.
A pupil's device downloads the code as small as it can be: the comments of the HTML and the
style are for the page's developers and are left out, and every script, the program's too, is
minified by terser (Debian's, in the Node.js module folder TERSER_FOLDER; NODE, the Node.js
that runs it), to the syntax its engines read.

Usage: lay-web-page.py SOURCE PROGRAM ICON PAGE VERSION RELEASE_TIME NODE TERSER_FOLDER
"""
import base64
import hashlib
import json
import os
import re
import subprocess
import sys
import urllib.parse

# terser's defaults, twice over, with names shortened; the output is the same for the same input.
MINIFY = """
const { minify } = require('terser');
let input = '';
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', async () => {
  const result = await minify(input, { ecma: Number(process.argv[1]), compress: { passes: 2 }, mangle: true,
                                       format: { ascii_only: true } });
  process.stdout.write(result.code);
});
"""


def read(path):
    with open(path, encoding='utf-8') as file:
        return file.read()


def write(path, text, newline='\n'):
    with open(path, 'w', encoding='utf-8', newline=newline) as file:
        file.write(text)


def without_comments(text, kind):
    """The HTML without its comments but the first (which tells whoever opens the file as text
    what it is), the style without its comments, a script without its whole-line comments
    (which no string of this code holds)."""
    if kind == 'html':
        first = re.search(r'<!--(?:[^-]|-[^-])*-->', text)
        return text[:first.end()] + re.sub(r'[ \t\n]*<!--(?:[^-]|-[^-])*-->', '', text[first.end():])
    if kind == 'css':
        return re.sub(r'[ \t\n]*/\*.*?\*/', '', text, flags=re.S).lstrip('\n')
    return re.sub(r'(^|\n)[ \t]*//[^\n]*', '', text).lstrip('\n')


def minifier(node, terser_folder):
    """A function that returns a script as terser minifies it, written at the given ECMAScript
    level (5, 2015, 2017)."""
    environment = dict(os.environ, NODE_PATH=terser_folder)
    return lambda text, ecma: subprocess.run([node, '-e', MINIFY, str(ecma)], input=text, capture_output=True,
                                             text=True, check=True, env=environment).stdout


def digest(text):
    """A policy's source for an inline script or style: the SHA-256 of its exact text."""
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode('utf-8')).digest()).decode('ascii') + "'"


def inline(text, element):
    """Text that may stand inside a <script> or <style> element as it is."""
    if re.search(r'</' + element + r'|<!--', text, flags=re.I):
        sys.exit(f'lay-web-page.py: the text for a <{element}> holds what would end it early')
    return text


def policy(style, scripts):
    """The page's own policy: each of its inline scripts and its style by its digest, nothing
    else of its own but its icon (data:), and, hosted, its manifest and service worker."""
    return ("default-src 'none'; script-src " + ' '.join(digest(script) for script in scripts) +
            '; style-src ' + digest(style) + "; img-src 'self' data:; manifest-src 'self'; " +
            "connect-src 'self'; worker-src 'self'; child-src 'self'; base-uri 'none'; form-action 'none'")


def page(template, style, scripts, icon, hosted_head):
    values = {
        'CONTENT_SECURITY_POLICY': policy(style, scripts),
        'ICON_DATA_URL': 'data:image/svg+xml,' + urllib.parse.quote(icon, safe=' =:/"\'#;,.-()'),
        'HOSTED_HEAD': hosted_head,
        'PAGE_STYLE': style,
        'BROWSER_CHECK': scripts[0],
        'PROGRAM': scripts[1],
        'PAGE_SCRIPT': scripts[2],
        'HOSTED_SCRIPT': ''.join(f'\n  <script>{script}</script>' for script in scripts[3:]),
    }
    # One pass, so that no inserted text is read as a placeholder.
    laid = re.sub(r'@([A-Z_]+)@', lambda match: values[match.group(1)], template)
    if not laid.isascii():
        sys.exit('lay-web-page.py: the page holds a letter outside ASCII, which a re-encoded copy would change')
    return laid


def main(source, program, icon_file, folder, version, release_time, node, terser_folder):
    minified = minifier(node, terser_folder)
    template = without_comments(read(os.path.join(source, 'page.html.in')), 'html')
    style = inline(without_comments(read(os.path.join(source, 'page.css')), 'css'), 'style')
    # The first script at ES5, as it must run where nothing else does; the program as emscripten
    # writes it, at ES2015; the page's own at ES2017.
    scripts = [inline(minified(read(path), ecma), 'script') for path, ecma in (
        (os.path.join(source, 'browser-check.js'), 5), (program, 2015), (os.path.join(source, 'page.js'), 2017))]
    offline = inline(minified(read(os.path.join(source, 'keep-offline.js')), 2017), 'script')
    icon = re.sub(r'\s*\n\s*', ' ', read(icon_file)).strip()

    write(os.path.join(folder, 'somma-frazioni.html'), page(template, style, scripts, icon, ''))
    hosted_head = ('\n  <link rel="apple-touch-icon" href="icon-192.png">'
                   '\n  <link rel="manifest" href="manifest.webmanifest">')
    write(os.path.join(folder, 'index.html'), page(template, style, scripts + [offline], icon, hosted_head))
    write(os.path.join(folder, 'icon.svg'), read(icon_file))
    manifest = read(os.path.join(source, 'manifest.webmanifest.in'))
    write(os.path.join(folder, 'manifest.webmanifest'), manifest)

    # The service worker keeps the hosted page's files (the page, its manifest and the icons the
    # manifest names), each with its SHA-256; the cache's name changes whenever any of them does.
    icons = [icon['src'] for icon in json.loads(manifest)['icons']]
    kept = sorted(['index.html', 'manifest.webmanifest', *icons])
    sums = []
    for name in kept:
        with open(os.path.join(folder, name), 'rb') as file:
            sums.append((name, hashlib.sha256(file.read()).hexdigest()))
    cache_id = version + '-' + hashlib.sha256(''.join(f'{n} {s}\n' for n, s in sums).encode()).hexdigest()[:16]
    # The page under the folder's own address, as the browser has just fetched it.
    files = ',\n'.join(f"  {{ name: '{'./' if name == 'index.html' else name}', sha256: '{sha}' }}" for name, sha in sums)
    worker = read(os.path.join(source, 'service-worker.js.in'))
    worker = worker.replace('@SOMMA_WEB_CACHE_ID@', cache_id).replace('@SOMMA_WEB_FILES@', files)
    # Left readable but for its comments: it is downloaded once, and a new version's worker is
    # told from the old by its list of digests.
    write(os.path.join(folder, 'service-worker.js'), without_comments(worker, 'js'))

    # What a site with a policy of its own must allow for the page's folder: the hosted page's.
    readme = read(os.path.join(source, 'LEGGIMI.txt.in')).replace('@PROJECT_VERSION@', version)
    write(os.path.join(folder, 'LEGGIMI.txt'), readme.replace('@SITE_POLICY@', policy(style, scripts + [offline])),
          newline='\r\n')

    for name in os.listdir(folder):
        os.utime(os.path.join(folder, name), (int(release_time), int(release_time)))


if __name__ == '__main__':
    main(*sys.argv[1:])
