// Help for the song language, from the engine's own list of events (the one
// `song events` prints): the reference on the page (every event, its
// argument and what it does, and the note names), completion of event and
// note names as one types, and a tooltip on an event or a note name under
// the pointer.
//
//   const help = createHelp(engine);
//   help.extensions          the editor's: completion and hover
//   help.showReference(element)   writes the reference into element
//   starterText(engine)      the first song: the built-in one with its notes
//                            as note names
import { autocompletion } from '@codemirror/autocomplete';
import { hoverTooltip } from '@codemirror/view';

const letters = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];

// MIDI numbering: C4 is note 60; A4 (note 69) is 440 Hz.
const noteNames = Array.from({ length: 128 }, (_, n) => ({
  name: `${letters[n % 12]}${Math.floor(n / 12) - 1}`,
  hertz: 440 * 2 ** ((n - 69) / 12),
}));
const notePattern = /^([A-Ga-g])([#b]?)(-?\d)$/;

function noteHertz(word) {
  const match = notePattern.exec(word);
  if (!match) return null;
  const step = { c: 0, d: 2, e: 4, f: 5, g: 7, a: 9, b: 11 }[match[1].toLowerCase()];
  const n = (Number(match[3]) + 1) * 12 + step + (match[2] === '#' ? 1 : match[2] === 'b' ? -1 : 0);
  return n >= 0 && n <= 127 ? noteNames[n].hertz : null;
}

// The line's words before pos, and the word pos is in.
function wordsBefore(state, pos) {
  const line = state.doc.lineAt(pos);
  const before = line.text.slice(0, pos - line.from).replace(/#.*$/, '');
  return { line, words: before.trimStart().split(/\s+/) };
}

export function createHelp(engine) {
  const events = engine.events();
  const byName = new Map(events.map((event) => [event.name, event]));

  function complete(context) {
    const word = context.matchBefore(/[\w#-]*/);
    const { line, words } = wordsBefore(context.state, context.pos);
    if (line.text.slice(0, context.pos - line.from).includes('#')) return null;
    if (!word || (word.from === word.to && !context.explicit)) return null;
    if (words.length === 2 && /^\d+$/.test(words[0])) {
      return {
        from: word.from,
        options: events.map((event) => ({ label: event.name, type: 'keyword', detail: event.argument, info: event.what })),
        validFor: /^[\w-]*$/,
      };
    }
    if (words.length === 3 && words[1] === 'note') {
      return {
        from: word.from,
        options: noteNames.map((note) => ({ label: note.name, type: 'constant', detail: `${note.hertz.toFixed(2)} Hz` })),
        validFor: /^[A-Ga-g]?#?-?\d?$/,
      };
    }
    if (words.length === 1 && !/^\d/.test(words[0])) {
      return { from: word.from, options: [{ label: 'pattern', type: 'keyword', detail: 'N: a pattern begins' },
        { label: 'master:', type: 'keyword', detail: 'the master track begins' },
        { label: 'end', type: 'keyword', detail: 'closes a track' }] };
    }
    return null;
  }

  const hover = hoverTooltip((view, pos) => {
    const line = view.state.doc.lineAt(pos);
    const text = line.text;
    let from = pos - line.from;
    let to = from;
    while (from > 0 && /[\w#-]/.test(text[from - 1])) from -= 1;
    while (to < text.length && /[\w#-]/.test(text[to])) to += 1;
    const word = text.slice(from, to);
    if (!word || text.slice(0, from).includes('#')) return null;
    const event = byName.get(word);
    const hertz = event ? null : noteHertz(word);
    if (!event && hertz === null) return null;
    return {
      pos: line.from + from, end: line.from + to, above: true,
      create() {
        const dom = document.createElement('div');
        dom.className = 'cm-song-help';
        dom.textContent = event ? `${event.name} ${event.argument}: ${event.what}` : `${word}: ${hertz.toFixed(3)} Hz`;
        return { dom };
      },
    };
  });

  return {
    extensions: [autocompletion({ override: [complete] }), hover],
    showReference(element) {
      const table = document.createElement('table');
      const head = table.createTHead().insertRow();
      for (const title of ['Event', 'Argument', 'What it does']) {
        const cell = document.createElement('th');
        cell.textContent = title;
        head.append(cell);
      }
      const body = table.createTBody();
      for (const event of events) {
        const row = body.insertRow();
        const name = document.createElement('code');
        name.textContent = event.name;
        row.insertCell().append(name);
        row.insertCell().textContent = event.argument;
        row.insertCell().textContent = event.what;
      }
      const lines = document.createElement('p');
      lines.textContent = 'A line is ROW EVENT ARGUMENT (the row 0..15 in a pattern, the step in the master ' +
        'track); "pattern N:" and "master:" begin the tracks, "end" closes one, # begins a comment.';
      const notes = document.createElement('p');
      notes.textContent = 'Note names: a letter A to G, then # (sharp) or b (flat) or nothing, then the ' +
        'octave -1 to 9: C4 is middle C (261.63 Hz), A4 is 440 Hz, A#3 = Bb3; note 0 lets the note go.';
      element.replaceChildren(lines, table, notes);
    },
  };
}

// A first song for a new musician: the built-in song with its notes as note
// names (the built-in song's own frequencies lie a float's step off equal
// temperament, so its sound differs from the built-in one by that much).
export function starterText(engine) {
  engine.readBuiltin();
  const named = engine.songText().replace(/^( *\d+ +note +)\S+ +# *([A-G]#?-?\d) *$/gm, '$1$2');
  return `# A first song: the built-in one, its notes as note names (C2, A#3, Bb2).\n` +
    `# Every edit that builds plays from the next row; the reference below lists every event.\n${named}`;
}
