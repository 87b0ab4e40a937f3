// The LV2 plugin in a real host (lilv, tests/lv2/host): its bundle
// validates; songs exported as MIDI and played into it in host blocks of 1,
// 64, 1000 and 8192 frames, and of every size from 1 to 8192 in turn, give
// exactly the samples `audio` writes; plain MIDI notes sound with the
// controls' defaults; another rate and a second instance are refused with a
// message.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "midi/random_song.h"
#include "song/song_file.h"
#include "song/song_read.h"
#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* plugin_uri = "urn:mornbrake:synth";

std::vector<int16_t> read_samples(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
  sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  return samples;
}

class Lv2Plugin : public ToolTest {
 protected:
  Lv2Plugin() : ToolTest("mb-lv2-") {}

  ToolRun shell(const std::string& command) const {
    const fs::path out = scratch / "out.txt";
    const fs::path err = scratch / "err.txt";
    const int raw = std::system(("cd " + quoted(scratch) + " && " + command + " >out.txt 2>err.txt").c_str());
    ToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = read_file(out);
    run.err = read_file(err);
    return run;
  }

  ToolRun host(const std::string& arguments) const {
    return shell(quoted(MB_LV2_HOST) + " " + quoted(MB_LV2_BUNDLE) + " " + plugin_uri + " " + arguments);
  }

  // The song (a file in the scratch folder, or "" for the built-in one)
  // through `audio` and through the plugin at each host block size.
  void expect_plugin_plays_as_audio(const std::string& song, const std::string& what) {
    const std::string with_song = song.empty() ? "" : " --song " + quoted(song);
    ASSERT_EQ(run_in_scratch("song export" + with_song + " -o song.mid").status, 0) << what;
    // Past the song's end, where the voice holds on.
    const int64_t blocks = 460;
    const ToolRun audio = run_in_scratch("audio" + with_song + " -o audio.wav --blocks " + std::to_string(blocks));
    ASSERT_EQ(audio.status, 0) << what << audio.err;
    const std::vector<int16_t> reference = read_samples(scratch / "audio.wav");
    ASSERT_EQ(reference.size(), static_cast<size_t>(blocks) * 1400 * 2);
    for (int block : {1, 64, 1000, 8192, 0}) {
      const ToolRun run = host("song.mid plugin.wav " + std::to_string(blocks * 1400) + " " + std::to_string(block));
      ASSERT_EQ(run.status, 0) << what << run.err;
      EXPECT_TRUE(read_samples(scratch / "plugin.wav") == reference)
          << what << " in host blocks of " << (block == 0 ? std::string("1 to 8192") : std::to_string(block));
    }
  }
};

TEST_F(Lv2Plugin, TheBundleValidatesWithNoErrors) {
  const ToolRun run = shell("lv2_validate " + quoted(MB_LV2_BUNDLE) + "/*.ttl");
  EXPECT_NE((run.out + run.err).find("Found 0 errors"), std::string::npos) << run.out << run.err;
}

TEST_F(Lv2Plugin, PlaysTheBuiltInSongAsAudioRendersIt) { expect_plugin_plays_as_audio("", "the built-in song"); }

TEST_F(Lv2Plugin, PlaysTheSecondSongAsAudioRendersIt) {
  expect_plugin_plays_as_audio(MB_SOURCE_DIR "/docs/songs/second.txt", "second.txt");
}

TEST_F(Lv2Plugin, PlaysRandomSongsAsAudioRendersThem) {
  auto song = std::make_unique<SongFile>();
  for (uint32_t seed = 100; seed < 104; ++seed) {
    ASSERT_TRUE(random_song(seed, song.get()));
    const std::string path = (scratch / "random.mbsg").string();
    ASSERT_TRUE(song_file_save(path.c_str(), song->pattern_count, song->pattern_offsets, song->master_offset,
                               song->track_data, song->track_bytes));
    expect_plugin_plays_as_audio(path, "random song " + std::to_string(seed));
  }
}

TEST_F(Lv2Plugin, SoundsPlainMidiNotesWithItsDefaults) {
  // A file of three notes and a drum, as any sequencer writes one: no
  // start-of-song message, so the controls' defaults set the voice up.
  const std::vector<uint8_t> track = {0x00, 0x90, 57, 100, 0x30, 0x80, 57, 0, 0x00, 0x90, 60, 100, 0x30, 0x80,
                                       60, 0, 0x00, 0x99, 36, 100, 0x30, 0x89, 36, 0, 0x00, 0xFF, 0x2F, 0x00};
  std::string file("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0", 21);
  file += static_cast<char>(track.size());
  file.append(track.begin(), track.end());
  std::ofstream(scratch / "notes.mid", std::ios::binary) << file;
  ASSERT_EQ(host("notes.mid notes.wav 44100 256").status, 0);
  const std::vector<int16_t> samples = read_samples(scratch / "notes.wav");
  ASSERT_EQ(samples.size(), 88200u);
  int32_t loudest = 0;
  for (int16_t s : samples) loudest = std::max(loudest, std::abs(static_cast<int32_t>(s)));
  EXPECT_GT(loudest, 1000);
}

TEST_F(Lv2Plugin, RefusesAnotherRateAndASecondInstanceWithAMessage) {
  ToolRun run = host("--rate 48000");
  EXPECT_EQ(run.out, "first refused, second refused\n");
  EXPECT_NE(run.err.find("runs at 44100 Hz only, not at 48000 Hz"), std::string::npos) << run.err;
  run = host("--twice");
  EXPECT_EQ(run.out, "first made, second refused\n");
  EXPECT_NE(run.err.find("one instance per host process"), std::string::npos) << run.err;
}

}  // namespace
