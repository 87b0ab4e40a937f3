// The scripted backend's side of the wave device: it takes the formats the
// test lets it take, and queued headers finish when the test says so.
#include "platform/scripted.h"
#include "platform/wave_device.h"

bool (*scripted_wave_accepts)(const WaveFormat* format);
WaveFormat scripted_wave_format;

int32_t scripted_wave_queued() { return wave_out_queued(); }

WaveHeader* scripted_wave_queued_at(int32_t index) { return wave_out_queued_at(index); }

int32_t scripted_wave_finish(int32_t count) {
  int32_t finished = 0;
  while (finished < count && wave_out_finish(wave_out_queued_at(0))) finished += 1;
  return finished;
}

bool scripted_wave_finish_header(WaveHeader* header) { return wave_out_finish(header); }

uint32_t backend_wave_query(const WaveFormat* format) {
  if (scripted_wave_accepts != nullptr && !scripted_wave_accepts(format)) {
    return WAVERR_BADFORMAT;
  }
  return MMSYSERR_NOERROR;
}

uint32_t backend_wave_open(const WaveFormat* format) {
  if (const uint32_t error = backend_wave_query(format)) return error;
  scripted_wave_format = *format;
  return MMSYSERR_NOERROR;
}

// Nothing plays on a thread of its own: the test finishes headers on the
// program's thread.
void backend_wave_close() {}
void backend_wave_lock() {}
void backend_wave_unlock() {}
