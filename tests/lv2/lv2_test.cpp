// The LV2 plugin in a real host (lilv, tests/lv2/host): its bundle
// validates; songs exported as MIDI and played into it in host blocks of 1,
// 64, 1000 and 8192 frames, and of every size from 1 to 8192 in turn, give
// exactly the samples `audio` writes, with several instances in one host
// taking turns or on threads of their own; at other host rates the sound is
// `audio`'s resampled by libsoxr, held back by the latency the plugin
// reports; songs with an event on every frame between their own (exact
// messages that set nothing, each still a split of the rendering call)
// sound the same in every host block size, the built-in one as `audio`
// renders it; plain MIDI notes sound with the controls' defaults; nothing
// sounds before the first note; run() allocates nothing; a rate outside
// 22050..192000 Hz is refused with a message; the times and frequencies are
// logarithmic ports whose floor plays as 0 and loses no sound the envelopes
// can make.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "midi/midi_file.h"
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

// What the host says of the allocations during run(): none, or (in a build
// with a sanitizer, whose allocator the host leaves alone) that it did not
// count them.
bool no_allocations_in_run(const std::string& out) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return out.find("allocations in run: not counted\n") != std::string::npos;
#else
  return out.find("allocations in run: 0\n") != std::string::npos;
#endif
}

std::vector<float> read_floats(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

// The synthesizer's 16-bit samples as the plugin hands them to libsoxr, after
// the second of silence its resampler is run over when it is made: the sound
// at `rate`, from the synthesizer's first frame on.
std::vector<float> resampled(const std::vector<int16_t>& samples, double rate) {
  std::vector<float> in(2 * 44100 + samples.size(), 0.0f);
  for (size_t i = 0; i < samples.size(); ++i) in[2 * 44100 + i] = static_cast<float>(samples[i]) / 32768.0f;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_t soxr = soxr_create(44100, rate, 2, &error, &io, &quality, &runtime);
  std::vector<float> out;
  std::vector<float> chunk(2 * 65536);
  for (size_t at = 0; at < in.size() / 2; at += 1400) {
    const size_t n = std::min<size_t>(1400, in.size() / 2 - at);
    size_t used = 0;
    size_t made = 0;
    soxr_process(soxr, in.data() + 2 * at, n, &used, chunk.data(), 65536, &made);
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(2 * made));
  }
  soxr_delete(soxr);
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(2 * static_cast<size_t>(rate)));
  return out;
}

// Two seconds of the plugin's output, and how many samples of each second
// are at full scale.
struct MendedRun {
  std::vector<int16_t> samples;
  int64_t full[2];
};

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

  // Plays `opening` (MIDI events at tick 0) and a note at once, and at one
  // second (192 ticks at 120 beats a minute) every controller at 64 and
  // another note.
  MendedRun play_then_mend(const std::vector<uint8_t>& opening) const {
    std::vector<uint8_t> track = opening;
    const std::vector<uint8_t> first = {0x00, 0x90, 45, 100, 0x81, 0x40, 0x80, 45, 0};
    track.insert(track.end(), first.begin(), first.end());
    for (const uint8_t controller : {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 71, 72, 73, 74, 75}) {
      track.insert(track.end(), {0x00, 0xB0, controller, 64});
    }
    const std::vector<uint8_t> again = {0x00, 0x90, 48, 100, 0x81, 0x40, 0x80, 48, 0, 0x00, 0xFF, 0x2F, 0x00};
    track.insert(track.end(), again.begin(), again.end());
    std::string file("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0", 21);
    file += static_cast<char>(track.size());
    file.append(track.begin(), track.end());
    MendedRun run{{}, {0, 0}};
    if (track.size() >= 256u) return run;
    std::ofstream(scratch / "odd.mid", std::ios::binary) << file;
    if (host("odd.mid odd.wav 88200 256").status != 0) return run;
    run.samples = read_samples(scratch / "odd.wav");
    for (size_t i = 0; i < run.samples.size(); ++i) {
      if (run.samples[i] == 32767 || run.samples[i] == -32768) run.full[i < 88200 ? 0 : 1] += 1;
    }
    return run;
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

TEST_F(Lv2Plugin, TheDescriptionHoldsItsLicenceMaintainerVersionUnitsAndShortNames) {
  const std::string ttl = read_file(fs::path(MB_LV2_BUNDLE) / "mornbrake.ttl");
  for (const char* part : {"doap:license <http://opensource.org/licenses/MIT>", "lv2:project <urn:mornbrake:project>",
                           "doap:maintainer [ a foaf:Person ; foaf:name \"The mornbrake developers\" ]",
                           "lv2:minorVersion ", "lv2:microVersion ",
                           "lv2:symbol \"cutoff\" ;\n    lv2:name \"Filter cutoff\" ;\n"
                           "    rdfs:comment \"Hz; MIDI controller 74\" ;\n    units:unit units:hz ;",
                           "lv2:symbol \"amp_attack\" ;\n    lv2:name \"Amplitude attack\" ;\n"
                           "    rdfs:comment \"s; MIDI controller 73\" ;\n    units:unit units:s ;",
                           "lv2:name \"Wavetable\" ;", "rdfs:label \"square\""}) {
    EXPECT_NE(ttl.find(part), std::string::npos) << part;
  }
  // Names hosts show whole: what a parenthesis added is in the comment.
  for (size_t at = ttl.find("lv2:name \""); at != std::string::npos; at = ttl.find("lv2:name \"", at + 1)) {
    const std::string name = ttl.substr(at, ttl.find('\n', at) - at);
    EXPECT_EQ(name.find('('), std::string::npos) << name;
  }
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

// A variable-length quantity as a MIDI file writes it.
void put_quantity(std::string* out, uint64_t value) {
  std::string bytes(1, static_cast<char>(value & 0x7F));
  while ((value >>= 7) != 0) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  *out += bytes;
}

using TimedMessages = std::vector<std::pair<int64_t, std::vector<uint8_t>>>;

// A MIDI file of one track: `head` (events already written), then each
// message at its tick (in order; a system-exclusive one with its length),
// then `tail`, under a header of `division` ticks a quarter note.
std::string one_track_file(const std::string& head, const TimedMessages& timed, const std::string& tail,
                           uint16_t division) {
  std::string track = head;
  int64_t at = 0;
  for (const auto& [tick, bytes] : timed) {
    put_quantity(&track, static_cast<uint64_t>(tick - at));
    at = tick;
    if (bytes[0] == 0xF0) {
      track += static_cast<char>(0xF0);
      put_quantity(&track, bytes.size() - 1);
      track.append(bytes.begin() + 1, bytes.end());
    } else {
      track.append(bytes.begin(), bytes.end());
    }
  }
  track += tail;
  std::string out("MThd\0\0\0\6\0\0\0\1", 12);
  out += static_cast<char>(division >> 8);
  out += static_cast<char>(division & 0xFF);
  out += "MTrk";
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(track.size() >> shift);
  return out + track;
}

// The exported song's messages at the frames the host puts them on, and a
// strike of a drum slot that has no sample (which sounds nothing) as an
// exact message on every frame of [0, 20000), every 4 frames of
// [20000, 60000) and every 64 frames after: one file at a tick a frame
// (22050 ticks a quarter note at 120 beats a minute).
std::string song_with_dense_events(const std::vector<uint8_t>& exported, int64_t frames) {
  MidiFile file;
  if (!midi_file_read(exported.data(), exported.size(), "song.mid", &file)) return {};
  // Its tempo map: a tempo from its tick on.
  double quarter_seconds = 0.5;
  int64_t tempo_tick = 0;
  double tempo_seconds = 0.0;
  auto seconds_at = [&](int64_t tick) {
    return tempo_seconds + static_cast<double>(tick - tempo_tick) / file.ticks_per_quarter * quarter_seconds;
  };
  TimedMessages timed;
  std::vector<uint8_t> message;
  for (const MidiFileEvent& e : midi_file_merged(file)) {
    midi_file_message(exported.data(), e, &message);
    if (e.status == 0xFF) {
      if (e.meta_type == midi_meta_tempo && message.size() == 5) {
        tempo_seconds = seconds_at(e.tick);
        tempo_tick = e.tick;
        quarter_seconds = static_cast<double>(message[2] << 16 | message[3] << 8 | message[4]) / 1e6;
      }
      continue;
    }
    timed.emplace_back(std::llround(seconds_at(e.tick) * 44100.0), message);
  }
  const std::vector<uint8_t> nothing = {0xF0, 0x7D, 0x4D, 0x42, 0x01, 0x09, 0x0F, 0xF7};
  for (int64_t frame = 0; frame < frames;) {
    timed.emplace_back(frame, nothing);
    frame += frame < 20000 ? 1 : frame < 60000 ? 4 : 64;
  }
  std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return one_track_file(std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7),  // 500000 microseconds a quarter note
                        timed, std::string("\x00\xFF\x2F\x00", 4), 22050);
}

// An event inside a block ends a rendering call there, as a row boundary
// would; the voice is then taken afresh for the rest of the block, so even
// an event that sets nothing may change the sound where the voice's envelope
// has run out earlier in the block. The built-in song's never does within
// these blocks: with the dense events it still gives `audio`'s samples. The
// random songs' releases do: with the events they sound the same in every
// host block size (the live tests hold the same against the offline render
// of the events).
TEST_F(Lv2Plugin, PlaysASongWithAnEventOnEveryFrameTheSameInEveryHostBlock) {
  auto song = std::make_unique<SongFile>();
  for (uint32_t seed : {0u, 100u, 101u}) {
    std::string with_song;
    if (seed != 0) {
      ASSERT_TRUE(random_song(seed, song.get()));
      const std::string path = (scratch / "random.mbsg").string();
      ASSERT_TRUE(song_file_save(path.c_str(), song->pattern_count, song->pattern_offsets, song->master_offset,
                                 song->track_data, song->track_bytes));
      with_song = " --song " + quoted(path);
    }
    ASSERT_EQ(run_in_scratch("song export" + with_song + " -o song.mid").status, 0);
    const int64_t blocks = 120;
    std::ifstream in(scratch / "song.mid", std::ios::binary);
    const std::vector<uint8_t> exported((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string dense = song_with_dense_events(exported, blocks * 1400);
    ASSERT_FALSE(dense.empty());
    std::ofstream(scratch / "dense.mid", std::ios::binary) << dense;
    std::vector<int16_t> reference;
    if (seed == 0) {
      ASSERT_EQ(run_in_scratch("audio -o audio.wav --blocks " + std::to_string(blocks)).status, 0);
      reference = read_samples(scratch / "audio.wav");
    } else {
      // (The test host's atom buffer of 64 KB holds an event on every frame of a
      // block of 256 frames, not of 8192.)
      ASSERT_EQ(host("dense.mid whole.wav " + std::to_string(blocks * 1400) + " 256").status, 0);
      reference = read_samples(scratch / "whole.wav");
    }
    ASSERT_EQ(reference.size(), static_cast<size_t>(blocks) * 1400 * 2);
    for (int block : {1, 64, 1024, 0}) {
      const ToolRun run = host("dense.mid dense.wav " + std::to_string(blocks * 1400) + " " + std::to_string(block));
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(read_samples(scratch / "dense.wav") == reference) << "song " << seed << ", host blocks of " << block;
    }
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

TEST_F(Lv2Plugin, RefusesARateOutsideItsRangeWithAMessage) {
  for (const char* rate : {"8000", "22049", "192001", "44100.5"}) {
    const ToolRun run = host(std::string("--rate ") + rate);
    EXPECT_EQ(run.out, "first refused, second refused\n") << rate;
    EXPECT_NE(run.err.find("host rates of 22050 to 192000 Hz"), std::string::npos) << run.err;
  }
  for (const char* rate : {"22050", "48000", "96000", "192000"}) {
    EXPECT_EQ(host(std::string("--rate ") + rate).out, "first made, second refused\n") << rate;
  }
  EXPECT_EQ(host("--twice").out, "first made, second made\n");
}

// Three instances, each with its own song, in one host: taking turns block
// by block and on threads of their own, each gives exactly what `audio`
// renders of its song, and run() takes nothing from the heap.
TEST_F(Lv2Plugin, SeveralInstancesEachPlayTheirOwnSong) {
  const std::string second = quoted(std::string(MB_SOURCE_DIR) + "/docs/songs/second.txt");
  auto song = std::make_unique<SongFile>();
  ASSERT_TRUE(random_song(7, song.get()));
  const std::string path = (scratch / "random.mbsg").string();
  ASSERT_TRUE(song_file_save(path.c_str(), song->pattern_count, song->pattern_offsets, song->master_offset,
                             song->track_data, song->track_bytes));
  const std::vector<std::string> songs = {"", " --song " + second, " --song random.mbsg"};
  const int64_t blocks = 300;
  std::vector<std::vector<int16_t>> references;
  std::string files;
  for (size_t i = 0; i < songs.size(); ++i) {
    const std::string mid = "song" + std::to_string(i) + ".mid";
    ASSERT_EQ(run_in_scratch("song export" + songs[i] + " -o " + mid).status, 0);
    const std::string wav = "audio" + std::to_string(i) + ".wav";
    ASSERT_EQ(run_in_scratch("audio" + songs[i] + " -o " + wav + " --blocks " + std::to_string(blocks)).status, 0);
    references.push_back(read_samples(scratch / wav));
    files += (i == 0 ? "" : ",") + mid;
  }
  for (const char* how : {"", " --threads"}) {
    for (int block : {1, 256, 8192, 0}) {
      const ToolRun run = host(files + " out.wav " + std::to_string(blocks * 1400) + " " + std::to_string(block) +
                               how + " --allocations");
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(no_allocations_in_run(run.out)) << run.out;
      for (size_t i = 0; i < songs.size(); ++i) {
        const std::string out = i == 0 ? "out.wav" : "out.wav." + std::to_string(i);
        EXPECT_TRUE(read_samples(scratch / out) == references[i])
            << "song " << i << how << ", host blocks of " << block;
      }
    }
  }
}

// At 22050, 48000, 96000 and 192000 Hz the sound is `audio`'s render
// resampled, sample for sample, behind the latency the plugin reports on
// its latency port; run() allocates nothing.
TEST_F(Lv2Plugin, AtOtherRatesPlaysTheSameMusicResampled) {
  ASSERT_EQ(run_in_scratch("song export -o song.mid").status, 0);
  const int64_t blocks = 200;
  ASSERT_EQ(run_in_scratch("audio -o audio.wav --blocks " + std::to_string(blocks)).status, 0);
  const std::vector<int16_t> reference = read_samples(scratch / "audio.wav");
  for (int rate : {22050, 48000, 96000, 192000}) {
    const std::vector<float> expected = resampled(reference, rate);
    const int64_t frames = blocks * 1400 * rate / 44100;
    for (int block : {64, 0}) {
      const ToolRun run = host("song.mid out.raw " + std::to_string(frames) + " " + std::to_string(block) +
                               " --rate " + std::to_string(rate) + " --float --allocations");
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(no_allocations_in_run(run.out)) << run.out;
      int latency = -1;
      ASSERT_EQ(std::sscanf(run.out.c_str(), "latency %d", &latency), 1) << run.out;
      EXPECT_GT(latency, 0);
      EXPECT_LT(latency, rate / 20) << "at most 50 ms";
      const std::vector<float> got = read_floats(scratch / "out.raw");
      ASSERT_EQ(got.size(), static_cast<size_t>(2 * frames));
      const size_t compared = got.size() - 2 * static_cast<size_t>(latency);
      ASSERT_LE(compared, expected.size());
      EXPECT_TRUE(std::equal(got.begin() + 2 * latency, got.end(), expected.begin()))
          << rate << " Hz, host blocks of " << block;
    }
  }
}

// No sound at all until the first note: not the held voice of a fresh
// synthesizer, which a setting's first change makes sound as DC. At 44100
// and at 48000 Hz.
// An exact event carrying no number, or one far beyond its setting's range,
// is clamped as the control ports clamp, and the output does not stick at
// full scale: a second later, with every controller at 64, a new note plays.
TEST_F(Lv2Plugin, ExactEventsBeyondASettingsRangeAreClamped) {
  struct Case {
    const char* what;
    uint8_t status;
    uint32_t bits;
  } cases[] = {{"cutoff NaN", 0x09, 0x7FC00000u},      {"cutoff infinite", 0x09, 0x7F800000u},
               {"filter-peak 1e38", 0x04, 0x7E967699u}, {"amp-peak 1e38", 0x01, 0x7E967699u},
               {"amp-sustain NaN", 0x07, 0x7FC00000u},  {"filter-sustain -inf", 0x0E, 0xFF800000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> opening = {0x00, 0xF0, 15, 0x7D, 0x4D, 0x42, 0x01, static_cast<uint8_t>(c.status >> 4),
                                    static_cast<uint8_t>(c.status & 0x0F)};
    for (int i = 0; i < 4; ++i) {
      const uint8_t byte = static_cast<uint8_t>(c.bits >> (8 * i));
      opening.push_back(static_cast<uint8_t>(byte >> 4));
      opening.push_back(static_cast<uint8_t>(byte & 0x0F));
    }
    opening.push_back(0xF7);
    const MendedRun run = play_then_mend(opening);
    ASSERT_EQ(run.samples.size(), 176400u);
    EXPECT_LT(run.full[1], 8820) << "of the second second's samples at full scale";
    EXPECT_TRUE(std::any_of(run.samples.begin() + 88200, run.samples.end(), [](int16_t v) { return std::abs(v) > 500; }));
  }
}

// Controllers alone can drive the voice filter past its stable range
// (cutoff 8000, resonance 5.04, filter-peak 8000): the sound runs away, and
// comes back once the settings do.
TEST_F(Lv2Plugin, AFilterRunAwayByControllersPlaysAgainAtTheNextSettings) {
  const MendedRun run = play_then_mend({0x00, 0xB0, 74, 127, 0x00, 0xB0, 71, 32, 0x00, 0xB0, 24, 127});
  ASSERT_EQ(run.samples.size(), 176400u);
  EXPECT_GT(run.full[0], 88200 / 2) << "of the first second's samples at full scale";
  EXPECT_LT(run.full[1], 8820) << "of the second second's samples at full scale";
}

TEST_F(Lv2Plugin, IsSilentUntilItsFirstNote) {
  // A note at one second (192 ticks: 96 a beat at 120 beats a minute).
  const std::vector<uint8_t> track = {0x81, 0x40, 0x90, 57, 100, 0x60, 0x80, 57, 0, 0x00, 0xFF, 0x2F, 0x00};
  std::string file("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0", 21);
  file += static_cast<char>(track.size());
  file.append(track.begin(), track.end());
  std::ofstream(scratch / "late.mid", std::ios::binary) << file;
  for (int rate : {44100, 48000}) {
    const ToolRun run = host("late.mid late.raw " + std::to_string(2 * rate) + " 256 --float --rate " +
                             std::to_string(rate));
    ASSERT_EQ(run.status, 0) << run.err;
    int latency = -1;
    ASSERT_EQ(std::sscanf(run.out.c_str(), "latency %d", &latency), 1);
    const std::vector<float> got = read_floats(scratch / "late.raw");
    ASSERT_EQ(got.size(), static_cast<size_t>(4 * rate));
    // Up to the note's own time all zero (the resampler, which holds the
    // sound back by the latency, reaches ahead of a note by less than that).
    const size_t quiet = 2 * static_cast<size_t>(rate);
    EXPECT_TRUE(std::all_of(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(quiet),
                            [](float v) { return v == 0.0f; }))
        << rate << " Hz";
    EXPECT_TRUE(std::any_of(got.begin() + static_cast<std::ptrdiff_t>(quiet), got.end(),
                            [](float v) { return std::fabs(v) > 0.01f; }))
        << rate << " Hz";
  }
}

// The times and frequencies are logarithmic from a floor labelled as the 0
// it plays as; the other float settings are linear from 0, as before. As
// lilv reads the description.
TEST_F(Lv2Plugin, TheTimesAndFrequenciesAreLogarithmicFromAFloorLabelledZero) {
  const ToolRun run = shell(quoted(MB_LV2_HOST) + " " + quoted(MB_LV2_BUNDLE) + " " + plugin_uri + " --ports");
  ASSERT_EQ(run.status, 0) << run.err;
  auto line_of = [&](const std::string& symbol) {
    const size_t at = ("\n" + run.out).find("\n" + symbol + " ");
    return at == std::string::npos ? std::string() : run.out.substr(at, run.out.find('\n', at) - at);
  };
  auto number = [](float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return std::string(text);
  };
  struct Expected {
    const char* symbol;
    float minimum;
    float maximum;
    float preset;
    const char* zero_label;  // null: linear
  } expected[] = {
      {"cutoff", 1.0f, 8000.0f, 160.0f, "0 Hz"},        {"filter_peak", 1.0f, 8000.0f, 7000.0f, "0 Hz"},
      {"amp_attack", 0.0001f, 10.0f, 0.0001f, "0 s"},   {"amp_decay", 0.0001f, 10.0f, 0.5f, "0 s"},
      {"amp_release", 0.0001f, 10.0f, 0.3f, "0 s"},     {"filter_attack", 0.0001f, 10.0f, 0.0001f, "0 s"},
      {"filter_decay", 0.0001f, 10.0f, 0.5f, "0 s"},    {"filter_release", 0.0001f, 10.0f, 0.3f, "0 s"},
      {"resonance", 0.0f, 20.0f, 7.0f, nullptr},         {"amp_peak", 0.0f, 1.0f, 0.2f, nullptr},
      {"amp_sustain", 0.0f, 1.0f, 0.4f, nullptr},        {"filter_sustain", 0.0f, 1.0f, 0.0f, nullptr},
      {"dry", 0.0f, 1.0f, 0.6f, nullptr},                {"wet", 0.0f, 1.0f, 0.4f, nullptr},
  };
  for (const Expected& e : expected) {
    std::string line = e.symbol;
    line += " " + number(e.minimum) + " " + number(e.maximum) + " " + number(e.preset);
    if (e.zero_label != nullptr) line += " logarithmic point " + number(e.minimum) + " " + e.zero_label;
    EXPECT_EQ(line_of(e.symbol), line);
  }
}

// An exact-event message setting a float setting.
std::vector<uint8_t> exact_setting(uint8_t status, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  std::vector<uint8_t> message = {0xF0, 0x7D, 0x4D, 0x42, 0x01, static_cast<uint8_t>(status >> 4),
                                  static_cast<uint8_t>(status & 0x0F)};
  for (int i = 0; i < 4; ++i) {
    const uint8_t byte = static_cast<uint8_t>(bits >> (8 * i));
    message.push_back(static_cast<uint8_t>(byte >> 4));
    message.push_back(static_cast<uint8_t>(byte & 0x0F));
  }
  message.push_back(0xF7);
  return message;
}

// A MIDI file of one track (96 ticks a quarter note at 120 beats a minute:
// 192 a second): the messages given at tick 0, then notes that end in every
// stage of the envelopes (after the decay, within a short attack, held
// under a newer note and back) over three seconds.
std::string notes_after(const std::vector<std::vector<uint8_t>>& opening) {
  TimedMessages timed;
  for (const std::vector<uint8_t>& message : opening) timed.emplace_back(0, message);
  const std::pair<int64_t, std::vector<uint8_t>> notes[] = {
      {0, {0x90, 45, 100}},   {58, {0x80, 45, 0}},  {96, {0x90, 57, 100}},  {98, {0x80, 57, 0}},
      {192, {0x90, 60, 100}}, {230, {0x90, 64, 100}}, {288, {0x80, 64, 0}}, {326, {0x80, 60, 0}},
      {384, {0x90, 69, 100}}, {480, {0x80, 69, 0}}, {576, {0xFF, 0x2F, 0x00}}};
  timed.insert(timed.end(), std::begin(notes), std::end(notes));
  return one_track_file({}, timed, {}, 96);
}

class Lv2PortFloor : public Lv2Plugin {
 protected:
  // The notes played with the opening messages and the control ports held
  // at the values of `sets` ("--set SYMBOL=VALUE ..."), 3.2 seconds of them.
  std::vector<int16_t> render(const std::vector<std::vector<uint8_t>>& opening, const std::string& sets) {
    std::ofstream(scratch / "notes.mid", std::ios::binary) << notes_after(opening);
    const ToolRun run = host("notes.mid notes.wav 141120 256 " + sets);
    EXPECT_EQ(run.status, 0) << run.err;
    return read_samples(scratch / "notes.wav");
  }
};

// A port at its floor plays exactly as at 0; just above the floor it plays
// as its value (a time under two ticks as one tick), which differs from 0
// except for a release, whose 0 lasts one tick too.
TEST_F(Lv2PortFloor, APortAtItsFloorPlaysAsZero) {
  struct Case {
    const char* port;
    const char* floor;
    const char* above;
    bool above_plays_as_zero;
    const char* with;  // other ports, so that the setting is heard
  } cases[] = {
      {"cutoff", "1", "2", false, ""},
      {"filter_peak", "1", "2", false, ""},
      {"amp_attack", "0.0001", "0.0002", false, ""},
      {"amp_decay", "0.0001", "0.0002", false, " --set amp_attack=0.01"},
      {"amp_release", "0.0001", "0.0007", true, ""},
      {"filter_attack", "0.0001", "0.0002", false, ""},
      {"filter_decay", "0.0001", "0.0002", false, " --set filter_attack=0.01"},
      {"filter_release", "0.0001", "0.0007", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const std::string set = std::string(c.with) + " --set " + c.port + "=";
    const std::vector<int16_t> zero = render({}, set + "0");
    ASSERT_EQ(zero.size(), 2u * 141120u);
    EXPECT_TRUE(render({}, set + c.floor) == zero);
    EXPECT_EQ(render({}, set + c.above) == zero, c.above_plays_as_zero) << c.above;
  }
}

// What makes the time floor lose nothing, with the settings set exactly by
// MIDI (no port between): every time in (0, 2 ticks) of 16 frames at 44100
// Hz plays the same one tick, below the floor of 0.1 ms as above it; a
// release there plays exactly as a release of 0, an attack or a decay not
// (0 skips the stage), and one of 2 ticks differs from either.
TEST_F(Lv2PortFloor, EveryTimeUnderTwoTicksPlaysAsOneTickAndAReleaseThereAsZero) {
  using Setup = std::vector<std::pair<uint8_t, float>>;
  struct Case {
    const char* what;
    uint8_t status;
    bool zero_plays_the_same;
    std::vector<Setup> setups;  // the envelope's other settings
  } cases[] = {
      {"amp attack", 0x05, false, {{{0x06, 0.2f}, {0x07, 0.5f}}}},
      {"amp decay", 0x06, false, {{{0x05, 0.01f}, {0x07, 0.5f}}}},
      {"amp release",
       0x08,
       true,
       {{{0x06, 0.2f}, {0x07, 0.5f}}, {{0x05, 0.01f}, {0x06, 0.0f}, {0x07, 1.0f}},
        {{0x05, 0.05f}, {0x06, 0.1f}, {0x07, 0.0f}}}},
      {"filter attack", 0x0C, false, {{{0x0D, 0.2f}, {0x0E, 0.5f}}}},
      {"filter decay", 0x0D, false, {{{0x0C, 0.01f}, {0x0E, 0.5f}}}},
      {"filter release",
       0x0F,
       true,
       {{{0x0D, 0.2f}, {0x0E, 0.5f}}, {{0x0C, 0.01f}, {0x0D, 0.0f}, {0x0E, 1.0f}},
        {{0x0C, 0.05f}, {0x0D, 0.1f}, {0x0E, 0.0f}}}},
  };
  for (const Case& c : cases) {
    for (const Setup& setup : c.setups) {
      SCOPED_TRACE(std::string(c.what) + ", setup " + std::to_string(&setup - c.setups.data()));
      auto with_time = [&](float seconds) {
        std::vector<std::vector<uint8_t>> opening;
        for (const auto& [status, value] : setup) opening.push_back(exact_setting(status, value));
        opening.push_back(exact_setting(c.status, seconds));
        return render(opening, "");
      };
      const std::vector<int16_t> floor = with_time(0.0001f);
      ASSERT_EQ(floor.size(), 2u * 141120u);
      for (float seconds : {0.00001f, 0.00005f, 0.0002f, 0.0007f}) {
        EXPECT_TRUE(with_time(seconds) == floor) << seconds << " s";
      }
      EXPECT_EQ(with_time(0.0f) == floor, c.zero_plays_the_same);
      EXPECT_FALSE(with_time(0.001f) == floor) << "two ticks and more";
    }
  }
}

}  // namespace
