// The page in a real browser: Debian's Chromium, headless, driven by
// playwright-core. The page is served from build/web/ (scripts/build-web) by a
// small server on the loopback address; what it shows and plays is held
// against the native program's own computation (web_reference, from the
// Release build).
//
// Every test runs on both builds of the page: the SIMD build, which Chromium
// loads, and the plain build, which the page loads where WebAssembly SIMD is
// missing (made so here by an init script that fails the page's check).
//
// Settings (environment): MORNBRAKE_WEB_DIR, the built page (build/web);
// MORNBRAKE_WEB_REFERENCE, the native helper
// (build/release/tests/web/web_reference); CHROMIUM, the browser (chromium
// on PATH).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, pageOrigin, servePage, withoutSimd } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..', '..');
const webDir = resolve(process.env.MORNBRAKE_WEB_DIR ?? join(root, 'build', 'web'));
const referenceTool = resolve(process.env.MORNBRAKE_WEB_REFERENCE ??
  join(root, 'build', 'release', 'tests', 'web', 'web_reference'));

const width = 640;
const height = 480;
const titleEndStep = 720;  // the first step at which the title draws nothing
const sampleRate = 44100;

// The native program's screen after the frames the page drew (RGB bytes).
function referenceScreen(program, steps) {
  const run = spawnSync(referenceTool, ['screen', program], {
    input: steps.join(' '), maxBuffer: 1 << 24,
  });
  assert.equal(run.status, 0, `web_reference screen ${program}: ${run.stderr}`);
  assert.equal(run.stdout.length, width * height * 3);
  return run.stdout;
}

// The native synthesizer's first `frames` frames as the player plays them,
// converted as the page hands them to Web Audio: value / 32768.
function referenceSound(frames, song) {
  const run = spawnSync(referenceTool, ['sound', String(frames), ...(song ? [song] : [])], { maxBuffer: 1 << 26 });
  assert.equal(run.status, 0, `web_reference sound: ${run.stderr}`);
  const values = new Int16Array(run.stdout.buffer, run.stdout.byteOffset, run.stdout.length / 2);
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  for (let i = 0; i < frames; ++i) {
    left[i] = values[2 * i] / 32768;
    right[i] = values[2 * i + 1] / 32768;
  }
  return { left, right };
}

// Everything the audio callback gave Web Audio, held against the native
// synthesizer's render of the song from its first sample (the built-in song,
// or the song file given); returns the frames compared.
async function checkPlayedSound(page, leastFrames, songFile) {
  const played = await page.evaluate(() => {
    const sound = window.mornbrake.played();
    const text = (samples) => {
      const bytes = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
      let out = '';
      for (let i = 0; i < bytes.length; i += 0x8000) out += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(out);
    };
    return sound && {
      frames: sound.frames, underrunFrames: sound.underrunFrames,
      left: text(sound.left), right: text(sound.right),
    };
  });
  assert.ok(played, 'the page has a sound device');
  assert.ok(played.frames >= leastFrames, `only ${played.frames} frames played`);
  assert.equal(played.underrunFrames, 0, 'the buffers never ran dry');
  const floats = (text) => {
    const bytes = Buffer.from(text, 'base64');
    return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
  };
  const song = referenceSound(played.frames, songFile);
  for (const [name, got, want] of [['left', floats(played.left), song.left], ['right', floats(played.right), song.right]]) {
    const at = got.findIndex((value, i) => value !== want[i]);
    assert.equal(at, -1, `${name} differs first at frame ${at}: ${got[at]} against ${want[at]}`);
  }
  return played.frames;
}

// What the canvas holds and the steps of every frame drawn, taken together
// between two animation frames.
async function snapshot(page) {
  const taken = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return {
      steps: window.mornbrake.frameSteps(),
      framesDrawn: window.mornbrake.framesDrawn,
      step: window.mornbrake.step,
      rgba: btoa(text),
    };
  });
  taken.rgba = Buffer.from(taken.rgba, 'base64');
  return taken;
}

// Pixels where the canvas and the native screen differ, and the first one.
function compareScreens(rgba, rgb) {
  let differing = 0;
  let first = null;
  for (let p = 0; p < width * height; ++p) {
    const same = rgba[4 * p] === rgb[3 * p] && rgba[4 * p + 1] === rgb[3 * p + 1] &&
      rgba[4 * p + 2] === rgb[3 * p + 2] && rgba[4 * p + 3] === 255;
    if (!same) {
      differing += 1;
      if (first === null) {
        first = `(${p % width}, ${Math.floor(p / width)}): canvas ${Array.from(rgba.subarray(4 * p, 4 * p + 4))}` +
          ` native ${Array.from(rgb.subarray(3 * p, 3 * p + 3))}`;
      }
    }
  }
  return { differing, first };
}

function litPixels(rgb, firstRow, lastRow) {
  let lit = 0;
  for (let p = firstRow * width; p <= lastRow * width + width - 1; ++p) {
    if (rgb[3 * p] !== 0 || rgb[3 * p + 1] !== 0 || rgb[3 * p + 2] !== 0) lit += 1;
  }
  return lit;
}

function droppedSteps(steps) {
  return steps.slice(1).reduce((sum, n) => sum + (n > 1 ? n - 1 : 0), 0);
}

let server;
let browser;
let origin;

before(async () => {
  assert.ok(existsSync(join(webDir, 'mornbrake.wasm')), `no page in ${webDir}: run scripts/build-web`);
  assert.ok(existsSync(referenceTool), `no ${referenceTool}: build the Release build`);
  server = await servePage(webDir);
  origin = pageOrigin(server);
  browser = await launchChromium();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// Given to page.addInitScript: window.audioNodesMade lists the sound nodes
// the page makes that play on their own (a script processor, a worklet).
function countAudioNodes() {
  window.audioNodesMade = [];
  const made = (name) => window.audioNodesMade.push(name);
  const scriptProcessor = AudioContext.prototype.createScriptProcessor;
  AudioContext.prototype.createScriptProcessor = function (...args) {
    made('ScriptProcessorNode');
    return scriptProcessor.apply(this, args);
  };
  const Worklet = window.AudioWorkletNode;
  window.AudioWorkletNode = class extends Worklet {
    constructor(...args) {
      super(...args);
      made('AudioWorkletNode');
    }
  };
}

async function openPage(build, path, prepare) {
  const context = await browser.newContext({ viewport: { width: 800, height: 640 } });
  const page = await context.newPage();
  const console = [];
  page.on('console', (message) => console.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => console.push(`error: ${error.message}`));
  if (build === 'plain') await page.addInitScript(withoutSimd);
  if (prepare) await page.addInitScript(prepare);
  await page.goto(origin + path);
  return { context, page, console };
}

for (const build of ['simd', 'plain']) {

  test(`${build}: the demo plays the title and ends its last frame exactly as the native program draws it`, { timeout: 60000 }, async (t) => {
    const { context, page, console } = await openPage(build, '/');
    try {
      await page.waitForFunction(() => window.mornbrake.started);
      const screen = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const style = getComputedStyle(canvas);
        return {
          width: canvas.width, height: canvas.height, rendering: style.imageRendering,
          fit: style.objectFit, visibility: style.visibility, title: document.title,
          link: document.getElementById('other-page').getAttribute('href'),
          build: window.mornbrake.build,
        };
      });
      assert.deepEqual(screen, {
        width, height, rendering: 'pixelated', fit: 'contain', visibility: 'visible',
        title: 'mornbrake', link: '?play', build,
      });

      // The title lasts 120 steps of 60 ms; then the last frame stays.
      await page.waitForFunction((end) => window.mornbrake.step >= end + 2, titleEndStep, { timeout: 20000 });
      const shot = await snapshot(page);
      assert.ok(shot.framesDrawn >= 2, `frames drawn: ${shot.framesDrawn}`);
      assert.equal(shot.steps.length, shot.framesDrawn);
      assert.equal(shot.steps[0], 0, 'the first frame comes before any step has passed');
      const native = referenceScreen('title', shot.steps);
      const { differing, first } = compareScreens(shot.rgba, native);
      assert.equal(differing, 0, `${differing} pixels differ from the native screen, first at ${first}`);
      assert.ok(litPixels(native, 60, 419) > 200000, 'the title band is drawn');
      assert.equal(litPixels(native, 0, 59) + litPixels(native, 420, 479), 0, 'the bands above and below are black');
      t.diagnostic(`${shot.framesDrawn} frames drawn up to step ${shot.step}, ${droppedSteps(shot.steps)} steps without a frame`);

      // Any key ends it with status 1, and nothing is drawn after.
      await page.keyboard.press('Space');
      await page.waitForSelector('body[data-exit-status="1"]', { timeout: 2000 });
      assert.equal(await page.textContent('#status'), 'mornbrake ended with status 1');
      const drawn = await page.evaluate(() => window.mornbrake.framesDrawn);
      await page.waitForTimeout(300);
      assert.equal(await page.evaluate(() => window.mornbrake.framesDrawn), drawn);
      assert.deepEqual(console.filter((line) => line.startsWith('error')), []);
    } finally {
      await context.close();
    }
  });

  test(`${build}: on a slowed-down processor frames are dropped, and the last title frame is still the native one for the frames drawn`, { timeout: 60000 }, async (t) => {
    const { context, page } = await openPage(build, '/');
    try {
      // Every iteration then takes longer than a step: steps pass without a frame.
      const cdp = await context.newCDPSession(page);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 40 });
      await page.waitForFunction((end) => window.mornbrake.step >= end + 2, titleEndStep, { timeout: 30000, polling: 500 });
      const shot = await snapshot(page);
      const dropped = droppedSteps(shot.steps);
      assert.ok(dropped > 0, 'no step went without a frame');
      const { differing, first } = compareScreens(shot.rgba, referenceScreen('title', shot.steps));
      assert.equal(differing, 0, `${differing} pixels differ from the native screen, first at ${first}`);
      t.diagnostic(`${shot.framesDrawn} frames drawn up to step ${shot.step}, ${dropped} steps without a frame`);
    } finally {
      await context.close();
    }
  });

  test(`${build}: a key held with Alt ends the demo during the title with status 1`, { timeout: 30000 }, async () => {
    const { context, page } = await openPage(build, '/');
    try {
      await page.waitForFunction(() => window.mornbrake.framesDrawn >= 3);
      await page.keyboard.press('Alt+KeyX');
      await page.waitForSelector('body[data-exit-status="1"]', { timeout: 2000 });
      assert.equal(await page.textContent('#status'), 'mornbrake ended with status 1');
      assert.ok(await page.evaluate(() => window.mornbrake.step) < titleEndStep);
    } finally {
      await context.close();
    }
  });

  test(`${build}: a start-up error shows its box and ends with status 0`, { timeout: 30000 }, async () => {
    // A browser whose canvas gives no 2D context: the display cannot be opened.
    const { context, page, console } = await openPage(build, '/', () => {
      HTMLCanvasElement.prototype.getContext = () => null;
    });
    try {
      await page.waitForSelector('body[data-exit-status="0"]', { timeout: 10000 });
      assert.equal(await page.textContent('#status'), 'mornbrake ended with status 0');
      const boxes = await page.$$eval('.message-box', (found) =>
        found.map((box) => [box.querySelector('.caption').textContent, box.querySelector('.text').textContent]));
      assert.deepEqual(boxes, [['mornbrake', 'unable to open window']]);
      assert.ok(console.includes('error: mornbrake: unable to open window'), console.join('\n'));
      assert.equal(await page.evaluate(() => window.mornbrake.framesDrawn), 0);
    } finally {
      await context.close();
    }
  });

  test(`${build}: the cut at ?play starts on a click, shows the sphere as native and plays the song on Web Audio`, { timeout: 90000 }, async (t) => {
    const { context, page, console } = await openPage(build, '/?play', countAudioNodes);
    try {
      await page.waitForSelector('#start button:text("click to start")', { state: 'visible' });
      assert.equal(await page.getAttribute('#other-page', 'href'), '/');
      await page.waitForTimeout(300);
      assert.equal(await page.evaluate(() => window.mornbrake.started), false, 'nothing runs before the click');

      await page.click('#start button');
      await page.waitForFunction(() => window.mornbrake.started);
      assert.equal(await page.isVisible('#start'), false);
      assert.equal(await page.evaluate(() => window.mornbrake.build), build);

      // The title, then the sphere from step 720 on.
      const sphereStep = titleEndStep + 40;
      await page.waitForFunction((step) => window.mornbrake.step >= step, sphereStep, { timeout: 30000 });
      const shot = await snapshot(page);
      const native = referenceScreen('cut', shot.steps);
      const { differing, first } = compareScreens(shot.rgba, native);
      assert.equal(differing, 0, `${differing} pixels differ from the native screen, first at ${first}`);
      const sphere = litPixels(native, 60, 419);
      assert.ok(sphere > 10000 && sphere < 200000, `the sphere alone on black: ${sphere} lit pixels`);
      t.diagnostic(`${shot.framesDrawn} frames drawn up to step ${shot.step}, ${droppedSteps(shot.steps)} steps without a frame`);

      // What the audio callback gave Web Audio: the song from its first sample.
      const played = await checkPlayedSound(page, 6 * sampleRate);
      t.diagnostic(`${(played / sampleRate).toFixed(2)} s of the song played, as the synthesizer renders it`);

      // The sound comes from an AudioWorklet, not the deprecated script processor.
      assert.deepEqual(await page.evaluate(() => window.audioNodesMade), ['AudioWorkletNode']);
      assert.deepEqual(console.filter((line) => /ScriptProcessorNode/.test(line)), []);

      // A key ends the cut as it ends the player: status 0.
      await page.keyboard.press('Enter');
      await page.waitForSelector('body[data-exit-status="0"]', { timeout: 2000 });
      assert.equal(await page.textContent('#status'), 'mornbrake ended with status 0');
      assert.deepEqual(console.filter((line) => line.startsWith('error')), []);
    } finally {
      await context.close();
    }
  });

  test(`${build}: the cut plays a song it is given at ?play&song=, as natively`, { timeout: 60000 }, async (t) => {
    const { context, page, console } = await openPage(build, '/?play&song=songs/second.txt');
    try {
      await page.waitForSelector('#start button:text("click to start")', { state: 'visible' });
      assert.equal(await page.evaluate(() => window.mornbrake.song), 'songs/second.txt');
      await page.click('#start button');
      await page.waitForFunction(() => window.mornbrake.step >= 650, null, { timeout: 30000 });
      const played = await checkPlayedSound(page, 2 * sampleRate, join(root, 'docs', 'songs', 'second.txt'));
      t.diagnostic(`${(played / sampleRate).toFixed(2)} s of docs/songs/second.txt played`);
      assert.deepEqual(console.filter((line) => line.startsWith('error')), []);
    } finally {
      await context.close();
    }
    // A song that cannot be read: the page says why and plays the built-in one.
    const broken = await openPage(build, '/?play&song=index.html');
    try {
      await broken.page.waitForSelector('#start button:text("click to start")', { state: 'visible' });
      const status = await broken.page.textContent('#status');
      assert.match(status, /^the built-in song plays instead: the song:\d+:\d+: /);
    } finally {
      await broken.context.close();
    }
  });
}
