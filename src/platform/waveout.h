// The wave output device: PCM sound played from queued buffers.
//
// wave_out_open with WAVE_FORMAT_QUERY (and out null) only asks whether the
// device plays the format; with CALLBACK_NULL it opens the device and stores
// its handle in *out (nothing is stored on failure). Only WAVE_MAPPER, no
// callback and no instance are supported. A header is prepared, written
// (queued; it then plays after the ones queued before it) and, once played,
// gets WHDR_DONE in dwFlags from the device's own thread; the flag is atomic
// because the caller polls it without a lock. unprepare refuses a header
// that is still queued. wave_out_close stops the device, marks the headers
// still queued done and closes it. Every header call takes sizeof(WaveHeader)
// as its size. Results: MMSYSERR_NOERROR (0) or an error code.
//
// The calls are defined once for every backend, with the queue of written
// headers (wave_device.h); a backend opens the device and plays the queue.
#pragma once

#include <atomic>
#include <cstdint>

struct WaveDevice;

struct WaveFormat {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};

struct WaveHeader {
  uint8_t* lpData;
  uint32_t dwBufferLength;
  uint32_t dwBytesRecorded;
  uintptr_t dwUser;
  std::atomic<uint32_t> dwFlags;  // WHDR_*; the device sets WHDR_DONE
  uint32_t dwLoops;
  WaveHeader* lpNext;
  uintptr_t reserved;
};

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFFu;
constexpr uint32_t WAVE_FORMAT_QUERY = 0x0001;
constexpr uint32_t CALLBACK_NULL = 0x00000000;

constexpr uint32_t WHDR_DONE = 0x0001;
constexpr uint32_t WHDR_PREPARED = 0x0002;
constexpr uint32_t WHDR_INQUEUE = 0x0010;

constexpr uint32_t MMSYSERR_NOERROR = 0;
constexpr uint32_t MMSYSERR_ERROR = 1;
constexpr uint32_t MMSYSERR_INVALHANDLE = 5;
constexpr uint32_t MMSYSERR_NODRIVER = 6;
constexpr uint32_t MMSYSERR_NOMEM = 7;
constexpr uint32_t MMSYSERR_INVALFLAG = 10;
constexpr uint32_t MMSYSERR_INVALPARAM = 11;
constexpr uint32_t WAVERR_BADFORMAT = 32;
constexpr uint32_t WAVERR_STILLPLAYING = 33;
constexpr uint32_t WAVERR_UNPREPARED = 34;

uint32_t wave_out_open(WaveDevice** out, uint32_t device_id, const WaveFormat* format,
                       uintptr_t callback, uintptr_t instance, uint32_t flags);
uint32_t wave_out_prepare_header(WaveDevice* device, WaveHeader* header, uint32_t size);
uint32_t wave_out_unprepare_header(WaveDevice* device, WaveHeader* header, uint32_t size);
uint32_t wave_out_write(WaveDevice* device, WaveHeader* header, uint32_t size);
uint32_t wave_out_close(WaveDevice* device);

// A PCM format the device can take: tag PCM, 1 or 2 channels, 8 or 16 bits,
// a rate in 1..192000, nBlockAlign and nAvgBytesPerSec consistent with them.
inline bool wave_format_valid(const WaveFormat* f) {
  if (f == nullptr || f->wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f->nChannels != 1 && f->nChannels != 2) return false;
  if (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) return false;
  if (f->nSamplesPerSec == 0 || f->nSamplesPerSec > 192000) return false;
  if (f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8) return false;
  return f->nAvgBytesPerSec == f->nBlockAlign * f->nSamplesPerSec;
}
