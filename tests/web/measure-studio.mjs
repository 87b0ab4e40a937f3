// Measures the studio's engine in headless Chromium, in both its builds (the
// SIMD one the page loads where it can, and the plain one): the time its
// session takes to render `seconds` seconds of a song (60 unless given) in
// the worklet's 128-frame calls, on the page's thread, as a ratio to the time
// the sound lasts; for the built-in song and docs/songs/second.txt; and the
// SIMD build's time per quantum as a ratio to the plain one's. Then the
// longest a seek takes (the session renders from its checkpoint before it,
// up to four master steps), as a ratio to the 128 frames of a quantum.
//
//   node tests/web/measure-studio.mjs [seconds]
//
// It serves build/web/ (scripts/build-web) itself; CHROMIUM names the browser.
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, pageOrigin, servePage } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const webDir = resolve(process.env.MORNBRAKE_WEB_DIR ?? join(here, '..', '..', 'build', 'web'));
const seconds = Number(process.argv[2] ?? 60);

const server = await servePage(webDir);
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.goto(`${pageOrigin(server)}/studio.html`);
  await page.waitForFunction(() => window.studio && window.studio.ready);
  const results = await page.evaluate(async (seconds) => {
    const songs = { 'the built-in song': null, 'second.txt': await (await fetch('songs/second.txt')).text() };
    const out = {};
    for (const file of ['studio-engine-simd.wasm', 'studio-engine.wasm']) {
      const module = await WebAssembly.compileStreaming(fetch(file));
      for (const [song, text] of Object.entries(songs)) {
        const name = `${file}, ${song}`;
        const engine = window.studio.instantiateEngine(module);
        if (text) engine.read(new TextEncoder().encode(text)); else engine.readBuiltin();
        const session = engine.newSession();
        session.start(true);
        const quanta = Math.ceil(seconds * 44100 / 128);
        const began = performance.now();
        for (let q = 0; q < quanta; ++q) session.render(128);
        const spent = (performance.now() - began) / 1000;
        // Seeks to every row of the song's first four steps, from a session that
        // has played them once (its checkpoints taken).
        let longest = 0;
        for (let row = 0; row < 64; ++row) {
          const before = performance.now();
          session.seek(Math.floor(row / 16), row % 16);
          session.render(128);
          longest = Math.max(longest, performance.now() - before);
        }
        out[name] = { spent, ratio: seconds / spent, seek: longest / (128 / 44.1) };
      }
    }
    return out;
  }, seconds);
  for (const song of ['the built-in song', 'second.txt']) {
    const simd = results[`studio-engine-simd.wasm, ${song}`].spent;
    const plain = results[`studio-engine.wasm, ${song}`].spent;
    console.log(`${song}: a quantum takes ${(simd / plain).toFixed(2)} times as long in the SIMD build as in the plain one`);
  }
  for (const [name, { spent, ratio, seek }] of Object.entries(results)) {
    console.log(`${name}: ${seconds} s of sound in ${spent.toFixed(3)} s, ${ratio.toFixed(0)} times real time; ` +
      `the longest seek and its quantum take ${seek.toFixed(1)} quanta of sound`);
  }
} finally {
  await browser.close();
  server.close();
}
