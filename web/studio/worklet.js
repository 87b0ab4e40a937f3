// The studio's AudioWorkletProcessor: plays a music session of its own
// instance of the engine, off the page's main thread. The page compiles the
// engine and hands the module and the song's container over in
// processorOptions; the processor asks the session for 128 frames per quantum
// (the session renders its 5600-byte blocks and keeps the rest for the next
// call, so the sound is `mornbrake-tool audio`'s).
//
// Messages from the page: {type: 'replace', container}, 'seek' {step, row},
// 'loop' {first, last}, 'loop-off', 'pause' {paused}, `play`'s keys:
// 'step-back', 'step-on', 'top', 'loop-step', and 'midi' {data: a MIDI
// message played live}. Each is carried out
// between two quanta and answered with {type: 'applied', command, frame,
// contextFrame, outcome}: frame is the frames rendered before it, contextFrame the
// audio clock then. A 'midi' message plays an instrument of the engine's own
// beside the session (its sound added to the song's), and its answer also
// carries the byte-code event played (or null) and the frame of the song's
// timeline it was played at (songFrame: row x the frames of a row + the
// frames of the row handed out).
//
// A seek (and a step back, a step on, the top) renders the way from the
// session's checkpoint before it at most seekBlocksPerQuantum blocks a
// quantum, handing out silence (with the live instrument's sound) meanwhile,
// and is answered once the way is rendered: its frame is the first of the
// sound from where it sought, silentFrom the first silent one, and work
// {blocks, quanta, most} the blocks of its way, the quanta they took and the
// most blocks one quantum rendered. Commands that come meanwhile wait, in
// order, and are carried out when it is answered; a seek to a place of its
// own ('seek', 'top') drops the seek under way (answered {superseded: true},
// and so is a waiting seek a later one overrides), unless a waiting step
// back, step on or loop of the step playing needs where that one ends (the
// session's position is the place sought from the seek's end on). 'midi' is
// played at once.
//
// Every reportQuanta quanta the processor posts {type: 'samples', frame,
// samples (interleaved Int16Array), position, contextFrame, clipped} while
// the page draws the scopes or records ({type: 'scopes', wanted} says
// whether it draws them; processorOptions.record whether it records);
// otherwise it posts {type: 'position', frame, position, contextFrame,
// clipped} only when the row playing, the pause or the clipped count
// changes. clipped counts the samples handed out at full scale since the
// start. While a seek's way is rendered, position is where it goes.
import { instantiateEngine } from './engine.js';

const quantum = 128;
const reportQuanta = 8;
// A block of the way is 1400 frames: eight take about a tenth of a
// quantum's 2.9 ms in headless Chromium (tests/web/measure-studio.mjs), so
// the longest seek from a checkpoint (four master steps, 320 blocks) takes
// 40 quanta, 0.12 s.
const seekBlocksPerQuantum = 8;

const seekKinds = new Set(['seek', 'top', 'step-back', 'step-on']);
const ownPlace = new Set(['seek', 'top']);             // where they go needs no position
const needsPosition = new Set(['step-back', 'step-on', 'loop-step']);

class StudioProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { module, container, looping, paused, record, scopes } = options.processorOptions;
    this.engine = instantiateEngine(module);
    if (container) this.engine.read(container, true);
    this.session = this.engine.newSession();
    this.session.start(looping !== false);
    this.rendered = 0;
    this.report = new Int16Array(2 * quantum * reportQuanta);
    this.reported = 0;  // quanta in this.report
    this.record = record === true;
    this.scopes = scopes === true;
    this.clipped = 0;
    this.shown = '';    // the row, pause and clipped count last posted
    this.seek = null;   // the seek whose way is being rendered
    this.silentFrom = null;  // the first silent frame of a seek dropped for another
    this.waiting = [];  // commands that came meanwhile
    this.inProcess = false;
    this.port.onmessage = (event) => this.take(event.data);
    // Made for live notes: the song waits for Play (answered as any pause).
    if (paused) this.apply({ type: 'pause', paused: true });
  }

  take(command) {
    if (command.type === 'scopes') {
      this.scopes = command.wanted === true;
      return;
    }
    if (command.type === 'midi' || (!this.seek && this.waiting.length === 0)) {
      this.apply(command);
      return;
    }
    this.waiting.push(command);
    if (this.seek && ownPlace.has(command.type) && !this.waiting.some((c) => needsPosition.has(c.type))) {
      this.silentFrom = this.seek.from;
      this.answer(this.seek.command, { superseded: true, silentFrom: this.seek.from });
      this.seek = null;
      this.runWaiting();
    }
  }

  // A waiting seek whose place a later one overrides, with nothing between
  // that needs where it ends.
  overridden(at) {
    for (let i = at + 1; i < this.waiting.length; ++i) {
      if (ownPlace.has(this.waiting[i].type)) return true;
      if (needsPosition.has(this.waiting[i].type)) return false;
    }
    return false;
  }

  runWaiting() {
    while (!this.seek && this.waiting.length > 0) {
      const command = this.waiting[0];
      if (seekKinds.has(command.type) && this.overridden(0)) {
        this.waiting.shift();
        this.answer(command, { superseded: true, silentFrom: this.rendered });
        continue;
      }
      this.waiting.shift();
      this.apply(command);
    }
  }

  answer(command, extra) {
    this.port.postMessage({
      type: 'applied', done: true, outcome: null, command: { ...command, container: undefined }, id: command.id,
      frame: this.rendered, contextFrame: this.clock(), position: this.position(), ...extra,
    });
  }

  apply(command) {
    const engine = this.session;
    let done = true;
    let outcome = null;
    let live = {};
    switch (command.type) {
      case 'replace': done = engine.replace(command.container); break;
      case 'seek': outcome = engine.seek(command.step, command.row); break;
      case 'loop': engine.loop(command.first, command.last); break;
      case 'loop-off': engine.loopOff(); break;
      case 'pause': engine.pause(command.paused); break;
      case 'step-back': outcome = engine.stepBack(); break;
      case 'step-on': outcome = engine.stepOn(); break;
      case 'top': outcome = engine.toTop(); break;
      case 'loop-step': outcome = engine.loopStep(); break;
      case 'midi': live = this.playLive(command.data); break;
      default: done = false;
    }
    if (done && seekKinds.has(command.type) && engine.seeking()) {
      this.seek = {
        command, outcome, from: this.silentFrom ?? this.rendered, blocks: 0, quanta: 0, most: 0,
      };
      this.silentFrom = null;
      return;
    }
    this.port.postMessage({
      type: 'applied', done, outcome, command: { ...command, container: undefined }, id: command.id,
      frame: this.rendered, contextFrame: this.clock(), position: this.position(), ...live,
    });
  }

  // The audio clock at frame this.rendered: inside process, the end of its
  // quantum.
  clock() {
    return this.inProcess ? currentFrame + quantum : currentFrame;
  }

  // The session's position; while a seek's way is rendered, where it goes.
  position() {
    const p = this.session.position();
    if (!this.seek) return p;
    return { ...p, step: this.seek.outcome.step, row: this.seek.outcome.row, rowFrames: 0, ended: false };
  }

  // A MIDI message to the instrument, made at the first one.
  playLive(data) {
    if (!this.live) this.live = this.session.newLive();
    const event = this.live.take(Uint8Array.from(data));
    const p = this.position();
    // Rows of the song in play: 7000 frames, or its tempo's.
    const { rowsPerStep } = this.engine.constants;
    const songFrame = p.step < 0 ? 0 : (p.step * rowsPerStep + p.row) * p.songRowFrames + p.rowFrames;
    return { event, songFrame, sounding: this.live.sounding() };
  }

  // Renders the next piece of a seek's way; true once it is all rendered.
  walk() {
    const seek = this.seek;
    const blocks = this.session.seekAdvance(seekBlocksPerQuantum);
    seek.blocks += blocks;
    seek.quanta += 1;
    seek.most = Math.max(seek.most, blocks);
    return !this.session.seeking();
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const walked = this.seek !== null && this.walk();
    const samples = this.seek ? this.session.silence(quantum) : this.session.render(quantum);
    if (this.live) this.live.mix(samples);
    const left = out[0];
    const right = out[1] || out[0];
    for (let i = 0; i < quantum; ++i) {
      left[i] = samples[2 * i] / 32768;
      right[i] = samples[2 * i + 1] / 32768;
    }
    for (let i = 0; i < 2 * quantum; ++i) {
      if (samples[i] === 32767 || samples[i] === -32768) this.clipped += 1;
    }
    this.report.set(samples, 2 * quantum * this.reported);
    this.reported += 1;
    this.rendered += quantum;
    this.inProcess = true;
    if (walked) {
      const { command, outcome, from, blocks, quanta, most } = this.seek;
      this.seek = null;
      this.port.postMessage({
        type: 'applied', done: true, outcome, command, id: command.id, frame: this.rendered,
        contextFrame: this.clock(), position: this.position(), silentFrom: from,
        work: { blocks, quanta, most, budget: seekBlocksPerQuantum },
      });
    }
    if (!this.seek) this.runWaiting();
    this.inProcess = false;
    if (this.reported === reportQuanta) this.post();
    return true;
  }

  // The quanta gathered: their samples while someone wants them, else the
  // position when it changed.
  post() {
    const frame = this.rendered - quantum * reportQuanta;
    const position = this.position();
    if (this.record || this.scopes) {
      const report = this.report;
      this.port.postMessage({
        type: 'samples', frame, samples: report, position, contextFrame: currentFrame, clipped: this.clipped,
      }, [report.buffer]);
      this.report = new Int16Array(2 * quantum * reportQuanta);
    } else {
      const shown = `${position.step}:${position.row}:${position.paused}:${position.looping}:${this.clipped}`;
      if (shown !== this.shown) {
        this.port.postMessage({ type: 'position', frame, position, contextFrame: currentFrame, clipped: this.clipped });
      }
      this.shown = shown;
    }
    this.reported = 0;
  }
}

registerProcessor('mornbrake-studio', StudioProcessor);
