// The SDL backend's wave device: an SDL audio device whose thread plays the
// written headers in order and sets WHDR_DONE on each one it has played.
//
// A format query opens and closes a device in that format; SDL converts to
// what the hardware takes, much as a wave mapper does, so after one failed
// open every later query fails at once. The queue of written
// headers is shared with the audio thread under SDL's device lock; the done
// flag itself is atomic, since the caller polls it without a lock.
#include <cstring>

#include "platform/sdl_internal.h"
#include "platform/waveout.h"

struct WaveDevice {
  SDL_AudioDeviceID id;
  bool open;
  uint8_t silence;
};

namespace {

WaveDevice the_device;
bool no_device;  // an open failed: there is no usable sound device

// Written headers not yet played, oldest first; touched by the audio thread
// only inside its callback, by the program's thread only under the lock.
constexpr int32_t queue_capacity = 64;
WaveHeader* queue[queue_capacity];
int32_t queue_head;
int32_t queue_size;
uint32_t played_bytes;  // of the oldest header

void mark_done(WaveHeader* header) {
  uint32_t flags = header->dwFlags.load();
  while (!header->dwFlags.compare_exchange_weak(flags, (flags & ~WHDR_INQUEUE) | WHDR_DONE)) {
  }
}

void pop_header() {
  WaveHeader* header = queue[queue_head];
  queue_head = (queue_head + 1) % queue_capacity;
  queue_size -= 1;
  played_bytes = 0;
  mark_done(header);
}

void SDLCALL play(void* /*userdata*/, Uint8* stream, int length) {
  uint32_t wanted = static_cast<uint32_t>(length);
  while (wanted > 0) {
    if (queue_size == 0) {
      std::memset(stream, the_device.silence, wanted);
      return;
    }
    WaveHeader* header = queue[queue_head];
    const uint32_t left = header->dwBufferLength - played_bytes;
    const uint32_t n = left < wanted ? left : wanted;
    std::memcpy(stream, header->lpData + played_bytes, n);
    stream += n;
    wanted -= n;
    played_bytes += n;
    if (played_bytes >= header->dwBufferLength) pop_header();
  }
}

bool audio_start() {
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return true;
  sdl_start();
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

SDL_AudioDeviceID open_device(const WaveFormat* format, SDL_AudioSpec* have) {
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(format->nSamplesPerSec);
  want.format = format->wBitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
  want.channels = static_cast<Uint8>(format->nChannels);
  want.samples = 512;
  want.callback = play;
  return SDL_OpenAudioDevice(nullptr, 0, &want, have, 0);
}

uint32_t check_header(WaveDevice* device, WaveHeader* header, uint32_t size) {
  if (device != &the_device || !the_device.open) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size != sizeof(WaveHeader)) return MMSYSERR_INVALPARAM;
  return MMSYSERR_NOERROR;
}

}  // namespace

uint32_t wave_out_open(WaveDevice** out, uint32_t device_id, const WaveFormat* format,
                       uintptr_t callback, uintptr_t instance, uint32_t flags) {
  if (device_id != WAVE_MAPPER) return MMSYSERR_NODRIVER;
  if (callback != 0 || instance != 0 || (flags != WAVE_FORMAT_QUERY && flags != CALLBACK_NULL)) {
    return MMSYSERR_INVALFLAG;
  }
  if (!wave_format_valid(format)) return WAVERR_BADFORMAT;
  if (flags == CALLBACK_NULL && (out == nullptr || the_device.open)) return MMSYSERR_ERROR;
  if (no_device || !audio_start()) return MMSYSERR_NODRIVER;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id = open_device(format, &have);
  if (id == 0) {
    // SDL converts any valid format to what the hardware takes, so a device
    // that does not open in one format opens in none: do not ask again.
    no_device = true;
    return MMSYSERR_NODRIVER;
  }
  if (flags == WAVE_FORMAT_QUERY) {
    SDL_CloseAudioDevice(id);
    return MMSYSERR_NOERROR;
  }
  the_device.id = id;
  the_device.open = true;
  the_device.silence = have.silence;
  queue_head = 0;
  queue_size = 0;
  played_bytes = 0;
  SDL_PauseAudioDevice(id, 0);
  *out = &the_device;
  return MMSYSERR_NOERROR;
}

uint32_t wave_out_prepare_header(WaveDevice* device, WaveHeader* header, uint32_t size) {
  if (const uint32_t error = check_header(device, header, size)) return error;
  header->dwFlags.fetch_or(WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

uint32_t wave_out_unprepare_header(WaveDevice* device, WaveHeader* header, uint32_t size) {
  if (const uint32_t error = check_header(device, header, size)) return error;
  if (header->dwFlags.load() & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags.fetch_and(~WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

uint32_t wave_out_write(WaveDevice* device, WaveHeader* header, uint32_t size) {
  if (const uint32_t error = check_header(device, header, size)) return error;
  if (header->lpData == nullptr) return MMSYSERR_INVALPARAM;
  SDL_LockAudioDevice(the_device.id);
  uint32_t result = MMSYSERR_NOERROR;
  const uint32_t flags = header->dwFlags.load();
  if (!(flags & WHDR_PREPARED)) {
    result = WAVERR_UNPREPARED;
  } else if (flags & WHDR_INQUEUE) {
    result = WAVERR_STILLPLAYING;
  } else if (queue_size == queue_capacity) {
    result = MMSYSERR_NOMEM;
  } else {
    header->dwFlags.store((flags & ~WHDR_DONE) | WHDR_INQUEUE);
    queue[(queue_head + queue_size) % queue_capacity] = header;
    queue_size += 1;
  }
  SDL_UnlockAudioDevice(the_device.id);
  return result;
}

uint32_t wave_out_close(WaveDevice* device) {
  if (device != &the_device || !the_device.open) return MMSYSERR_INVALHANDLE;
  // Closing waits for the audio thread; the headers it had not played are
  // returned to the caller as done.
  SDL_CloseAudioDevice(the_device.id);
  while (queue_size > 0) pop_header();
  the_device.open = false;
  the_device.id = 0;
  return MMSYSERR_NOERROR;
}
