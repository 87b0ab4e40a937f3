// The studio's AudioWorkletProcessor: plays a music session of its own
// instance of the engine, off the page's main thread. The page compiles the
// engine and hands the module and the song's container over in
// processorOptions; the processor asks the session for 128 frames per quantum
// (the session renders its 5600-byte blocks and keeps the rest for the next
// call, so the sound is `mornbrake-tool audio`'s).
//
// Messages from the page: {type: 'replace', container}, 'seek' {step, row},
// 'loop' {first, last}, 'loop-off', 'pause' {paused}, and `play`'s keys:
// 'step-back', 'step-on', 'top', 'loop-step'. Each is carried out
// between two quanta and answered with {type: 'applied', command, frame,
// contextFrame, outcome}: frame is the frames rendered before it, contextFrame the
// audio clock then. Every reportFrames frames the processor posts
// {type: 'samples', frame, samples (interleaved Int16Array), position,
// contextFrame}.
import { instantiateEngine } from './engine.js';

const quantum = 128;
const reportQuanta = 8;

class StudioProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { module, container, looping } = options.processorOptions;
    this.engine = instantiateEngine(module);
    if (container) this.engine.read(container, true);
    this.session = this.engine.newSession();
    this.session.start(looping !== false);
    this.rendered = 0;
    this.report = new Int16Array(2 * quantum * reportQuanta);
    this.reported = 0;  // quanta in this.report
    this.port.onmessage = (event) => this.apply(event.data);
  }

  apply(command) {
    const engine = this.session;
    let done = true;
    let outcome = null;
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
      default: done = false;
    }
    this.port.postMessage({
      type: 'applied', done, outcome, command: { ...command, container: undefined }, id: command.id,
      frame: this.rendered, contextFrame: currentFrame, position: engine.position(),
    });
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const samples = this.session.render(quantum);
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
