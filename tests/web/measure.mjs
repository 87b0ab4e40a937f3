// Measures the page in headless Chromium, on both builds (the SIMD build and
// the plain one, which the page loads where a browser has no WebAssembly
// SIMD):
// - the frames drawn per second, the time the program spends in its
//   iterations (all of them, and those that drew a frame) and its sound
//   callback, and the processor time all of Chromium's processes take
//   meanwhile, for the demo and for the cut at ?play, over `seconds` seconds
//   (10 unless given);
// - in the same page, one after the other: a title frame drawn, a title frame
//   drawn and presented (the palette to RGBA, onto the canvas), and a memcpy
//   of the 1228800-byte RGBA image, each the median of five loops of at least
//   50 ms, with the ratios frame / memcpy and title / the native title frame
//   (BM_TitleSequence of effects_bench, run on this machine at the same time,
//   when it is built).
//
//   node tests/web/measure.mjs [seconds]
//
// It serves build/web/ (scripts/build-web) itself, as the browser test does;
// CHROMIUM names the browser (chromium on PATH), MORNBRAKE_EFFECTS_BENCH the
// benchmark (build/release/bench/effects_bench).
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, pageOrigin, servePage, withoutSimd } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const webDir = resolve(process.env.MORNBRAKE_WEB_DIR ?? join(here, '..', '..', 'build', 'web'));
const seconds = Number(process.argv[2] ?? 10);
const effectsBench = resolve(process.env.MORNBRAKE_EFFECTS_BENCH ??
  join(here, '..', '..', 'build', 'release', 'bench', 'effects_bench'));

const server = await servePage(webDir);
const origin = pageOrigin(server);

const browser = await launchChromium();
const cdp = await browser.newBrowserCDPSession();

async function chromiumCpuSeconds() {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  return processInfo.reduce((sum, process) => sum + process.cpuTime, 0);
}

async function openPage(build, path) {
  const page = await browser.newPage({ viewport: { width: 800, height: 640 } });
  if (build === 'plain') await page.addInitScript(withoutSimd);
  await page.goto(origin + path);
  return page;
}

async function measure(build, path, click) {
  const page = await openPage(build, path);
  if (click) await page.click('#start button');
  await page.waitForFunction(() => window.mornbrake.started);
  const reading = () => page.evaluate(() => ({
    ms: window.mornbrake.runningMs(), frames: window.mornbrake.framesDrawn,
    busy: window.mornbrake.busyMs, frameBusy: window.mornbrake.frameBusyMs,
    audio: window.mornbrake.audioBusyMs, build: window.mornbrake.build,
  }));
  const cpuBefore = await chromiumCpuSeconds();
  const before = await reading();
  await page.waitForTimeout(seconds * 1000);
  const after = await reading();
  const cpuAfter = await chromiumCpuSeconds();
  await page.close();
  const wall = (after.ms - before.ms) / 1000;
  const frames = after.frames - before.frames;
  return {
    build: after.build,
    page: path,
    framesPerSecond: (frames / wall).toFixed(2),
    programMsPerFrame: ((after.busy - before.busy) / frames).toFixed(3),
    drawingIterationMs: ((after.frameBusy - before.frameBusy) / frames).toFixed(3),
    programPercent: ((after.busy - before.busy) / 10 / wall).toFixed(1),
    soundCallbackPercent: ((after.audio - before.audio) / 10 / wall).toFixed(1),
    chromiumCpuPercent: ((cpuAfter - cpuBefore) * 100 / wall).toFixed(1),
  };
}

// The page's loops (web/page_measure.cpp), in one page: milliseconds each.
async function measureLoops(build) {
  const page = await openPage(build, '/');
  await page.waitForFunction(() => window.mornbrake.started);
  const times = await page.evaluate(() => {
    const once = (loop) => {
      let count = 1;
      for (;;) {
        const ms = window.mornbrake.measure(loop, count);
        if (ms >= 50) return ms / count;
        count *= ms > 5 ? Math.ceil(60 / ms) : 10;
      }
    };
    const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
    const runs = { title: [], frame: [], copy: [] };
    for (let round = 0; round < 5; ++round) {
      for (const loop of Object.keys(runs)) runs[loop].push(once(loop));
    }
    return { build: window.mornbrake.build, title: median(runs.title), frame: median(runs.frame), copy: median(runs.copy) };
  });
  await page.close();
  return times;
}

// The native fast title frame on this machine, in ms, or null.
function nativeTitleMs() {
  if (!existsSync(effectsBench)) return null;
  const run = spawnSync(effectsBench, ['--benchmark_filter=^BM_TitleSequence$', '--benchmark_format=json',
    '--benchmark_repetitions=5', '--benchmark_report_aggregates_only=true'], { encoding: 'utf8' });
  if (run.status !== 0) return null;
  const median = JSON.parse(run.stdout).benchmarks.find((b) => b.aggregate_name === 'median');
  const scale = { ns: 1e-6, us: 1e-3, ms: 1 }[median.time_unit];
  return median.real_time * scale;
}

const rows = [];
for (const build of ['simd', 'plain']) {
  rows.push(await measure(build, '/', false), await measure(build, '/?play', true));
}
console.table(rows);

const loops = [];
for (const build of ['simd', 'plain']) loops.push(await measureLoops(build));
const native = nativeTitleMs();
console.table(loops.map((times) => ({
  build: times.build,
  titleMs: times.title.toFixed(4),
  frameMs: times.frame.toFixed(4),
  rgbaMemcpyMs: times.copy.toFixed(4),
  frameOverMemcpy: (times.frame / times.copy).toFixed(2),
  nativeTitleMs: native === null ? 'not built' : native.toFixed(4),
  titleOverNative: native === null ? '' : (times.title / native).toFixed(2),
})));
await browser.close();
server.close();
