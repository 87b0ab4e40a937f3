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
