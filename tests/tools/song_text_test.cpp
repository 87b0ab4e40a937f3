// mornbrake-tool song dump and song build, run as a user would: songs go to
// text and back to the same bytes (the built-in song, odd containers the
// reader accepts, random ones), faults in a text are reported with file, line
// and column and write nothing, and the second song of docs/songs plays its
// drums and notes on their rows.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "song/song_text.h"
#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// A song container: "MBSG", the pattern count, the offsets, the track data.
std::string container(const std::vector<uint32_t>& patterns, uint32_t master, const Bytes& track) {
  std::string bytes = "MBSG";
  bytes += static_cast<char>(patterns.size());
  auto put = [&bytes](uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  for (uint32_t offset : patterns) put(offset);
  put(master);
  bytes.append(track.begin(), track.end());
  return bytes;
}

void write_file(const fs::path& path, const std::string& contents) {
  std::ofstream file(path, std::ios::binary);
  file << contents;
}

// The samples of a 16-bit sound file, both channels interleaved.
std::vector<int16_t> read_samples(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
  sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  return samples;
}

class SongTextTool : public ToolTest {
 protected:
  SongTextTool() : ToolTest("mb-songtext-") {}

  ToolRun dump(const std::string& container_name) const { return run_in_scratch("song dump " + quoted(container_name)); }
  ToolRun build(const std::string& text_name, const std::string& out_name) const {
    return run_in_scratch("song build " + quoted(text_name) + " -o " + quoted(out_name));
  }

  // Dumps the container, builds the text back and checks that the bytes are
  // the same and that dumping them again gives the same text. Returns the
  // text.
  std::string round_trip(const std::string& bytes) const {
    write_file(scratch / "in.mbsg", bytes);
    const ToolRun dumped = dump("in.mbsg");
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    write_file(scratch / "in.txt", dumped.out);
    const ToolRun built = build("in.txt", "out.mbsg");
    EXPECT_EQ(built.status, 0) << built.err << "\n" << dumped.out;
    EXPECT_EQ(read_file(scratch / "out.mbsg"), bytes) << dumped.out;
    const ToolRun again = dump("out.mbsg");
    EXPECT_EQ(again.out, dumped.out);
    return dumped.out;
  }
};

TEST_F(SongTextTool, BuiltinSongRoundTripsThroughText) {
  const ToolRun text = run_in_scratch("song dump --builtin");
  ASSERT_EQ(text.status, 0) << text.err;
  // A few lines that show the format and the floats at their shortest.
  for (const char* line : {"pattern 0:\n  0 drum 2\n", "pattern 3:\n  0 note 65.40639  # C2\n",
                           "master:\n  0 cutoff 160\n  0 resonance 7\n  0 mode lowpass\n  0 table saw\n",
                           "  0 amp-peak 0.2\n", "  0 start 3\n  1 start 0\n  2 start 0\n  end\n"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line;
  }
  write_file(scratch / "builtin.txt", text.out);
  ASSERT_EQ(build("builtin.txt", "built.mbsg").status, 0);
  ASSERT_EQ(run_in_scratch("song export exported.mbsg").status, 0);
  EXPECT_EQ(read_file(scratch / "built.mbsg"), read_file(scratch / "exported.mbsg"));
  EXPECT_EQ(dump("exported.mbsg").out, text.out);
}

// The guide for song writers shows the built-in song and the second song as
// they are.
TEST_F(SongTextTool, GuideShowsTheSongsAsTheyAre) {
  const std::string guide = read_file(std::string(MB_SOURCE_DIR) + "/docs/songs.md");
  const ToolRun builtin = run_in_scratch("song dump --builtin");
  ASSERT_EQ(builtin.status, 0);
  EXPECT_NE(guide.find("```\n" + builtin.out + "```\n"), std::string::npos);
  const std::string second = read_file(std::string(MB_SOURCE_DIR) + "/docs/songs/second.txt");
  ASSERT_FALSE(second.empty());
  EXPECT_NE(guide.find("```\n" + second + "```\n"), std::string::npos);
}

struct OddContainer {
  const char* name;
  std::vector<uint32_t> patterns;
  uint32_t master;
  Bytes track;
  std::vector<std::string> shown;  // lines the dump must hold, in this order
};

// The little-endian bytes of a float given by its bits.
#define F(bits) (bits) & 0xFF, ((bits) >> 8) & 0xFF, ((bits) >> 16) & 0xFF, ((bits) >> 24) & 0xFF

const OddContainer odd_containers[] = {
    {"LabelsAtOneOffset", {0, 0}, 0, {0, 0x92, 0xFF}, {"pattern 0:\npattern 1:\nmaster:\n  0 drum 2\n  end\n"}},
    {"LabelInsideAnEvent",
     {0, 3},
     7,
     {0, 0x00, F(0x43DC0000u), 0x01, 0xFF},
     {"pattern 0:\n  bytes 0x00 0x00 0x00  # with the bytes below the next label: 0 note 440\npattern 1:\n"}},
    {"EventCutShortAtTheEnd",
     {},
     0,
     {0, 0x92, 1, 0x00, 0x00, 0x80},
     {"  0 drum 2\n  bytes 0x01 0x00 0x00 0x80  # an event cut short by the end of the track data\n"}},
    {"RowByteCutShortAtTheEnd", {}, 0, {0x07}, {"master:\n  bytes 0x07  # a row byte cut short"}},
    {"StatusBytesWithoutEffect",
     {0},
     0,
     {0, 0x45, 0x45, 0x35, 1, 0x7C, 2, 0xF7, 2, 3, 0x03, 0xFF},
     {"  bytes 0x00  # a row byte alone: 0x45 is no status", "  69 nop 0x35\n  1 nop 0x7c\n  2 start 2 code 7\n"
                                                              "  3 nop 0x03\n  end\n"}},
    {"Row255FollowedByAnEvent", {}, 0, {0xFF, 0x92, 0xFF}, {"  255 drum 2\n  end\n"}},
    {"EndBeforeTheNextLabel", {4}, 0, {0, 0xF0, 0, 0xFF, 0, 0x92}, {"master:\n  0 start 0\n  end\npattern 0:\n  0 drum 2\n"}},
    {"OddFloats",
     {},
     0,
     {0, 0x00, F(0x7FC00001u), 0, 0x00, F(0xFFFFFFFFu), 0, 0x00, F(0x80000000u), 0, 0x00, F(0x00000001u), 0, 0x01,
      F(0x7F800000u), 0, 0x01, F(0xFF800000u), 0, 0x07, F(0x3E4CCCCCu)},
     {"  0 note 0x7fc00001\n  0 note 0xffffffff\n  0 note -0\n  0 note 1e-45\n  0 amp-peak inf\n  0 amp-peak -inf\n"
      "  0 amp-sustain 0.19999999\n"}},
    {"ByteArgumentsOutsideTheNames",
     {},
     0,
     {0, 0x02, 7, 0, 0x02, 0x80, 0, 0x0B, 200, 0, 0x7B, 2, 0, 0xF3, 255},
     {"  0 table 7\n  0 table 128\n  0 mode 200\n  0 aux-mode bandpass\n  0 start 255 code 3\n"}},
    {"MasterTrackBeforeThePatterns",
     {3, 5},
     0,
     {0, 0xF0, 1, 0, 0x90, 0, 0x91},
     {"master:\n  0 start 1\npattern 0:\n  0 drum 0\npattern 1:\n  0 drum 1\n"}},
};

// Test names show the case's name, not its bytes.
void PrintTo(const OddContainer& odd, std::ostream* out) { *out << odd.name; }

class OddContainers : public SongTextTool, public ::testing::WithParamInterface<OddContainer> {};

TEST_P(OddContainers, RoundTripThroughText) {
  const OddContainer& odd = GetParam();
  const std::string text = round_trip(container(odd.patterns, odd.master, odd.track));
  size_t from = 0;
  for (const std::string& lines : odd.shown) {
    const size_t at = text.find(lines, from);
    EXPECT_NE(at, std::string::npos) << "missing:\n" << lines << "\nin:\n" << text;
    if (at != std::string::npos) from = at + lines.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, OddContainers, ::testing::ValuesIn(odd_containers),
                         [](const ::testing::TestParamInfo<OddContainer>& info) { return info.param.name; });

// Containers of random events, cut at random places, with labels at random
// offsets: every one the reader accepts comes back byte for byte.
TEST_F(SongTextTool, RandomContainersRoundTripThroughText) {
  std::mt19937 random(20240611);
  const uint8_t statuses[] = {0x00, 0x02, 0x03, 0x07, 0x0B, 0x31, 0x35, 0x45, 0x7A, 0x7B, 0x7C, 0x92, 0x9F, 0xA0, 0xF0, 0xFF};
  for (int song = 0; song < 40; ++song) {
    Bytes track;
    const int events = 1 + static_cast<int>(random() % 12);
    for (int e = 0; e < events; ++e) {
      track.push_back(static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random() % 16));
      track.push_back(statuses[random() % sizeof statuses]);
      for (unsigned b = random() % 5; b > 0; --b) track.push_back(static_cast<uint8_t>(random()));
    }
    std::vector<uint32_t> patterns(random() % 4);
    for (uint32_t& offset : patterns) offset = static_cast<uint32_t>(random() % track.size());
    const uint32_t master = static_cast<uint32_t>(random() % track.size());
    SCOPED_TRACE("song " + std::to_string(song));
    round_trip(container(patterns, master, track));
    if (HasFailure()) return;
  }
}

TEST_F(SongTextTool, BuildThenDumpThenBuildIsStable) {
  const std::string second = std::string(MB_SOURCE_DIR) + "/docs/songs/second.txt";
  ASSERT_EQ(build(second, "first.mbsg").status, 0);
  const ToolRun text = dump("first.mbsg");
  ASSERT_EQ(text.status, 0);
  write_file(scratch / "first.txt", text.out);
  ASSERT_EQ(build("first.txt", "second.mbsg").status, 0);
  EXPECT_EQ(read_file(scratch / "second.mbsg"), read_file(scratch / "first.mbsg"));
}

struct BadText {
  const char* name;
  const char* text;
  const char* message;  // after "mornbrake-tool song build: "
};

const BadText bad_texts[] = {
    {"UnknownEvent", "master:\n  0 notee 3\n", "song.txt:2:5: unknown event 'notee'; did you mean 'note'?"},
    {"RowOutOfRange", "master:\n  256 drum 1\n", "song.txt:2:3: row 256 is out of range: expected 0..255"},
    {"NoRow", "master:\n  drum 1\n",
     "song.txt:2:3: expected a row number 0..255, 'end', 'bytes' or a label ('pattern N:', 'master:'), not 'drum'"},
    {"NoEvent", "master:\n  3   # a row alone\n", "song.txt:2:4: expected an event after the row"},
    {"DrumSlotOutOfRange", "master:\n  0 drum 16\n", "song.txt:2:10: expected a drum slot 0..15, not '16'"},
    {"MissingNumber", "master:\n  0 note\n", "song.txt:2:9: expected a number after 'note'"},
    {"NotANumber", "master:\n  0 cutoff 44o\n",
     "song.txt:2:12: expected a number (or 0x and the 8 hex digits of a float's bits), not '44o'"},
    {"NotANote", "master:\n  0 note 44o\n",
     "song.txt:2:10: expected a frequency in Hz or a note name C-1..G9 (such as C4, A#3 or Bb2), not '44o'"},
    {"FloatOutOfRange", "master:\n  0 note 1e40\n", "song.txt:2:10: '1e40' is outside the range of a 32-bit float"},
    {"ShortFloatBits", "master:\n  0 note 0x7fc0\n",
     "song.txt:2:10: expected 0x and the 8 hex digits of a float's bits, not '0x7fc0'"},
    {"UnknownTable", "master:\n  0 table triangle\n",
     "song.txt:2:11: expected a table (sine, saw, square or a number -128..255), not 'triangle'"},
    {"UnknownMode", "master:\n  0 mode notch\n",
     "song.txt:2:10: expected a filter mode (lowpass, highpass, bandpass or a number -128..255), not 'notch'"},
    {"WordAfterTheEvent", "master:\n  0 drum 1 2\n", "song.txt:2:12: unexpected '2' after the drum slot"},
    {"NopThatPlaysADrum", "master:\n  0 nop 0x92\n",
     "song.txt:2:9: expected a status byte without effect (0x03, 0x32..0x3f, 0x70..0x78, 0x7c..0x7f), not '0x92'"},
    {"StartCodeOutOfRange", "master:\n  0 start 3 code 16\n", "song.txt:2:18: expected a code 0..15, not '16'"},
    {"ByteOutOfRange", "master:\n  bytes 0x100\n", "song.txt:2:9: expected a byte (0..255 or 0x00..0xff), not '0x100'"},
    {"NoBytes", "master:\n  bytes\n", "song.txt:2:8: expected at least one byte (0..255 or 0x00..0xff) after 'bytes'"},
    {"MasterWithoutColon", "master\n  end\n", "song.txt:1:7: expected ':' after 'master'"},
    {"PatternOutOfRange", "pattern 255:\n  end\nmaster:\n  end\n", "song.txt:1:9: pattern 255 is out of range: expected 0..254"},
    {"PatternLabelledTwice", "pattern 0:\n  0 drum 1\npattern 0:\n  0 drum 2\nmaster:\n  end\n",
     "song.txt:3:1: pattern 0 is labelled twice (first on line 1)"},
    {"MasterLabelledTwice", "master:\n  end\nmaster:\n  end\n",
     "song.txt:3:1: the master track is labelled twice (first on line 1)"},
    {"GapInThePatterns", "pattern 0:\n  0 drum 0\npattern 2:\n  0 drum 2\nmaster:\n  end\n",
     "song.txt:3:1: pattern 1 has no label, but pattern 2 has: patterns are numbered from 0 without gaps"},
    {"NoMasterTrack", "pattern 0:\n  0 drum 1\n", "song.txt:3:1: no 'master:' label: a song needs a master track"},
    {"EmptyText", "", "song.txt:1:1: no 'master:' label: a song needs a master track"},
    {"NothingAfterTheMasterLabel", "pattern 0:\n  0 drum 1\n  master:   # nothing below\n",
     "song.txt:3:3: nothing follows 'master:': a track needs at least one byte"},
    {"NothingAfterAPatternLabel", "master:\n  end\npattern 0:\n",
     "song.txt:3:1: nothing follows 'pattern 0:': a track needs at least one byte"},
    // What a terminal would take as a command, and bytes that are no UTF-8,
    // are quoted escaped; valid UTF-8 is quoted as it is.
    {"ControlBytesAreEscaped", "master:\n  0 \x1b[2J\x07 1\n", "song.txt:2:5: unknown event '\\x1b[2J\\x07'"},
    {"InvalidUtf8IsEscaped", "master:\n  0 cutoff \xff\xc3(\n",
     "song.txt:2:12: expected a number (or 0x and the 8 hex digits of a float's bits), not '\\xff\\xc3('"},
    {"Utf8IsQuotedAsItIs", "master:\n  0 n\xc3\xb6te 1\n", "song.txt:2:5: unknown event 'n\xc3\xb6te'; did you mean 'note'?"},
    // A byte-order mark is no part of the first line's words or columns.
    {"ByteOrderMarkBeforeAFault", "\xEF\xBB\xBF" "drum 1\nmaster:\n  end\n",
     "song.txt:1:1: expected a row number 0..255, 'end', 'bytes' or a label ('pattern N:', 'master:'), not 'drum'"},
};

void PrintTo(const BadText& bad, std::ostream* out) { *out << bad.name; }

class BadTexts : public SongTextTool, public ::testing::WithParamInterface<BadText> {};

TEST_P(BadTexts, AreReportedWithLineAndColumnAndWriteNothing) {
  const BadText& bad = GetParam();
  write_file(scratch / "song.txt", bad.text);
  const ToolRun run = build("song.txt", "out.mbsg");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, std::string("mornbrake-tool song build: ") + bad.message + "\n");
  EXPECT_EQ(run.out, "");
  // Only the text is in the folder: no container, no temporary file.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scratch)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"song.txt"});
}

TEST_P(BadTexts, TheFaultsPlaceAndMessageAreTheReportsParts) {
  const BadText& bad = GetParam();
  SongText song;
  SongTextFault fault;
  ASSERT_FALSE(song_text_read(bad.text, &song, &fault));
  EXPECT_EQ("song.txt:" + std::to_string(fault.line) + ":" + std::to_string(fault.column) + ": " + fault.message,
            bad.message);
}

INSTANTIATE_TEST_SUITE_P(Texts, BadTexts, ::testing::ValuesIn(bad_texts),
                         [](const ::testing::TestParamInfo<BadText>& info) { return info.param.name; });

TEST_F(SongTextTool, AFaultLeavesAnEarlierContainerAsItWas) {
  write_file(scratch / "out.mbsg", "earlier");
  write_file(scratch / "song.txt", "master:\n  0 drum 1\n  0 drum x\n");
  EXPECT_EQ(build("song.txt", "out.mbsg").status, 2);
  EXPECT_EQ(read_file(scratch / "out.mbsg"), "earlier");
}

TEST_F(SongTextTool, TrackDataLongerThanAContainerHoldsIsAFault) {
  std::string text = "master:\n  bytes";
  for (int i = 0; i < 1048577; ++i) text += " 0";
  write_file(scratch / "song.txt", text + "\n");
  const ToolRun run = build("song.txt", "out.mbsg");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "mornbrake-tool song build: song.txt:2:1: the track data grows past 1048576 bytes, the most "
                     "a song holds\n");
  EXPECT_FALSE(fs::exists(scratch / "out.mbsg"));
}

// A mix at full scale is put down to what makes it: a voice filter that
// runs away is named by its settings, at the line of the last of them; a
// loud mix through a stable filter, by its levels.
TEST_F(SongTextTool, CheckNamesTheSettingsOfARunAwayFilter) {
  const std::string head = "pattern 0:\n  0 note 65.40639\nmaster:\n  0 table saw\n  0 cutoff 160\n";
  const std::string tail = "  0 amp-peak 0.2\n  0 amp-sustain 0.4\n  0 filter-peak 7000\n  0 filter-decay 0.5\n"
                           "  0 dry 0.6\n  0 wet 0.4\n  0 start 0\n  end\n";
  write_file(scratch / "away.txt", head + "  0 resonance 0.5\n" + tail);
  const ToolRun away = run_in_scratch("song check away.txt");
  EXPECT_EQ(away.status, 0) << away.err;
  EXPECT_NE(away.out.find("away.txt:9:3: the voice filter runs away by 0.0"), std::string::npos) << away.out;
  EXPECT_NE(away.out.find("cutoff 160 (line 5), resonance 0.5 (line 6) and filter-peak 7000 (line 9) make it "
                          "unstable"),
            std::string::npos)
      << away.out;
  EXPECT_NE(away.out.find("away.txt: the mix reaches full scale"), std::string::npos) << away.out;
  EXPECT_EQ(away.out.find("lower amp-peak"), std::string::npos) << away.out;

  std::string loud_text = head + "  0 resonance 7\n" + tail;
  loud_text.replace(loud_text.find("amp-peak 0.2"), 12, "amp-peak 1.0");
  loud_text.replace(loud_text.find("dry 0.6"), 7, "dry 2.0");
  write_file(scratch / "loud.txt", loud_text);
  const ToolRun loud = run_in_scratch("song check loud.txt");
  EXPECT_NE(loud.out.find("lower amp-peak, dry or wet"), std::string::npos) << loud.out;
  EXPECT_EQ(loud.out.find("runs away"), std::string::npos) << loud.out;
}

TEST_F(SongTextTool, AByteOrderMarkAtTheStartIsPassedOver) {
  const ToolRun text = run_in_scratch("song dump --builtin");
  ASSERT_EQ(text.status, 0) << text.err;
  write_file(scratch / "plain.txt", text.out);
  write_file(scratch / "marked.txt", "\xEF\xBB\xBF" + text.out);
  ASSERT_EQ(build("plain.txt", "plain.mbsg").status, 0);
  const ToolRun marked = build("marked.txt", "marked.mbsg");
  ASSERT_EQ(marked.status, 0) << marked.err;
  EXPECT_EQ(read_file(scratch / "marked.mbsg"), read_file(scratch / "plain.mbsg"));
  // Only at the start: further in, the same bytes are a word like any other.
  write_file(scratch / "inside.txt", text.out + "\xEF\xBB\xBF\n");
  EXPECT_EQ(build("inside.txt", "inside.mbsg").status, 2);
}

// The longest text a song has: the largest track data, every byte a row byte
// alone with its note. song build reads it back whatever the size limit on
// texts is.
TEST_F(SongTextTool, TheLongestSongTextIsRead) {
  write_file(scratch / "big.mbsg", container({}, 0, Bytes(1048576, 0xA0)));
  const ToolRun text = dump("big.mbsg");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_GT(text.out.size(), 80u << 20);
  write_file(scratch / "big.txt", text.out);
  const ToolRun built = build("big.txt", "again.mbsg");
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(read_file(scratch / "again.mbsg"), read_file(scratch / "big.mbsg"));
}

// A word of any length, NUL bytes among them, is quoted in a few dozen bytes.
TEST_F(SongTextTool, ALongWordIsQuotedShort) {
  write_file(scratch / "song.txt", "master:\n  0 " + std::string(1 << 20, 'x') + std::string(1, '\0') + "y 1\n");
  const ToolRun run = build("song.txt", "out.mbsg");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "mornbrake-tool song build: song.txt:2:5: unknown event '" + std::string(64, 'x') + "...'\n");
  const char nul_text[] = "master:\n  0 a\0b 1\n";
  write_file(scratch / "nul.txt", std::string(nul_text, sizeof nul_text - 1));
  EXPECT_EQ(build("nul.txt", "out.mbsg").err, "mornbrake-tool song build: nul.txt:2:5: unknown event 'a\\x00b'\n");
}

// song build -o - writes the container to standard output, as a file would
// hold it; standard output that is a terminal is refused.
TEST_F(SongTextTool, BuildWritesToStandardOutput) {
  const ToolRun text = run_in_scratch("song dump --builtin");
  write_file(scratch / "song.txt", text.out);
  ASSERT_EQ(build("song.txt", "song.mbsg").status, 0);
  const ToolRun piped = run_into_pipe("song build song.txt -o -", "cat");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, read_file(scratch / "song.mbsg"));
  EXPECT_FALSE(fs::exists(scratch / "-"));
  // script(1) gives the tool a terminal as its standard output.
  const ToolRun terminal = run_command_line("script -qec " + quoted(quoted(MB_TOOL_PATH) + " song build " +
                                                             quoted((scratch / "song.txt").string()) + " -o -") +
                                            " /dev/null");
  EXPECT_NE(terminal.out.find("standard output is a terminal"), std::string::npos) << terminal.out;
  EXPECT_EQ(terminal.out.find("MBSG"), std::string::npos);
}

TEST_F(SongTextTool, ContainerTheReaderRefusesIsNotDumped) {
  write_file(scratch / "in.mbsg", container({9}, 0, {0xFF}));
  const ToolRun run = dump("in.mbsg");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "mornbrake-tool song dump: in.mbsg: the offset 9 of pattern 0 lies outside the 1 bytes of track data\n");
  EXPECT_EQ(run.out, "");
}

// The second song of docs/songs, played. Frames are 7000 to a row; with
// blocks of 5600 bytes every row starts on a block.
class SecondSong : public SongTextTool {
 protected:
  static constexpr int64_t frames_per_row = 7000;

  static std::string text() { return read_file(std::string(MB_SOURCE_DIR) + "/docs/songs/second.txt"); }

  // Builds the text and plays 20 rows of it; both channels, interleaved.
  std::vector<int16_t> play(const std::string& song_text, const std::string& name) const {
    write_file(scratch / (name + ".txt"), song_text);
    const ToolRun built = build(name + ".txt", name + ".mbsg");
    EXPECT_EQ(built.status, 0) << built.err;
    const ToolRun played = run_in_scratch("audio --song " + name + ".mbsg --out " + name + ".wav --blocks 100");
    EXPECT_EQ(played.status, 0) << played.err;
    return read_samples(scratch / (name + ".wav"));
  }

  // The first frame at which two renderings differ; -1 when they never do.
  static int64_t first_difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if (a[i] != b[i]) return static_cast<int64_t>(i / 2);
    }
    return -1;
  }

  // The text with every match of the pattern turned into an event without
  // effect, from the line `from` on (to the next label), or everywhere.
  static std::string silence(const std::string& song_text, const std::string& pattern, const std::string& from = "") {
    const std::regex event(pattern);
    std::string result;
    bool inside = from.empty();
    size_t start = 0;
    while (start < song_text.size()) {
      size_t end = song_text.find('\n', start);
      if (end == std::string::npos) end = song_text.size();
      std::string line = song_text.substr(start, end - start);
      if (!from.empty() && line.rfind("pattern", 0) == 0) inside = line.rfind(from, 0) == 0;
      if (!from.empty() && line.rfind("master", 0) == 0) inside = false;
      if (inside) line = std::regex_replace(line, event, "nop 0x03");
      result += line + "\n";
      start = end + 1;
    }
    return result;
  }
};

TEST_F(SecondSong, IsNotSilent) {
  const std::vector<int16_t> samples = play(text(), "second");
  ASSERT_EQ(samples.size(), 2u * 20 * frames_per_row);
  int peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(peak, 8000);
  EXPECT_LT(peak, 32767);  // the levels leave room: nothing clips
}

TEST_F(SecondSong, DrumsAndNotesLandOnTheirRows) {
  const std::vector<int16_t> full = play(text(), "full");
  // The kick on row 0 of pattern 0 sounds on the first frame.
  const std::vector<int16_t> no_drums = play(silence(text(), "drum [0-9]+"), "no-drums");
  EXPECT_EQ(first_difference(full, no_drums), 0);
  // Without the drums nothing sounds before the voice's first note.
  const std::vector<int16_t> silent(no_drums.size(), 0);
  const int64_t first_sound = first_difference(no_drums, silent);
  EXPECT_GE(first_sound, 2 * frames_per_row);
  EXPECT_LT(first_sound, 2 * frames_per_row + 16);
  // The first note is on row 2 of pattern 1; the voice takes its amplitude
  // from the envelope once per 16 frames.
  const int64_t note = first_difference(full, play(silence(text(), "note [^ ]+", "pattern 1:"), "no-bar-1"));
  EXPECT_GE(note, 2 * frames_per_row);
  EXPECT_LT(note, 2 * frames_per_row + 16);
  // Pattern 2 is started by the master track's step 1, on row 16; its first
  // note is on its row 2.
  const int64_t second_bar = first_difference(full, play(silence(text(), "note [^ ]+", "pattern 2:"), "no-bar-2"));
  EXPECT_GE(second_bar, 18 * frames_per_row);
  EXPECT_LT(second_bar, 18 * frames_per_row + 16);
}

}  // namespace

namespace {

TEST_F(SongTextTool, CheckPutsTheFirstClippedSampleAtItsStepAndRow) {
  // Quiet for one step and four rows, then a square at full level.
  std::ofstream(scratch / "loud.txt") << "pattern 0:\n  0 note 0\n  end\npattern 1:\n  4 note 110\n  end\n"
                                         "master:\n  0 amp-attack 0.01\n  0 table square\n  0 amp-peak 1\n"
                                         "  0 amp-sustain 1\n  0 cutoff 8000\n  0 dry 1\n  0 note 0\n"
                                         "  0 start 0\n  1 start 1\n";
  const ToolRun run = run_in_scratch("song check loud.txt");
  // At 3.18 s: the master step and the pattern row say where in the song.
  EXPECT_NE(run.out.find("loud.txt: the mix reaches full scale: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("(the first at 3.18 s, at step 1 row 4) of "), std::string::npos) << run.out;
}

}  // namespace
