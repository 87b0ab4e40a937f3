// mornbrake-tool song export and song import with MIDI files, run as a user
// would: the format comes from the output's name, today's positional export
// keeps working, a file the import cannot use is named on one line with
// exit status 2 and nothing is written, and every real MIDI file of
// Debian's openttd-openmsx imports, builds, plays with sound, with the
// report's counts matching what the file holds.
#include <glib.h>  // before smf.h, which includes it inside extern "C"
#include <gtest/gtest.h>
#include <smf.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

// The real MIDI files are installed by a system package, so they may be absent. The one test that
// reads them skips when this is not a directory; the other tests make their own MIDI files in the
// scratch folder.
const fs::path real_files = "/usr/share/games/openttd/baseset/openmsx";

// Directory iteration has no promised order, so the names are sorted; two listings of an unchanged
// folder then compare equal. Subfolders are listed by name but not entered.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Returns -1 for a file that does not open, so a caller asking for a peak above some level fails
// on a missing file just as on a silent one.
int32_t loudest_sample(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return -1;
  std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
  sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  int32_t loudest = 0;
  // The sample is widened before abs because -32768 has no positive counterpart in 16 bits; in 32
  // bits it becomes 32768.
  for (int16_t s : samples) loudest = std::max(loudest, std::abs(static_cast<int32_t>(s)));
  return loudest;
}

class SongMidiTool : public ToolTest {
 protected:
  SongMidiTool() : ToolTest("mb-songmidi-") {}
};

// The checks compare whole files made in different ways: the positional name against -o, and song
// build against song export --song on the same text. A change to one path that misses the other
// shows up as differing bytes.
TEST_F(SongMidiTool, ExportWritesTheFormatTheNameSays) {
  const std::string second = quoted(MB_SOURCE_DIR "/docs/songs/second.txt");
  ASSERT_EQ(run_in_scratch("song export positional.mbsg").status, 0);
  const ToolRun built_in = run_in_scratch("song export -o builtin.mbsg");
  ASSERT_EQ(built_in.status, 0) << built_in.err;
  EXPECT_EQ(read_file(scratch / "positional.mbsg"), read_file(scratch / "builtin.mbsg"));
  EXPECT_EQ(read_file(scratch / "builtin.mbsg").substr(0, 4), "MBSG");

  const ToolRun midi = run_in_scratch("song export -o builtin.mid");
  ASSERT_EQ(midi.status, 0) << midi.err;
  EXPECT_NE(midi.err.find("wrote the built-in song (48 rows) to builtin.mid as a MIDI file"), std::string::npos)
      << midi.err;
  // The length 14 is given because the literal holds NUL bytes; without it the string would end
  // after MThd. The header reads: 6 bytes follow, format 1, 3 tracks, 0x60 = 96 ticks a quarter
  // note.
  EXPECT_EQ(read_file(scratch / "builtin.mid").substr(0, 14), std::string("MThd\0\0\0\6\0\1\0\3\0\x60", 14));

  ASSERT_EQ(run_in_scratch("song build " + second + " -o built.mbsg").status, 0);
  ASSERT_EQ(run_in_scratch("song export --song " + second + " -o second.mbsg").status, 0);
  EXPECT_EQ(read_file(scratch / "second.mbsg"), read_file(scratch / "built.mbsg"));
  // The container just exported is the input here, so --song is tried with a container as well as
  // with a text, and --out as the long form of -o.
  ASSERT_EQ(run_in_scratch("song export --song second.mbsg --out second.mid").status, 0);
  EXPECT_EQ(read_file(scratch / "second.mid").substr(0, 4), "MThd");
}

// Status 2 stands for arguments the command refuses, status 1 for a song file that cannot be read.
// A name that is nothing but an ending, .mid, does not count as having a known format.
TEST_F(SongMidiTool, ExportRefusesWhatItCannotWrite) {
  struct Case {
    std::string arguments;
    std::string message;
    int status;
  };
  const Case cases[] = {
      {"song export -o song.wav",
       "cannot tell the format of song.wav from its name: the known endings are .mbsg and .mid", 2},
      {"song export -o .mid", "cannot tell the format of .mid", 2},
      {"song export a.mbsg -o b.mbsg", "name the file to write once", 2},
      {"song export", "name the file to write once", 2},
      {"song export --song missing.txt -o song.mid", "missing.txt", 1},  // a file that cannot be read
  };
  for (const Case& c : cases) {
    const ToolRun run = run_in_scratch(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    // No case puts an input file in the scratch folder, so it must still be empty after each run.
    // A partly written or temporary file left by one case would fail here.
    EXPECT_TRUE(names_in(scratch).empty()) << c.arguments;
  }
}

// The song goes from text to MIDI and back by two routes, through a text that is then built and
// straight to a container. Both must give the same bytes, and the result must play like the
// source.
TEST_F(SongMidiTool, ImportWritesATextOrAContainerThatBuilds) {
  ASSERT_EQ(run_in_scratch("song export --song " + quoted(MB_SOURCE_DIR "/docs/songs/second.txt") + " -o s.mid").status,
            0);
  const ToolRun text = run_in_scratch("song import s.mid -o s.txt");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.err.find("s.mid: 20 notes on channel 1, 36 drum notes on channel 10, 0 notes on other channels"),
            std::string::npos)
      << text.err;
  // The newline right after the file name matters: for a MIDI file without a start-of-song message
  // the line goes on to say that the built-in voice and mix were put first, and here it must not.
  EXPECT_NE(text.err.find("wrote 4 steps of 4 patterns to s.txt\n"), std::string::npos) << text.err;
  ASSERT_EQ(run_in_scratch("song build s.txt -o from_text.mbsg").status, 0);
  ASSERT_EQ(run_in_scratch("song import s.mid --out s.mbsg").status, 0);
  EXPECT_EQ(read_file(scratch / "from_text.mbsg"), read_file(scratch / "s.mbsg"));
  // The same song plays: the same samples as the song it came from.
  ASSERT_EQ(run_in_scratch("audio --song s.mbsg -o imported.wav --blocks 400").status, 0);
  ASSERT_EQ(run_in_scratch("audio --song " + quoted(MB_SOURCE_DIR "/docs/songs/second.txt") +
                           " -o original.wav --blocks 400")
                .status,
            0);
  EXPECT_EQ(read_file(scratch / "imported.wav"), read_file(scratch / "original.wav"));
}

// An exact cutoff of NaN (F0 7D 4D 42 01, status 09, float 7FC00000) is
// imported clamped to the range's low end, 0, and the summary says so.
TEST_F(SongMidiTool, ImportSaysWhatItClamped) {
  // The explicit length, 30, keeps the NUL bytes, the first byte among them. After the setting
  // message comes one ordinary note, held for 0x60 = 96 ticks, and the end-of-track event.
  const std::string track("\x00\xF0\x0F\x7D\x4D\x42\x01\x00\x09\x00\x00\x00\x00\x0C\x00\x07\x0F\xF7"
                          "\x00\x90\x3C\x64\x60\x80\x3C\x00\x00\xFF\x2F\x00",
                          30);
  // These 21 bytes are the 14-byte header, the MTrk tag and the upper three bytes of the track
  // length. The next statement adds the lowest byte, 30, which works while the track stays under
  // 256 bytes.
  std::string file("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0", 21);
  file += static_cast<char>(track.size());
  // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
  // closed before the tool opens it. The other tests here write their inputs the same way.
  std::ofstream(scratch / "nan.mid", std::ios::binary) << file + track;
  const ToolRun run = run_in_scratch("song import nan.mid -o nan.txt");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("song import: clamped 1 exact setting value outside their range"), std::string::npos)
      << run.err;
  const std::string text = read_file(scratch / "nan.txt");
  // The newline is part of the match so that a value such as 0.5 does not pass for 0.
  EXPECT_NE(text.find("cutoff 0\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("0x7fc00000"), std::string::npos) << text;
}

TEST_F(SongMidiTool, ImportNamesAFileItCannotUseOnOneLineAndWritesNothing) {
  ASSERT_EQ(run_in_scratch("song export -o good.mid").status, 0);
  const std::string good = read_file(scratch / "good.mid");
  // This text starts with the tag of a real MIDI file, so a reader that checked the tag alone
  // would let it through.
  std::ofstream(scratch / "text.mid") << "MThd is not enough\n";
  std::ofstream(scratch / "wave.mid", std::ios::binary) << "RIFF\x24\0\0\0WAVEfmt ";
  // Sixty bytes keep the 14-byte file header whole, so the fault has to be found in a track and
  // not in the header.
  std::ofstream(scratch / "cut.mid", std::ios::binary) << good.substr(0, 60);
  std::ofstream(scratch / "empty.mid", std::ios::binary) << "";
  fs::create_directory(scratch / "folder.mid");
  struct Case {
    std::string file;
    std::string fault;
  };
  const Case cases[] = {
      {"text.mid", "text.mid: "},
      {"wave.mid", "wave.mid: not a MIDI file"},
      {"cut.mid", "cut.mid: cut short: track"},
      {"empty.mid", "empty.mid: not a MIDI file"},
      {"folder.mid", "folder.mid: not a regular file"},
      {"missing.mid", "missing.mid: cannot open it"},
  };
  // Taken after all the inputs exist. Comparing later listings with it catches an output file and
  // a leftover temporary file alike.
  const std::vector<std::string> before = names_in(scratch);
  for (const Case& c : cases) {
    // Each bad file is tried with both output formats, since a text and a container are both
    // refused without a trace.
    for (const char* out : {"out.txt", "out.mbsg"}) {
      const ToolRun run = run_in_scratch("song import " + c.file + " -o " + out);
      EXPECT_EQ(run.status, 2) << c.file;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.file << ": " << run.err;
      EXPECT_NE(run.err.find(c.fault), std::string::npos) << c.file << ": " << run.err;
      EXPECT_EQ(names_in(scratch), before) << c.file;
    }
  }
  // The input is good.mid throughout, so a refusal comes from the options: an unknown output
  // ending, channel 10, which holds the drums, a channel past 16, and a row count that is zero or
  // no number.
  const std::string bad_options[] = {"good.mid -o out.wav", "good.mid -o out.txt --channel 10",
                                     "good.mid -o out.txt --channel 17", "good.mid -o out.txt --rows-per-beat 0",
                                     "good.mid -o out.txt --rows-per-beat x"};
  for (const std::string& arguments : bad_options) {
    EXPECT_EQ(run_in_scratch("song import " + arguments).status, 2) << arguments;
    EXPECT_EQ(names_in(scratch), before) << arguments;
  }
}

// A format 0 file at 120 beats a minute, 96 ticks a beat: C4 two beats in
// (1 s), then on the fourth beat a chord of two notes and a kick.
std::string late_tune() {
  // Each event starts with its distance in ticks from the one before, seven bits to a byte: 0x81
  // 0x40 is 1 x 128 + 64 = 192 ticks, two beats of 96. Status 0x99 is a note-on for channel 10, as
  // channels are stored from 0. There is no tempo event, so the MIDI default of 120 applies.
  const uint8_t track[] = {0x81, 0x40, 0x90, 60, 100,  // C4 at tick 192
                           0x81, 0x40, 0x80, 60, 0,    // let go at 384
                           0x00, 0x90, 64, 100, 0x00, 0x90, 67, 100,  // E4 and G4 together
                           0x00, 0x99, 36, 100, 0x00, 0xFF, 0x2F, 0x00};
  std::string file = "MThd";
  file += std::string("\0\0\0\6\0\0\0\1\0\x60", 10);
  file += "MTrk";
  // The track is 26 bytes long, so the length fits in the last of its four bytes. A tune of 256
  // bytes or more would need the other bytes set too.
  file += std::string("\0\0\0", 3) + static_cast<char>(sizeof track);
  file.append(reinterpret_cast<const char*>(track), sizeof track);
  return file;
}

TEST_F(SongMidiTool, ImportTellsItsSummaryInWordsThatCountAndQuietlyWithQ) {
  std::ofstream(scratch / "tune.mid", std::ios::binary) << late_tune();
  const ToolRun run = run_in_scratch("song import tune.mid -o tune.txt");
  ASSERT_EQ(run.status, 0) << run.err;
  // The notes fall on rows 8 and 16. Rows of 5513 frames put them at 44104 and 88208 instead of
  // 44100 and 88200, so 4 and 8 frames late. One note and the kick share row 16: the mean is (4 +
  // 8 + 8) / 3 = 6.7 frames, 0.15 ms, and the largest 0.18 ms, both shown as 0.2. Row 16 opens the
  // second step.
  for (const char* words : {"tune.mid: 3 notes on channel 1, 1 drum note on channel 10, 0 notes on other channels",
                            "kept 2 notes (2 moved to the nearest row) and 1 drum\n",  // by 4 frames
                            "not kept: 1 note in a chord, 0 notes shorter than a row, 0 drums on a slot struck",
                            "0 drums on a slot that holds no sound", "0 controllers with no setting\n",
                            // The file's time at its tempo fits within a millisecond of every grid of beats,
                            // rows of 5513 frames for 5512.5.
                            "timing: the file's time (the grid that fits the file's notes best), tempo 120, rows of "
                            "5513 frames; the kept notes and drums are 0.2 ms from the file's times on average and "
                            "0.2 ms at most\n",
                            "wrote 2 steps of 2 patterns to tune.txt (with the built-in voice and mix first"}) {
    EXPECT_NE(run.err.find(words), std::string::npos) << words << "\n" << run.err;
  }
  // Four rows a beat is the grid the search settles on by itself for this tune, so tempo and row
  // length stay the same and just the description of the grid changes.
  const ToolRun asked = run_in_scratch("song import tune.mid -o asked.txt --rows-per-beat 4");
  EXPECT_NE(asked.err.find("timing: 4 rows a beat of the file, tempo 120, rows of 5513 frames; the kept"),
            std::string::npos)
      << asked.err;
  // With -q a successful import prints nothing at all, yet must write the same text as the run
  // that reported.
  const ToolRun quiet = run_in_scratch("song import tune.mid -o quiet.txt -q");
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(read_file(scratch / "quiet.txt"), read_file(scratch / "tune.txt"));
}

TEST_F(SongMidiTool, AnImportedSongIsSilentUntilItsFirstNote) {
  // No start-of-song message: the built-in voice and mix are put first.
  std::ofstream(scratch / "late.mid", std::ios::binary) << late_tune();
  ASSERT_EQ(run_in_scratch("song import late.mid -o late.mbsg -q").status, 0);
  ASSERT_EQ(run_in_scratch("audio --song late.mbsg -o late.wav --seconds 3 -q").status, 0);
  SF_INFO info{};
  SNDFILE* file = sf_open((scratch / "late.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
  sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  // The first note is two beats in: row 8 at the file's tempo of 120, frame 8 x 5513.
  const auto first = std::find_if(samples.begin(), samples.end(), [](int16_t v) { return v != 0; });
  // Checked before the iterator is used: an entirely silent file would otherwise give a frame
  // number past the end.
  ASSERT_NE(first, samples.end());
  // The samples are interleaved, so the index is divided by the channel count to get a frame.
  const int64_t frame = (first - samples.begin()) / info.channels;
  // The lower bound is the test for silence, as one earlier sample other than zero fails it. The
  // upper bound leaves the voice 100 frames, about 2 ms, to become audible.
  EXPECT_GE(frame, 44104);
  EXPECT_LT(frame, 44104 + 100);
}

// Indexed by the channel number as MIDI stores it, from 0, so the drums of channel 10 are at index
// 9.
struct FileNotes {
  int64_t per_channel[16] = {0};
};

// Counts with libsmf, apart from the tool's own reader, so that the two can be checked against
// each other. A file that does not load gives all zeros, which then disagrees with the tool's
// counts.
FileNotes count_notes(const fs::path& path) {
  FileNotes notes;
  smf_t* smf = smf_load(path.c_str());
  if (smf == nullptr) return notes;
  for (smf_event_t* e; (e = smf_get_next_event(smf)) != nullptr;) {
    // A note-on with velocity 0 means note-off in MIDI and is left out; counting it would double
    // the notes of files that end them that way.
    if (e->midi_buffer_length >= 3 && (e->midi_buffer[0] & 0xF0) == 0x90 && e->midi_buffer[2] != 0) {
      notes.per_channel[e->midi_buffer[0] & 0x0F] += 1;
    }
  }
  smf_delete(smf);
  return notes;
}

TEST_F(SongMidiTool, ImportsEveryRealFileWithCountsThatMatchTheFile) {
  if (!fs::is_directory(real_files)) GTEST_SKIP() << "install openttd-openmsx for its MIDI files";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(real_files)) {
    if (entry.path().extension() == ".mid") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  // Without a minimum, an empty folder would let the loop below run zero times and the test pass.
  ASSERT_GE(files.size(), 30u);
  // The groups are the notes on the melody channel, that channel's number, the drum notes and the
  // notes elsewhere. The optional s accepts both 1 note and 2 notes.
  const std::regex heard(R"(: (\d+) notes? on channel (\d+), (\d+) drum notes? on channel 10, (\d+) notes? on other)");
  const std::regex kept(R"(kept (\d+) notes? \((\d+) moved to the nearest row\) and (\d+) drums?)");
  // The six groups are the reasons for a note not being kept, and the sum below needs every one. A
  // reason added to the report must be added here and to that sum.
  const std::regex lost(R"(not kept: (\d+) notes? in a? ?chords?, (\d+) notes? shorter than a row, (\d+) drums? on )"
                        R"(a slot struck in the same row, (\d+) drum notes? with no slot, (\d+) drums? on a slot )"
                        R"(that holds no sound \(written as they are, silent\), (\d+) after the last step)");
  const std::regex timing(R"(timing: [^;]+; the kept notes and drums are (\d+\.\d) ms from the file's times on )"
                          R"(average and (\d+\.\d) ms at most)");
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    const ToolRun run = run_in_scratch("song import " + quoted(file.string()) + " -o song.mbsg");
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    std::smatch h, k, l, t;
    // The matches point into run.err, so run has to live as long as they are used.
    ASSERT_TRUE(std::regex_search(run.err, h, heard) && std::regex_search(run.err, k, kept) &&
                std::regex_search(run.err, l, lost) && std::regex_search(run.err, t, timing))
        << name << ": " << run.err;
    auto n = [](const std::ssub_match& m) { return std::stoll(m.str()); };
    const FileNotes notes = count_notes(file);
    const int32_t channel = static_cast<int32_t>(n(h[2]));
    // This comes before the channel is used as an index, so a wrong report cannot read outside the
    // 16 counts. Channel 10 would count the drums as melody.
    ASSERT_TRUE(channel >= 1 && channel <= 16 && channel != 10) << name;
    int64_t others = 0;
    for (int32_t c = 0; c < 16; ++c) others += c != channel - 1 && c != 9 ? notes.per_channel[c] : 0;
    EXPECT_EQ(n(h[1]), notes.per_channel[channel - 1]) << name;
    EXPECT_EQ(n(h[3]), notes.per_channel[9]) << name;
    EXPECT_EQ(n(h[4]), others) << name;
    // Nothing may vanish unreported: notes and drums heard equal those kept plus the six losses.
    // For the small tune above that is 3 + 1 = 2 + 1 + 1, with one chord note lost. The moved
    // notes, k[2], are already among the kept ones and are not added.
    EXPECT_EQ(n(h[1]) + n(h[3]),
              n(k[1]) + n(k[3]) + n(l[1]) + n(l[2]) + n(l[3]) + n(l[4]) + n(l[5]) + n(l[6]))
        << name;
    // The timing error: no more on average than the file's time in rows
    // gives (half a row, 79.4 ms, at most), and the mean within the largest.
    const double mean = std::stod(t[1].str()), most = std::stod(t[2].str());
    EXPECT_LE(mean, most) << name;
    EXPECT_LE(mean, 80.0) << name;
    std::cout << name << ": " << t[0].str() << "\n";
    EXPECT_GT(n(k[1]), 0) << name;
    const ToolRun audio = run_in_scratch("audio --song song.mbsg --seconds 20 -o song.wav");
    ASSERT_EQ(audio.status, 0) << name << ": " << audio.err;
    // The peak is out of 32768, so this asks for clearly audible sound within the first 20
    // seconds, not just a stray sample.
    EXPECT_GT(loudest_sample(scratch / "song.wav"), 1000) << name;
  }
}

}  // namespace
