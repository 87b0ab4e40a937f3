// What the browser test and the measurement share: the built page served
// by a small server on the loopback address (the page's files, nothing
// else), Debian's Chromium launched headless by playwright-core (CHROMIUM
// names it; chromium on PATH otherwise), or with a profile kept on disk,
// and withoutSimd, a page's init
// script that makes the browser look as one without WebAssembly SIMD.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
};

// Serves the files of webDir; resolves to the listening server.
export function servePage(webDir) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    const file = normalize(join(webDir, path === '/' ? 'index.html' : path));
    if (!file.startsWith(webDir + '/') || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': contentTypes[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

export function pageOrigin(server) {
  return `http://127.0.0.1:${server.address().port}`;
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  const found = spawnSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' });
  return found.status === 0 ? found.stdout.trim() : '/usr/bin/chromium';
}

// Chromium's sandbox cannot run as root.
export function launchChromium() {
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return chromium.launch({ executablePath: findChromium(), args });
}

// A browser whose profile is the folder dir, kept on disk between launches:
// what a page stores outlives closing it.
export function launchPersistent(dir, options = {}) {
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return chromium.launchPersistentContext(dir, { executablePath: findChromium(), args, ...options });
}

// Given to page.addInitScript: WebAssembly.validate refuses every module, so
// the page's check for SIMD fails and it loads its plain build.
export function withoutSimd() {
  WebAssembly.validate = () => false;
}
