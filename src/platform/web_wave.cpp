// The web backend's side of the wave device: Web Audio at 44100 Hz, played
// by an AudioWorklet fed from the written headers in order, each one done
// once pulled to be played.
//
// The device takes 44100 Hz 16-bit stereo only, the synthesizer's own
// format, so nothing has to convert; a page without Web Audio (or without
// AudioWorklet) has no device. The queue lives on the page's one thread: the
// worklet, on the audio thread, asks for callback_frames frames each time it
// has played that many (and for lead_buffers of them at its start); the page
// pulls them from the queue between two calls of the program (so the queue
// needs no lock), the rest silence, and posts the 16-bit values as floats,
// value / 32768. The worklet plays what it was sent in order, and silence
// when it has nothing (counted once the sound has started).
//
// The page keeps the first kept_seconds of what was pulled from the queue,
// as Web Audio got it, in Module.webAudioPlayed (left and right
// Float32Arrays, the frames kept, the frames of silence the worklet played
// after the sound had started because nothing had come, and the time spent
// pulling).
//
// A browser starts sound only after the user has done something on the page:
// a device opened before that waits for the first click or key.
#include <emscripten.h>

#include "platform/wave_device.h"

namespace {

constexpr uint32_t device_rate = 44100;
constexpr int32_t callback_frames = 1024;
constexpr int32_t kept_seconds = 12;

int16_t pulled[callback_frames * 2];
float planes[2 * callback_frames];  // left, then right

bool device_format(const WaveFormat* format) {
  return format->nSamplesPerSec == device_rate && format->nChannels == 2 &&
         format->wBitsPerSample == 16;
}

// clang-format off
EM_JS(int, web_audio_available, (), {
  return typeof (window.AudioContext || window.webkitAudioContext) === 'function' ? 1 : 0;
});

EM_JS(int, web_audio_start, (int rate, float* planes, int frames, int kept_frames), {
  const Context = window.AudioContext || window.webkitAudioContext;
  if (typeof AudioWorkletNode !== 'function') return 0;
  let context;
  try {
    context = new Context({sampleRate: rate});
  } catch (error) {
    return 0;
  }
  if (context.sampleRate !== rate || !context.audioWorklet) {
    context.close();
    return 0;
  }
  // The worklet: a queue of the buffers sent, played 128 frames a quantum.
  const processor = `
    class WaveRing extends AudioWorkletProcessor {
      constructor(options) {
        super();
        const { frames, lead } = options.processorOptions;
        this.frames = frames;
        this.queue = [];
        this.at = 0;
        this.played = 0;
        this.started = false;
        this.underrun = 0;
        this.port.onmessage = (event) => this.queue.push(event.data);
        this.port.postMessage({ want: lead, underrun: 0 });
      }
      process(inputs, outputs) {
        const [left, right] = outputs[0];
        let i = 0;
        while (i < left.length && this.queue.length) {
          const buffer = this.queue[0];
          const n = Math.min(left.length - i, buffer.frames - this.at);
          left.set(buffer.left.subarray(this.at, this.at + n), i);
          right.set(buffer.right.subarray(this.at, this.at + n), i);
          if (buffer.got > 0) this.started = true;
          i += n;
          this.at += n;
          if (this.at === buffer.frames) { this.queue.shift(); this.at = 0; }
        }
        if (i < left.length) {
          left.fill(0, i);
          right.fill(0, i);
          if (this.started) this.underrun += left.length - i;
        }
        this.played += left.length;
        if (this.played >= this.frames) {
          this.played -= this.frames;
          this.port.postMessage({ want: 1, underrun: this.underrun });
          this.underrun = 0;
        }
        return true;
      }
    }
    registerProcessor('mornbrake-wave-ring', WaveRing);`;
  const played = {
    left: new Float32Array(kept_frames), right: new Float32Array(kept_frames),
    frames: 0, underrunFrames: 0, busyMs: 0
  };
  const audio = {context: context, node: null};
  // One buffer from the queue for the worklet.
  const pull = (node) => {
    const began = performance.now();
    const got = Module['_web_wave_render'](frames);
    const base = planes >> 2;
    const left = HEAPF32.slice(base, base + frames);
    const right = HEAPF32.slice(base + frames, base + 2 * frames);
    const keep = Math.min(got, kept_frames - played.frames);
    if (keep > 0) {
      played.left.set(left.subarray(0, keep), played.frames);
      played.right.set(right.subarray(0, keep), played.frames);
      played.frames += keep;
    }
    node.port.postMessage({frames: frames, got: got, left: left, right: right}, [left.buffer, right.buffer]);
    played.busyMs += performance.now() - began;
  };
  const url = URL.createObjectURL(new Blob([processor], {type: 'text/javascript'}));
  context.audioWorklet.addModule(url).then(() => {
    URL.revokeObjectURL(url);
    if (Module.webAudio !== audio) return;  // closed meanwhile
    const node = new AudioWorkletNode(context, 'mornbrake-wave-ring', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
      processorOptions: {frames: frames, lead: 2}
    });
    node.port.onmessage = (event) => {
      if (Module.webAudio !== audio) return;
      if (played.frames > 0) played.underrunFrames += event.data.underrun;
      for (let n = 0; n < event.data.want; ++n) pull(node);
    };
    node.connect(context.destination);
    audio.node = node;
  }, () => {});
  Module.webAudio = audio;
  Module.webAudioPlayed = played;
  if (context.state !== 'running') {
    // The context may be closed again before the resume completes.
    const resume = () => {
      if (Module.webAudio) Module.webAudio.context.resume().catch(() => {});
    };
    window.addEventListener('pointerdown', resume, {once: true});
    window.addEventListener('keydown', resume, {once: true});
  }
  return 1;
});

EM_JS(void, web_audio_stop, (), {
  const audio = Module.webAudio;
  if (!audio) return;
  Module.webAudio = null;
  if (audio.node) {
    audio.node.port.onmessage = null;
    audio.node.disconnect();
  }
  audio.context.close();
});
// clang-format on

}  // namespace

// A pull for the worklet: up to `frames` frames from the queue into
// the two float planes, silence after them; returns the frames the queue had.
extern "C" EMSCRIPTEN_KEEPALIVE int32_t web_wave_render(int32_t frames) {
  if (frames < 0) frames = 0;
  if (frames > callback_frames) frames = callback_frames;
  const uint32_t bytes = wave_out_pull(reinterpret_cast<uint8_t*>(pulled),
                                       static_cast<uint32_t>(frames) * 4);
  const int32_t got = static_cast<int32_t>(bytes / 4);
  float* left = planes;
  float* right = planes + callback_frames;
  for (int32_t i = 0; i < got; ++i) {
    left[i] = static_cast<float>(pulled[2 * i]) / 32768.0f;
    right[i] = static_cast<float>(pulled[2 * i + 1]) / 32768.0f;
  }
  for (int32_t i = got; i < frames; ++i) {
    left[i] = 0.0f;
    right[i] = 0.0f;
  }
  return got;
}

uint32_t backend_wave_query(const WaveFormat* format) {
  if (!web_audio_available()) return MMSYSERR_NODRIVER;
  return device_format(format) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

uint32_t backend_wave_open(const WaveFormat* format) {
  if (!device_format(format)) return WAVERR_BADFORMAT;
  const int32_t kept_frames = kept_seconds * static_cast<int32_t>(device_rate);
  if (!web_audio_start(device_rate, planes, callback_frames, kept_frames)) {
    return MMSYSERR_NODRIVER;
  }
  return MMSYSERR_NOERROR;
}

void backend_wave_close() { web_audio_stop(); }

void backend_wave_lock() {}
void backend_wave_unlock() {}
