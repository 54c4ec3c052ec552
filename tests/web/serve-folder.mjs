// A folder served as a plain static web server serves it, from 127.0.0.1 on a free port, under
// a sub-path as a school's server would put it (a 301 adds the final slash, as servers do).
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain',
};

// The file of folder that the path asked for under prefix gives (a folder's address its
// index.html), or null where there is none.
export function fileServed(folder, prefix, pathname) {
  const relative = pathname.startsWith(prefix) ? pathname.slice(prefix.length) : null;
  const file = relative === null ? null : path.join(folder, relative === '' || relative.endsWith('/') ? `${relative}index.html` : relative);
  return file !== null && file.startsWith(folder) && fs.existsSync(file) && fs.statSync(file).isFile() ? file : null;
}

// Resolves with { server, origin, url, served, close }: url is the page's address, and served
// lists the paths asked for, in order. Options: headers, sent with every file (a site's policy,
// CORS); html, a function that rewrites the HTML as it is served; reachable, a function that
// says whether the site can be reached now (when not, each connection is cut, as a network
// gone cuts it); compress, whether files go compressed (gzip) to a browser that takes it, as
// a server configured for it sends them.
export async function serveFolder(folder, prefix = '/scuola/somma/',
                                  { headers = {}, html = (text) => text, reachable = () => true, compress = false } = {}) {
  const served = [];
  const server = http.createServer((request, response) => {
    if (!reachable()) {
      request.socket.destroy();
      return;
    }
    const { pathname } = new URL(request.url, 'http://127.0.0.1');
    served.push(pathname);
    if (`${pathname}/` === prefix) {
      response.writeHead(301, { Location: prefix }).end();
      return;
    }
    const file = fileServed(folder, prefix, pathname);
    if (file === null) {
      response.writeHead(404).end();
      return;
    }
    const body = path.extname(file) === '.html' ? Buffer.from(html(fs.readFileSync(file, 'utf8'))) : fs.readFileSync(file);
    const gzip = compress && /\bgzip\b/.test(request.headers['accept-encoding'] || '');
    response.writeHead(200, { ...headers, 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                              ...(gzip ? { 'Content-Encoding': 'gzip' } : {}) });
    response.end(gzip ? zlib.gzipSync(body, { level: 9 }) : body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    server,
    origin,
    url: `${origin}${prefix}`,
    served,
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections?.();
    }),
  };
}
