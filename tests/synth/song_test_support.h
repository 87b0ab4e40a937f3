// Shared by the set-up, sequencer and song tests: a private working directory
// for each test (synth_setup creates vrok.pcm in the working directory), and
// helpers that render blocks and read files back.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "synth/sequencer.h"
#include "synth/setup.h"
#include "the_synth.h"

// Runs each test in a fresh temporary directory and removes it afterwards.
class InScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "mb-song-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    if (the_synth.raw_dump_file != nullptr) std::fclose(the_synth.raw_dump_file);
    the_synth.raw_dump_file = nullptr;
    std::filesystem::current_path(old_dir_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path old_dir_;
  std::filesystem::path dir_;
};

// Renders `calls` blocks of `bytes` each and returns them back to back.
inline std::vector<int16_t> render_blocks(int32_t calls, int32_t bytes) {
  std::vector<int16_t> all;
  std::vector<int16_t> block(static_cast<size_t>(bytes / 2));
  for (int32_t c = 0; c < calls; ++c) {
    render_audio_block(&the_synth, block.data(), bytes);
    all.insert(all.end(), block.begin(), block.end());
  }
  return all;
}

inline std::vector<uint8_t> read_file(const char* path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return bytes;
  uint8_t chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

// A song whose voice filter runs away (a resonance of 0.5 under the built-in
// song's cutoff and sweep) for its first 16 rows, and whose second step sets
// the resonance back to 7, as the built-in song has it.
constexpr const char* runaway_song_text =
    "pattern 0:\n"
    "  0 note 65.40639\n"
    "  8 note 65.40639\n"
    "master:\n"
    "  0 cutoff 160\n"
    "  0 resonance 0.5\n"
    "  0 table saw\n"
    "  0 amp-peak 0.2\n"
    "  0 amp-decay 0.5\n"
    "  0 amp-sustain 0.4\n"
    "  0 amp-release 0.3\n"
    "  0 filter-peak 7000\n"
    "  0 filter-decay 0.5\n"
    "  0 filter-release 0.3\n"
    "  0 dry 0.6\n"
    "  0 wet 0.4\n"
    "  0 start 0\n"
    "  1 resonance 7\n"
    "  1 start 0\n"
    "  end\n";

// How many of the given values are at full scale.
inline int64_t full_scale_values(const int16_t* values, size_t count) {
  int64_t full = 0;
  for (size_t i = 0; i < count; ++i) full += values[i] == 32767 || values[i] == -32768;
  return full;
}
