// The web backend's side of the wave device: Web Audio at 44100 Hz, fed by a
// script processor whose callback pulls the written headers in order, each
// one done once played.
//
// The device takes 44100 Hz 16-bit stereo only, the synthesizer's own
// format, so nothing has to convert; a page without Web Audio has no device.
// The callback runs on the page's one thread, between two calls of the
// program, so the queue needs no lock. It asks for callback_frames frames at
// a time, takes what the queue holds (the rest is silence) and hands Web
// Audio the 16-bit values as floats, value / 32768.
//
// The page keeps the first kept_seconds of what the callback played from the
// queue, as Web Audio got it, in Module.webAudioPlayed (left and right
// Float32Arrays, the frames kept, the frames of silence given after the
// sound had started because the queue ran dry, and the time spent in the
// callback).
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
  let context;
  try {
    context = new Context({sampleRate: rate});
  } catch (error) {
    return 0;
  }
  if (context.sampleRate !== rate) {
    context.close();
    return 0;
  }
  const node = context.createScriptProcessor(frames, 0, 2);
  const played = {
    left: new Float32Array(kept_frames), right: new Float32Array(kept_frames),
    frames: 0, underrunFrames: 0, busyMs: 0
  };
  node.onaudioprocess = (event) => {
    const began = performance.now();
    const output = event.outputBuffer;
    const wanted = Math.min(output.length, frames);
    const got = Module['_web_wave_render'](wanted);
    const base = planes >> 2;
    const left = HEAPF32.subarray(base, base + wanted);
    const right = HEAPF32.subarray(base + frames, base + frames + wanted);
    output.getChannelData(0).set(left);
    output.getChannelData(1).set(right);
    if (got < wanted && played.frames > 0) played.underrunFrames += wanted - got;
    const keep = Math.min(got, kept_frames - played.frames);
    if (keep > 0) {
      played.left.set(left.subarray(0, keep), played.frames);
      played.right.set(right.subarray(0, keep), played.frames);
      played.frames += keep;
    }
    played.busyMs += performance.now() - began;
  };
  node.connect(context.destination);
  Module.webAudio = {context: context, node: node};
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
  audio.node.onaudioprocess = null;
  audio.node.disconnect();
  audio.context.close();
  Module.webAudio = null;
});
// clang-format on

}  // namespace

// The script processor's callback: up to `frames` frames from the queue into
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
