// The studio's page, its main: compiles the engine (studio-engine.wasm),
// makes the page's own instance of it and wires the parts together: the
// editor (editor.js: the text, its lint and the playing row's marks), the
// transport (transport.js: the AudioWorklet and its commands), the scopes
// (scopes.js), the files (files.js: opening, downloads, share links) and
// live play (piano.js: the keyboard piano, Web MIDI, Record). The
// song opened first is the one the address's link carries, else the built-in
// one.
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
//   view             the editor's EditorView
//   live             the live piano's state (piano.js)
//   instantiateEngine an engine of one's own from the compiled module (the
//                    measurement renders with it)
import { instantiateEngine } from './engine.js';
import { createEditor } from './editor.js';
import { builtinText, fileDropping, songFromFragment, wireFiles } from './files.js';
import { createPiano } from './piano.js';
import { createScopes } from './scopes.js';
import { createTransport } from './transport.js';

const studio = {
  ready: false, state: 'paused', position: { step: -1, row: 0, frames: 0 },
  lastGood: null, applied: [], edits: [], reports: [], message: '',
  clippedSamples: 0, instantiateEngine,
  recording: () => new Int16Array(0),  // the transport's, once there is one
};
window.studio = studio;

function say(text) {
  studio.message = text;
  document.getElementById('message').textContent = text;
}

async function start() {
  let module;
  try {
    module = await WebAssembly.compileStreaming(fetch('studio-engine.wasm'));
  } catch (error) {
    say(`the studio cannot run in this browser: ${error}`);
    return;
  }
  const engine = instantiateEngine(module);  // reading, checking, the rows, the WAV
  const constants = engine.constants;
  const text = songFromFragment(engine, say) ?? builtinText(engine);
  const scopes = createScopes(studio);
  // The editor tells the transport of each song that builds; it reads its
  // first text (editor.build below) once the transport is there.
  let transport = null;
  const editor = createEditor({
    parent: document.getElementById('editor'), text, engine, module, studio, extensions: [fileDropping],
    built: (container) => transport.sendSong(container),
    rowsLaidOut: (steps) => transport.drawStepBar(steps),
    typed: () => transport.keyTyped(),
  });
  transport = createTransport({ studio, module, constants, editor, scopes, say });
  editor.build(text);  // at once, so that Play has the song before the first lint
  wireFiles({ engine, editor, constants, say });
  createPiano({ studio, transport, engine, editor, say });
  scopes.start();
  studio.view = editor.view;
  studio.ready = true;
}

start();
