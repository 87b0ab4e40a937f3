// Measures the page in headless Chromium: the frames drawn per second, the
// time the program spends in its iterations and its sound callback, and the
// processor time all of Chromium's processes take meanwhile, for the demo and
// for the cut at ?play, over `seconds` seconds (10 unless given).
//
//   node tests/web/measure.mjs [seconds]
//
// It serves build/web/ (scripts/build-web) itself, as the browser test does;
// CHROMIUM names the browser (chromium on PATH).
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, pageOrigin, servePage } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const webDir = resolve(process.env.MORNBRAKE_WEB_DIR ?? join(here, '..', '..', 'build', 'web'));
const seconds = Number(process.argv[2] ?? 10);

const server = await servePage(webDir);
const origin = pageOrigin(server);

const browser = await launchChromium();
const cdp = await browser.newBrowserCDPSession();

async function chromiumCpuSeconds() {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  return processInfo.reduce((sum, process) => sum + process.cpuTime, 0);
}

async function measure(path, click) {
  const page = await browser.newPage({ viewport: { width: 800, height: 640 } });
  await page.goto(origin + path);
  if (click) await page.click('#start button');
  await page.waitForFunction(() => window.mornbrake.started);
  const cpuBefore = await chromiumCpuSeconds();
  const before = await page.evaluate(() => ({
    ms: window.mornbrake.runningMs(), frames: window.mornbrake.framesDrawn,
    busy: window.mornbrake.busyMs, audio: window.mornbrake.audioBusyMs,
  }));
  await page.waitForTimeout(seconds * 1000);
  const after = await page.evaluate(() => ({
    ms: window.mornbrake.runningMs(), frames: window.mornbrake.framesDrawn,
    busy: window.mornbrake.busyMs, audio: window.mornbrake.audioBusyMs,
  }));
  const cpuAfter = await chromiumCpuSeconds();
  await page.close();
  const wall = (after.ms - before.ms) / 1000;
  const frames = after.frames - before.frames;
  return {
    page: path,
    framesPerSecond: (frames / wall).toFixed(2),
    programMsPerFrame: ((after.busy - before.busy) / frames).toFixed(2),
    programPercent: ((after.busy - before.busy) / 10 / wall).toFixed(1),
    soundCallbackPercent: ((after.audio - before.audio) / 10 / wall).toFixed(1),
    chromiumCpuPercent: ((cpuAfter - cpuBefore) * 100 / wall).toFixed(1),
  };
}

console.table([await measure('/', false), await measure('/?play', true)]);
await browser.close();
server.close();
