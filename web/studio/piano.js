// Playing the song's voice live, and recording what is played: the computer
// keyboard as a two-octave piano (while neither the editor nor a field has
// the focus; the Piano button takes the focus and gives the piano the keys),
// its keys handled with the page's others (keys.js), Web MIDI input where the
// browser offers it (navigator.requestMIDIAccess, with a device chooser), each note
// sent to the worklet's live instrument as a MIDI message, and Record, which
// writes the notes played while the song played into the editor's text as
// one undo step (the engine's record: the same writer as `play --record`).
//
//   createPiano({ studio, transport, engine, editor, say, keys });
//
// The keys, the tracker layout by their place on the keyboard (event.code):
// Z S X D C V G B H N J M are C to B of the lower octave, Q 2 W 3 E R 5 T 6 Y
// 7 U of the upper; Z is C3 and Q C4 to begin with, '-' and '=' move both an
// octave down and up. Key up releases the note; the voice is monophonic, as
// the plugin plays it (the last note held wins, a release goes back to a note
// still held). Space, the arrows, Home and L stay the transport's
// (transport.js), as in `play --piano`.
//
// window.studio.live tells a test what is going on: octave (the lower
// octave's number), held (the note sounding, by name, or ''), recording, the
// events heard [{frame, songFrame, event}] and the device chosen.
import { isolateHistory } from '@codemirror/commands';

const $ = (id) => document.getElementById(id);

// The bottom row goes on past M into the next octave (, L . ; / are C to E),
// as in trackers and in `play --piano`.
const lowerKeys = ['KeyZ', 'KeyS', 'KeyX', 'KeyD', 'KeyC', 'KeyV', 'KeyG', 'KeyB', 'KeyH', 'KeyN', 'KeyJ', 'KeyM',
  'Comma', 'KeyL', 'Period', 'Semicolon', 'Slash'];
const upperKeys = ['KeyQ', 'Digit2', 'KeyW', 'Digit3', 'KeyE', 'KeyR', 'Digit5', 'KeyT', 'Digit6', 'KeyY', 'Digit7',
  'KeyU'];
const names = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
const velocity = 100;

export function noteName(note) {
  return `${names[note % 12]}${Math.floor(note / 12) - 1}`;
}

// The MIDI note a key plays with the lower octave starting at `lowC`, or null.
export function keyNote(code, lowC) {
  const lower = lowerKeys.indexOf(code);
  if (lower >= 0) return lowC + lower;
  const upper = upperKeys.indexOf(code);
  return upper >= 0 ? lowC + 12 + upper : null;
}

// Where the keys play the piano: anywhere but the song text and the fields,
// whose keys type or choose.
const pianoFocus = new Set(['piano', 'page', 'control']);

export function createPiano({ studio, transport, engine, editor, say, keys }) {
  let lowC = 48;  // C3
  const held = new Map();  // key code -> the note it started
  let take = null;         // the events recorded, while Record is on
  const state = { octave: 3, held: '', recording: false, heard: [], device: '' };
  studio.live = state;

  function show() {
    state.octave = Math.floor(lowC / 12) - 1;
    $('piano-state').textContent =
      `octave C${state.octave}${state.held ? `, playing ${state.held}` : ''}${state.recording ? ', recording' : ''}`;
  }

  function heard(answer) {
    const sounding = answer.sounding;
    state.held = sounding >= 0 ? noteName(sounding) : '';
    if (answer.event) {
      state.heard.push({ frame: answer.frame, songFrame: answer.songFrame, event: answer.event });
      if (take && !answer.position.paused) take.push({ songFrame: answer.songFrame, event: answer.event });
    }
    show();
  }

  function send(message) {
    transport.live(message, heard);
  }

  // ---- the computer keyboard

  function pianoKey(event, focus) {
    if (event.ctrlKey || event.metaKey || event.altKey || !pianoFocus.has(focus)) return false;
    if (event.code === 'Minus' || event.code === 'Equal') {
      const next = lowC + (event.code === 'Minus' ? -12 : 12);
      if (next >= 0 && next + 23 <= 127) lowC = next;
      show();
      return true;
    }
    // L is a note only while the Piano button has the keys: elsewhere it
    // keeps its meaning for the transport (loop the step).
    if (event.code === 'KeyL' && focus !== 'piano') return false;
    const note = keyNote(event.code, lowC);
    if (note === null || note > 127) return false;
    // A key held down repeats; the note is played once.
    if (event.repeat || held.has(event.code)) return true;
    held.set(event.code, note);
    send([0x90, note, velocity]);
    return true;
  }
  function pianoKeyUp(event) {
    const note = held.get(event.code);
    if (note === undefined) return;
    held.delete(event.code);
    send([0x80, note, 0]);
  }
  // Keys let go while the page had no focus release their notes.
  function keysLost() {
    for (const note of held.values()) send([0x80, note, 0]);
    held.clear();
  }
  keys.add(pianoKey, [
    ['Z S X D C V G B H N J M', 'the piano, C to B (Z = C3 to begin with)'],
    [', L . ; /', 'the piano on from C above (L while the Piano button has the keys)'],
    ['Q 2 W 3 E R 5 T 6 Y 7 U', 'the piano\'s upper octave'],
    ['- =', 'the piano an octave down / up'],
  ], { up: pianoKeyUp, lost: keysLost });
  $('piano').addEventListener('click', () => {
    editor.view.contentDOM.blur();
    $('piano').focus();
  });

  // ---- Web MIDI

  let access = null;
  let chosen = null;
  function onMessage(event) {
    const data = event.data;
    // Clock, active sensing and the other real-time bytes carry no note.
    if (data.length === 0 || data[0] >= 0xF8) return;
    send(data);
  }
  function choose(id) {
    if (chosen) chosen.onmidimessage = null;
    chosen = null;
    state.device = '';
    if (!access || !id) return;
    chosen = access.inputs.get(id) ?? null;
    if (chosen) {
      chosen.onmidimessage = onMessage;
      state.device = chosen.name;
    }
  }
  function listDevices() {
    const select = $('midi-in');
    const before = select.value;
    const inputs = Array.from(access.inputs.values());
    select.replaceChildren(new Option(inputs.length ? 'none' : 'no MIDI device', ''),
      ...inputs.map((input) => new Option(input.name || input.id, input.id)));
    const keep = inputs.some((input) => input.id === before) ? before : inputs[0]?.id ?? '';
    select.value = keep;
    select.disabled = inputs.length === 0;
    choose(keep);
  }
  if (typeof navigator.requestMIDIAccess === 'function') {
    navigator.requestMIDIAccess({ sysex: false }).then((granted) => {
      access = granted;
      access.onstatechange = () => listDevices();
      listDevices();
    }, () => {
      // Refused (or no permission here): the chooser says so, quietly.
      $('midi-in').replaceChildren(new Option('MIDI not allowed', ''));
      $('midi-in').disabled = true;
    });
  } else {
    $('midi-in').replaceChildren(new Option('no Web MIDI in this browser', ''));
  }
  $('midi-in').addEventListener('change', (event) => choose(event.target.value));

  // ---- Record

  function finishTake(events) {
    if (events.length === 0) {
      say('nothing was played while the song played: the text is as it was');
      return;
    }
    const text = editor.text();
    const result = engine.record(new TextEncoder().encode(text), events);
    if (!result.ok) {
      say(`the take cannot be recorded: ${result.why}`);
      return;
    }
    // One change of the whole text, a step of its own in the undo history.
    editor.view.dispatch({
      changes: { from: 0, to: editor.view.state.doc.length, insert: result.text },
      annotations: isolateHistory.of('full'),
    });
    const moved = `, moved to their rows by ${result.farthestMs.toFixed(1)} ms at most`;
    const lost = result.dropped > 0 ? `; ${result.dropped} left out (${result.why})` : '';
    const merged = result.merged > 0 ? `; ${result.merged} gave way to a later note on their row` : '';
    say(`recorded ${result.notes} note${result.notes === 1 ? '' : 's'}${moved}${merged}${lost}`);
  }
  $('record').addEventListener('click', () => {
    const button = $('record');
    if (take === null) {
      take = [];
      button.setAttribute('aria-pressed', 'true');
      state.recording = true;
    } else {
      const events = take;
      take = null;
      button.setAttribute('aria-pressed', 'false');
      state.recording = false;
      finishTake(events);
    }
    show();
  });
  show();
}
