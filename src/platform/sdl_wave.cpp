// The SDL backend's side of the wave device: an SDL audio device whose
// thread pulls the written headers in order, each one done once played.
//
// A format query opens and closes a device in that format; SDL converts to
// what the hardware takes, much as a wave mapper does, so after one failed
// open every later query fails at once. SDL's audio callback runs under the
// device lock, which also guards the queue on the program's thread.
#include <cstring>

#include "platform/sdl_internal.h"
#include "platform/wave_device.h"

namespace {

SDL_AudioDeviceID device_id;
uint8_t device_silence;
bool no_device;  // an open failed: there is no usable sound device

void SDLCALL play(void* /*userdata*/, Uint8* stream, int length) {
  const uint32_t wanted = static_cast<uint32_t>(length);
  const uint32_t copied = wave_out_pull(stream, wanted);
  if (copied < wanted) std::memset(stream + copied, device_silence, wanted - copied);
}

bool audio_start() {
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return true;
  sdl_start();
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// Opens a paused SDL device in the format; 0 when there is none.
SDL_AudioDeviceID open_device(const WaveFormat* format, SDL_AudioSpec* have) {
  if (no_device || !audio_start()) return 0;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(format->nSamplesPerSec);
  want.format = format->wBitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
  want.channels = static_cast<Uint8>(format->nChannels);
  want.samples = 512;
  want.callback = play;
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, have, 0);
  // SDL converts any valid format to what the hardware takes, so a device
  // that does not open in one format opens in none: do not ask again.
  if (id == 0) no_device = true;
  return id;
}

}  // namespace

uint32_t backend_wave_query(const WaveFormat* format) {
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id = open_device(format, &have);
  if (id == 0) return MMSYSERR_NODRIVER;
  SDL_CloseAudioDevice(id);
  return MMSYSERR_NOERROR;
}

uint32_t backend_wave_open(const WaveFormat* format) {
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id = open_device(format, &have);
  if (id == 0) return MMSYSERR_NODRIVER;
  device_id = id;
  device_silence = have.silence;
  SDL_PauseAudioDevice(id, 0);
  return MMSYSERR_NOERROR;
}

// Closing waits for the audio thread to leave its callback.
void backend_wave_close() {
  SDL_CloseAudioDevice(device_id);
  device_id = 0;
}

void backend_wave_lock() { SDL_LockAudioDevice(device_id); }
void backend_wave_unlock() { SDL_UnlockAudioDevice(device_id); }
