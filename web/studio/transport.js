// The studio's sound and its controls: the AudioContext and the AudioWorklet
// (worklet.js) made on the first Play, the commands sent to it (replace,
// seek, loop, pause) from the transport's buttons and the step bar, and what
// it reports: the samples (to the scopes, and kept with ?record in the
// address) and the position, shown beside the buttons and as the marks on
// the playing row's lines. Before the first Play, Restart, the steps and
// Loop start the sound where they say. The keys are `play`'s (keys.js).
//
//   const transport = createTransport({ studio, module, constants, editor,
//                                       scopes, say, tell, keys });
//     studio: window.studio, whose state, position, applied, edits, reports,
//     startContainer, startedAtContextFrame and recording() it keeps;
//     module: the compiled engine, for the worklet's own instance;
//     constants: the engine's; editor, scopes: editor.js's and scopes.js's;
//     say(text): shows a fault; tell(text): a note; keys: keys.js's. It
//     wires the transport's buttons and keys.
//   transport.sendSong(container)  a text that built: plays from the next row
//   transport.keyTyped()           the text changed: the time the next song
//                                  sent was typed at
//   transport.drawStepBar(steps)   a button per master step, to seek to it
//   transport.live(data, heard)    a MIDI message to the live instrument (the
//                                  sound is made, paused, when there is none);
//                                  heard(answer) gets the worklet's answer
const $ = (id) => document.getElementById(id);

const takeOver = 'what you hear keeps the last song\'s voice until step 0: Restart to hear it from the top';

export function createTransport({ studio, module, constants, editor, scopes, say, tell, keys }) {
  const { sampleRate } = constants;
  const recording = new URLSearchParams(location.search).has('record');
  let context = null;     // the AudioContext, made on the first Play
  let node = null;        // the worklet
  let lastKeyAt = null;   // audio clock (or page clock before there is one) of the last key
  const recorded = [];
  let pendingId = 0;
  let starting = false;
  let shownRow = null;
  let loopedStep = -1;    // the step a loop holds, -1: none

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
  studio.recording = joinRecorded;

  function clock() {
    return context ? context.currentTime : performance.now() / 1000;
  }

  function sendSong(container) {
    if (!node) return;
    const id = ++pendingId;
    studio.edits.push({ id, container, keyAt: lastKeyAt, sentAt: clock() });
    node.port.postMessage({ type: 'replace', container, id });
    // The song takes over from the next row with the voice as it stands; a
    // restart plays it as its file does, from the top.
    if ($('restart-on-edit').checked) node.port.postMessage({ type: 'seek', step: 0, row: 0 });
    else tell(takeOver);
  }

  function command(message) {
    if (node) node.port.postMessage(message);
  }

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
    editor.markRow(position.step, position.row);
  }

  function onWorkletMessage(event) {
    const data = event.data;
    if (data.type === 'samples') {
      studio.reports.push({ frame: data.frame, contextFrame: data.contextFrame });
      if (!recording && studio.reports.length > 2000) studio.reports.splice(0, 1000);
      if (recording) recorded.push(data.samples);
      scopes.take(data.samples);
      scopes.heard(data.clipped);
      showPosition(data.position);
    } else if (data.type === 'position') {
      scopes.heard(data.clipped);
      showPosition(data.position);
    } else if (data.type === 'applied') {
      const { done, frame, contextFrame, outcome, silentFrom, superseded, work } = data;
      studio.applied.push({ ...data.command, done, frame, contextFrame, outcome, silentFrom, superseded, work });
      if (data.command.type === 'loop-step') loopedStep = data.position.looping ? data.position.step : -1;
      if (!data.position.looping) loopedStep = -1;
      showLoop(data.position.looping);
      showPosition(data.position);
      if (data.command.type === 'midi' && liveHeard) liveHeard(data);
    }
  }

  async function makeSound(paused = false) {
    context = new AudioContext({ sampleRate });
    await context.audioWorklet.addModule('studio-worklet.js');
    node = new AudioWorkletNode(context, 'mornbrake-studio', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
      processorOptions: { module, container: studio.lastGood, looping: true, paused, record: recording,
        scopes: scopes.drawing() },
    });
    studio.startContainer = studio.lastGood;
    node.port.onmessage = onWorkletMessage;
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    node.connect(analyser);
    analyser.connect(context.destination);
    scopes.listen(analyser);
    studio.startedAtContextFrame = Math.round(context.currentTime * sampleRate);
  }

  // Live notes need the worklet: made paused when the song is not playing.
  let liveHeard = null;
  let soundComing = null;
  async function live(data, heard) {
    liveHeard = heard;
    if (!context && !starting) {
      soundComing ??= makeSound(true).catch((error) => {
        say(`the studio cannot play in this browser: ${error}`);
        context = null;
        node = null;
      });
    }
    if (soundComing) await soundComing;
    command({ type: 'midi', data: Array.from(data) });
  }

  // The Loop button's label says its state.
  function showLoop(looping) {
    const button = $('loop');
    button.setAttribute('aria-pressed', looping ? 'true' : 'false');
    button.textContent = looping ? `Loop step: on (step ${loopedStep})` : 'Loop step';
  }

  async function playOrPause() {
    if (starting) return;  // the first press is still making the sound
    if (soundComing) await soundComing;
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
    scopes.playing(studio.state === 'playing');
    document.body.dataset.state = studio.state;
    $('play').textContent = studio.state === 'playing' ? 'Pause' : 'Play';
  }

  // A command that says where to play: before the first Play it starts the
  // sound, then goes there; while paused it plays on from there.
  async function playFrom(message) {
    if (starting) return;
    if (!context || studio.state !== 'playing') await playOrPause();
    command(message);
  }

  const playingStep = () => Math.max(0, studio.position.step);

  function seek(step) {
    const last = editor.stepCount() - 1;
    playFrom({ type: 'seek', step: Math.max(0, Math.min(last, step)), row: 0 });
  }

  // Next on the last step stays there and says so.
  function atLastStep() {
    const last = editor.stepCount() - 1;
    if (!context || studio.position.step < last) return false;
    tell(`step ${last} is the song's last step`);
    return true;
  }

  function toggleLoop() {
    const button = $('loop');
    if (button.getAttribute('aria-pressed') === 'true') {
      command({ type: 'loop-off' });
      loopedStep = -1;
      showLoop(false);
    } else {
      const step = editor.stepUnderCursor(playingStep());
      loopedStep = step;
      showLoop(true);
      playFrom({ type: 'loop', first: step, last: step });
    }
  }

  // `play`'s keys: Space play/pause, the arrows a step back or on, Home the
  // top, from the page and while the piano has the keys (as in `play
  // --piano`; on another control Space presses it); L loops the step
  // playing from the page (while the piano has the keys L is a note);
  // Ctrl+Enter or Alt+Enter play/pause from anywhere, the song text too.
  function transportKey(event, focus) {
    const plain = !event.ctrlKey && !event.altKey && !event.metaKey;
    if (event.key === 'Enter' && (event.ctrlKey || event.altKey) && !event.shiftKey) {
      playOrPause();
      return true;
    }
    if ((focus !== 'page' && focus !== 'piano') || !plain) return false;
    if (event.key === ' ') playOrPause();
    else if (event.key === 'ArrowLeft') playFrom({ type: 'step-back' });
    else if (event.key === 'ArrowRight') { if (!atLastStep()) playFrom({ type: 'step-on' }); }
    else if (event.key === 'Home') playFrom({ type: 'top' });
    else if ((event.key === 'l' || event.key === 'L') && focus === 'page') {
      if (!context) {
        loopedStep = 0;
        playFrom({ type: 'loop', first: 0, last: 0 });
      } else command({ type: 'loop-step' });
    } else return false;
    return true;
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

  // The worklet posts its samples only while the scopes are drawn (or the
  // page records them).
  scopes.wanted((on) => command({ type: 'scopes', wanted: on }));

  $('play').addEventListener('click', playOrPause);
  $('restart').addEventListener('click', () => playFrom({ type: 'seek', step: 0, row: 0 }));
  $('previous').addEventListener('click', () => seek(playingStep() - 1));
  $('next').addEventListener('click', () => {
    if (!atLastStep()) seek(context ? studio.position.step + 1 : 1);
  });
  $('loop').addEventListener('click', toggleLoop);
  keys.add(transportKey, [
    ['Space', 'play / pause'], ['← →', 'previous / next step'], ['Home', 'the top'], ['L', 'loop the step playing'],
    ['Ctrl+Enter', 'play / pause, in the song text too'],
  ]);

  return {
    sendSong,
    keyTyped() { lastKeyAt = clock(); },
    drawStepBar,
    live,
  };
}
