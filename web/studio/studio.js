// The studio's page, its main: compiles the engine (studio-engine-simd.wasm,
// or studio-engine.wasm without WebAssembly SIMD or with ?plain: engine.js),
// makes the page's own instance of it and wires the parts together: the
// editor (editor.js: the text, its lint and the playing row's marks), the
// transport (transport.js: the AudioWorklet and its commands), the scopes
// (scopes.js), the files (files.js: opening, downloads, share links), the
// keeping of the work (storage.js), the keys (keys.js), the song language's
// help (help.js) and live play (piano.js: the keyboard piano, Web MIDI,
// Record). The song opened first is the one the address's link carries (the
// work kept stays in Recent), else the work kept, else the starter song (the
// built-in one, its notes as note names).
//
// window.studio tells a test, or a curious reader, what is going on:
//   ready            true once the editor holds a song
//   state            'playing' or 'paused'; position {step, row, frames}
//   readText         the text read last (a moment after the last key)
//   lastGood         the container of the last text that built (Uint8Array)
//   applied          every command the worklet carried out, with its frame
//                    (a seek's: where its sound begins, with silentFrom,
//                    superseded and work as the worklet answers them)
//   startContainer   the song the worklet started on
//   edits            each text that built and went to the worklet: its
//                    container and the time of the last key before it
//                    (audio clock seconds)
//   recording()      with ?record in the address: every frame the worklet
//                    rendered, from its first, as interleaved Int16Array;
//   reports          the worklet's sample reports: {frame, contextFrame}
//                    (with ?record all of them, else the latest thousands)
//   clipping         the clipping warning of the last text that built, or null
//   message          the last message shown (a fault); note: the last note
//   scopesDrawn      the times the scopes were drawn
//   view             the editor's EditorView
//   live             the live piano's state (piano.js)
//   instantiateEngine an engine of one's own from the compiled module (the
//                    measurement renders with it)
//   engineBuild      'simd' or 'plain': the engine's build that was loaded
import { engineBuild, engineFiles, instantiateEngine } from './engine.js';
import { createEditor } from './editor.js';
import { builtinText, fileDropping, songFromFragment, wireFiles } from './files.js';
import { createHelp, starterText } from './help.js';
import { createKeys } from './keys.js';
import { createPiano } from './piano.js';
import { createScopes } from './scopes.js';
import { createStore } from './storage.js';
import { createTransport } from './transport.js';

const studio = {
  ready: false, state: 'paused', position: { step: -1, row: 0, frames: 0 },
  lastGood: null, applied: [], edits: [], reports: [], message: '', note: '',
  clippedSamples: 0, scopesDrawn: 0, instantiateEngine, engineBuild: engineBuild(location.search),
  recording: () => new Int16Array(0),  // the transport's, once there is one
};
window.studio = studio;

function say(text) {
  studio.message = text;
  document.getElementById('message').textContent = text;
}

function tell(text) {
  studio.note = text;
  document.getElementById('note').textContent = text;
}

// The Recent list: the songs kept, newest first, with the time of their
// last change.
function showRecent(store) {
  const list = document.getElementById('recent');
  const options = store.recent().map((entry) => {
    const option = document.createElement('option');
    option.value = entry.id;
    const time = new Date(entry.time);
    option.textContent = `${entry.title} (${time.toLocaleDateString()} ${time.toLocaleTimeString()})`;
    return option;
  });
  const first = document.createElement('option');
  first.value = '';
  first.textContent = `choose… (${options.length})`;
  list.replaceChildren(first, ...options);
}

async function start() {
  let module;
  try {
    module = await WebAssembly.compileStreaming(fetch(engineFiles[studio.engineBuild]));
  } catch (error) {
    say(`the studio cannot run in this browser: ${error}`);
    return;
  }
  const engine = instantiateEngine(module);  // reading, checking, the rows, the WAV
  const constants = engine.constants;
  const store = createStore(say);
  const kept = store.current();
  const hadLink = location.hash.startsWith('#s=');
  const linked = await songFromFragment(engine, say);
  // The link is read once: a reload opens the work as it was kept since.
  if (hadLink) history.replaceState(null, '', location.pathname + location.search);
  // A link that cannot be read opens the built-in song, as its message says.
  const text = linked ?? (hadLink ? builtinText(engine) : kept?.text ?? starterText(engine));
  if (linked !== null || !kept) store.open(text);
  const help = createHelp(engine);
  help.showReference(document.getElementById('reference-body'));
  const keys = createKeys();
  const scopes = createScopes(studio);
  // The editor tells the transport of each song that builds; it reads its
  // first text (editor.build below) once the transport is there.
  let transport = null;
  const editor = createEditor({
    parent: document.getElementById('editor'), text, engine, module, studio,
    extensions: [fileDropping, ...help.extensions],
    built: (container) => transport.sendSong(container),
    rowsLaidOut: (steps) => transport.drawStepBar(steps),
    typed: () => {
      transport.keyTyped();
      store.save(editor.text());
      showRecent(store);
    },
  });
  transport = createTransport({ studio, module, constants, editor, scopes, say, tell, keys });
  editor.build(text);  // at once, so that Play has the song before the first lint
  const openSong = (songText) => {
    store.open(songText);
    editor.setText(songText);
    showRecent(store);
  };
  wireFiles({ engine, editor, constants, say, tell, store, openSong });
  showRecent(store);
  document.getElementById('recent').addEventListener('change', (event) => {
    const chosen = store.recent().find((entry) => entry.id === event.target.value);
    event.target.value = '';
    if (chosen) openSong(chosen.text);
  });
  // Leaving with a text changed since it was opened, downloaded or shared
  // asks first (it is kept in the browser either way).
  window.addEventListener('beforeunload', (event) => {
    if (!store.unsaved(editor.text())) return;
    event.preventDefault();
    event.returnValue = '';
  });
  createPiano({ studio, transport, engine, editor, say, keys });
  scopes.start();
  studio.view = editor.view;
  studio.ready = true;
}

start();
