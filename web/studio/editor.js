// The song's text in a CodeMirror editor: its highlighting, the marks on the
// lines the playing row runs, and the lint. A moment after the last key the
// text is read and checked on the page's engine (the faults and the checker's
// warnings as lint at their line and column) and a text that builds is
// measured for clipping in a Worker of its own (checker.js). The editor keeps
// the rows' lines of the song that built last, for the cursor and the marks.
//
//   const editor = createEditor({ parent, text, engine, module, studio,
//                                 extensions, built, rowsLaidOut, typed });
//     engine: the page's instance; module: the compiled engine, for the
//     checker; extensions: CodeMirror's, added to the editor's own;
//     built(container): a text built whose container differs from the last
//     one that built; rowsLaidOut(steps): the song that built has that many
//     master steps; typed(): the text changed.
//   editor.view                  the EditorView
//   editor.build(text)           reads and checks a text at once, as the lint
//                                does (the first text is read this way);
//                                returns the engine's reading
//   editor.text(), editor.setText(text)
//   editor.stepCount()           the master steps of the song that built last
//   editor.stepUnderCursor(playing)  the step under the cursor: playing when
//                                the cursor's line runs in it, else the first
//                                step that runs it; playing when none does
//   editor.markRow(step, row)    marks the lines that row runs (step -1: none;
//                                nothing while the text does not build, as
//                                the rows known are another text's)
import { EditorView, basicSetup } from 'codemirror';
import { Decoration } from '@codemirror/view';
import { StateEffect, StateField } from '@codemirror/state';
import { StreamLanguage } from '@codemirror/language';
import { linter, lintGutter } from '@codemirror/lint';

const lintDelay = 200;  // ms after the last key

const $ = (id) => document.getElementById(id);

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

// The clipping check of a song that built, in the checker's Worker: it is
// sent the compiled engine once, then each container; it answers
// {id, clippedSamples, firstClippedFrame, frames}.
function startChecker(module) {
  const worker = new Worker('studio-checker.js', { type: 'module' });
  const waiting = new Map();
  let checks = 0;
  worker.onmessage = (event) => {
    const done = waiting.get(event.data.id);
    waiting.delete(event.data.id);
    if (done) done(event.data);
  };
  worker.postMessage({ module });
  return (container) => {
    const id = ++checks;
    worker.postMessage({ id, container });
    return new Promise((done) => waiting.set(id, done));
  };
}

export function createEditor({ parent, text, engine, module, studio, extensions = [], built, rowsLaidOut, typed }) {
  const { rowsPerStep, mostSteps } = engine.constants;
  const checkClipping = startChecker(module);
  let rowLines = [];         // per row of the song that built: its lines
  let lineRows = new Map();  // line -> rows that run it
  let stale = false;         // the text does not build: rowLines are an older text's

  const stepCount = () => Math.max(1, Math.ceil(rowLines.length / rowsPerStep));

  // The rows of the song that built, for the cursor in the text.
  function layOutRows() {
    rowLines = engine.rowLines(rowsPerStep * mostSteps);
    lineRows = new Map();
    rowLines.forEach((lines, row) => {
      for (const line of lines) {
        if (!lineRows.has(line)) lineRows.set(line, []);
        lineRows.get(line).push(row);
      }
    });
    rowsLaidOut(stepCount());
  }

  // Reads the editor's text; a text that builds is handed to built(). Returns
  // the reading.
  function build(songText) {
    const read = engine.read(new TextEncoder().encode(songText));
    studio.readText = songText;
    showDiagnostics(read.diagnostics);
    stale = !read.ok;
    if (stale) view.dispatch({ effects: setPlaying.of([]) });
    if (read.ok) {
      layOutRows();
      if (!same(read.container, studio.lastGood)) {
        studio.lastGood = read.container;
        built(read.container);
      }
    }
    return read;
  }

  // A warning at the first line the row of the first clipped frame runs, or
  // null when the song does not clip.
  function clippingWarning(doc, result) {
    if (!result || result.clippedSamples === 0) return null;
    const row = Math.floor(result.firstClippedFrame / result.songRowFrames);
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

  const view = new EditorView({
    doc: text,
    parent,
    extensions: [
      basicSetup, songLanguage, songLint, lintGutter(), playingLines, ...extensions,
      EditorView.updateListener.of((update) => {
        if (update.docChanged) typed();
      }),
    ],
  });

  return {
    view,
    build,
    text: () => view.state.doc.toString(),
    setText(songText) {
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: songText } });
    },
    stepCount,
    stepUnderCursor(playing) {
      const line = view.state.doc.lineAt(view.state.selection.main.head).number;
      const rows = lineRows.get(line);
      if (!rows) return playing;
      const steps = rows.map((row) => Math.floor(row / rowsPerStep));
      return steps.includes(playing) ? playing : steps[0];
    },
    markRow(step, row) {
      const lines = step < 0 || stale ? [] : rowLines[step * rowsPerStep + row] || [];
      view.dispatch({ effects: setPlaying.of(lines) });
    },
  };
}
