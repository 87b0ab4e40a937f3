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
// audio clock then. Every reportFrames frames the processor posts
// {type: 'samples', frame, samples (interleaved Int16Array), position,
// contextFrame}. A 'midi' message plays an instrument of the engine's own
// beside the session (its sound added to the song's), and its answer also
// carries the byte-code event played (or null) and the frame of the song's
// timeline it was played at (songFrame: row x 7000 + the frames of the row
// handed out).
import { instantiateEngine } from './engine.js';

const quantum = 128;
const reportQuanta = 8;

class StudioProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { module, container, looping, paused } = options.processorOptions;
    this.engine = instantiateEngine(module);
    if (container) this.engine.read(container, true);
    this.session = this.engine.newSession();
    this.session.start(looping !== false);
    this.rendered = 0;
    this.report = new Int16Array(2 * quantum * reportQuanta);
    this.reported = 0;  // quanta in this.report
    this.port.onmessage = (event) => this.apply(event.data);
    // Made for live notes: the song waits for Play (answered as any pause).
    if (paused) this.apply({ type: 'pause', paused: true });
  }

  apply(command) {
    const engine = this.session;
    let done = true;
    let outcome = null;
    let live = {};
    switch (command.type) {
      case 'replace': done = engine.replace(command.container); break;
      case 'seek': engine.seek(command.step, command.row); break;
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
    const position = engine.position();
    this.port.postMessage({
      type: 'applied', done, outcome, command: { ...command, container: undefined }, id: command.id,
      frame: this.rendered, contextFrame: currentFrame, position, ...live,
    });
  }

  // A MIDI message to the instrument, made at the first one.
  playLive(data) {
    if (!this.live) this.live = this.session.newLive();
    const event = this.live.take(Uint8Array.from(data));
    const p = this.session.position();
    const { rowsPerStep, rowFrames } = this.engine.constants;
    const songFrame = p.step < 0 ? 0 : (p.step * rowsPerStep + p.row) * rowFrames + p.rowFrames;
    return { event, songFrame, sounding: this.live.sounding() };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const samples = this.session.render(quantum);
    if (this.live) this.live.mix(samples);
    const left = out[0];
    const right = out[1] || out[0];
    for (let i = 0; i < quantum; ++i) {
      left[i] = samples[2 * i] / 32768;
      right[i] = samples[2 * i + 1] / 32768;
    }
    this.report.set(samples, 2 * quantum * this.reported);
    this.reported += 1;
    this.rendered += quantum;
    if (this.reported === reportQuanta) {
      const report = this.report;
      this.port.postMessage({
        type: 'samples', frame: this.rendered - quantum * reportQuanta, samples: report,
        position: this.session.position(), contextFrame: currentFrame,
      }, [report.buffer]);
      this.report = new Int16Array(2 * quantum * reportQuanta);
      this.reported = 0;
    }
    return true;
  }
}

registerProcessor('mornbrake-studio', StudioProcessor);
