// mornbrake-tool audio and song export, run as a user would: the sound file
// and the capture file they write, what goes to which stream, and their
// answers to bad arguments and bad song files.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tool/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

using AudioRun = ToolRun;

std::string slurp(const fs::path& path) { return read_file(path); }

// What read_sound found in a file. The format is libsndfile's container and encoding bits
// combined, and samples holds interleaved values, so its size is frames times channels.
struct Sound {
  int format = 0;
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
};

// Fails both when the file cannot be opened and when fewer values come back than the header
// promised, so a truncated file never passes as a shorter sound. libsndfile wants the info struct
// zeroed before it opens a file for reading, and sf_read_short counts single values, not frames.
bool read_sound(const fs::path& path, Sound& sound) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return false;
  sound.format = info.format;
  sound.rate = info.samplerate;
  sound.channels = info.channels;
  sound.samples.resize(static_cast<size_t>(info.frames * info.channels));
  const sf_count_t got = sf_read_short(file, sound.samples.data(), static_cast<sf_count_t>(sound.samples.size()));
  sf_close(file);
  return got == static_cast<sf_count_t>(sound.samples.size());
}

// Reads raw bytes as little-endian 16-bit values, whatever the host's byte order; an odd last byte
// is dropped.
std::vector<int16_t> as_samples(const std::string& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // The casts to uint8_t stop a negative char from spreading its sign over the other byte: FE FF
    // gives 0xFFFE, which is -2.
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return samples;
}

// Each test works in its own folder, where the tool writes vrok.pcm.
class ToolFolder : public ToolTest {
 protected:
  ToolFolder() : ToolTest("mb-audio-") {}
  AudioRun tool(const std::string& arguments) const { return run_in_scratch(arguments); }
  // An alias of the base's folder, not a copy; the base is constructed first, so there is
  // something to bind to.
  const fs::path& dir_ = scratch;
};

class AudioTool : public ToolFolder {};
class SongTool : public ToolFolder {};

// The whole trace of a run that outlasts the song. Its 48 rows take 240 blocks of 5600 bytes, so
// the 315-block and 300-block runs below both expect this same text.
const char* const step0_and_bass =
    "setter cutoff til 160.000000\nsetter res til 7.000000\nsetter tab til 1\n"
    "setter freq til 65.406387\nsetter freq til 65.406387\nsetter freq til 65.406387\n"
    "setter freq til 65.406387\nsetter freq til 65.406387\n";

}  // namespace

// A block of 5600 bytes is 1400 stereo frames of 16-bit values, so ten seconds at 44100 Hz are
// 441000 / 1400 = 315 blocks exactly.
TEST_F(AudioTool, TenSecondsByDefaultAsWavAndCapture) {
  const AudioRun run = tool("audio --out song.wav");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, step0_and_bass);  // the trace lines only, as printed
  EXPECT_NE(run.err.find("wrote 315 blocks of 5600 bytes (10.00 s) to song.wav"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("setter"), std::string::npos);

  Sound sound;
  ASSERT_TRUE(read_sound(dir_ / "song.wav", sound));
  EXPECT_EQ(sound.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(sound.rate, 44100);
  EXPECT_EQ(sound.channels, 2);
  EXPECT_EQ(sound.samples.size(), 315u * 2800u);
  // The capture is bare sample data with no header, so the whole of it converts and must match the
  // WAV value for value.
  EXPECT_EQ(sound.samples, as_samples(slurp(dir_ / "vrok.pcm")));
}

TEST_F(AudioTool, FlacHoldsTheSameSamples) {
  ASSERT_EQ(tool("audio --out a.wav --blocks 30").status, 0);
  // The upper-case extension checks that the format is chosen without regard to case.
  ASSERT_EQ(tool("audio --out b.FLAC --blocks 30").status, 0);
  Sound wav, flac;
  ASSERT_TRUE(read_sound(dir_ / "a.wav", wav));
  ASSERT_TRUE(read_sound(dir_ / "b.FLAC", flac));
  // The mask leaves only the container type; FLAC is lossless, so the samples can be compared for
  // equality.
  EXPECT_EQ(flac.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
  EXPECT_EQ(flac.samples, wav.samples);
}

TEST_F(AudioTool, BlockSizeSetsTheRowTiming) {
  // With blocks of 4200 bytes the rows after the first are 12600 values long,
  // so the song runs ahead of the 5600-byte timing after its first row.
  ASSERT_EQ(tool("audio --out a.wav --blocks 12 --block-bytes 5600").status, 0);
  // 16 x 4200 and 12 x 5600 are both 67200 bytes, so the two sounds have equal length and differ
  // only in timing.
  ASSERT_EQ(tool("audio --out b.wav --blocks 16 --block-bytes 4200").status, 0);
  Sound a, b;
  ASSERT_TRUE(read_sound(dir_ / "a.wav", a));
  ASSERT_TRUE(read_sound(dir_ / "b.wav", b));
  ASSERT_EQ(a.samples.size(), b.samples.size());
  // 14000 values are five blocks of 2800, the first row at the 5600-byte size.
  EXPECT_TRUE(std::equal(a.samples.begin(), a.samples.begin() + 14000, b.samples.begin()));
  EXPECT_NE(a.samples, b.samples);
}

// The values sit on either side of each rule: 6 is in range but not a multiple of 4, while 28004
// and -4 are multiples outside the range. Each message is matched as a fragment of the error text.
TEST_F(AudioTool, BadNumbersAreRefused) {
  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"--block-bytes 0", "--block-bytes must be a multiple of 4"},
      {"--block-bytes 6", "not 6"},
      {"--block-bytes 28004", "from 4 to 28000"},
      {"--block-bytes -4", "--block-bytes must be"},
      {"--block-bytes lots", "--block-bytes"},
      {"--blocks 0", "--blocks must be from 1 to"},
      {"--blocks -3", "--blocks must be"},
      {"--blocks 99999999999", "--blocks must be"},
      // A bare --blocks takes the next word, --out, as its value and leaves x.wav over.
      {"--blocks", "unexpected argument 'x.wav'; see 'mornbrake-tool audio --help'"},
      {"", "--out is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // The empty case stands for a missing --out, so it must not get one added.
    const std::string out = std::string(c.arguments).empty() ? "" : " --out x.wav";
    const AudioRun run = tool(std::string("audio ") + c.arguments + out);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // A refused command must stop before set-up, which would create the capture file.
    EXPECT_FALSE(fs::exists(dir_ / "vrok.pcm"));
    EXPECT_FALSE(fs::exists(dir_ / "x.wav"));
  }
}

// Status 1 means that well-formed arguments met a file that could not be written; status 2 is kept
// for bad arguments and bad song files.
TEST_F(AudioTool, UnwritableSoundFileIsReported) {
  const AudioRun run = tool("audio --out no-such-folder/x.wav");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot write no-such-folder/x.wav"), std::string::npos) << run.err;
}

TEST_F(AudioTool, MissingCaptureFileIsReportedButTheSoundIsWritten) {
  // A directory of that name makes opening the capture fail, while the sound file is still written
  // at full length.
  fs::create_directory(dir_ / "vrok.pcm");
  const AudioRun run = tool("audio --out x.wav --blocks 10");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot create vrok.pcm"), std::string::npos) << run.err;
  Sound sound;
  ASSERT_TRUE(read_sound(dir_ / "x.wav", sound));
  EXPECT_EQ(sound.samples.size(), 10u * 2800u);
}

TEST_F(SongTool, ExportedSongSoundsLikeTheBuiltInOne) {
  const AudioRun exported = tool("song export built-in.mbsg");
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string container = slurp(dir_ / "built-in.mbsg");
  // Four magic bytes, a pattern count and a 4-byte master offset make 9; four pattern offsets of 4
  // bytes make 16; the remaining 213 are track data.
  ASSERT_EQ(container.size(), 9u + 16u + 213u);
  EXPECT_EQ(container.substr(0, 5), std::string("MBSG\x04", 5));

  ASSERT_EQ(tool("audio --out a.wav --blocks 300").status, 0);
  // Must be read before the next run, which overwrites vrok.pcm.
  const std::string builtin_capture = slurp(dir_ / "vrok.pcm");
  const AudioRun played = tool("audio --out b.wav --blocks 300 --song built-in.mbsg");
  ASSERT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(played.out, step0_and_bass);
  Sound a, b;
  ASSERT_TRUE(read_sound(dir_ / "a.wav", a));
  ASSERT_TRUE(read_sound(dir_ / "b.wav", b));
  EXPECT_EQ(a.samples, b.samples);
  EXPECT_EQ(slurp(dir_ / "vrok.pcm"), builtin_capture);
}

TEST_F(SongTool, BadSongFileIsRefusedBeforeAnythingIsWritten) {
  std::ofstream(dir_ / "vrok.pcm", std::ios::binary) << "an earlier capture";
  std::ofstream(dir_ / "wrong.mbsg", std::ios::binary) << "RIFF and more bytes";
  std::ofstream(dir_ / "short.mbsg", std::ios::binary) << "MBSG";
  // The explicit length keeps the embedded zero bytes. One pattern with offset 5 and a master
  // offset of 0 fill 13 bytes, leaving 2 bytes of track data, so offset 5 points past their end.
  std::ofstream(dir_ / "outside.mbsg", std::ios::binary) << std::string("MBSG\x01\x05\0\0\0\0\0\0\0\x01\x92\x03", 15);
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"wrong.mbsg", "wrong.mbsg: not a song file"},
      {"short.mbsg", "short.mbsg: too short"},
      {"outside.mbsg", "outside.mbsg: the offset 5 of pattern 0 lies outside the 2 bytes of track data"},
      {"absent.mbsg", "absent.mbsg: cannot open it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const AudioRun run = tool(std::string("audio --out x.wav --song ") + c.file);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Set-up empties an existing capture, so the old text survives only if the song is checked
    // first.
    EXPECT_EQ(slurp(dir_ / "vrok.pcm"), "an earlier capture");
    EXPECT_FALSE(fs::exists(dir_ / "x.wav"));
  }
}

TEST_F(SongTool, ExportNeedsAWritableFile) {
  const AudioRun run = tool("song export no-such-folder/x.mbsg");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no-such-folder/x.mbsg: cannot create it"), std::string::npos) << run.err;
  // With the file name or the subcommand left out, the command itself is wrong, hence 2 instead of
  // 1.
  EXPECT_EQ(tool("song export").status, 2);
  EXPECT_EQ(tool("song").status, 2);
}
