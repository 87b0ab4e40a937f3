// Reading MIDI files: a generated 10 MB file of four tracks (notes on three
// channels and drums, with running status, as sequencers write them) read
// by midi_file_read (BM_MidiFileRead10MB), read and merged into one list in
// time order (BM_MidiFileReadMerged10MB), and made into a song by
// midi_import (BM_MidiImport10MB), against two floors: copying the same
// bytes with memcpy (BM_Memcpy10MB) and a plain read of each byte in turn,
// counting those with the top bit set (BM_ByteScan10MB). All report bytes
// per second; quote them as ratios of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "midi/midi_export.h"
#include "midi/midi_file.h"
#include "midi/midi_import.h"

namespace {

constexpr size_t file_bytes = 10u * 1000u * 1000u;

const std::vector<uint8_t>& big_file() {
  static std::vector<uint8_t> file;
  if (!file.empty()) return file;
  file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 4, 0, 96};
  const uint8_t channels[4] = {0, 9, 1, 2};
  for (int32_t t = 0; t < 4; ++t) {
    std::vector<uint8_t> track = {0x00, static_cast<uint8_t>(0x90 | channels[t]), 60, 100};
    for (int32_t i = 0; track.size() < file_bytes / 4; ++i) {
      const uint8_t note = static_cast<uint8_t>(36 + (i * 7 + t) % 40);
      midi_put_quantity(track, 24);
      track.insert(track.end(), {note, 100});
      midi_put_quantity(track, 24);
      track.insert(track.end(), {note, 0});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    const uint32_t size = static_cast<uint32_t>(track.size());
    file.insert(file.end(), {'M', 'T', 'r', 'k', static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                             static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
    file.insert(file.end(), track.begin(), track.end());
  }
  return file;
}

void BM_Memcpy10MB(benchmark::State& state) {
  const std::vector<uint8_t>& file = big_file();
  std::vector<uint8_t> copy(file.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), file.data(), file.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void BM_ByteScan10MB(benchmark::State& state) {
  const std::vector<uint8_t>& file = big_file();
  for (auto _ : state) {
    size_t high = 0;
    for (size_t i = 0; i < file.size(); ++i) {
      benchmark::DoNotOptimize(high += file[i] >> 7);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void BM_MidiFileRead10MB(benchmark::State& state) {
  const std::vector<uint8_t>& file = big_file();
  for (auto _ : state) {
    MidiFile read;
    if (!midi_file_read(file.data(), file.size(), "big.mid", &read)) state.SkipWithError(read.error.c_str());
    benchmark::DoNotOptimize(read.tracks.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void BM_MidiFileReadMerged10MB(benchmark::State& state) {
  const std::vector<uint8_t>& file = big_file();
  for (auto _ : state) {
    MidiFile read;
    if (!midi_file_read(file.data(), file.size(), "big.mid", &read)) state.SkipWithError(read.error.c_str());
    const std::vector<MidiFileEvent> merged = midi_file_merged(read);
    benchmark::DoNotOptimize(merged.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void BM_MidiImport10MB(benchmark::State& state) {
  const std::vector<uint8_t>& file = big_file();
  for (auto _ : state) {
    MidiImportResult result;
    if (!midi_import(file.data(), file.size(), "big.mid", MidiImportOptions{}, &result)) {
      state.SkipWithError(result.error.c_str());
    }
    benchmark::DoNotOptimize(result.song.track_data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

}  // namespace

BENCHMARK(BM_Memcpy10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteScan10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiFileRead10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiFileReadMerged10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiImport10MB)->Unit(benchmark::kMillisecond);
