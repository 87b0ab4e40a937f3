// The studio's page: the song's text in a CodeMirror editor, read and
// checked by the page's own instance of the engine a moment after the last
// key (the faults and the checker's warnings as lint at their line and
// column), each text that builds sent to the AudioWorklet as the song that
// plays from the next row, the transport, the scopes, the files and the share
// link.
//
// window.studio tells a test, or a curious reader, what is going on:
//   ready            true once the editor holds a song
//   state            'playing' or 'paused'; position {step, row, frames}
//   readText         the text read last (a moment after the last key)
//   lastGood         the container of the last text that built (Uint8Array)
//   applied          every command the worklet carried out, with its frame
//   startContainer   the song the worklet started on
//   edits            each text that built and went to the worklet: its
//                    container and the time of the last key before it
//                    (audio clock seconds)
//   recording()      with ?record in the address: every frame the worklet
//                    rendered, from its first, as interleaved Int16Array;
//   reports          the worklet's sample reports: {frame, contextFrame}
//                    (with ?record all of them, else the latest thousands)
//   clipping         the clipping warning of the last text that built, or null
//   message          the last message shown
//   instantiateEngine an engine of one's own from the compiled module (the
//                    measurement renders with it)
import { EditorView, basicSetup } from 'codemirror';
import { Decoration } from '@codemirror/view';
import { StateEffect, StateField } from '@codemirror/state';
import { StreamLanguage } from '@codemirror/language';
import { linter, lintGutter } from '@codemirror/lint';
import { blockFrames, instantiateEngine, rowFrames } from './engine.js';

const sampleRate = 44100;
const rowsPerStep = 16;
const mostRows = 16 * 256;  // a master step is a byte: at most 256 of them
const lintDelay = 200;  // ms after the last key
const mostFragment = 2 * 1024 * 1024;  // characters of #s=: far beyond any container's base64
const recording = new URLSearchParams(location.search).has('record');

const studio = {
  ready: false, state: 'paused', position: { step: -1, row: 0, frames: 0 },
  lastGood: null, applied: [], edits: [], reports: [], message: '',
  clippedSamples: 0, instantiateEngine,
  recording: () => joinRecorded(),
};
window.studio = studio;

const $ = (id) => document.getElementById(id);
let engine = null;      // the page's instance: reading, checking, the rows, the WAV
let engineModule = null;
let context = null;     // the AudioContext, made on the first Play
let node = null;        // the worklet
let analyser = null;
let view = null;
let rowLines = [];      // per row of the song that plays: its lines
let lineRows = new Map();  // line -> rows that run it
let lastKeyAt = null;   // audio clock (or page clock before there is one) of the last key
let recorded = [];
let pendingId = 0;

function say(text) {
  studio.message = text;
  $('message').textContent = text;
}

function joinRecorded() {
  const total = recorded.reduce((sum, part) => sum + part.length, 0);
  const all = new Int16Array(total);
  let at = 0;
  for (const part of recorded) {
    all.set(part, at);
    at += part.length;
  }
  return all;
}

// ---- the song text's highlighting

const labelPattern = /^(pattern\s+\d+|master)\s*:/;
const notePattern = /^[A-Ga-g][#b]?-?\d\b/;
const songLanguage = StreamLanguage.define({
  name: 'mornbrake-song',
  startState: () => ({ words: 0 }),
  token(stream, state) {
    if (stream.sol()) state.words = 0;
    if (stream.eatSpace()) return null;
    if (stream.peek() === '#') {
      stream.skipToEnd();
      return 'comment';
    }
    if (state.words === 0 && stream.match(labelPattern)) {
      state.words = 99;
      return 'heading';
    }
    state.words += 1;
    if (state.words === 1 && stream.match(/^\d+\b/)) return 'labelName';  // the row
    if (stream.match(/^0x[0-9a-fA-F]+\b/)) return 'number';
    if (stream.match(/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\b/)) return 'number';
    if (stream.match(notePattern)) return 'string';
    if (stream.match(/^[A-Za-z][\w-]*/)) {
      return state.words === 2 || stream.current() === 'end' || stream.current() === 'bytes' ? 'keyword' : 'atom';
    }
    stream.next();
    return null;
  },
  languageData: { commentTokens: { line: '#' } },
});

// ---- the playing row's lines

const setPlaying = StateEffect.define();
const playingLines = StateField.define({
  create: () => Decoration.none,
  update(marks, transaction) {
    marks = marks.map(transaction.changes);
    for (const effect of transaction.effects) {
      if (!effect.is(setPlaying)) continue;
      const doc = transaction.state.doc;
      const ranges = [];
      for (const line of [...new Set(effect.value)].sort((a, b) => a - b)) {
        if (line >= 1 && line <= doc.lines) ranges.push(Decoration.line({ class: 'cm-playing' }).range(doc.line(line).from));
      }
      marks = Decoration.set(ranges);
    }
    return marks;
  },
  provide: (field) => EditorView.decorations.from(field),
});

// ---- reading and checking what is typed

function same(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

function toDiagnostics(doc, list) {
  return list.map((d) => {
    let from = 0;
    let to = Math.min(doc.length, 1);
    if (d.line >= 1 && d.line <= doc.lines) {
      const line = doc.line(d.line);
      from = Math.min(line.to, line.from + Math.max(0, d.column - 1));
      const word = /^\S+/.exec(doc.sliceString(from, line.to));
      to = word ? from + word[0].length : line.to;
    }
    return { from, to, severity: d.error ? 'error' : 'warning', message: d.message };
  });
}

function showDiagnostics(list) {
  $('diagnostics').textContent = list.map((d) =>
    `${d.line ? `${d.line}:${d.column}: ` : ''}${d.error ? 'error' : 'warning'}: ${d.message}`).join('\n');
}

// The rows of the song that built, for the cursor in the text.
function layOutRows() {
  rowLines = engine.rowLines(mostRows);
  lineRows = new Map();
  rowLines.forEach((lines, row) => {
    for (const line of lines) {
      if (!lineRows.has(line)) lineRows.set(line, []);
      lineRows.get(line).push(row);
    }
  });
  drawStepBar(Math.max(1, Math.ceil(rowLines.length / rowsPerStep)));
}

// Reads the editor's text; a text that builds goes to the worklet. Returns
// the reading.
function build(text) {
  const read = engine.read(new TextEncoder().encode(text));
  studio.readText = text;
  showDiagnostics(read.diagnostics);
  if (read.ok) {
    layOutRows();
    if (!same(read.container, studio.lastGood)) {
      studio.lastGood = read.container;
      sendSong(read.container);
    }
  }
  return read;
}

function sendSong(container) {
  if (!node) return;
  const id = ++pendingId;
  studio.edits.push({ id, container, keyAt: lastKeyAt, sentAt: clock() });
  node.port.postMessage({ type: 'replace', container, id });
}

function clock() {
  return context ? context.currentTime : performance.now() / 1000;
}

// The clipping check of a song that built, from the checker's worker: a
// warning at the first line the row of the first clipped frame runs, or null.
let checker = null;
let checks = 0;
const waiting = new Map();
function checkClipping(container) {
  if (!checker) return Promise.resolve(null);
  const id = ++checks;
  checker.postMessage({ id, container });
  return new Promise((done) => waiting.set(id, done));
}

function clippingWarning(doc, result) {
  if (!result || result.clippedSamples === 0) return null;
  const row = Math.floor(result.firstClippedFrame / rowFrames);
  const lines = rowLines[row] || [];
  const line = doc.line(Math.min(doc.lines, Math.max(1, lines.length ? Math.min(...lines) : 1)));
  const message = `the mix clips: ${result.clippedSamples} samples at full scale in one pass, the first at ` +
    `step ${Math.floor(row / rowsPerStep)} row ${row % rowsPerStep}`;
  return { from: line.from, to: line.to, severity: 'warning', message, line: line.number };
}

const songLint = linter(async (editor) => {
  const doc = editor.state.doc;
  const read = build(doc.toString());
  const diagnostics = toDiagnostics(doc, read.diagnostics);
  if (!read.ok) return diagnostics;
  const warning = clippingWarning(doc, await checkClipping(read.container));
  if (editor.state.doc !== doc) return diagnostics;  // typed on meanwhile: the next lint says
  studio.clipping = warning ? warning.message : null;
  if (!warning) return diagnostics;
  $('diagnostics').textContent += `${$('diagnostics').textContent ? '\n' : ''}${warning.line}:1: warning: ${warning.message}`;
  return [...diagnostics, warning];
}, { delay: lintDelay });

// ---- the sound

function onWorkletMessage(event) {
  const data = event.data;
  if (data.type === 'samples') {
    studio.reports.push({ frame: data.frame, contextFrame: data.contextFrame });
    if (!recording && studio.reports.length > 2000) studio.reports.splice(0, 1000);
    if (recording) recorded.push(data.samples);
    scopeTake(data.samples);
    showPosition(data.position);
  } else if (data.type === 'applied') {
    studio.applied.push({ ...data.command, done: data.done, frame: data.frame, contextFrame: data.contextFrame });
    showPosition(data.position);
  }
}

async function makeSound() {
  context = new AudioContext({ sampleRate });
  await context.audioWorklet.addModule('studio-worklet.js');
  node = new AudioWorkletNode(context, 'mornbrake-studio', {
    numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
    processorOptions: { module: engineModule, container: studio.lastGood, looping: true },
  });
  studio.startContainer = studio.lastGood;
  node.port.onmessage = onWorkletMessage;
  analyser = context.createAnalyser();
  analyser.fftSize = 2048;
  node.connect(analyser);
  analyser.connect(context.destination);
  studio.startedAtContextFrame = Math.round(context.currentTime * sampleRate);
}

function command(message) {
  if (node) node.port.postMessage(message);
}

let starting = false;
async function playOrPause() {
  if (starting) return;  // the first press is still making the sound
  if (!context) {
    studio.state = 'playing';
    starting = true;
    try {
      await makeSound();
    } catch (error) {
      say(`the studio cannot play in this browser: ${error}`);
      studio.state = 'paused';
      context = null;
      node = null;
    } finally {
      starting = false;
    }
  } else if (studio.state === 'playing') {
    studio.state = 'paused';
    command({ type: 'pause', paused: true });
  } else {
    studio.state = 'playing';
    if (context.state !== 'running') await context.resume();
    command({ type: 'pause', paused: false });
  }
  document.body.dataset.state = studio.state;
  $('play').textContent = studio.state === 'playing' ? 'Pause' : 'Play';
}

function stepCount() {
  return Math.max(1, Math.ceil(rowLines.length / rowsPerStep));
}

function seek(step) {
  const last = stepCount() - 1;
  command({ type: 'seek', step: Math.max(0, Math.min(last, step)), row: 0 });
}

// The step under the cursor: the one playing when the cursor's line runs in
// it, else the first that runs it; the one playing when it runs in none.
function stepUnderCursor() {
  const line = view.state.doc.lineAt(view.state.selection.main.head).number;
  const rows = lineRows.get(line);
  const playing = Math.max(0, studio.position.step);
  if (!rows) return playing;
  const steps = rows.map((row) => Math.floor(row / rowsPerStep));
  return steps.includes(playing) ? playing : steps[0];
}

function toggleLoop() {
  const button = $('loop');
  if (button.getAttribute('aria-pressed') === 'true') {
    command({ type: 'loop-off' });
    button.setAttribute('aria-pressed', 'false');
    button.textContent = 'Loop step';
  } else {
    const step = stepUnderCursor();
    command({ type: 'loop', first: step, last: step });
    button.setAttribute('aria-pressed', 'true');
    button.textContent = 'Loop step';
    button.title = `looping step ${step}`;
  }
}

let shownRow = null;
function showPosition(position) {
  studio.position = position;
  document.body.dataset.step = String(position.step);
  document.body.dataset.row = String(position.row);
  const key = `${position.step}:${position.row}`;
  if (key === shownRow) return;
  shownRow = key;
  $('position').textContent = position.step < 0 ? 'step – row –' : `step ${position.step} row ${position.row}`;
  for (const button of $('steps').children) {
    button.classList.toggle('playing', Number(button.dataset.step) === position.step);
  }
  const lines = position.step < 0 ? [] : rowLines[position.step * rowsPerStep + position.row] || [];
  view.dispatch({ effects: setPlaying.of(lines) });
}

function drawStepBar(steps) {
  const bar = $('steps');
  if (bar.children.length === steps) return;
  bar.replaceChildren();
  for (let s = 0; s < steps; ++s) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = String(s);
    button.dataset.step = String(s);
    button.setAttribute('aria-label', `Step ${s}`);
    button.addEventListener('click', () => seek(s));
    bar.append(button);
  }
}

// ---- the scopes: the last frames the worklet reported, and the analyser

const scopeFrames = 4096;
const scopeRing = new Int16Array(2 * scopeFrames);
let scopeAt = 0;
let clipUntil = 0;

function scopeTake(samples) {
  let clipped = 0;
  for (let i = 0; i < samples.length; ++i) {
    scopeRing[scopeAt] = samples[i];
    scopeAt = (scopeAt + 1) % scopeRing.length;
    if (samples[i] === 32767 || samples[i] === -32768) clipped += 1;
  }
  if (clipped) {
    studio.clippedSamples += clipped;
    clipUntil = performance.now() + 1000;
    $('clipping').textContent = `clipping: ${studio.clippedSamples} samples at full scale`;
  }
}

function drawScopes() {
  const scope = $('scope').getContext('2d');
  const { width, height } = scope.canvas;
  scope.fillStyle = '#000';
  scope.fillRect(0, 0, width, height);
  for (const [channel, colour] of [[0, '#6cf'], [1, '#fc6']]) {
    scope.strokeStyle = colour;
    scope.beginPath();
    for (let x = 0; x < width; ++x) {
      const frame = Math.floor(x * scopeFrames / width);
      const value = scopeRing[(scopeAt + 2 * frame + channel) % scopeRing.length];
      const y = height / 2 - value / 32768 * height / 2;
      if (x === 0) scope.moveTo(x, y); else scope.lineTo(x, y);
    }
    scope.stroke();
  }
  const spectrum = $('spectrum').getContext('2d');
  spectrum.fillStyle = '#000';
  spectrum.fillRect(0, 0, width, height);
  if (analyser) {
    const bins = new Uint8Array(analyser.frequencyBinCount);
    analyser.getByteFrequencyData(bins);
    spectrum.fillStyle = '#8d8';
    for (let x = 0; x < width; ++x) {
      // A logarithmic frequency axis from about 20 Hz.
      const bin = Math.min(bins.length - 1, Math.floor(Math.pow(bins.length, x / width)));
      const h = bins[bin] / 255 * height;
      spectrum.fillRect(x, height - h, 1, h);
    }
  }
  const meter = $('meter').getContext('2d');
  meter.fillStyle = '#000';
  meter.fillRect(0, 0, width, 24);
  for (const channel of [0, 1]) {
    let peak = 0;
    for (let f = scopeFrames - 1024; f < scopeFrames; ++f) {
      peak = Math.max(peak, Math.abs(scopeRing[(scopeAt + 2 * f + channel) % scopeRing.length]));
    }
    meter.fillStyle = peak >= 32767 ? '#f33' : peak > 26000 ? '#fc3' : '#3c3';
    meter.fillRect(0, channel * 12 + 1, peak / 32768 * (width - 30), 10);
  }
  meter.fillStyle = performance.now() < clipUntil ? '#f33' : '#411';
  meter.fillRect(width - 26, 1, 24, 22);
  requestAnimationFrame(drawScopes);
}

// ---- files

function setText(text) {
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
}

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// Bytes opened from a file: a container is shown as its text.
function openBytes(bytes, name) {
  const container = /\.mbsg$/i.test(name) || (bytes.length >= 4 && String.fromCharCode(...bytes.subarray(0, 4)) === 'MBSG');
  if (!container) {
    setText(new TextDecoder().decode(bytes));
    say('');
    return;
  }
  const read = engine.read(bytes, true);
  if (!read.ok) {
    say(`${name} cannot be opened: ${read.error}`);
    return;
  }
  setText(engine.songText());
  say('');
}

async function openFile(file) {
  if (file.size > 64 * 1024 * 1024) {
    say(`${file.name} cannot be opened: too long for a song`);
    return;
  }
  openBytes(new Uint8Array(await file.arrayBuffer()), file.name);
}

// The text's container, or null (and the reason shown) when it does not build.
function currentContainer() {
  const read = engine.read(new TextEncoder().encode(view.state.doc.toString()));
  if (!read.ok) say(`the text does not build: ${read.error}`);
  return read.ok ? read.container : null;
}

// Seconds as typed into whole blocks of 5600 bytes, rounded up, as
// `mornbrake-tool audio --seconds` counts them.
function secondsToBlocks(text) {
  const match = /^(\d+)(?:\.(\d{0,18}))?$/.exec(text.trim());
  if (!match) return null;
  const decimals = match[2] || '';
  const whole = BigInt(match[1] + decimals);
  const scale = 10n ** BigInt(decimals.length);
  const bytes = whole * 176400n;
  const perBlock = scale * BigInt(blockFrames * 4);
  const blocks = (bytes + perBlock - 1n) / perBlock;
  return blocks >= 1n && blocks <= 18900n ? Number(blocks) : null;
}

function downloadWav() {
  const blocks = secondsToBlocks($('wav-seconds').value);
  if (blocks === null) {
    say('the WAV length must be a number of seconds from more than 0 to 600, such as 10 or 2.5');
    return;
  }
  if (!currentContainer()) return;
  const wav = engine.wav(blocks);
  if (!wav) {
    say('the WAV cannot be made: out of memory');
    return;
  }
  download(wav, 'song.wav', 'audio/wav');
}

// ---- share links: #s= and the container in base64url

function toBase64url(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const plain = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - text.length % 4) % 4));
  const bytes = new Uint8Array(plain.length);
  for (let i = 0; i < plain.length; ++i) bytes[i] = plain.charCodeAt(i);
  return bytes;
}

// The song a link carries, as text; null, with the reason shown, when it
// carries none that can be read.
function songFromFragment() {
  const fragment = location.hash;
  if (!fragment.startsWith('#s=')) return null;
  const encoded = fragment.slice(3);
  let reason = null;
  let bytes = null;
  if (encoded.length > mostFragment) reason = `it is ${encoded.length} characters long, too long for a song`;
  else if (!(bytes = fromBase64url(encoded))) reason = 'it is not base64url';
  if (!reason) {
    const read = engine.read(bytes, true);
    if (read.ok) return engine.songText();
    reason = read.error;
  }
  say(`the link's song cannot be opened (${reason}); the built-in song opens instead`);
  return null;
}

async function share() {
  const container = currentContainer();
  if (!container) return;
  const link = `${location.origin}${location.pathname}#s=${toBase64url(container)}`;
  history.replaceState(null, '', link);
  $('share-link').value = link;
  try {
    await navigator.clipboard.writeText(link);
    say('');
    $('share-link').setAttribute('data-copied', 'true');
  } catch {
    $('share-link').select();  // the browser would not copy: the link is there to copy by hand
  }
}

// ---- start-up

function builtinText() {
  engine.readBuiltin();
  return engine.songText();
}

function wire() {
  $('play').addEventListener('click', playOrPause);
  $('restart').addEventListener('click', () => command({ type: 'seek', step: 0, row: 0 }));
  $('previous').addEventListener('click', () => seek(studio.position.step - 1));
  $('next').addEventListener('click', () => seek(studio.position.step + 1));
  $('loop').addEventListener('click', toggleLoop);
  $('open').addEventListener('click', () => $('open-file').click());
  $('open-file').addEventListener('change', (event) => {
    const [file] = event.target.files;
    if (file) openFile(file);
    event.target.value = '';
  });
  $('example').addEventListener('change', async (event) => {
    const choice = event.target.value;
    event.target.value = '';
    if (choice === 'builtin') {
      setText(builtinText());
    } else if (choice) {
      const response = await fetch(choice);
      if (response.ok) setText(await response.text());
      else say(`${choice}: ${response.status} ${response.statusText}`);
    }
  });
  $('download-text').addEventListener('click', () => download(view.state.doc.toString(), 'song.txt', 'text/plain'));
  $('download-mbsg').addEventListener('click', () => {
    const container = currentContainer();
    if (container) download(container, 'song.mbsg', 'application/octet-stream');
  });
  $('download-wav').addEventListener('click', downloadWav);
  $('share').addEventListener('click', share);
  wireDropping();
}

// A file dropped anywhere on the page opens as the song; on the editor in
// place of CodeMirror's own dropping, which would insert it where it fell.
const carriesFiles = (event) => event.dataTransfer && event.dataTransfer.types.includes('Files');
const fileDropping = EditorView.domEventHandlers({
  dragover: carriesFiles,
  drop: carriesFiles,  // the page's own handler below opens it
});

function wireDropping() {
  const editor = $('editor');
  document.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    editor.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => editor.classList.remove('dropping'));
  document.addEventListener('drop', (event) => {
    editor.classList.remove('dropping');
    if (!carriesFiles(event)) return;
    event.preventDefault();
    const [file] = event.dataTransfer.files;
    if (file) openFile(file);
  });
}

async function start() {
  try {
    engineModule = await WebAssembly.compileStreaming(fetch('studio-engine.wasm'));
  } catch (error) {
    say(`the studio cannot run in this browser: ${error}`);
    return;
  }
  engine = instantiateEngine(engineModule);
  checker = new Worker('studio-checker.js', { type: 'module' });
  checker.onmessage = (event) => {
    const done = waiting.get(event.data.id);
    waiting.delete(event.data.id);
    if (done) done(event.data);
  };
  checker.postMessage({ module: engineModule });
  const text = songFromFragment() ?? builtinText();
  view = new EditorView({
    doc: text,
    parent: $('editor'),
    extensions: [
      basicSetup, songLanguage, songLint, lintGutter(), playingLines, fileDropping,
      EditorView.updateListener.of((update) => {
        if (update.docChanged) lastKeyAt = clock();
      }),
    ],
  });
  build(text);  // at once, so that Play has the song before the first lint
  wire();
  requestAnimationFrame(drawScopes);
  studio.view = view;
  studio.ready = true;
}

start();
