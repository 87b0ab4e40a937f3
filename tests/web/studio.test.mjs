// The studio in a real browser: Debian's Chromium, headless, driven by
// playwright-core, with the page served from build/web/ (scripts/build-web).
// Everything the AudioWorklet renders is recorded by the page (studio.html?
// record) and held sample for sample against a native music session that was
// given the same commands at the same frames (web_reference session); the
// downloads are held against mornbrake-tool's own files.
//
// Settings (environment): MORNBRAKE_WEB_DIR, MORNBRAKE_WEB_REFERENCE and
// CHROMIUM as for web.test.mjs; MORNBRAKE_TOOL, the native tool
// (build/release/tools/mornbrake-tool).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, launchPersistent, pageOrigin, servePage } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..', '..');
const webDir = resolve(process.env.MORNBRAKE_WEB_DIR ?? join(root, 'build', 'web'));
const referenceTool = resolve(process.env.MORNBRAKE_WEB_REFERENCE ??
  join(root, 'build', 'release', 'tests', 'web', 'web_reference'));
const nativeTool = resolve(process.env.MORNBRAKE_TOOL ?? join(root, 'build', 'release', 'tools', 'mornbrake-tool'));
const secondSong = join(root, 'docs', 'songs', 'second.txt');

const sampleRate = 44100;
const rowFrames = 7000;
const stepFrames = 16 * rowFrames;
const reportFrames = 1024;

// A song whose voice plays a note on every row, so that an edit of all its
// notes is heard from the first row boundary after it.
const everyRow = [
  'pattern 0:',
  ...Array.from({ length: 16 }, (_, row) => `  ${row} note 220`),
  'master:',
  '  0 table saw',
  '  0 cutoff 900',
  '  0 mode lowpass',
  '  0 amp-attack 0.01',
  '  0 amp-peak 0.2',
  '  0 amp-decay 0.1',
  '  0 amp-sustain 0.5',
  '  0 amp-release 0.05',
  '  0 dry 0.6',
  '  0 wet 0.2',
  ...Array.from({ length: 4 }, (_, step) => `  ${step} start 0`),
  '  end',
  '',
].join('\n');

let server;
let browser;
let origin;
let scratch;

before(async () => {
  for (const engine of ['studio-engine-simd.wasm', 'studio-engine.wasm']) {
    assert.ok(existsSync(join(webDir, engine)), `no ${engine} in ${webDir}: run scripts/build-web`);
  }
  assert.ok(existsSync(referenceTool), `no ${referenceTool}: build the Release build`);
  assert.ok(existsSync(nativeTool), `no ${nativeTool}: build the Release build`);
  server = await servePage(webDir);
  origin = pageOrigin(server);
  browser = await launchChromium();
  scratch = mkdtempSync(join(tmpdir(), 'mornbrake-studio-'));
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function openStudio(fragment = '', options = {}) {
  const context = options.context ?? await browser.newContext({
    viewport: options.viewport ?? { width: 1280, height: 720 }, acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error' && !/favicon/.test(message.location().url)) errors.push(message.text());
  });
  if (options.prepare) await page.addInitScript(...options.prepare);
  await page.goto(`${origin}/studio.html?record${fragment}`);
  await page.waitForFunction(() => window.studio && window.studio.ready, null, { timeout: 15000 });
  return { context, page, errors };
}

// Puts a text into the editor as a user would: all selected, then typed.
async function typeSong(page, text) {
  await page.evaluate(() => {
    const view = window.studio.view;
    view.focus();
    view.dispatch({ selection: { anchor: 0, head: view.state.doc.length } });
  });
  await page.keyboard.press('Delete');
  await page.keyboard.insertText(text);
  await page.waitForFunction((typed) => window.studio.readText === typed, text);
}

// Selects the n-th occurrence of `word` in the editor (0: the first).
async function selectWord(page, word, n = 0) {
  await page.evaluate(({ word, n }) => {
    const view = window.studio.view;
    const text = view.state.doc.toString();
    let at = -1;
    for (let i = 0; i <= n; ++i) at = text.indexOf(word, at + 1);
    view.focus();
    view.dispatch({ selection: { anchor: at, head: at + word.length } });
  }, { word, n });
}

async function play(page) {
  await page.getByRole('button', { name: 'Play' }).click();
  await page.waitForSelector('body[data-state="playing"]');
  await page.waitForFunction(() => window.studio.reports.length > 4);
}

async function framesRendered(page) {
  return page.evaluate(() => {
    const last = window.studio.reports.at(-1);
    return last ? last.frame + 1024 : 0;
  });
}

async function waitFrames(page, frames) {
  const target = (await framesRendered(page)) + frames;
  await page.waitForFunction((t) => {
    const last = window.studio.reports.at(-1);
    return last && last.frame + 1024 >= t;
  }, target, { timeout: 30000, polling: 50 });
}

const toBase64 = `(bytes) => {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}`;

// What the page recorded: the samples, the commands the worklet carried out
// and the songs it was given.
async function takeRecording(page) {
  const taken = await page.evaluate((encoder) => {
    const encode = eval(encoder);
    const studio = window.studio;
    const samples = studio.recording();
    const songs = {};
    for (const edit of studio.edits) songs[edit.id] = encode(edit.container);
    return {
      samples: encode(new Uint8Array(samples.buffer)),
      start: encode(studio.startContainer),
      applied: studio.applied,
      songs,
      edits: studio.edits.map(({ id, keyAt, sentAt }) => ({ id, keyAt, sentAt })),
      reports: studio.reports,
    };
  }, toBase64);
  const bytes = Buffer.from(taken.samples, 'base64');
  taken.samples = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
  return taken;
}

function writeSong(name, base64) {
  const path = join(scratch, name);
  writeFileSync(path, Buffer.from(base64, 'base64'));
  return path;
}

const seekKinds = ['seek', 'top', 'step-back', 'step-on'];

// The native session given the worklet's commands at the worklet's frames. A
// seek is answered when its way has been rendered: from its silentFrom (the
// first seek's of those that overrode one another) to its frame the worklet
// handed out silence, then it plays from where the seek at once would.
function referenceOf(taken, { withoutReplace = false, withoutLive = false } = {}) {
  const lines = [`start 1 ${writeSong('start.mbsg', taken.start)}`];
  let at = 0;
  let silent = false;
  for (const command of taken.applied) {
    if (!command.done) continue;
    if (command.silentFrom !== undefined && !silent) {
      if (command.silentFrom > at) lines.push(`render ${command.silentFrom - at}`);
      at = command.silentFrom;
      silent = true;
    }
    if (command.frame > at) lines.push(`${silent ? 'silence' : 'render'} ${command.frame - at}`);
    at = command.frame;
    if (command.superseded) continue;
    if (command.type === 'replace') {
      if (!withoutReplace) lines.push(`replace ${writeSong(`song-${command.id}.mbsg`, taken.songs[command.id])}`);
    } else if (seekKinds.includes(command.type)) {
      lines.push(`seek ${command.outcome.step} ${command.outcome.row}`);
      silent = false;
    }
    else if (command.type === 'loop') lines.push(`loop ${command.first} ${command.last}`);
    else if (command.type === 'loop-off') lines.push('loop-off');
    else if (command.type === 'pause') lines.push(`pause ${command.paused ? 1 : 0}`);
    else if (command.type === 'midi' && !withoutLive) lines.push(`midi ${command.data.map((b) => b.toString(16)).join(' ')}`);
  }
  const total = taken.samples.length / 2;
  lines.push(`${silent ? 'silence' : 'render'} ${total - at}`);
  const run = spawnSync(referenceTool, ['session'], { input: lines.join('\n') + '\n', maxBuffer: 1 << 28 });
  assert.equal(run.status, 0, `web_reference session: ${run.stderr}`);
  return new Int16Array(run.stdout.buffer, run.stdout.byteOffset, run.stdout.length / 2);
}

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

function assertSameSound(got, want, what) {
  assert.equal(got.length, want.length, `${what}: ${got.length / 2} frames against ${want.length / 2}`);
  const at = firstDifference(got, want);
  assert.equal(at, -1, `${what} differs first at frame ${at >> 1}: ${got[at]} against ${want[at]}`);
}

// The worklet rendered every quantum once, in order, one per audio quantum.
function assertContiguous(reports) {
  for (let i = 1; i < reports.length; ++i) {
    assert.equal(reports[i].frame, reports[i - 1].frame + reportFrames, `report ${i} skips or repeats frames`);
    assert.equal(reports[i].contextFrame - reports[i].frame, reports[0].contextFrame - reports[0].frame,
      `report ${i}: the audio clock and the frames rendered part`);
  }
}

test('an edit typed while the song plays is heard from the first row boundary after it reached the worklet, as a native replace', { timeout: 90000 }, async (t) => {
  const { context, page, errors } = await openStudio();
  try {
    await typeSong(page, everyRow);
    assert.equal(await page.textContent('#diagnostics'), '');
    await play(page);
    await waitFrames(page, 20000);

    // Every note of the pattern at once: all sixteen selected, then typed.
    await selectWord(page, '220');
    for (let i = 0; i < 15; ++i) await page.keyboard.press('Control+d');
    await page.keyboard.type('330');
    await page.waitForFunction(() => window.studio.applied.some((c) => c.type === 'replace'), null, { timeout: 10000 });
    await waitFrames(page, 3 * rowFrames);
    const taken = await takeRecording(page);

    assertContiguous(taken.reports);
    const replaces = taken.applied.filter((c) => c.type === 'replace');
    assert.equal(replaces.length, 1, 'one text that builds, one replacement');
    assert.ok(replaces[0].done);
    assertSameSound(taken.samples, referenceOf(taken), 'the worklet against the native session');

    // The change is heard from the first row boundary after it arrived.
    const unchanged = referenceOf(taken, { withoutReplace: true });
    const changedAt = firstDifference(taken.samples, unchanged) >> 1;
    const boundary = Math.ceil(replaces[0].frame / rowFrames) * rowFrames;
    assert.ok(changedAt >= boundary && changedAt < boundary + 64,
      `the first changed frame ${changedAt} is not at the boundary ${boundary} after frame ${replaces[0].frame}`);

    const edit = taken.edits[0];
    const arrived = (replaces[0].contextFrame) / sampleRate;
    const heard = (replaces[0].contextFrame + changedAt - replaces[0].frame) / sampleRate;
    t.diagnostic(`last key to the worklet: ${((arrived - edit.keyAt) * 1000).toFixed(0)} ms; ` +
      `to the first changed sample: ${((heard - edit.keyAt) * 1000).toFixed(0)} ms ` +
      `(the rest of the row: ${((changedAt - replaces[0].frame) / sampleRate * 1000).toFixed(0)} ms)`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a typo is marked at its line and column, the sound plays on unchanged, and fixing it replaces again', { timeout: 90000 }, async (t) => {
  const { context, page, errors } = await openStudio();
  try {
    await typeSong(page, everyRow);
    await play(page);
    await waitFrames(page, 10000);

    await selectWord(page, 'note', 3);  // line 5: "  3 note 220"
    const typedAt = Date.now();
    await page.keyboard.type('nte');
    await page.waitForSelector('.cm-lintRange-error', { timeout: 10000 });
    t.diagnostic(`the diagnostic showed ${Date.now() - typedAt} ms after the typo`);
    const marked = await page.evaluate(() => {
      const range = document.querySelector('.cm-lintRange-error');
      const view = window.studio.view;
      const at = view.posAtDOM(range);
      const line = view.state.doc.lineAt(at);
      return { text: range.textContent, line: line.number, column: at - line.from + 1,
        listed: document.getElementById('diagnostics').textContent };
    });
    assert.deepEqual({ text: marked.text, line: marked.line, column: marked.column }, { text: 'nte', line: 5, column: 5 });
    assert.match(marked.listed, /^5:5: error: unknown event 'nte'/);
    await waitFrames(page, 2 * rowFrames);
    assert.equal(await page.evaluate(() => window.studio.applied.length), 0, 'nothing was sent while it did not build');

    // Fixed, with another note: it builds again and is replaced.
    await selectWord(page, 'nte 220');
    await page.keyboard.type('note 440');
    await page.waitForFunction(() => window.studio.applied.some((c) => c.type === 'replace'), null, { timeout: 10000 });
    assert.equal(await page.textContent('#diagnostics'), '');
    await waitFrames(page, 2 * rowFrames);
    const taken = await takeRecording(page);
    assertContiguous(taken.reports);
    assert.equal(taken.applied.length, 1);
    assertSameSound(taken.samples, referenceOf(taken), 'the worklet against the native session');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('pause gives silence, a step of the step bar plays as playing through, a step loops, all as the native session', { timeout: 120000 }, async (t) => {
  const { context, page, errors } = await openStudio();
  try {
    await page.getByRole('combobox', { name: 'Example' }).selectOption('songs/second.txt');
    await page.waitForFunction(() => window.studio.view.state.doc.toString().startsWith('# "Second"'));
    await page.waitForFunction(() => document.querySelectorAll('#steps button').length === 4);
    await play(page);
    await waitFrames(page, 15000);

    await page.getByRole('button', { name: 'Pause' }).click();
    await page.waitForSelector('body[data-state="paused"]');
    await waitFrames(page, 10000);
    await page.getByRole('button', { name: 'Play' }).click();
    await waitFrames(page, 5000);

    await page.getByRole('button', { name: 'Step 2' }).click();
    await page.waitForSelector('body[data-step="2"]');
    await waitFrames(page, 20000);

    // The step under the cursor: line 17 is pattern 1's first event, which
    // steps 0 and 2 run; step 2 plays, so step 2 loops.
    await page.evaluate(() => {
      const view = window.studio.view;
      view.dispatch({ selection: { anchor: view.state.doc.line(17).from + 3 } });
    });
    await page.getByRole('button', { name: 'Loop step' }).click();
    await waitFrames(page, 2 * stepFrames + 20000);
    const steps = await page.evaluate(() => window.studio.reports.length);
    assert.equal(await page.getAttribute('body', 'data-step'), '2');
    await page.getByRole('button', { name: 'Loop step' }).click();
    await waitFrames(page, 5000);

    const taken = await takeRecording(page);
    assertContiguous(taken.reports);
    assert.deepEqual(taken.applied.map((c) => c.type), ['pause', 'pause', 'seek', 'loop', 'loop-off']);
    assertSameSound(taken.samples, referenceOf(taken), 'the worklet against the native session');

    const pause = taken.applied.find((c) => c.type === 'pause' && c.paused);
    const resume = taken.applied.find((c) => c.type === 'pause' && !c.paused);
    assert.ok(taken.samples.subarray(2 * pause.frame, 2 * resume.frame).every((v) => v === 0), 'silence while paused');
    const loop = taken.applied.find((c) => c.type === 'loop');
    assert.deepEqual([loop.first, loop.last], [2, 2]);

    // From the seek on, the song as played through from step 2.
    const seek = taken.applied.find((c) => c.type === 'seek');
    const through = spawnSync(referenceTool, ['session'], {
      input: `start 1 ${secondSong}\nrender ${2 * stepFrames}\n`, maxBuffer: 1 << 28,
    });
    const played = spawnSync(referenceTool, ['session'], {
      input: `start 1 ${secondSong}\nrender ${2 * stepFrames + (loop.frame - seek.frame)}\n`, maxBuffer: 1 << 28,
    });
    const fromTop = new Int16Array(played.stdout.buffer, played.stdout.byteOffset, played.stdout.length / 2);
    assertSameSound(taken.samples.subarray(2 * seek.frame, 2 * loop.frame), fromTop.subarray(through.stdout.length / 2),
      'the sound after the seek against playing through from step 2');
    t.diagnostic(`${steps} reports; looped step 2 from frame ${loop.frame}`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// A song of ten minutes: 236 master steps of a note on every row.
const tenMinutes = everyRow.replace(/ {2}\d+ start 0\n/g, '').replace('  end\n',
  `${Array.from({ length: 236 }, (_, step) => `  ${step} start 0\n`).join('')}  end\n`);

test('a seek across a ten-minute song renders its way a few blocks a quantum, the latest seek winning, and then plays as the seek at once', { timeout: 120000 }, async (t) => {
  const { context, page, errors } = await openStudio();
  try {
    await typeSong(page, tenMinutes);
    await page.waitForFunction(() => document.querySelectorAll('#steps button').length === 236, null, { timeout: 30000 });
    await play(page);
    await waitFrames(page, 5000);

    // Far into the song, which has not played there: the way from its top
    // takes seconds. Meanwhile another seek overrides it, and a step on
    // waits for where that one ends.
    await page.getByRole('button', { name: 'Step 230' }).click();
    await page.waitForSelector('body[data-step="230"]');
    await page.getByRole('button', { name: 'Step 120' }).click();
    await page.waitForSelector('body[data-step="120"]');
    await page.locator('header h1').click();
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => window.studio.applied.some((c) => c.type === 'step-on'), null, { timeout: 60000 });
    await page.waitForSelector('body[data-step="121"]');
    await waitFrames(page, 2 * rowFrames);
    const taken = await takeRecording(page);

    assertContiguous(taken.reports);
    assert.deepEqual(taken.applied.map((c) => [c.type, c.outcome?.step ?? c.step, c.superseded === true]),
      [['seek', 230, true], ['seek', 120, false], ['step-on', 121, false]]);
    // The sound: silence while the ways are rendered, then from each place
    // sought exactly what the native session's seek at once plays there.
    assertSameSound(taken.samples, referenceOf(taken), 'the worklet against the native session');
    for (const seek of taken.applied.filter((c) => c.work)) {
      const { blocks, quanta, most, budget } = seek.work;
      assert.ok(most <= budget, `${seek.type}: ${most} blocks in one quantum, more than ${budget}`);
      assert.equal(quanta, Math.ceil(blocks / budget), `${seek.type}: ${blocks} blocks in ${quanta} quanta`);
      assert.ok(seek.frame - seek.silentFrom >= quanta * 128);
    }
    const [, far, on] = taken.applied;
    // From the top to step 120 with no checkpoint on the way; on from a
    // checkpoint the way there took.
    assert.ok(far.work.blocks >= (120 * 16 - 40) * 5, `${far.work.blocks} blocks to step 120`);
    assert.ok(on.work.blocks <= 16 * 5 + 1, `${on.work.blocks} blocks to step 121`);
    t.diagnostic(`to step 120: ${far.work.blocks} blocks in ${far.work.quanta} quanta ` +
      `(${((far.frame - far.silentFrom) / sampleRate).toFixed(2)} s of silence from the first seek); ` +
      `step on: ${on.work.blocks} blocks in ${on.work.quanta} quanta; at most ${far.work.budget} blocks a quantum, ` +
      'where a quantum of plain play renders at most one');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the scopes are drawn only while the sound plays and they are on the screen, and only then does the worklet post its samples', { timeout: 60000 }, async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
  try {
    const page = await context.newPage();
    await page.goto(`${origin}/studio.html`);  // no recording: the samples go to the scopes only
    await page.waitForFunction(() => window.studio && window.studio.ready);
    const counts = () => page.evaluate(() => ({ drawn: window.studio.scopesDrawn, reports: window.studio.reports.length }));
    const over = async (ms) => {
      const before = await counts();
      await page.waitForTimeout(ms);
      const after = await counts();
      return { drawn: after.drawn - before.drawn, reports: after.reports - before.reports };
    };
    assert.deepEqual(await over(300), { drawn: 0, reports: 0 }, 'before Play');
    await page.getByRole('button', { name: 'Play' }).click();
    await page.waitForFunction(() => window.studio.reports.length > 4);
    const shown = await over(1000);
    assert.ok(shown.drawn > 5 && shown.reports > 20, JSON.stringify(shown));
    assert.ok(shown.drawn <= shown.reports + 1, `${shown.drawn} drawings for ${shown.reports} reports`);

    await page.setViewportSize({ width: 1280, height: 300 });
    await page.evaluate(() => { document.querySelector('aside').scrollTop = 1e6; });
    await page.waitForTimeout(200);
    const row = await page.getAttribute('body', 'data-row');
    assert.deepEqual(await over(1000), { drawn: 0, reports: 0 }, 'scrolled off');
    assert.notEqual(await page.getAttribute('body', 'data-row'), row, 'the position moves on');

    await page.evaluate(() => { document.querySelector('aside').scrollTop = 0; });
    await page.setViewportSize({ width: 1280, height: 1000 });
    await page.waitForTimeout(200);
    assert.ok((await over(500)).drawn > 0, 'on the screen again');
    await page.getByRole('button', { name: 'Pause' }).click();
    await page.waitForTimeout(200);
    assert.deepEqual(await over(500), { drawn: 0, reports: 0 }, 'paused');
  } finally {
    await context.close();
  }
});

test('with the main thread kept busy no sample is lost or repeated', { timeout: 90000 }, async (t) => {
  const { context, page, errors } = await openStudio();
  try {
    await play(page);
    for (let i = 0; i < 4; ++i) {
      await page.evaluate(() => {
        const until = performance.now() + 500;
        while (performance.now() < until) { /* the main thread does nothing else */ }
      });
      await page.waitForTimeout(50);
    }
    await waitFrames(page, 5000);
    const taken = await takeRecording(page);
    assertContiguous(taken.reports);
    assert.ok(taken.samples.length / 2 >= 2 * sampleRate, `only ${taken.samples.length / 2} frames`);
    assertSameSound(taken.samples, referenceOf(taken), 'the worklet against the native session');
    t.diagnostic(`${(taken.samples.length / 2 / sampleRate).toFixed(2)} s rendered through 2 s of a blocked main thread`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

async function downloaded(page, button) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: button }).click()]);
  return readFileSync(await download.path());
}

// The engine in both builds: the SIMD one, which Chromium loads, and the
// plain one, loaded with ?plain as a browser without WebAssembly SIMD loads
// it; each plays and renders the WAV exactly as the native session does.
for (const build of ['simd', 'plain']) {
  test(`the ${build} build of the engine plays and writes the WAV as the native session`, { timeout: 90000 }, async () => {
    const { context, page, errors } = await openStudio(build === 'plain' ? '&plain' : '');
    try {
      assert.equal(await page.evaluate(() => window.studio.engineBuild), build);
      await page.getByRole('combobox', { name: 'Example' }).selectOption('songs/second.txt');
      await page.waitForFunction(() => window.studio.view.state.doc.toString().startsWith('# "Second"'));
      await page.getByRole('textbox', { name: 'WAV length in seconds' }).fill('2.5');
      const wav = join(scratch, `second-${build}.wav`);
      const audio = spawnSync(nativeTool, ['audio', '-q', '--song', secondSong, '--seconds', '2.5', '-o', wav]);
      assert.equal(audio.status, 0, String(audio.stderr));
      assert.deepEqual(await downloaded(page, 'Download WAV'), readFileSync(wav), 'the WAV');
      await play(page);
      await waitFrames(page, 2 * sampleRate);
      const taken = await takeRecording(page);
      assertSameSound(taken.samples, referenceOf(taken), `the ${build} build's sound`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}

test('the downloads are the native tool\'s files byte for byte, and a share link carries the song exactly', { timeout: 90000 }, async () => {
  const { context, page, errors } = await openStudio();
  try {
    await page.getByRole('combobox', { name: 'Example' }).selectOption('songs/second.txt');
    await page.waitForFunction(() => window.studio.view.state.doc.toString().startsWith('# "Second"'));
    assert.deepEqual(await downloaded(page, 'Download text'), readFileSync(secondSong));

    const mbsg = join(scratch, 'second.mbsg');
    const build = spawnSync(nativeTool, ['song', 'build', secondSong, '-o', mbsg]);
    assert.equal(build.status, 0, String(build.stderr));
    assert.deepEqual(await downloaded(page, 'Download .mbsg'), readFileSync(mbsg));

    for (const seconds of ['2.5', '1']) {
      await page.getByRole('textbox', { name: 'WAV length in seconds' }).fill(seconds);
      const wav = join(scratch, 'second.wav');
      const audio = spawnSync(nativeTool, ['audio', '-q', '--song', secondSong, '--seconds', seconds, '-o', wav]);
      assert.equal(audio.status, 0, String(audio.stderr));
      assert.deepEqual(await downloaded(page, 'Download WAV'), readFileSync(wav), `a WAV of ${seconds} s`);
    }

    await page.getByRole('button', { name: 'Share' }).click();
    await page.waitForFunction(() => document.getElementById('share-link').value !== '');  // compressed a moment later
    const link = await page.inputValue('#share-link');
    assert.match(link, /\/studio\.html#s=[A-Za-z0-9_-]+$/);
    const shared = await openStudio('#s=' + link.split('#s=')[1]);
    try {
      const text = await shared.page.evaluate(() => window.studio.view.state.doc.toString());
      const container = await shared.page.evaluate((encoder) => eval(encoder)(window.studio.lastGood), toBase64);
      assert.deepEqual(Buffer.from(container, 'base64'), readFileSync(mbsg));
      assert.equal(await shared.page.textContent('#message'), '');
      assert.match(text, /pattern 3:/);
    } finally {
      await shared.context.close();
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a link with a broken or hostile fragment shows one message and opens the built-in song', { timeout: 90000 }, async () => {
  const builtin = join(scratch, 'builtin.mbsg');
  assert.equal(spawnSync(nativeTool, ['song', 'export', builtin]).status, 0);
  const container = readFileSync(builtin);
  const wrongOffsets = Buffer.from(container);
  wrongOffsets.writeUInt32LE(0x7fffffff, 5);  // the first pattern far past the track data
  const cases = [
    ['not base64', '#s=not*base64!', /not base64url/],
    ['wrong offsets', '#s=' + wrongOffsets.toString('base64url'), /song\.mbsg: /],
    ['10 MB', '', /too long for a song/, (big) => history.replaceState(null, '', '#s=' + 'A'.repeat(big)), 10 * 1024 * 1024],
  ];
  for (const [what, fragment, reason, prepare, argument] of cases) {
    const opened = await openStudio(fragment, { prepare: prepare && [prepare, argument] });
    try {
      const message = await opened.page.textContent('#message');
      assert.match(message, /^the link's song cannot be opened \(.*\); the built-in song opens instead$/, what);
      assert.match(message, reason, what);
      const got = await opened.page.evaluate((encoder) => eval(encoder)(window.studio.lastGood), toBase64);
      assert.deepEqual(Buffer.from(got, 'base64'), container, `${what}: the built-in song`);
      assert.deepEqual(opened.errors, [], what);
    } finally {
      await opened.context.close();
    }
  }
});

test('every control is found by its name and reached by the keyboard', { timeout: 60000 }, async () => {
  const { context, page } = await openStudio();
  try {
    const names = ['Play', 'Restart', 'Previous step', 'Next step', 'Loop step', 'Open', 'Download text',
      'Download .mbsg', 'Download WAV', 'Share'];
    for (const name of names) assert.equal(await page.getByRole('button', { name, exact: true }).count(), 1, name);
    assert.equal(await page.getByRole('link', { name: 'the demo' }).getAttribute('href'), 'index.html');
    // Enter on a focused button presses it; Tab goes on to the next control.
    await page.getByRole('button', { name: 'Play' }).focus();
    await page.keyboard.press('Enter');
    await page.waitForSelector('body[data-state="playing"]');
    await page.keyboard.press('Enter');
    await page.waitForSelector('body[data-state="paused"]');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Restart');
  } finally {
    await context.close();
  }
});

test('the playing row\'s lines are marked, and Previous step and Next step move by master steps', { timeout: 90000 }, async () => {
  const { context, page, errors } = await openStudio();
  try {
    await typeSong(page, everyRow);
    await play(page);
    // Each row of pattern 0 runs one line, "  ROW note 220" (line ROW + 2);
    // row 0 also runs the master step's lines.
    const seen = new Set();
    while (seen.size < 6) {
      const marked = await page.evaluate(() => ({
        step: Number(document.body.dataset.step),
        row: Number(document.body.dataset.row),
        lines: [...document.querySelectorAll('.cm-playing')].map((line) => line.textContent),
      }));
      if (marked.step < 0) continue;
      const own = marked.lines.filter((line) => /^ {2}\d+ note /.test(line));
      assert.deepEqual(own, [`  ${marked.row} note 220`], JSON.stringify(marked));
      if (marked.row === 0) assert.ok(marked.lines.includes(`  ${marked.step} start 0`), JSON.stringify(marked));
      seen.add(marked.row);
      await page.waitForTimeout(60);
    }

    await page.getByRole('button', { name: 'Step 1' }).click();
    await page.waitForSelector('body[data-step="1"]');
    await page.getByRole('button', { name: 'Next step' }).click();
    await page.waitForSelector('body[data-step="2"]');
    await page.getByRole('button', { name: 'Previous step' }).click();
    await page.waitForSelector('body[data-step="1"]');
    await page.getByRole('button', { name: 'Restart' }).click();
    await page.waitForSelector('body[data-step="0"]');
    const seeks = await page.evaluate(() => window.studio.applied.filter((c) => c.type === 'seek').map((c) => c.step));
    assert.deepEqual(seeks, [1, 2, 1, 0]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a song with a tempo plays, marks its rows and writes the WAV at its tempo, as the native tool', { timeout: 90000 }, async () => {
  const { context, page, errors } = await openStudio();
  try {
    const text = `tempo 150\n${everyRow}`;  // rows of 4410 frames
    await typeSong(page, text);
    const songPath = join(scratch, 'tempo.txt');
    writeFileSync(songPath, text);
    await page.getByRole('textbox', { name: 'WAV length in seconds' }).fill('2.5');
    const wav = join(scratch, 'tempo.wav');
    const audio = spawnSync(nativeTool, ['audio', '-q', '--song', songPath, '--seconds', '2.5', '-o', wav]);
    assert.equal(audio.status, 0, String(audio.stderr));
    assert.deepEqual(await downloaded(page, 'Download WAV'), readFileSync(wav), 'the WAV');
    await play(page);
    await waitFrames(page, 2 * sampleRate);
    // 2 s is 20 rows of 4410 frames: the second step is playing.
    assert.equal(await page.evaluate(() => Number(document.body.dataset.step)), 1);
    const taken = await takeRecording(page);
    assertSameSound(taken.samples, referenceOf(taken), 'the sound at the tempo');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a song opens from the file picker (a container, shown as its text) and by dropping a text on the editor', { timeout: 60000 }, async () => {
  const { context, page, errors } = await openStudio();
  try {
    const mbsg = join(scratch, 'picked.mbsg');
    assert.equal(spawnSync(nativeTool, ['song', 'build', secondSong, '-o', mbsg]).status, 0);
    const dump = spawnSync(nativeTool, ['song', 'dump', mbsg], { encoding: 'utf8' });
    assert.equal(dump.status, 0, dump.stderr);
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Open' }).click()]);
    await chooser.setFiles(mbsg);
    await page.waitForFunction((text) => window.studio.readText === text, dump.stdout, { timeout: 5000 });
    const container = await page.evaluate((encoder) => eval(encoder)(window.studio.lastGood), toBase64);
    assert.deepEqual(Buffer.from(container, 'base64'), readFileSync(mbsg));

    const dropped = await page.evaluateHandle((text) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([text], 'dropped.txt', { type: 'text/plain' }));
      return transfer;
    }, everyRow);
    await page.dispatchEvent('.cm-content', 'drop', { dataTransfer: dropped });
    await page.waitForFunction((text) => window.studio.readText === text, everyRow, { timeout: 5000 });

    // A broken container is refused with its reason, and the text stays.
    const broken = join(scratch, 'broken.mbsg');
    writeFileSync(broken, Buffer.from('MBSG\x01\x00'));
    const [again] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Open' }).click()]);
    await again.setFiles(broken);
    await page.waitForFunction(() => window.studio.message !== '');
    assert.match(await page.textContent('#message'), /^broken\.mbsg cannot be opened: song\.mbsg: /);
    assert.equal(await page.evaluate(() => window.studio.view.state.doc.toString()), everyRow);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a song that clips is warned of at the row of its first clipped sample, as the session measures it', { timeout: 60000 }, async () => {
  const { context, page, errors } = await openStudio();
  try {
    const loud = everyRow.replace('amp-peak 0.2', 'amp-peak 3');
    await typeSong(page, loud);
    await page.waitForFunction(() => window.studio.clipping, null, { timeout: 10000 });
    const warning = await page.evaluate(() => window.studio.clipping);
    const match = /^the mix clips: (\d+) samples at full scale in one pass, the first at step (\d+) row (\d+)$/.exec(warning);
    assert.ok(match, warning);

    // The native session's render of one pass and a second more, in whole blocks.
    const path = join(scratch, 'loud.txt');
    writeFileSync(path, loud);
    const frames = Math.ceil((4 * stepFrames + sampleRate) / 1400) * 1400;
    const run = spawnSync(referenceTool, ['session'], { input: `start 0 ${path}\nrender ${frames}\n`, maxBuffer: 1 << 26 });
    const samples = new Int16Array(run.stdout.buffer, run.stdout.byteOffset, run.stdout.length / 2);
    const full = samples.filter((v) => v === 32767 || v === -32768).length;
    const first = samples.findIndex((v) => v === 32767 || v === -32768) >> 1;
    assert.equal(Number(match[1]), full);
    assert.deepEqual([Number(match[2]), Number(match[3])], [Math.floor(first / stepFrames), Math.floor(first % stepFrames / rowFrames)]);
    await page.waitForSelector('.cm-lintRange-warning');
    assert.match(await page.textContent('#diagnostics'), /^\d+:1: warning: the mix clips: /);

    await typeSong(page, everyRow);
    await page.waitForFunction(() => window.studio.clipping === null);
    assert.equal(await page.textContent('#diagnostics'), '');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// The frequency a byte-code note event carries, and a MIDI note's.
function eventHz(event) {
  return new DataView(Uint8Array.from(event).buffer).getFloat32(2, true);
}
function midiHz(note) {
  return Math.fround(440 * 2 ** ((note - 69) / 12));
}

async function heardCount(page, n) {
  await page.waitForFunction((count) => window.studio.live.heard.length >= count, n, { timeout: 10000 });
}

test('the keyboard piano plays the live voice beside the song, as the native instrument, and Record writes it into the text as one undo step', { timeout: 120000 }, async () => {
  const { context, page, errors } = await openStudio();
  try {
    const before = await page.evaluate(() => window.studio.view.state.doc.toString());
    await play(page);
    await page.getByRole('button', { name: 'Piano' }).click();
    await page.getByRole('button', { name: 'Record' }).click();
    await waitFrames(page, 3000);
    await page.keyboard.down('z');
    await heardCount(page, 1);
    await waitFrames(page, 2 * rowFrames);
    await page.keyboard.down('q');  // the later note wins
    await heardCount(page, 2);
    await waitFrames(page, rowFrames);
    await page.keyboard.up('q');    // back to the note still held
    await heardCount(page, 3);
    await waitFrames(page, rowFrames);
    await page.keyboard.up('z');
    await heardCount(page, 4);
    await page.keyboard.press('Equal');
    await page.keyboard.down('z');
    await heardCount(page, 5);
    await waitFrames(page, 2 * rowFrames);
    await page.keyboard.up('z');
    await heardCount(page, 6);
    await waitFrames(page, rowFrames);
    const live = await page.evaluate(() => window.studio.live);
    assert.deepEqual(live.heard.map((h) => eventHz(h.event)),
      [midiHz(48), midiHz(60), midiHz(48), 0, midiHz(60), 0], 'z is C3, q C4, = then z C4; key up releases');
    assert.equal(live.octave, 4);
    assert.ok(live.recording);

    const taken = await takeRecording(page);
    assertContiguous(taken.reports);
    assertSameSound(taken.samples, referenceOf(taken), 'the worklet with the live voice against the native session and instrument');
    // The live voice is heard from the quantum of the first key on, the song alone before it.
    const firstKey = taken.applied.find((c) => c.type === 'midi').frame;
    assert.equal(firstDifference(taken.samples, referenceOf(taken, { withoutLive: true })) >> 1 >= firstKey, true);
    assert.ok(firstDifference(taken.samples, referenceOf(taken, { withoutLive: true })) >> 1 < firstKey + 2000,
      'the first key is heard at once');

    // Recorded: the text now holds the notes on the rows they were played.
    await page.getByRole('button', { name: 'Record' }).click();
    const after = await page.evaluate(() => window.studio.view.state.doc.toString());
    assert.notEqual(after, before);
    const added = after.split('\n').filter((line) => /^pattern (\d+):/.test(line)).length -
      before.split('\n').filter((line) => /^pattern (\d+):/.test(line)).length;
    assert.ok(added >= 1, 'new patterns for the notes played');
    const message = await page.evaluate(() => window.studio.message);
    assert.match(message, /^recorded \d+ notes?, moved to their rows by [\d.]+ ms at most/);
    // The native tool builds the text.
    const textPath = join(scratch, 'recorded.txt');
    writeFileSync(textPath, after);
    const built = spawnSync(nativeTool, ['song', 'build', textPath, '--out', join(scratch, 'recorded.mbsg')], { encoding: 'utf8' });
    assert.equal(built.status, 0, built.stderr);
    // Each note played is in the text at its nearest row.
    for (const h of live.heard) {
      const row = Math.floor((h.songFrame + rowFrames / 2) / rowFrames) % 16;
      const hz = eventHz(h.event);
      if (hz === 0) continue;
      assert.ok(after.split('\n').some((line) => {
        const m = line.match(/^ {2}(\d+) note (\S+)/);
        return m && Number(m[1]) === row && Math.fround(Number(m[2])) === hz;
      }), `a note of ${hz} Hz on row ${row}`);
    }
    // One undo step takes it all back.
    await page.evaluate(() => window.studio.view.focus());
    await page.keyboard.press('Control+z');
    assert.equal(await page.evaluate(() => window.studio.view.state.doc.toString()), before);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// ---- keeping the work

// A song with what only its text has: comments, note names, a layout.
const authored = [
  '# "Kept": a song of my own',
  'pattern 0:',
  '  0 note C3      # the tonic',
  '  4 note Eb3',
  '  8 note G3',
  '  12 note 0',
  'master:',
  '  0 table saw',
  '  0 amp-peak 0.2',
  '  0 start 0',
  '  end',
  '',
].join('\n');

async function editorText(page) {
  return page.evaluate(() => window.studio.view.state.doc.toString());
}

async function openPersistent(dir) {
  const context = await launchPersistent(dir, { viewport: { width: 1280, height: 720 } });
  return openStudio('', { context });
}

test('the work is kept: restored after a reload and after the browser is closed, and the last songs are in Recent', { timeout: 90000 }, async () => {
  const profile = mkdtempSync(join(scratch, 'profile-'));
  let opened = await openPersistent(profile);
  try {
    await typeSong(opened.page, authored);
    await opened.page.reload();
    await opened.page.waitForFunction(() => window.studio && window.studio.ready);
    assert.equal(await editorText(opened.page), authored, 'after a reload');
  } finally {
    await opened.context.close();
  }
  opened = await openPersistent(profile);
  try {
    const { page } = opened;
    assert.equal(await editorText(page), authored, 'after the browser was closed');
    // Another song opened, edited: both are in Recent, the newest first.
    await page.getByRole('combobox', { name: 'Example' }).selectOption('songs/second.txt');
    await page.waitForFunction(() => window.studio.view.state.doc.toString().startsWith('# "Second"'));
    await page.evaluate(() => {
      const view = window.studio.view;
      view.focus();
      view.dispatch({ selection: { anchor: view.state.doc.length } });
    });
    await page.keyboard.type('# more\n');
    const recent = await page.evaluate(() => [...document.querySelectorAll('#recent option')].map((o) => o.textContent));
    assert.match(recent[1], /^"Second"/);
    assert.match(recent[2], /^"Kept": a song of my own \(/);
    await page.getByRole('combobox', { name: 'Recent' }).selectOption({ index: 2 });
    assert.equal(await editorText(page), authored, 'opened from Recent');
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.context.close();
  }
});

test('leaving asks first while the text has changed since it was downloaded or shared', { timeout: 60000 }, async () => {
  const { context, page } = await openStudio();
  try {
    const dialogs = [];
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.type());
      dialog.dismiss();
    });
    await page.close({ runBeforeUnload: true });  // nothing typed: it closes
    assert.deepEqual(dialogs, []);

    const again = await context.newPage();
    again.on('dialog', (dialog) => {
      dialogs.push(dialog.type());
      dialog.dismiss();  // stays
    });
    await again.goto(`${origin}/studio.html`);
    await again.waitForFunction(() => window.studio && window.studio.ready);
    await typeSong(again, authored);
    await again.close({ runBeforeUnload: true });
    await again.waitForTimeout(500);
    assert.deepEqual(dialogs, ['beforeunload']);
    assert.equal(again.isClosed(), false);

    await downloaded(again, 'Download text');
    await again.close({ runBeforeUnload: true });
    await again.waitForEvent('close', { timeout: 5000 });
    assert.deepEqual(dialogs, ['beforeunload']);
  } finally {
    await context.close();
  }
});

async function shareLink(page) {
  await page.getByRole('button', { name: 'Share' }).click();
  await page.waitForFunction(() => document.getElementById('share-link').value !== '');
  return page.inputValue('#share-link');
}

test('a share link carries the text exactly into a fresh browser, and says Copied', { timeout: 60000 }, async () => {
  const { context, page, errors } = await openStudio();
  try {
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
    await typeSong(page, authored);
    const link = await shareLink(page);
    assert.match(link, /\/studio\.html#s=[A-Za-z0-9_-]+$/);
    await page.waitForSelector('#share-copied:text("Copied")');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
    assert.equal(new URL(page.url()).hash, '', 'the address keeps no link: a reload opens the work kept');

    const fresh = await openStudio('#s=' + link.split('#s=')[1]);
    try {
      assert.equal(await editorText(fresh.page), authored);
      assert.equal(await fresh.page.textContent('#message'), '');
      assert.deepEqual(fresh.errors, []);
    } finally {
      await fresh.context.close();
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// A stand-in for the browser's MIDI access, with one input device the test
// plays through window.standInMidi(bytes).
function standInMidi() {
  const input = { id: 'stand-in-1', name: 'Stand-in keys', type: 'input', state: 'connected', onmidimessage: null };
  const access = { inputs: new Map([[input.id, input]]), outputs: new Map(), onstatechange: null, sysexEnabled: false };
  navigator.requestMIDIAccess = () => Promise.resolve(access);
  window.standInMidi = (bytes) => input.onmidimessage && input.onmidimessage({ data: Uint8Array.from(bytes) });
}

test('Web MIDI: a device chosen plays notes and drums through the live voice, as the native instrument', { timeout: 120000 }, async () => {
  const { context, page, errors } = await openStudio('', { prepare: [standInMidi] });
  try {
    await page.waitForFunction(() => window.studio.live.device === 'Stand-in keys');
    const options = await page.$$eval('#midi-in option', (list) => list.map((o) => o.textContent));
    assert.deepEqual(options, ['none', 'Stand-in keys']);
    await play(page);
    await waitFrames(page, 5000);
    await page.evaluate(() => window.standInMidi([0x90, 64, 100]));
    await heardCount(page, 1);
    await waitFrames(page, rowFrames);
    await page.evaluate(() => window.standInMidi([0x99, 38, 100]));  // channel 10: a drum
    await heardCount(page, 2);
    await waitFrames(page, rowFrames);
    await page.evaluate(() => window.standInMidi([0x80, 64, 0]));
    await heardCount(page, 3);
    await waitFrames(page, 2 * rowFrames);
    const heard = await page.evaluate(() => window.studio.live.heard.map((h) => h.event));
    assert.equal(eventHz(heard[0]), midiHz(64));
    assert.equal(heard[1][1] >> 4, 0x9, 'a drum strike');
    assert.equal(eventHz(heard[2]), 0);
    // None chosen: nothing plays.
    await page.getByRole('combobox', { name: 'MIDI input' }).selectOption('');
    await page.evaluate(() => window.standInMidi([0x90, 70, 100]));
    await waitFrames(page, 2000);
    assert.equal(await page.evaluate(() => window.studio.live.heard.length), 3);
    const taken = await takeRecording(page);
    assertSameSound(taken.samples, referenceOf(taken), 'the worklet with MIDI notes against the native session and instrument');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a cut or changed share link is refused with its reason', { timeout: 90000 }, async () => {
  const { context, page } = await openStudio();
  let link;
  try {
    await typeSong(page, authored);
    link = (await shareLink(page)).split('#s=')[1];
  } finally {
    await context.close();
  }
  const changed = link.slice(0, 30) + (link[30] === 'A' ? 'B' : 'A') + link.slice(31);
  const cases = [
    ['3 characters cut', link.slice(0, -3), /it is cut short: it holds \d+ of its song's \d+ bytes/],
    ['10 characters cut', link.slice(0, -10), /it is cut short: it holds \d+ of its song's \d+ bytes/],
    ['its header cut', link.slice(0, 12), /it is cut short: its header is not whole/],
    ['a character changed', changed, /it was changed: its text does not match its length and checksum/],
  ];
  for (const [what, fragment, reason] of cases) {
    const opened = await openStudio('#s=' + fragment);
    try {
      const message = await opened.page.textContent('#message');
      assert.match(message, /^the link's song cannot be opened \(.*\); the built-in song opens instead$/, what);
      assert.match(message, reason, what);
      assert.deepEqual(opened.errors, [], what);
    } finally {
      await opened.context.close();
    }
  }
});

test('a link pasted into the open tab opens its song, asking first about unsaved work, which stays in Recent', { timeout: 60000 }, async () => {
  const { context, page, errors } = await openStudio();
  try {
    await typeSong(page, authored);
    const link = await shareLink(page);
    const other = authored.replace('"Kept"', '"Other"');
    await typeSong(page, other);  // not shared: unsaved
    const asked = [];
    page.once('dialog', (dialog) => {
      asked.push(dialog.message());
      dialog.dismiss();
    });
    await page.evaluate((hash) => { location.hash = hash; }, '#s=' + link.split('#s=')[1]);
    await page.waitForFunction(() => location.hash === '');
    assert.equal(asked.length, 1);
    assert.match(asked[0], /not downloaded or shared/);
    assert.equal(await editorText(page), other, 'dismissed: the work stays');

    page.once('dialog', (dialog) => dialog.accept());
    await page.evaluate((hash) => { location.hash = hash; }, '#s=' + link.split('#s=')[1] + '');
    await page.waitForFunction((text) => window.studio.view.state.doc.toString() === text, authored);
    const recent = await page.evaluate(() => [...document.querySelectorAll('#recent option')].map((o) => o.textContent));
    assert.ok(recent.some((title) => title.startsWith('"Other"')), JSON.stringify(recent));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a file that is no song is refused; a MIDI file opens as the tool imports it, and .mid downloads as the tool exports it', { timeout: 60000 }, async () => {
  const { context, page, errors } = await openStudio();
  try {
    await typeSong(page, authored);
    const png = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000', 'hex');
    const dropped = await page.evaluateHandle((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'picture.png', { type: 'image/png' }));
      return transfer;
    }, [...png]);
    await page.dispatchEvent('.cm-content', 'drop', { dataTransfer: dropped });
    await page.waitForFunction(() => window.studio.message !== '');
    assert.equal(await page.textContent('#message'),
      'picture.png cannot be opened: it is not a song (a song text, a .mbsg container or a .mid file)');
    assert.equal(await editorText(page), authored);

    const mid = join(scratch, 'second.mid');
    assert.equal(spawnSync(nativeTool, ['song', 'export', '--song', secondSong, '-o', mid, '-q']).status, 0);
    const imported = join(scratch, 'second-imported.txt');
    const run = spawnSync(nativeTool, ['song', 'import', mid, '-o', imported]);
    assert.equal(run.status, 0, String(run.stderr));
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Open' }).click()]);
    await chooser.setFiles(mid);
    await page.waitForFunction((text) => window.studio.readText === text, readFileSync(imported, 'utf8'), { timeout: 5000 });

    await page.getByRole('combobox', { name: 'Example' }).selectOption('songs/second.txt');
    await page.waitForFunction(() => window.studio.view.state.doc.toString().startsWith('# "Second"'));
    assert.deepEqual(await downloaded(page, 'Download .mid'), readFileSync(mid));

    // A file that calls itself MIDI and is none says why.
    const broken = join(scratch, 'broken.mid');
    writeFileSync(broken, Buffer.from('MThd\x00\x00\x00\x06\x00'));
    const [again] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Open' }).click()]);
    await again.setFiles(broken);
    await page.waitForFunction(() => /^broken\.mid cannot be opened: /.test(window.studio.message));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// ---- fitting the hands

async function appliedTypes(page) {
  return page.evaluate(() => window.studio.applied.map((c) => c.type));
}

test('play\'s keys: Space, the arrows, Home and L from the page, Ctrl+Enter from the editor, with their legend', { timeout: 90000 }, async () => {
  const { context, page, errors } = await openStudio();
  try {
    await page.getByRole('combobox', { name: 'Example' }).selectOption('songs/second.txt');
    await page.waitForFunction(() => document.querySelectorAll('#steps button').length === 4);
    const legend = await page.textContent('#keys-legend');
    for (const key of ['Space', '← →', 'Home', 'L', 'Ctrl+Enter']) assert.ok(legend.includes(key), legend);

    await page.locator('header h1').click();  // the focus on the page, not on a control
    await page.keyboard.press('Space');
    await page.waitForSelector('body[data-state="playing"]');
    await page.keyboard.press('ArrowRight');
    await page.waitForSelector('body[data-step="1"]');
    await page.keyboard.press('ArrowRight');
    await page.waitForSelector('body[data-step="2"]');
    await page.keyboard.press('ArrowLeft');
    await page.waitForSelector('body[data-step="1"]');
    await page.keyboard.press('l');
    await page.waitForSelector('#loop[aria-pressed="true"]');
    assert.equal(await page.textContent('#loop'), 'Loop step: on (step 1)');
    await page.keyboard.press('l');
    await page.waitForSelector('#loop[aria-pressed="false"]');
    assert.equal(await page.textContent('#loop'), 'Loop step');
    await page.keyboard.press('Home');
    await page.waitForSelector('body[data-step="0"]');
    await page.keyboard.press('Space');
    await page.waitForSelector('body[data-state="paused"]');
    await page.waitForFunction(() => window.studio.applied.length === 7);
    assert.deepEqual(await appliedTypes(page), ['step-on', 'step-on', 'step-back', 'loop-step', 'loop-step', 'top', 'pause']);

    // In the editor the keys type; Ctrl+Enter and Alt+Enter play and pause.
    const before = await editorText(page);
    await page.evaluate(() => window.studio.view.focus());
    await page.keyboard.press('Control+Enter');
    await page.waitForSelector('body[data-state="playing"]');
    await page.keyboard.press('Alt+Enter');
    await page.waitForSelector('body[data-state="paused"]');
    assert.equal(await editorText(page), before, 'Ctrl+Enter and Alt+Enter typed nothing');
    await page.keyboard.press('Space');
    assert.equal(await page.getAttribute('body', 'data-state'), 'paused');
    assert.equal((await editorText(page)).length, before.length + 1, 'Space typed a space');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the piano and the transport share the keys: notes and the transport\'s keys while the piano has them, none in the text or a field, one legend', { timeout: 90000 }, async () => {
  const { context, page, errors } = await openStudio();
  try {
    await page.getByRole('combobox', { name: 'Example' }).selectOption('songs/second.txt');
    await page.waitForFunction(() => document.querySelectorAll('#steps button').length === 4);
    assert.equal(await page.locator('#keys-legend').count(), 1);
    const legend = await page.textContent('#keys-legend');
    for (const key of ['Space', '← →', 'Home', 'L', 'Z S X D C V G B H N J M', 'Q 2 W 3 E R 5 T 6 Y 7 U', '- =']) {
      assert.ok(legend.includes(key), legend);
    }

    await page.getByRole('button', { name: 'Piano' }).click();
    await page.keyboard.press('Space');
    await page.waitForSelector('body[data-state="playing"]');
    await page.keyboard.down('q');  // a note, not a key of the transport's
    await heardCount(page, 1);
    await page.keyboard.up('q');
    await heardCount(page, 2);
    await page.keyboard.press('ArrowRight');
    await page.waitForSelector('body[data-step="1"]');
    // L is a note too while the Piano button has the keys (C# above Q's C).
    await page.keyboard.down('l');
    await heardCount(page, 3);
    await page.keyboard.up('l');
    await heardCount(page, 4);
    assert.equal(await page.getAttribute('#loop', 'aria-pressed'), 'false');
    await page.keyboard.press('Home');
    await page.waitForSelector('body[data-step="0"]');
    await page.keyboard.press('Space');
    await page.waitForSelector('body[data-state="paused"]');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'piano', 'Space did not press the Piano button');
    await page.waitForFunction(() => window.studio.applied.filter((c) => c.type !== 'midi').length === 3);
    assert.deepEqual((await appliedTypes(page)).filter((type) => type !== 'midi'),
      ['step-on', 'top', 'pause']);

    // A note held while the focus moves to the text ends when its key is let go.
    await page.keyboard.down('z');
    await heardCount(page, 5);
    await page.evaluate(() => window.studio.view.focus());
    await page.keyboard.up('z');
    await heardCount(page, 6);
    // In the text and in a field the keys type, and play nothing.
    const before = await editorText(page);
    await page.keyboard.type('zq');
    assert.equal((await editorText(page)).length, before.length + 2);
    await page.getByRole('textbox', { name: 'WAV length in seconds' }).focus();
    await page.keyboard.press('x');
    await page.waitForTimeout(300);
    const live = await page.evaluate(() => window.studio.live);
    assert.deepEqual(live.heard.map((h) => eventHz(h.event)), [midiHz(60), 0, midiHz(61), 0, midiHz(48), 0]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('before the first Play, Next, Restart and Loop start the sound where they say; Next on the last step says so', { timeout: 90000 }, async () => {
  const cases = [
    ['Next step', 'seek', '1'],
    ['Restart', 'seek', '0'],
    ['Loop step', 'loop', '0'],
  ];
  for (const [button, type, step] of cases) {
    const { context, page, errors } = await openStudio();
    try {
      await page.getByRole('button', { name: button, exact: true }).click();
      await page.waitForSelector('body[data-state="playing"]');
      await page.waitForFunction((t) => window.studio.applied.some((c) => c.type === t), type);
      await page.waitForSelector(`body[data-step="${step}"]`);
      assert.equal(await page.textContent('#play'), 'Pause', button);
      if (type === 'loop') {
        assert.equal(await page.getAttribute('#loop', 'aria-pressed'), 'true');
        assert.equal(await page.textContent('#loop'), 'Loop step: on (step 0)');
        const position = await page.evaluate(() => window.studio.applied.at(-1));
        assert.deepEqual([position.first, position.last], [0, 0]);
      }
      assert.deepEqual(errors, [], button);
    } finally {
      await context.close();
    }
  }
  const { context, page } = await openStudio();
  try {
    await typeSong(page, everyRow);
    await play(page);
    await page.getByRole('button', { name: 'Step 3' }).click();
    await page.waitForSelector('body[data-step="3"]');
    await page.getByRole('button', { name: 'Next step' }).click();
    await page.waitForFunction(() => window.studio.note === 'step 3 is the song\'s last step');
    // The seek is answered once its way is rendered; Next sent nothing.
    await page.waitForFunction(() => window.studio.applied.some((c) => c.type === 'seek'));
    await waitFrames(page, 4096);
    assert.deepEqual(await page.evaluate(() => window.studio.applied.filter((c) => c.type === 'seek').map((c) => c.step)), [3]);
  } finally {
    await context.close();
  }
});

test('the song language\'s reference lists the engine\'s events; event and note names complete; an event says what it does under the pointer', { timeout: 60000 }, async () => {
  const { context, page, errors } = await openStudio();
  try {
    const listed = spawnSync(nativeTool, ['song', 'events'], { encoding: 'utf8' });
    const names = [...listed.stdout.matchAll(/^ {2}ROW (\S+) /gm)].map((m) => m[1]);
    assert.ok(names.length > 10);
    await page.getByText('The song language').click();
    const shown = await page.$$eval('#reference tbody tr td:first-child', (cells) => cells.map((c) => c.textContent));
    assert.deepEqual(shown, names);
    assert.match(await page.textContent('#reference'), /C4 is middle C/);

    await typeSong(page, 'pattern 0:\n  0 cut');
    await page.waitForSelector('.cm-tooltip-autocomplete');
    assert.match(await page.textContent('.cm-tooltip-autocomplete'), /cutoff/);
    await page.keyboard.press('Enter');
    await page.keyboard.type(' 900\n4 note C');
    await page.waitForSelector('.cm-tooltip-autocomplete');
    assert.match(await page.textContent('.cm-tooltip-autocomplete'), /C4/);
    await page.keyboard.press('Escape');
    assert.match(await editorText(page), /^pattern 0:\n {2}0 cutoff 900\n\s*4 note C$/);

    const word = page.locator('.cm-line', { hasText: 'cutoff 900' }).getByText('cutoff');
    await word.hover();
    await page.waitForSelector('.cm-song-help');
    assert.match(await page.textContent('.cm-song-help'), /^cutoff Hz: the voice filter's cutoff$/);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the starter song is the built-in one written with note names, and builds', { timeout: 30000 }, async () => {
  const { context, page } = await openStudio();
  try {
    const text = await editorText(page);
    assert.match(text, /^# A first song: /);
    assert.match(text, /^ {2}0 note C2$/m);
    assert.doesNotMatch(text, /note \d+\.\d+/);
    assert.equal(await page.textContent('#diagnostics'), '');
    // The built-in song's rows, but for the notes' last bits.
    const path = join(scratch, 'starter.txt');
    writeFileSync(path, text);
    const dump = spawnSync(nativeTool, ['song', 'dump', '--builtin'], { encoding: 'utf8' }).stdout;
    const events = (song) => song.split('\n').filter((line) => /^ +\d+ /.test(line)).map((line) => line.replace(/note .*/, 'note'));
    assert.deepEqual(events(text), events(dump));
  } finally {
    await context.close();
  }
});

test('an edit that takes over says what plays, Restart on each edit plays it from the top, and a text that does not build marks no line', { timeout: 90000 }, async () => {
  const { context, page, errors } = await openStudio();
  try {
    await typeSong(page, everyRow);
    await play(page);
    await waitFrames(page, 20000);
    await selectWord(page, '220', 5);
    await page.keyboard.type('330');
    await page.waitForFunction(() => window.studio.applied.some((c) => c.type === 'replace'), null, { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.studio.note),
      'what you hear keeps the last song\'s voice until step 0: Restart to hear it from the top');

    await page.getByRole('checkbox', { name: 'Restart on each edit' }).check();
    await selectWord(page, '220', 6);
    await page.keyboard.type('440');
    await page.waitForFunction(() => window.studio.applied.filter((c) => c.type === 'replace').length === 2, null, { timeout: 10000 });
    await page.waitForFunction(() => window.studio.applied.at(-1).type === 'seek');
    assert.deepEqual((await appliedTypes(page)).slice(-2), ['replace', 'seek']);
    await waitFrames(page, 2 * rowFrames);
    const taken = await takeRecording(page);
    assertSameSound(taken.samples, referenceOf(taken), 'the worklet against the native session');

    await selectWord(page, 'note', 3);
    await page.keyboard.type('nte');
    await page.waitForSelector('.cm-lintRange-error', { timeout: 10000 });
    await waitFrames(page, 3 * rowFrames);
    assert.equal(await page.locator('.cm-playing').count(), 0, 'no line marked while the text does not build');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// ---- fitting the screen

test('on a phone and a tablet the editor is above the controls, wide enough to type in, and every control is inside the screen', { timeout: 90000 }, async () => {
  for (const [width, height] of [[390, 844], [768, 1024], [1366, 768], [1920, 1080]]) {
    const { context, page, errors } = await openStudio('', { viewport: { width, height } });
    const what = `${width}x${height}`;
    try {
      const editor = await page.locator('#editor').boundingBox();
      assert.ok(editor.width >= 300 && editor.height >= 200, `${what}: the editor is ${editor.width}x${editor.height}`);
      const outside = await page.evaluate((w) => [...document.querySelectorAll('button, input:not([hidden]), select, canvas, output, a')]
        .filter((element) => element.getClientRects().length)
        .map((element) => ({ name: element.id || element.textContent, box: element.getBoundingClientRect() }))
        .filter(({ box }) => box.left < 0 || box.right > w + 0.5)
        .map(({ name, box }) => `${name} ${box.left}..${box.right}`), width);
      assert.deepEqual(outside, [], what);
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), width, `${what}: nothing scrolls sideways`);
      // Every button can be scrolled to and pressed.
      await page.getByRole('button', { name: 'Share' }).scrollIntoViewIfNeeded();
      assert.ok(await page.getByRole('button', { name: 'Share' }).isVisible());
      await typeSong(page, everyRow);
      assert.deepEqual(errors, [], what);
    } finally {
      await context.close();
    }
  }
});
