// The static web servers teachers have, each started on a free port of 127.0.0.1 with its own
// defaults, serving a site's folder: Debian's nginx as its default configuration sets it up (its
// mime.types, and the compression of its nginx.conf: gzip on, at nginx's default level 1, for
// text/html alone), busybox httpd and python3 -m http.server (neither compresses). Each resolves
// with { port, stop }. nginx's prefix (its configuration, pid and logs) is the folder
// prefixFolder() gives.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { eventually, freePort } from './checks.mjs';

// The gzip directives of Debian's own /etc/nginx/nginx.conf, as it sets them (its commented-out
// ones left out).
const debianGzip = fs.readFileSync('/etc/nginx/nginx.conf', 'utf8').split('\n')
  .filter((line) => /^\s*gzip\w*\s/.test(line)).map((line) => line.trim()).join('\n    ');

function waitForPort(port, child, what) {
  return eventually(() => new Promise((resolve) => {
    if (child.exitCode !== null) {
      resolve('exited');
      return;
    }
    const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve('listening'); });
    socket.on('error', () => resolve('not yet'));
  }), (s) => s !== 'not yet', `${what} did not listen`).then((s) => {
    if (s === 'exited') {
      throw new Error(`${what} exited with status ${child.exitCode}`);
    }
  });
}

export function staticServers(prefixFolder) {
  return {
    // serverLines: directives for its server block, besides the defaults.
    async nginx(site, serverLines = '') {
      const port = await freePort();
      const prefix = prefixFolder();
      fs.writeFileSync(path.join(prefix, 'nginx.conf'), `
  daemon off;
  # Started as root, nginx's workers would be nobody, who may not reach the test's folders; as
  # any other user the directive is ignored.
  user ${os.userInfo().username};
  worker_processes 1;
  pid ${prefix}/nginx.pid;
  error_log ${prefix}/error.log;
  events { worker_connections 64; }
  http {
      include /etc/nginx/mime.types;
      ${debianGzip}
      default_type application/octet-stream;
      access_log off;
      client_body_temp_path ${prefix}/body;
      proxy_temp_path ${prefix}/proxy;
      fastcgi_temp_path ${prefix}/fastcgi;
      uwsgi_temp_path ${prefix}/uwsgi;
      scgi_temp_path ${prefix}/scgi;
      server {
          listen 127.0.0.1:${port};
          root ${site};
          index index.html;
          ${serverLines}
      }
  }
  `);
      const child = spawn('/usr/sbin/nginx', ['-p', prefix, '-c', path.join(prefix, 'nginx.conf')], { stdio: 'ignore' });
      await waitForPort(port, child, 'nginx');
      return { port, stop: () => child.kill() };
    },
    async 'busybox httpd'(site) {
      const port = await freePort();
      const child = spawn('/usr/bin/busybox', ['httpd', '-f', '-p', `127.0.0.1:${port}`, '-h', site], { stdio: 'ignore' });
      await waitForPort(port, child, 'busybox httpd');
      return { port, stop: () => child.kill() };
    },
    async 'python3 -m http.server'(site) {
      const port = await freePort();
      const child = spawn('/usr/bin/python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', site],
                          { stdio: 'ignore' });
      await waitForPort(port, child, 'python3 -m http.server');
      return { port, stop: () => child.kill() };
    },
  };
}
