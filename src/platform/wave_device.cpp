// The wave device's rules: which formats and arguments wave_out_open takes,
// the flags of a header through prepare, write, play and unprepare, and the
// queue of written headers, played oldest first. The backend opens the real
// device and plays the queue.
#include "platform/wave_device.h"

#include <cstring>

#include "platform/call_gate.h"

struct WaveDevice {
  bool open;
};

namespace {

WaveDevice the_device;

// Written headers not yet played, oldest first: a ring of queue_capacity
// places starting at queue_head.
constexpr int32_t queue_capacity = 256;
WaveHeader* queue[queue_capacity];
int32_t queue_head;
int32_t queue_size;
uint32_t played_bytes;  // of the oldest header

WaveHeader*& queued(int32_t index) { return queue[(queue_head + index) % queue_capacity]; }

// The device has played the header: it leaves the queue and is done. The
// flag is changed in one step, since the caller polls it without a lock.
void mark_done(WaveHeader* header) {
  uint32_t flags = header->dwFlags.load();
  while (!header->dwFlags.compare_exchange_weak(flags, (flags & ~WHDR_INQUEUE) | WHDR_DONE)) {
  }
}

void remove_at(int32_t index) {
  if (index == 0) {
    queue_head = (queue_head + 1) % queue_capacity;
    played_bytes = 0;
  } else {
    for (int32_t i = index; i + 1 < queue_size; ++i) queued(i) = queued(i + 1);
  }
  queue_size -= 1;
}

uint32_t check_header(WaveDevice* device, WaveHeader* header, uint32_t size) {
  if (device != &the_device || !the_device.open) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size != sizeof(WaveHeader)) return MMSYSERR_INVALPARAM;
  return MMSYSERR_NOERROR;
}

}  // namespace

uint32_t wave_out_pull(uint8_t* stream, uint32_t length) {
  uint32_t copied = 0;
  while (copied < length && queue_size > 0) {
    WaveHeader* header = queued(0);
    const uint32_t left = header->dwBufferLength - played_bytes;
    const uint32_t wanted = length - copied;
    const uint32_t n = left < wanted ? left : wanted;
    std::memcpy(stream + copied, header->lpData + played_bytes, n);
    copied += n;
    played_bytes += n;
    if (played_bytes >= header->dwBufferLength) {
      remove_at(0);
      mark_done(header);
    }
  }
  return copied;
}

int32_t wave_out_queued() { return queue_size; }

WaveHeader* wave_out_queued_at(int32_t index) {
  return index >= 0 && index < queue_size ? queued(index) : nullptr;
}

bool wave_out_finish(WaveHeader* header) {
  for (int32_t i = 0; i < queue_size; ++i) {
    if (queued(i) != header) continue;
    remove_at(i);
    mark_done(header);
    return true;
  }
  return false;
}

uint32_t wave_out_open(WaveDevice** out, uint32_t device_id, const WaveFormat* format,
                       uintptr_t callback, uintptr_t instance, uint32_t flags) {
  const WaveFormat none{};
  const WaveFormat& f = format != nullptr ? *format : none;
  if (platform_call("wave_out_open",
                    "%s, device=0x%x, rate=%u, channels=%u, bits=%u, align=%u, "
                    "bytes_per_sec=%u, callback=%ju, instance=%ju, flags=0x%x",
                    out != nullptr ? "out" : "null", device_id, f.nSamplesPerSec, f.nChannels,
                    f.wBitsPerSample, f.nBlockAlign, f.nAvgBytesPerSec,
                    static_cast<uintmax_t>(callback), static_cast<uintmax_t>(instance), flags)) {
    return MMSYSERR_ERROR;
  }
  if (device_id != WAVE_MAPPER) return MMSYSERR_NODRIVER;
  if (callback != 0 || instance != 0 || (flags != WAVE_FORMAT_QUERY && flags != CALLBACK_NULL)) {
    return MMSYSERR_INVALFLAG;
  }
  if (!wave_format_valid(format)) return WAVERR_BADFORMAT;
  if (flags == WAVE_FORMAT_QUERY) return backend_wave_query(format);
  if (out == nullptr) return MMSYSERR_INVALPARAM;
  if (the_device.open) return MMSYSERR_ERROR;  // one device at a time
  queue_head = 0;
  queue_size = 0;
  played_bytes = 0;
  if (const uint32_t error = backend_wave_open(format)) return error;
  the_device.open = true;
  platform_set_name(&the_device, "wave_device");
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
  if (platform_call("wave_out_unprepare_header", "%s, header=%p, size=%u",
                    platform_name(device), static_cast<void*>(header), size)) {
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
  backend_wave_lock();
  uint32_t result = MMSYSERR_NOERROR;
  const uint32_t header_flags = header->dwFlags.load();
  if (!(header_flags & WHDR_PREPARED)) {
    result = WAVERR_UNPREPARED;
  } else if (header_flags & WHDR_INQUEUE) {
    result = WAVERR_STILLPLAYING;
  } else if (header->lpData == nullptr) {
    result = MMSYSERR_INVALPARAM;
  } else if (queue_size == queue_capacity) {
    result = MMSYSERR_NOMEM;
  } else {
    header->dwFlags.store((header_flags & ~WHDR_DONE) | WHDR_INQUEUE);
    queued(queue_size) = header;
    queue_size += 1;
  }
  backend_wave_unlock();
  return result;
}

uint32_t wave_out_close(WaveDevice* device) {
  platform_call("wave_out_close", "%s", platform_name(device));
  if (device != &the_device || !the_device.open) return MMSYSERR_INVALHANDLE;
  // Once the backend has stopped playing, the headers it had not played are
  // handed back to the caller as done.
  backend_wave_close();
  while (queue_size > 0) wave_out_finish(queued(0));
  the_device.open = false;
  return MMSYSERR_NOERROR;
}
