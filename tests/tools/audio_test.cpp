// mornbrake-tool audio and song export, run as a user would: the sound file
// and the capture file they write, the format each name chooses, the sound
// sent down a pipe, what goes to which stream, and their answers to bad
// arguments and bad song files.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/tool_process.h"
#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

using AudioRun = ToolRun;

std::string slurp(const fs::path& path) { return read_file(path); }

struct Sound {
  int format = 0;
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
};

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

std::vector<int16_t> as_samples(const std::string& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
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
  const fs::path& dir_ = scratch;
};

class AudioTool : public ToolFolder {};
class SongTool : public ToolFolder {};

const char* const step0_and_bass =
    "setter cutoff til 160.000000\nsetter res til 7.000000\nsetter tab til 1\n"
    "setter freq til 65.406387\nsetter freq til 65.406387\nsetter freq til 65.406387\n"
    "setter freq til 65.406387\nsetter freq til 65.406387\n";

}  // namespace

TEST_F(AudioTool, TenSecondsByDefaultAsWavAndCapture) {
  const AudioRun run = tool("audio --out song.wav --capture vrok.pcm --trace trace.txt");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(slurp(dir_ / "trace.txt"), step0_and_bass);  // the trace lines, as printed
  EXPECT_NE(run.err.find("wrote 315 blocks of 5600 bytes (10.00 s) to song.wav and vrok.pcm"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("setter"), std::string::npos);

  Sound sound;
  ASSERT_TRUE(read_sound(dir_ / "song.wav", sound));
  EXPECT_EQ(sound.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(sound.rate, 44100);
  EXPECT_EQ(sound.channels, 2);
  EXPECT_EQ(sound.samples.size(), 315u * 2800u);
  EXPECT_EQ(sound.samples, as_samples(slurp(dir_ / "vrok.pcm")));
}

TEST_F(AudioTool, FlacHoldsTheSameSamples) {
  ASSERT_EQ(tool("audio --out a.wav --blocks 30").status, 0);
  ASSERT_EQ(tool("audio --out b.FLAC --blocks 30").status, 0);
  Sound wav, flac;
  ASSERT_TRUE(read_sound(dir_ / "a.wav", wav));
  ASSERT_TRUE(read_sound(dir_ / "b.FLAC", flac));
  EXPECT_EQ(flac.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
  EXPECT_EQ(flac.samples, wav.samples);
}

// The format comes from --format, or else from the ending of the name in any
// case; the lossless ones hold exactly the samples of the WAV.
TEST_F(AudioTool, FormatComesFromTheNameOrFromFormat) {
  ASSERT_EQ(tool("audio -q -o reference.wav --blocks 20").status, 0);
  Sound reference;
  ASSERT_TRUE(read_sound(dir_ / "reference.wav", reference));
  struct Case {
    const char* arguments;
    const char* file;
    int format;
  } cases[] = {
      {"-o a.wav", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"-o b.WaV", "b.WaV", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"-o c.flac", "c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"-o d.ogg", "d.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"-o e.OGG", "e.OGG", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"-o f.sound --format wav", "f.sound", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"-o g --format FLAC", "g", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"-o h.wav --format ogg", "h.wav", SF_FORMAT_OGG | SF_FORMAT_VORBIS},  // --format wins over the name
      {"-o i.flac.wav", "i.flac.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},      // the last ending counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const AudioRun run = tool(std::string("audio --blocks 20 -q ") + c.arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    Sound sound;
    ASSERT_TRUE(read_sound(dir_ / c.file, sound));
    EXPECT_EQ(sound.format, c.format);
    EXPECT_EQ(sound.rate, 44100);
    EXPECT_EQ(sound.channels, 2);
    ASSERT_EQ(sound.samples.size(), reference.samples.size());
    if ((c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
      EXPECT_EQ(sound.samples, reference.samples);
    }
  }
}

TEST_F(AudioTool, UnknownFormatIsRefusedWithTheKnownOnes) {
  write_bytes(dir_ / "song.mp3", "an earlier file");
  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"-o song.mp3", "cannot tell the format of song.mp3 from its name: the known endings are .wav, .flac and "
                      ".ogg (or give --format wav, flac or ogg)"},
      {"-o song", "cannot tell the format of song from its name"},
      {"-o song.wav.part", "cannot tell the format of song.wav.part from its name"},
      {"-o .wav/song", "cannot tell the format of .wav/song from its name"},
      {"-o song.wav --format mp3", "--format must be wav, flac or ogg, not mp3"},
      {"-o - --format aiff", "--format must be wav, flac or ogg, not aiff"},
      {"-o song.wav --format ''", "--format must be wav, flac or ogg, not "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const AudioRun run = tool(std::string("audio --blocks 3 ") + c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"song.mp3"}));
    EXPECT_EQ(slurp(dir_ / "song.mp3"), "an earlier file");
  }
}

// -o - sends the sound down a pipe (here into cat): the same bytes as the
// file, the trace lines and the summary on standard error, nothing else on
// standard output.
TEST_F(AudioTool, SoundDownAPipeIsTheFileOutput) {
  for (const char* format : {"wav", "flac"}) {
    SCOPED_TRACE(format);
    const std::string file = std::string("file.") + format;
    const AudioRun to_file = tool("audio --blocks 40 --trace trace.txt -o " + file);
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    const AudioRun piped = run_into_pipe(
        std::string("audio --blocks 40 --trace - --capture piped.pcm --format ") + format + " -o -", "cat");
    ASSERT_EQ(piped.status, 0) << piped.err;
    const std::string& err = piped.err;
    EXPECT_EQ(piped.out, slurp(dir_ / file));
    const std::string trace = slurp(dir_ / "trace.txt");
    EXPECT_EQ(err, trace + "mornbrake-tool audio: wrote 40 blocks of 5600 bytes (1.27 s) to standard output "
                           "and piped.pcm\n");
    EXPECT_NE(trace.find("setter freq til"), std::string::npos) << trace;
    Sound sound;
    ASSERT_TRUE(read_sound(dir_ / file, sound));
    EXPECT_EQ(sound.samples, as_samples(slurp(dir_ / "piped.pcm")));
  }
}

// A WAV on a pipe streams: its header, with the sizes of the whole sound, and
// the first samples arrive long before the last block is rendered (here
// 500 million blocks of one frame, far more than this test waits for).
TEST_F(AudioTool, WavOnAPipeStreamsWithItsFinalSizes) {
  const std::string command = "cd " + quoted(dir_) + " && exec " + quoted(MB_TOOL_PATH) +
                              " audio -q -o - --block-bytes 4 --blocks 500000000 --capture raw.pcm";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string got;
  char part[65536];
  while (got.size() < (1u << 20)) {
    pollfd ready{fileno(pipe), POLLIN, 0};
    if (poll(&ready, 1, 30000) <= 0) break;  // nothing for half a minute: the sound is held back
    const ssize_t n = read(fileno(pipe), part, sizeof part);
    if (n <= 0) break;
    got.append(part, static_cast<size_t>(n));
  }
  pclose(pipe);  // the tool ends on the closed pipe
  ASSERT_GE(got.size(), 1u << 20);
  const auto u32 = [&got](size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(got[at + i]);
    return value;
  };
  EXPECT_EQ(got.substr(0, 4), "RIFF");
  EXPECT_EQ(got.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(got.substr(36, 4), "data");
  EXPECT_EQ(u32(40), 2000000000u);
  EXPECT_EQ(u32(4), 2000000036u);
  // Nothing of the capture is left once the run was cut short.
  EXPECT_EQ(hidden_names_in(dir_), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dir_ / "raw.pcm"));
}

// The pipe as another program reads it: sox takes the WAV from standard
// input and gives back the raw samples.
TEST_F(AudioTool, SoxReadsTheWavFromAPipe) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  const AudioRun run = run_into_pipe("audio -q -o - --blocks 30 --capture raw.pcm", "sox -t wav - -t raw -");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.size(), 30u * 5600u);
  EXPECT_TRUE(run.out == slurp(dir_ / "raw.pcm"));
}

// A target that cannot seek other than standard output (a named pipe) gets
// the finished file in the same way.
TEST_F(AudioTool, NamedPipeGetsTheWholeFile) {
  const AudioRun to_file = tool("audio -o file.wav --blocks 25");
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  ASSERT_EQ(mkfifo((dir_ / "pipe.wav").c_str(), 0644), 0);
  const ToolProcess process = start_tool(dir_, {"audio", "-o", "pipe.wav", "--blocks", "25"}, scratch / "logs");
  const std::string through = slurp(dir_ / "pipe.wav");  // waits for the writer, then reads to its end
  const ToolEnd end = finish_tool(process, std::chrono::seconds(30));
  ASSERT_FALSE(end.timed_out);
  EXPECT_EQ(end.run.status, 0) << end.run.err;
  EXPECT_EQ(end.run.out, "");
  EXPECT_TRUE(through == slurp(dir_ / "file.wav"));
}

// -q drops the summary, wherever the sound goes, and the trace lines are
// written only when asked for; errors still have their say.
TEST_F(AudioTool, QuietPrintsNothingButErrors) {
  const AudioRun to_file = tool("audio -q -o a.wav --blocks 10 --capture a.pcm");
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(to_file.err, "");
  const AudioRun to_pipe = run_into_pipe("audio --quiet -o - --blocks 10", "cat");
  EXPECT_EQ(to_pipe.status, 0);
  EXPECT_EQ(to_pipe.err, "");
  EXPECT_TRUE(to_pipe.out == slurp(dir_ / "a.wav"));
  const AudioRun failed = tool("audio -q -o missing/a.wav --blocks 10");
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("cannot write missing/a.wav"), std::string::npos) << failed.err;
}

TEST_F(AudioTool, BlockSizeSetsTheRowTiming) {
  // With blocks of 4200 bytes the rows after the first are 12600 values long,
  // so the song runs ahead of the 5600-byte timing after its first row.
  ASSERT_EQ(tool("audio --out a.wav --blocks 12 --block-bytes 5600").status, 0);
  ASSERT_EQ(tool("audio --out b.wav --blocks 16 --block-bytes 4200").status, 0);
  Sound a, b;
  ASSERT_TRUE(read_sound(dir_ / "a.wav", a));
  ASSERT_TRUE(read_sound(dir_ / "b.wav", b));
  ASSERT_EQ(a.samples.size(), b.samples.size());
  EXPECT_TRUE(std::equal(a.samples.begin(), a.samples.begin() + 14000, b.samples.begin()));
  EXPECT_NE(a.samples, b.samples);
}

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
    const std::string out = std::string(c.arguments).empty() ? "" : " --out x.wav";
    const AudioRun run = tool(std::string("audio ") + c.arguments + out);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(dir_ / "vrok.pcm"));
    EXPECT_FALSE(fs::exists(dir_ / "x.wav"));
  }
}

TEST_F(AudioTool, UnwritableSoundFileIsReported) {
  const AudioRun run = tool("audio --out no-such-folder/x.wav");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot write no-such-folder/x.wav"), std::string::npos) << run.err;
}

TEST_F(AudioTool, CaptureThatCannotBeCreatedEndsTheRunBeforeAnySound) {
  fs::create_directory(dir_ / "vrok.pcm");
  write_bytes(dir_ / "x.wav", "an earlier sound");
  struct Case {
    const char* capture;
    const char* message;
  } cases[] = {
      {"vrok.pcm", "cannot create the capture vrok.pcm: Is a directory"},
      {"missing/cap.pcm", "cannot create the capture missing/cap.pcm: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capture);
    const AudioRun run = tool(std::string("audio --out x.wav --blocks 10 --capture ") + c.capture);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");  // not one trace line: nothing was rendered
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"vrok.pcm", "x.wav"}));
    EXPECT_EQ(slurp(dir_ / "x.wav"), "an earlier sound");
  }
}

TEST_F(AudioTool, NoCaptureUnlessAskedFor) {
  const AudioRun run = tool("audio -o song.wav --blocks 5");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("wrote 5 blocks of 5600 bytes (0.16 s) to song.wav\n"), std::string::npos) << run.err;
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"song.wav"}));
}

TEST_F(AudioTool, CaptureGoesWhereItIsNamed) {
  fs::create_directory(dir_ / "sub");
  const AudioRun run = tool("audio -o song.flac --blocks 12 --capture sub/raw.pcm");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("to song.flac and sub/raw.pcm"), std::string::npos) << run.err;
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"song.flac", "sub"}));
  Sound sound;
  ASSERT_TRUE(read_sound(dir_ / "song.flac", sound));
  EXPECT_EQ(sound.samples, as_samples(slurp(dir_ / "sub" / "raw.pcm")));
}

// The length as seconds: whole blocks, rounded up, and read as typed, so a
// length that is whole blocks gets no block more.
TEST_F(AudioTool, SecondsBecomeWholeBlocksRoundedUp) {
  struct Case {
    const char* arguments;
    const char* summary;
    size_t values;
  } cases[] = {
      {"--seconds 10", "wrote 315 blocks of 5600 bytes (10.00 s)", 315u * 2800u},
      {"--seconds 1", "wrote 32 blocks of 5600 bytes (1.02 s)", 32u * 2800u},  // 31.5 blocks
      {"--seconds 0.1", "wrote 4 blocks of 5600 bytes (0.13 s)", 4u * 2800u},  // 3.15 blocks
      {"--seconds 2.5 --block-bytes 4400", "wrote 101 blocks of 4400 bytes", 101u * 2200u},
      {"--seconds .5 --block-bytes 4", "wrote 22050 blocks of 4 bytes (0.50 s)", 44100u},
      // 0.07 s is 3087 frames; 0.07 as a double times 44100 is a little more.
      {"--seconds 0.07 --block-bytes 4", "wrote 3087 blocks of 4 bytes", 3087u * 2u},
      {"--seconds 0.000001", "wrote 1 block of 5600 bytes", 2800u},
      {"--seconds 2.000000000000000001 --block-bytes 4", "wrote 88201 blocks of 4 bytes", 88201u * 2u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const AudioRun run = tool(std::string("audio -o x.wav ") + c.arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(c.summary), std::string::npos) << run.err;
    Sound sound;
    ASSERT_TRUE(read_sound(dir_ / "x.wav", sound));
    EXPECT_EQ(sound.samples.size(), c.values);
  }
}

TEST_F(AudioTool, BadSecondsAreRefused) {
  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"--seconds 0", "--seconds must be a number of seconds such as 10 or 2.5, more than 0 and at most 12173.93 "
                      "for blocks of 5600 bytes, not 0"},
      {"--seconds 0.0000", "not 0.0000"},
      {"--seconds -1", "not -1"},
      {"--seconds 1e3", "not 1e3"},
      {"--seconds 1.2.3", "not 1.2.3"},
      {"--seconds .", "not ."},
      {"--seconds ''", "--seconds must be"},
      {"--seconds 12173.94", "not 12173.94"},
      {"--seconds 99999999999999999999999999999999999999", "not 99999999999999999999999999999999999999"},
      {"--seconds 1.0000000000000000001", "not 1.0000000000000000001"},  // more decimals than it reads
      {"--seconds 1 --blocks 3", "--blocks excludes --seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const AudioRun run = tool(std::string("audio -o x.wav ") + c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{});
  }
}

TEST_F(SongTool, ExportedSongSoundsLikeTheBuiltInOne) {
  const AudioRun exported = tool("song export built-in.mbsg");
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string container = slurp(dir_ / "built-in.mbsg");
  ASSERT_EQ(container.size(), 9u + 16u + 213u);
  EXPECT_EQ(container.substr(0, 5), std::string("MBSG\x04", 5));

  ASSERT_EQ(tool("audio --out a.wav --blocks 300").status, 0);
  const std::string builtin_capture = slurp(dir_ / "vrok.pcm");
  const AudioRun played = tool("audio --out b.wav --blocks 300 --song built-in.mbsg --trace trace.txt");
  ASSERT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(slurp(dir_ / "trace.txt"), step0_and_bass);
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
  std::ofstream(dir_ / "outside.mbsg", std::ios::binary) << std::string("MBSG\x01\x05\0\0\0\0\0\0\0\x01\x92\x03", 15);
  struct Case {
    const char* file;
    const char* message;
    int status;  // 2 for a song that is not one, 1 for a file that cannot be read
  } cases[] = {
      {"wrong.mbsg", "wrong.mbsg: not a song file", 2},
      {"short.mbsg", "short.mbsg: too short", 2},
      {"outside.mbsg", "outside.mbsg: the offset 5 of pattern 0 lies outside the 2 bytes of track data", 2},
      {"absent.mbsg", "absent.mbsg: cannot open it", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const AudioRun run = tool(std::string("audio --out x.wav --song ") + c.file);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(slurp(dir_ / "vrok.pcm"), "an earlier capture");
    EXPECT_FALSE(fs::exists(dir_ / "x.wav"));
  }
}

TEST_F(SongTool, ExportNeedsAWritableFile) {
  const AudioRun run = tool("song export no-such-folder/x.mbsg");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no-such-folder/x.mbsg: cannot create it"), std::string::npos) << run.err;
  EXPECT_EQ(tool("song export").status, 2);
  EXPECT_EQ(tool("song").status, 2);
}
