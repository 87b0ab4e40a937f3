/*
 * Opens the sound device in the first format that passes both a query and a real open, then keeps
 * its ring of headers queued. Opening sets the format, buffer size and starting index that the
 * pump relies on, so it must come first. The pump resumes from the shared index and uses the done
 * flag of a header to decide whether it may be queued again.
 */
#include "shell/wave.h"

#include "platform/heap.h"

WaveDevice* wave_device;
WaveHeader wave_ring[wave_ring_size];
uint8_t* wave_ring_buffers[wave_ring_size];
uint32_t wave_buffer_size;
uint32_t wave_header_bytes;
int32_t wave_ring_index;
WaveFormat wave_format;

namespace {

constexpr uint32_t candidate_rates[3] = {33075, 44100, 22050};

void clear_header(WaveHeader& header) {
  header.lpData = nullptr;
  header.dwBufferLength = 0;
  header.dwBytesRecorded = 0;
  header.dwUser = 0;
  header.dwFlags.store(0);
  header.dwLoops = 0;
  header.lpNext = nullptr;
  header.reserved = 0;
}

}  // namespace

// The index packs three choices: bit 0 picks mono, bit 1 picks 8 bits, and the bits above pick the
// rate. Index 6 gives 44100 Hz, stereo, 8 bits, so 2 bytes a frame and 88200 bytes a second. The
// index must lie in 0..11, or the rate table is read out of bounds.
WaveFormat wave_candidate(int32_t index) {
  WaveFormat format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nSamplesPerSec = candidate_rates[index >> 2];
  format.nChannels = (index & 1) ? 1 : 2;
  format.wBitsPerSample = (index & 2) ? 8 : 16;
  format.nBlockAlign = static_cast<uint16_t>(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  format.cbSize = 0;
  return format;
}

void wave_open() {
  wave_ring_index = 0;
  for (int32_t i = 0; i < wave_candidate_count; ++i) {
    const WaveFormat format = wave_candidate(i);
    if (wave_out_open(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY) !=
        MMSYSERR_NOERROR) {
      continue;
    }
    if (wave_out_open(&wave_device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) !=
        MMSYSERR_NOERROR) {
      continue;
    }
    wave_format = format;
    // Two seconds split over the ring: 44100 Hz 16-bit stereo gives 352800 / 63 = 5600 bytes.
    wave_buffer_size = (2 * format.nAvgBytesPerSec) / wave_ring_size;
    for (int32_t k = 0; k < wave_ring_size; ++k) {
      // Marked done though never played, so that the first pump accepts the header.
      wave_ring[k].dwFlags.store(WHDR_DONE);
      void* buffer = heap_alloc(wave_buffer_size);
      if (buffer == nullptr) return;
      wave_ring_buffers[k] = static_cast<uint8_t*>(buffer);
    }
    return;
  }
  // With no done flag set, a pump returns at header 0 without calling the device.
  for (WaveHeader& header : wave_ring) clear_header(header);
}

void wave_close() {
  if (wave_device == nullptr) return;
  for (WaveHeader& header : wave_ring) {
    wave_out_unprepare_header(wave_device, &header, sizeof(WaveHeader));
  }
  wave_out_close(wave_device);
}

void wave_pump() { wave_pump_at_most(-1); }

void wave_pump_at_most(int32_t most) {
  // Each walk goes on where the last one stopped: once header 0 has been
  // queued again behind the others, a walk from 0 would stop at it while
  // later headers have finished, and a fed ring would run dry.
  for (int32_t queued = 0; most < 0 || queued < most; ++queued) {
    if (wave_ring_index >= wave_ring_size) wave_ring_index = 0;
    WaveHeader& header = wave_ring[wave_ring_index];
    if (!(header.dwFlags.load() & WHDR_DONE)) return;
    // A header whose buffer could not be allocated is never queued.
    uint8_t* buffer = wave_ring_buffers[wave_ring_index];
    if (buffer == nullptr) return;
    wave_out_unprepare_header(wave_device, &header, sizeof(WaveHeader));
    header.lpData = buffer;
    // Zero, or a value not below the buffer size, means the whole buffer, so a header never runs
    // past its allocation.
    header.dwBufferLength =
        wave_header_bytes != 0 && wave_header_bytes < wave_buffer_size ? wave_header_bytes : wave_buffer_size;
    header.dwLoops = 0;
    // Cleared before the write, because the device sets the done flag itself afterwards; clearing
    // it later could erase that signal.
    header.dwFlags.store(0);
    wave_out_prepare_header(wave_device, &header, sizeof(WaveHeader));
    wave_out_write(wave_device, &header, sizeof(WaveHeader));
    wave_ring_index += 1;
  }
  // A walk ended by its limit just after header 62 leaves the index at 63; wrapping here keeps it
  // valid for callers that read it.
  if (wave_ring_index >= wave_ring_size) wave_ring_index = 0;
}
