// Serves the built page on 127.0.0.1 only, as a web server would serve it:
// the page's own files and nothing else of the folder (the rest, such as the
// build's CMakeCache.txt, is 404), gzip-compressed for browsers that take
// it, each with an ETag of its content, so that a browser asks again only
// whether a file has changed and gets 304 when it has not.
//   node serve.mjs FOLDER [PORT]
// GET and HEAD only.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';

const root = resolve(process.argv[2] || '.');
const port = Number(process.argv[3] || 8080);

// The page's files by their paths in the address, and their types.
const files = new Map(Object.entries({
  '/': 'index.html', '/index.html': 'index.html', '/page.js': 'page.js', '/page.css': 'page.css',
  '/vorn.js': 'vorn.js', '/vorn.wasm': 'vorn.wasm', '/vorn.data': 'vorn.data', '/sw.js': 'sw.js',
  '/manifest.webmanifest': 'manifest.webmanifest', '/vorn-128.png': 'vorn-128.png', '/vorn-256.png': 'vorn-256.png',
}));
const types = {
  html: 'text/html; charset=utf-8', js: 'text/javascript; charset=utf-8', css: 'text/css; charset=utf-8',
  wasm: 'application/wasm', data: 'application/octet-stream', png: 'image/png',
  webmanifest: 'application/manifest+json',
};

// Per file, read again when it changed on disk: the body, its gzip form and
// the validator.
const known = new Map();  // name -> { mtimeMs, size, body, gzip, tag }

async function load(name) {
  const info = await stat(join(root, name));
  const had = known.get(name);
  if (had && had.mtimeMs === info.mtimeMs && had.size === info.size) return had;
  const body = await readFile(join(root, name));
  const tag = createHash('sha256').update(body).digest('base64url').slice(0, 27);
  const entry = { mtimeMs: info.mtimeMs, size: info.size, body, gzip: null, tag };
  known.set(name, entry);
  return entry;
}

// Whether the request's If-None-Match names this representation.
function matches(request, etag) {
  const sent = request.headers['if-none-match'];
  if (!sent) return false;
  return sent.trim() === '*' || sent.split(',').some((t) => t.trim().replace(/^W\//, '') === etag);
}

// Addresses of any length reach the page (whose own message refuses the
// long ones), rather than the server's bare 431.
const server = createServer({ maxHeaderSize: 1 << 20 }, async (request, response) => {
  try {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    const name = files.get(new URL(request.url, 'http://localhost').pathname);
    if (!name) throw Object.assign(new Error('not a file of the page'), { code: 'ENOENT' });
    const file = await load(name);
    const gzip = /\bgzip\b/.test(request.headers['accept-encoding'] || '');
    const etag = `"${file.tag}${gzip ? '-gzip' : ''}"`;
    // no-cache: kept, but asked about each time, so that a new build is seen at once.
    const headers = { 'Cache-Control': 'no-cache', ETag: etag, Vary: 'Accept-Encoding' };
    if (matches(request, etag)) {
      response.writeHead(304, headers).end();
      return;
    }
    if (gzip && !file.gzip) file.gzip = gzipSync(file.body, { level: 9 });
    const body = gzip ? file.gzip : file.body;
    headers['Content-Type'] = types[name.slice(name.lastIndexOf('.') + 1)] || 'application/octet-stream';
    if (gzip) headers['Content-Encoding'] = 'gzip';
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(request.method === 'HEAD' ? undefined : body);
  } catch (error) {
    const missing = error.code === 'ENOENT' || error instanceof TypeError;
    response.writeHead(missing ? 404 : 500, { 'Content-Type': 'text/plain' }).end(missing ? 'not found\n' : 'error\n');
  }
});
server.listen(port, '127.0.0.1', () => {
  console.log(`vorn: serving ${root} on http://127.0.0.1:${server.address().port}/ (Ctrl+C ends)`);
});
