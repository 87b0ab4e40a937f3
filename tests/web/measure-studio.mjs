// Measures the studio in headless Chromium.
// - Its engine, in both its builds (the SIMD one the page loads where it can,
//   and the plain one): the time its session takes to render `seconds`
//   seconds of a song (60 unless given) in the worklet's 128-frame calls, on
//   the page's thread, as a ratio to the time the sound lasts; for the
//   built-in song and docs/songs/second.txt; and the SIMD build's time per
//   quantum as a ratio to the plain one's. Then the longest seek at once (the
//   session renders from its checkpoint before it, up to four master steps),
//   as a ratio to the 128 frames of a quantum, and the longest piece of the
//   worklet's seek in pieces (its blocks a quantum, over a seek 200 master
//   steps far) as a ratio to the quantum's 2.9 ms and to the mean plain
//   quantum.
// - The page playing the built-in song (studio.html, no recording) for
//   `cpuSeconds` seconds (10 unless given): the processor time all of
//   Chromium's processes take meanwhile, read from /proc (utime and stime of
//   every process below this one), as a fraction of one core; with the
//   scopes on the screen, scrolled off it, and paused. MORNBRAKE_WEB_BEFORE
//   names another build of the page (an older one, say) measured in the
//   same run for comparison.
//
//   node tests/web/measure-studio.mjs [seconds [cpuSeconds]]
//
// It serves build/web/ (scripts/build-web) itself; CHROMIUM names the browser.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, pageOrigin, servePage } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const webDir = resolve(process.env.MORNBRAKE_WEB_DIR ?? join(here, '..', '..', 'build', 'web'));
const seconds = Number(process.argv[2] ?? 60);
const cpuSeconds = Number(process.argv[3] ?? 10);
const webBefore = process.env.MORNBRAKE_WEB_BEFORE ? resolve(process.env.MORNBRAKE_WEB_BEFORE) : null;
// The worklet's blocks of a seek's way a quantum (worklet.js).
const seekBlocksPerQuantum = 8;

// The processor seconds all processes below this one (the browser's) have
// taken, from /proc.
function chromiumCpuSeconds() {
  const parents = new Map();
  const times = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue;  // ended meanwhile
    }
    // After "pid (name) ": state, ppid, ... utime (14th field), stime, cutime, cstime.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parents.set(Number(name), Number(fields[1]));
    times.set(Number(name), fields.slice(11, 15).reduce((sum, f) => sum + Number(f), 0));
  }
  let ticks = 0;
  for (const [pid, t] of times) {
    let up = parents.get(pid);
    while (up !== undefined && up !== process.pid) up = parents.get(up);
    if (up === process.pid) ticks += t;
  }
  return ticks / 100;  // USER_HZ
}

// The studio at origin playing the built-in song: the fraction of one core
// Chromium takes, with the scopes on the screen, off it, and paused.
async function playingCpu(browser, origin) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
  try {
    await page.goto(`${origin}/studio.html`);
    await page.waitForFunction(() => window.studio && window.studio.ready);
    await page.getByRole('button', { name: 'Play' }).click();
    await page.waitForSelector('body[data-state="playing"]');
    const over = async () => {
      await page.waitForTimeout(1000);
      const before = chromiumCpuSeconds();
      const began = performance.now();
      await page.waitForTimeout(cpuSeconds * 1000);
      return ((chromiumCpuSeconds() - before) / ((performance.now() - began) / 1000)).toFixed(3);
    };
    const shown = await over();
    // The aside scrolled to its end, a short window: the scopes off the screen.
    await page.setViewportSize({ width: 1280, height: 300 });
    await page.evaluate(() => { document.querySelector('aside').scrollTop = 1e6; });
    const scrolledOff = await over();
    await page.getByRole('button', { name: 'Pause' }).click();
    const paused = await over();
    return { scopesShown: shown, scopesScrolledOff: scrolledOff, paused };
  } finally {
    await page.close();
  }
}

const server = await servePage(webDir);
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.goto(`${pageOrigin(server)}/studio.html`);
  await page.waitForFunction(() => window.studio && window.studio.ready);
  const results = await page.evaluate(async ({ seconds, blocksPerQuantum }) => {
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
        // A seek 200 master steps far, as the worklet renders its way.
        session.start(true);
        session.seek(200, 0);
        const pieces = [];
        while (session.seeking()) {
          const before = performance.now();
          session.seekAdvance(blocksPerQuantum);
          pieces.push(performance.now() - before);
        }
        pieces.sort((a, b) => a - b);
        const plainQuantum = spent * 1000 / quanta;
        out[name] = {
          spent, ratio: seconds / spent, seek: longest / (128 / 44.1),
          piece: pieces[pieces.length - 1], pieceMedian: pieces[pieces.length >> 1], plainQuantum,
        };
      }
    }
    return out;
  }, { seconds, blocksPerQuantum: seekBlocksPerQuantum });
  for (const song of ['the built-in song', 'second.txt']) {
    const simd = results[`studio-engine-simd.wasm, ${song}`].spent;
    const plain = results[`studio-engine.wasm, ${song}`].spent;
    console.log(`${song}: a quantum takes ${(simd / plain).toFixed(2)} times as long in the SIMD build as in the plain one`);
  }
  for (const [name, { spent, ratio, seek, piece, pieceMedian, plainQuantum }] of Object.entries(results)) {
    console.log(`${name}: ${seconds} s of sound in ${spent.toFixed(3)} s, ${ratio.toFixed(0)} times real time; ` +
      `the longest seek at once and its quantum take ${seek.toFixed(1)} quanta of sound; a piece of a seek ` +
      `(${seekBlocksPerQuantum} blocks) takes at most ${(piece / (128 / 44.1)).toFixed(3)} of a quantum's time ` +
      `(median ${(pieceMedian / (128 / 44.1)).toFixed(3)}), ${(piece / plainQuantum).toFixed(1)} times a mean plain quantum`);
  }
  await page.close();

  const seen = [['this build', webDir]];
  if (webBefore) seen.unshift(['MORNBRAKE_WEB_BEFORE', webBefore]);
  const rows = [];
  for (const [label, dir] of seen) {
    const other = dir === webDir ? null : await servePage(dir);
    try {
      rows.push({ page: label, ...await playingCpu(browser, pageOrigin(other ?? server)) });
    } finally {
      if (other) other.close();
    }
  }
  console.log(`processor time of all of Chromium's processes while the studio plays, over ${cpuSeconds} s, ` +
    'as a fraction of one core:');
  console.table(rows);
} finally {
  await browser.close();
  server.close();
}
