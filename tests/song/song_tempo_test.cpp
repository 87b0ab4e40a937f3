// A song's tempo in its text and its container: the line reads and writes
// back, the container with a tempo is the one without behind "MBST" and the
// tempo, and tempi no song may have are refused with where and why.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "song/song_file.h"
#include "song/song_read.h"
#include "song/song_text.h"

namespace {

const std::string body = "pattern 0:\n  0 note C4\n  end\nmaster:\n  0 start 0\n  end\n";

TEST(SongTempo, RowFramesAreTheNearestWholeFramesTo661500OverTheTempo) {
  // 661500 is 44100 frames times 60 seconds over four rows a beat. 661500 / 120 = 5512.5 becomes
  // 5513, so a half goes up. The limits 30 and 300 count as valid, while 0, 29.99 and 301 fall
  // back to 7000 frames, the row of tempo 94.5.
  struct Case {
    double tempo;
    int32_t frames;
  } cases[] = {{94.5, 7000}, {120, 5513}, {30, 22050}, {300, 2205}, {0, 7000}, {29.99, 7000}, {301, 7000}};
  for (const Case& c : cases) EXPECT_EQ(song_tempo_row_frames(c.tempo), c.frames) << c.tempo;
}

TEST(SongTempo, TheLineReadsWritesBackAndMakesAnMbstContainer) {
  SongText text;
  std::string error;
  ASSERT_TRUE(song_text_read("# a song\ntempo 120  # quick\n" + body, "t", &text, &error)) << error;
  EXPECT_EQ(text.tempo, 120.0f);
  const std::string written = song_text_write(text);
  // The remark behind the tempo is made from the tempo itself; the "# quick" of the source does
  // not come back.
  EXPECT_NE(written.find("\ntempo 120  # rows of 5513 frames\npattern 0:"), std::string::npos) << written;
  SongText again;
  ASSERT_TRUE(song_text_read(written, "w", &again, &error)) << error;
  EXPECT_EQ(again.tempo, 120.0f);
  EXPECT_EQ(again.track_data, text.track_data);

  SongFile with, without;
  ASSERT_TRUE(song_text_to_file(text, &with, "t")) << song_file_error;
  // A tempo of 0 stands for none. Reusing the same text keeps the tempo the only difference
  // between the two containers.
  text.tempo = 0.0f;
  ASSERT_TRUE(song_text_to_file(text, &without, "t")) << song_file_error;
  EXPECT_EQ(song_file_row_frames(&with), 5513);
  EXPECT_EQ(song_file_row_frames(&without), 7000);
  // "MBST", the tempo's float, then the container without a tempo from its
  // fifth byte on.
  ASSERT_EQ(with.bytes.size(), without.bytes.size() + 4);
  EXPECT_EQ(std::memcmp(with.bytes.data(), "MBST", 4), 0);
  // The float is copied out because reading it through a cast byte pointer would break the
  // language's aliasing rules.
  float tempo;
  std::memcpy(&tempo, with.bytes.data() + 4, 4);
  EXPECT_EQ(tempo, 120.0f);
  EXPECT_TRUE(std::equal(without.bytes.begin() + 4, without.bytes.end(), with.bytes.begin() + 8));
  EXPECT_EQ(song_file_to_text(with).tempo, 120.0f);
  // Read back as bytes, a container with a tempo is told from a text.
  SongFile read;
  ASSERT_TRUE(song_read_bytes(&read, with.bytes.data(), with.bytes.size(), "x")) << song_file_error;
  EXPECT_EQ(read.tempo, 120.0f);
  // The four tempo bytes do not count as track data.
  EXPECT_EQ(read.track_bytes, without.track_bytes);
}

TEST(SongTempo, TempiNoSongHasAreFaultsAtTheirPlace) {
  // A fault reads name:line:column, counted from 1. "tempo " fills six columns, so its value
  // stands at 7, and a bare "tempo" is faulted at 6, just past the word.
  struct Case {
    std::string text;
    std::string fault;
  } cases[] = {
      {"tempo 29.9\n" + body, "t:1:7: expected the beats a minute (30..300, four rows a beat), not '29.9'"},
      {"tempo 301\n" + body, "t:1:7: expected the beats a minute (30..300, four rows a beat), not '301'"},
      {"tempo fast\n" + body, "t:1:7: expected the beats a minute (30..300, four rows a beat), not 'fast'"},
      {"tempo\n" + body, "t:1:6: expected the beats a minute (30..300) after 'tempo'"},
      {"tempo 120 4/4\n" + body, "t:1:11: unexpected '4/4' after the tempo"},
      {"tempo 120\ntempo 90\n" + body, "t:2:1: the tempo is set twice (first on line 1)"},
      {body + "tempo 120\n", "t:7:1: the tempo goes before the first pattern, on a line of its own"},
      {"pattern 0:\n  0 tempo 120\n", "t:2:5: unknown event 'tempo'; the tempo is no event: it is a line "
                                      "'tempo BPM' of its own before the first pattern"},
  };
  for (const Case& c : cases) {
    SongText text;
    std::string error;
    EXPECT_FALSE(song_text_read(c.text, "t", &text, &error)) << c.text;
    EXPECT_EQ(error, c.fault);
  }
}

TEST(SongTempo, AContainerWithATempoNoSongHasIsRefused) {
  SongText text;
  std::string error;
  ASSERT_TRUE(song_text_read("tempo 120\n" + body, "t", &text, &error)) << error;
  SongFile good;
  ASSERT_TRUE(song_text_to_file(text, &good, "t"));
  // 0 is refused here although it means no tempo in a text: a container that begins with "MBST"
  // must carry a tempo in range. NaN needs its own case because it compares false with both
  // limits.
  for (const float tempo : {0.0f, 29.0f, 1000.0f, __builtin_nanf("")}) {
    std::vector<uint8_t> bytes = good.bytes;
    std::memcpy(bytes.data() + 4, &tempo, 4);
    SongFile song;
    EXPECT_FALSE(song_file_parse(&song, bytes.data(), bytes.size(), "x.mbsg")) << tempo;
    EXPECT_NE(std::string(song_file_error).find("x.mbsg: the tempo "), std::string::npos) << song_file_error;
    EXPECT_NE(std::string(song_file_error).find(" is outside 30..300 beats a minute"), std::string::npos);
  }
  SongFile song;
  // Six bytes hold "MBST" and only half of the float.
  EXPECT_FALSE(song_file_parse(&song, good.bytes.data(), 6, "x.mbsg"));
  EXPECT_STREQ(song_file_error, "x.mbsg: too short: it ends before the tempo");
  // Nothing with a tempo no song has is written.
  EXPECT_FALSE(song_file_save("never.mbsg", good.pattern_count, good.pattern_offsets, good.master_offset,
                              good.track_data, good.track_bytes, 500.0f));
  EXPECT_NE(std::string(song_file_error).find("not written: the tempo 500"), std::string::npos);
}

}  // namespace
