// The scripted backend's wave device: queued headers finish when the test
// says so.
#include "platform/call_gate.h"
#include "platform/scripted.h"
#include "platform/waveout.h"

struct WaveDevice {
  bool open;
};

namespace {

WaveDevice the_device;
constexpr int32_t queue_capacity = 256;
WaveHeader* queue[queue_capacity];
int32_t queue_size;

uint32_t check_header(WaveDevice* device, WaveHeader* header, uint32_t size) {
  if (device != &the_device || !the_device.open) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size != sizeof(WaveHeader)) return MMSYSERR_INVALPARAM;
  return MMSYSERR_NOERROR;
}

void remove_from_queue(int32_t index) {
  for (int32_t i = index; i + 1 < queue_size; ++i) queue[i] = queue[i + 1];
  queue_size -= 1;
}

}  // namespace

bool (*scripted_wave_accepts)(const WaveFormat* format);
WaveFormat scripted_wave_format;

int32_t scripted_wave_queued() { return queue_size; }

WaveHeader* scripted_wave_queued_at(int32_t index) {
  return index >= 0 && index < queue_size ? queue[index] : nullptr;
}

int32_t scripted_wave_finish(int32_t count) {
  int32_t finished = 0;
  while (finished < count && queue_size > 0) {
    WaveHeader* header = queue[0];
    remove_from_queue(0);
    header->dwFlags.store((header->dwFlags.load() & ~WHDR_INQUEUE) | WHDR_DONE);
    finished += 1;
  }
  return finished;
}

bool scripted_wave_finish_header(WaveHeader* header) {
  for (int32_t i = 0; i < queue_size; ++i) {
    if (queue[i] != header) continue;
    remove_from_queue(i);
    header->dwFlags.store((header->dwFlags.load() & ~WHDR_INQUEUE) | WHDR_DONE);
    return true;
  }
  return false;
}

uint32_t wave_out_open(WaveDevice** out, uint32_t device_id, const WaveFormat* format,
                       uintptr_t callback, uintptr_t instance, uint32_t flags) {
  if (platform_call("wave_out_open",
                    "%s, device=0x%x, rate=%u, channels=%u, bits=%u, align=%u, "
                    "bytes_per_sec=%u, callback=%ju, instance=%ju, flags=0x%x",
                    out != nullptr ? "out" : "null", device_id, format->nSamplesPerSec,
                    format->nChannels, format->wBitsPerSample, format->nBlockAlign,
                    format->nAvgBytesPerSec, static_cast<uintmax_t>(callback),
                    static_cast<uintmax_t>(instance), flags)) {
    return MMSYSERR_ERROR;
  }
  if (device_id != WAVE_MAPPER) return MMSYSERR_NODRIVER;
  if (callback != 0 || instance != 0 || (flags != WAVE_FORMAT_QUERY && flags != CALLBACK_NULL)) {
    return MMSYSERR_INVALFLAG;
  }
  if (!wave_format_valid(format)) return WAVERR_BADFORMAT;
  if (scripted_wave_accepts != nullptr && !scripted_wave_accepts(format)) {
    return WAVERR_BADFORMAT;
  }
  if (flags == WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  if (out == nullptr) return MMSYSERR_INVALPARAM;
  if (the_device.open) return MMSYSERR_ERROR;  // one device at a time
  the_device.open = true;
  scripted_wave_format = *format;
  scripted_set_name(&the_device, "wave_device");
  *out = &the_device;
  return MMSYSERR_NOERROR;
}

uint32_t wave_out_prepare_header(WaveDevice* device, WaveHeader* header, uint32_t size) {
  if (platform_call("wave_out_prepare_header", "%s, header=%p, size=%u", platform_name(device),
                    static_cast<void*>(header), size)) {
    return MMSYSERR_ERROR;
  }
  if (const uint32_t error = check_header(device, header, size)) return error;
  header->dwFlags.fetch_or(WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

uint32_t wave_out_unprepare_header(WaveDevice* device, WaveHeader* header, uint32_t size) {
  if (platform_call("wave_out_unprepare_header", "%s, header=%p, size=%u", platform_name(device),
                    static_cast<void*>(header), size)) {
    return MMSYSERR_ERROR;
  }
  if (const uint32_t error = check_header(device, header, size)) return error;
  if (header->dwFlags.load() & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags.fetch_and(~WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

uint32_t wave_out_write(WaveDevice* device, WaveHeader* header, uint32_t size) {
  if (platform_call("wave_out_write", "%s, header=%p, size=%u", platform_name(device),
                    static_cast<void*>(header), size)) {
    return MMSYSERR_ERROR;
  }
  if (const uint32_t error = check_header(device, header, size)) return error;
  const uint32_t header_flags = header->dwFlags.load();
  if (!(header_flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header_flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  if (header->lpData == nullptr || queue_size == queue_capacity) return MMSYSERR_INVALPARAM;
  header->dwFlags.store((header_flags & ~WHDR_DONE) | WHDR_INQUEUE);
  queue[queue_size++] = header;
  return MMSYSERR_NOERROR;
}

uint32_t wave_out_close(WaveDevice* device) {
  platform_call("wave_out_close", "%s", platform_name(device));
  if (device != &the_device || !the_device.open) return MMSYSERR_INVALHANDLE;
  while (queue_size > 0) scripted_wave_finish(queue_size);
  the_device.open = false;
  return MMSYSERR_NOERROR;
}
