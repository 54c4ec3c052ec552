#!/usr/bin/env python3
"""Lays out the page (from cmake/web-page.cmake) in PAGE, from its parts as PARTS declares them
(src/web/page-parts.json: its template, style, scripts and their levels, worker, manifest, text
for teachers and icons; each named there once):

- somma-frazioni.html, the page as one file that works from a disk, an e-mail or a learning
  platform as from any server: the HTML with its style, its scripts and the program (PROGRAM,
  plain JavaScript) inside, its icon as a data address, and the program's first screen, which
  the layout step takes from the program itself, run by NODE. Its policy allows each inline
  script and style by its digest, and nothing else.
- index.html, the same page hosted: with the link to its manifest, its touch icon and the
  scripts for the hosted page only; with the manifest, the icons (ICON, and the PNGs drawn from
  it by RSVG_CONVERT at the declared sizes) and the service worker, which keeps them by their
  digests in a cache named after them.
- LEGGIMI.txt, the text for teachers, with Windows line ends, which every editor shows.

Every file carries the release's time (RELEASE_TIME), so that the folder zips the same bytes.
A pupil's device downloads the code as small as it can be: the comments of the HTML (but its
first) and of the style are for the page's developers and are left out, and so is the style's
white space; every script, the program's too, is minified by terser (Debian's, in the Node.js
module folder TERSER_FOLDER; NODE, the Node.js that runs it), to the syntax its engines read.

Usage: lay-web-page.py --parts PARTS --program PROGRAM --icon ICON --page PAGE --version VERSION
                       --release-time RELEASE_TIME --node NODE --terser-folder TERSER_FOLDER
                       --rsvg-convert RSVG_CONVERT
"""
import argparse
import base64
import hashlib
import html
import json
import os
import re
import subprocess
import sys
import urllib.parse

# terser's compression three times over, taking what the page's code allows: no getter with a
# side effect is read (pure_getters), and the rewrites terser calls unsafe that keep this code's
# meaning (unsafe, unsafe_comps; unsafe_methods and unsafe_arrows do not, nor mangling the top
# level, which the scripts share); names shortened; every letter outside ASCII escaped (the
# file stays ASCII). The output is the same for the same input.
MINIFY = """
const { minify } = require('terser');
let input = '';
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', async () => {
  const result = await minify(input, {
    ecma: Number(process.argv[1]), compress: { passes: 3, unsafe: true, pure_getters: true, unsafe_comps: true },
    mangle: true, format: { ascii_only: true },
  });
  process.stdout.write(result.code);
});
"""


# The program's first screen: what the program writes up to its first read, as it runs in
# Node.js with a console that records it. The page shows it before the program starts.
FIRST_SCREEN = """
let program = '';
process.stdin.on('data', (chunk) => { program += chunk; });
process.stdin.on('end', () => {
  const sommaPage = {};
  new Function('window', program)({ sommaPage });
  const written = [];
  const consoleHost = {
    writeBytes(fd, bytes) { written.push(...bytes); },
    readLine() {
      process.stdout.write(new TextDecoder().decode(new Uint8Array(written)));
      process.exit(0);
    },
    awaitFinalKey() { throw new Error('the program waited for a key before it read'); },
  };
  sommaPage.program({ consoleHost }).then((instance) => instance.runMain()).then(() => {
    throw new Error('the program ended before it read');
  });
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
    what it is), a script without its whole-line comments (which no string of this code
    holds)."""
    if kind == 'html':
        first = re.search(r'<!--(?:[^-]|-[^-])*-->', text)
        return text[:first.end()] + re.sub(r'[ \t\n]*<!--(?:[^-]|-[^-])*-->', '', text[first.end():])
    return re.sub(r'(^|\n)[ \t]*//[^\n]*', '', text).lstrip('\n')


def compact_style(text):
    """The style without its comments and the white space that CSS does not read: a run of it is
    one space, and none stands next to { } ; , > or after a colon, nor a semicolon before }
    (no string or selector of this style holds those characters with a space that counts)."""
    text = re.sub(r'\s+', ' ', re.sub(r'/\*.*?\*/', '', text, flags=re.S))
    text = re.sub(r' ?([{};,>]) ?', r'\1', text).replace(': ', ':').replace(';}', '}')
    return text.strip()


def minifier(node, terser_folder):
    """A function that returns a script as terser minifies it, written at the given ECMAScript
    level (5, 2015, 2017)."""
    environment = dict(os.environ, NODE_PATH=terser_folder)
    return lambda text, ecma: subprocess.run([node, '-e', MINIFY, str(ecma)], input=text, capture_output=True,
                                             text=True, check=True, env=environment).stdout


def first_screen(node, program):
    """The program's first screen, as text of an HTML element (ASCII, as the page is)."""
    text = subprocess.run([node, '-e', FIRST_SCREEN], input=program, capture_output=True, text=True,
                          check=True).stdout
    return html.escape(text, quote=False).encode('ascii', 'xmlcharrefreplace').decode('ascii')


def digest(text):
    """A policy's source for an inline script or style: the SHA-256 of its exact text."""
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode('utf-8')).digest()).decode('ascii') + "'"


def inline(text, element):
    """Text that may stand inside a <script> or <style> element as it is."""
    if re.search(r'</' + element + r'|<!--', text, flags=re.I):
        sys.exit(f'lay-web-page.py: the text for a <{element}> holds what would end it early')
    return text


def icon_data_address(svg):
    """The icon as a data address that stands inside a double-quoted attribute: without its XML
    declaration and comments, its attributes in single quotes, and every character that would
    end the attribute or the address (a double quote, #, <, >, %) escaped."""
    svg = re.sub(r'<\?xml.*?\?>|<!--.*?-->', '', svg, flags=re.S)
    svg = re.sub(r'>\s+<', '><', re.sub(r'\s+', ' ', svg)).strip().replace('"', "'")
    return 'data:image/svg+xml,' + urllib.parse.quote(svg, safe=" =:/';,.-()")


def policy(style, scripts):
    """The page's own policy: each of its inline scripts and its style by its digest, nothing
    else of its own but its icon (data:), and, hosted, its manifest and service worker."""
    return ("default-src 'none'; script-src " + ' '.join(digest(script) for script in scripts) +
            '; style-src ' + digest(style) + "; img-src 'self' data:; manifest-src 'self'; " +
            "connect-src 'self'; worker-src 'self'; child-src 'self'; base-uri 'none'; form-action 'none'")


def page(template, style, scripts, icon, hosted_head, screen):
    values = {
        'FIRST_SCREEN': screen,
        'CONTENT_SECURITY_POLICY': policy(style, scripts),
        'ICON_DATA_URL': icon_data_address(icon),
        'HOSTED_HEAD': hosted_head,
        'PAGE_STYLE': style,
        'SCRIPTS': '\n  '.join(f'<script>{script}</script>' for script in scripts),
    }
    # One pass, so that no inserted text is read as a placeholder.
    laid = re.sub(r'@([A-Z_]+)@', lambda match: values[match.group(1)], template)
    if not laid.isascii():
        sys.exit('lay-web-page.py: the page holds a letter outside ASCII, which a re-encoded copy would change')
    return laid


def write_worker(folder, source, parts, version, cache_suffix=''):
    """The service worker, made for the hosted page's files as they stand in the folder: it keeps
    the page, its manifest and the icons the manifest names, each with its SHA-256; the cache's
    name changes whenever any of them does (and carries cache_suffix, for a version that is not
    the build's)."""
    with open(os.path.join(folder, 'manifest.webmanifest'), encoding='utf-8') as file:
        icons = [icon['src'] for icon in json.load(file)['icons']]
    sums = []
    for name in sorted(['index.html', 'manifest.webmanifest', *icons]):
        with open(os.path.join(folder, name), 'rb') as file:
            sums.append((name, hashlib.sha256(file.read()).hexdigest()))
    cache_id = version + '-' + hashlib.sha256(''.join(f'{n} {s}\n' for n, s in sums).encode()).hexdigest()[:16]
    # The page under the folder's own address, as the browser has just fetched it.
    files = ',\n'.join(f"  {{ name: '{'./' if name == 'index.html' else name}', sha256: '{sha}' }}" for name, sha in sums)
    worker = read(os.path.join(source, parts['worker']['source']))
    worker = worker.replace('@SOMMA_WEB_CACHE_ID@', cache_id + cache_suffix).replace('@SOMMA_WEB_FILES@', files)
    # Left readable but for its comments: it is downloaded once, and a new version's worker is
    # told from the old by its list of digests.
    write(os.path.join(folder, 'service-worker.js'), without_comments(worker, 'js'))


def main(arguments):
    with open(arguments.parts, encoding='utf-8') as file:
        parts = json.load(file)
    source = os.path.dirname(os.path.abspath(arguments.parts))
    folder = arguments.page
    minified = minifier(arguments.node, arguments.terser_folder)
    template = without_comments(read(os.path.join(source, parts['template'])), 'html')
    style = inline(compact_style(read(os.path.join(source, parts['style']))), 'style')
    # Each script at its declared level, with its declaration; the program as emscripten wrote it.
    scripts = [(inline(minified(read(arguments.program if script.get('program') else os.path.join(source, script['source'])),
                                script['ecma']), 'script'), script)
               for script in parts['scripts']]
    icon = read(arguments.icon)
    screen = first_screen(arguments.node, next(text for text, declared in scripts if declared.get('program')))

    write(os.path.join(folder, 'somma-frazioni.html'),
          page(template, style, [text for text, declared in scripts if not declared.get('hostedOnly')], icon, '', screen))
    touch_icon = next(icon['file'] for icon in parts['icons'] if icon.get('touch'))
    hosted_head = (f'\n  <link rel="apple-touch-icon" href="{touch_icon}">'
                   '\n  <link rel="manifest" href="manifest.webmanifest">')
    hosted_scripts = [text for text, _ in scripts]
    write(os.path.join(folder, 'index.html'), page(template, style, hosted_scripts, icon, hosted_head, screen))
    write(os.path.join(folder, 'icon.svg'), icon)
    for png in parts['icons']:
        subprocess.run([arguments.rsvg_convert, '--width', str(png['size']), '--height', str(png['size']),
                        '--output', os.path.join(folder, png['file']), arguments.icon], check=True)
    # The manifest names the SVG, for any size, and each PNG drawn from it.
    manifest = json.loads(read(os.path.join(source, parts['manifest'])))
    manifest['icons'] = [{'src': 'icon.svg', 'sizes': 'any', 'type': 'image/svg+xml'}] + [
        {'src': png['file'], 'sizes': f"{png['size']}x{png['size']}", 'type': 'image/png'} for png in parts['icons']]
    write(os.path.join(folder, 'manifest.webmanifest'), json.dumps(manifest, indent=2, ensure_ascii=False) + '\n')

    write_worker(folder, source, parts, arguments.version)

    # What a site with a policy of its own must allow for the page's folder: the hosted page's.
    readme = read(os.path.join(source, parts['readme'])).replace('@PROJECT_VERSION@', arguments.version)
    write(os.path.join(folder, 'LEGGIMI.txt'), readme.replace('@SITE_POLICY@', policy(style, hosted_scripts)),
          newline='\r\n')

    for name in os.listdir(folder):
        os.utime(os.path.join(folder, name), (int(arguments.release_time), int(arguments.release_time)))


if __name__ == '__main__':
    options = argparse.ArgumentParser(description='Lays out the page from its declared parts.')
    # For a test's next version of a laid-out page: the worker alone made again, for the
    # folder's files as they now are, its cache named with this suffix.
    if '--remake-worker' in sys.argv:
        for option in ['remake-worker', 'parts', 'page', 'version', 'cache-suffix']:
            options.add_argument(f'--{option}', required=True, **({'action': 'store_true'} if option == 'remake-worker' else {}))
        remake = options.parse_args()
        with open(remake.parts, encoding='utf-8') as parts_file:
            write_worker(remake.page, os.path.dirname(os.path.abspath(remake.parts)), json.load(parts_file), remake.version,
                         remake.cache_suffix)
        sys.exit(0)
    for option in ['parts', 'program', 'icon', 'page', 'version', 'release-time', 'node', 'terser-folder', 'rsvg-convert']:
        options.add_argument(f'--{option}', required=True)
    main(options.parse_args())
