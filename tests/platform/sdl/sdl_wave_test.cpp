// The wave ring on the SDL backend's wave device, with SDL's dummy sound
// driver (no sound card needed): the device's thread plays the queued
// headers in order and sets their done flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "shell/wave.h"

namespace {

bool done(int32_t k) { return (wave_ring[k].dwFlags.load() & WHDR_DONE) != 0; }

TEST(SdlWave, DummyDevicePlaysTheQueuedHeadersInOrderAndMarksThemDone) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  wave_open();
  ASSERT_NE(wave_device, nullptr);
  EXPECT_EQ(wave_buffer_size, 4200u);  // 33075 Hz, 16-bit stereo
  for (uint8_t* buffer : wave_ring_buffers) {
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 0, wave_buffer_size);
  }

  wave_pump();
  for (int32_t k = 0; k < wave_ring_size; ++k) EXPECT_EQ(wave_ring[k].lpData, wave_ring_buffers[k]);

  // Each buffer holds 2/63 s; wait (generously) for the first three.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done(2) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(done(2));
  // Played in order: a finished header has only finished ones before it.
  bool seen_unfinished = false;
  for (int32_t k = 0; k < wave_ring_size; ++k) {
    const bool d = done(k);
    EXPECT_FALSE(d && seen_unfinished) << k;
    seen_unfinished = seen_unfinished || !d;
  }
  EXPECT_FALSE(done(62));

  wave_pump();  // queues the finished ones again, from header 0
  EXPECT_GE(wave_ring_index, 3);
  EXPECT_FALSE(done(0));

  wave_close();
  // Closing hands every header back.
  for (int32_t k = 0; k < wave_ring_size; ++k) EXPECT_TRUE(done(k)) << k;
}

TEST(SdlWave, FormatQueryRefusesWhatIsNotPcm) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  WaveFormat format = wave_candidate(0);
  EXPECT_EQ(wave_out_open(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY),
            MMSYSERR_NOERROR);
  format.nBlockAlign = 3;
  EXPECT_EQ(wave_out_open(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY),
            WAVERR_BADFORMAT);
  format = wave_candidate(0);
  format.wFormatTag = 3;
  EXPECT_EQ(wave_out_open(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY),
            WAVERR_BADFORMAT);
}

}  // namespace

namespace {

// A ring kept fed for two rounds of its 63 buffers while the device's thread
// plays it: every buffer it finishes is filled again (with its own number)
// and queued, so the device always has sound and plays the buffers in ring
// order. Built with ThreadSanitizer too: the two threads share only the done
// flags and the device's queue under its lock.
TEST(SdlWave, AFedRingKeepsTheDummyDevicePlayingRoundAfterRound) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  wave_open();
  ASSERT_NE(wave_device, nullptr);
  int32_t next = 0;  // the next buffer the walk will fill
  int32_t filled = 0;
  const auto fill_finished = [&] {
    while (filled < 200 && done(next) && wave_ring_buffers[next] != nullptr) {
      std::memset(wave_ring_buffers[next], next, wave_buffer_size);
      next = (next + 1) % wave_ring_size;
      filled += 1;
    }
  };
  fill_finished();
  wave_pump();
  ASSERT_EQ(wave_ring_index, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int32_t lowest_queued = wave_ring_size;
  while (filled < 200 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int32_t queued = 0;
    for (int32_t k = 0; k < wave_ring_size; ++k) queued += done(k) ? 0 : 1;
    lowest_queued = std::min(lowest_queued, queued);
    fill_finished();
    wave_pump();
    EXPECT_EQ(wave_ring_index, next);  // the pump stopped where the filling did
  }
  EXPECT_EQ(filled, 200);
  // Every 20 ms about one buffer finishes; the ring never came near running dry.
  EXPECT_GT(lowest_queued, wave_ring_size / 2);
  wave_close();
}

}  // namespace
