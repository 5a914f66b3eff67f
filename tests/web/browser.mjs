// What the browser tests and the browser benchmark share: the built widget
// served from loopback, and Debian's Chromium started headless through
// playwright-core (tests/web/node_modules, from scripts/lib/web-test-deps.sh).
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

// --- A static file server on the loopback interface ----------------------------

const MIME_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

export function serveFolder(root) {
  const missing = [];
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    let relative = decodeURIComponent(url.pathname);
    if (relative.endsWith('/')) {
      relative += 'index.html';
    }
    const file = path.join(root, path.normalize(relative));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      missing.push(url.pathname);
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
      return;
    }
    const type = MIME_TYPES[path.extname(file)] ?? 'application/octet-stream';
    response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({ server, origin: `http://127.0.0.1:${port}`, missing });
    });
  });
}

// This machine's network is closed: without these flags Chromium waits on
// refused connections of its own at every start.
const BROWSER_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Debian's Chromium (FRAMECALC_CHROMIUM names another); never a browser
// that a package downloads. `extraArgs` add to its command line.
export async function launchChromium(extraArgs = []) {
  let chromium;
  try {
    ({ chromium } = await import('playwright-core'));
  } catch (error) {
    throw new Error(`playwright-core is not installed: run scripts/lib/web-test-deps.sh (${error.message})`);
  }
  return chromium.launch({
    executablePath: process.env.FRAMECALC_CHROMIUM ?? '/usr/bin/chromium',
    args: [...BROWSER_ARGS, ...extraArgs],
    headless: true,
  });
}
