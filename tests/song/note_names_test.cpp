// Note names against the equal-temperament formula over the whole MIDI range,
// and what the text reader and writer make of them.
#include "song/note_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "song/song.h"
#include "song/song_text.h"

namespace {

// Each of the 128 notes is read by its sharp name, its flat name and both with a small letter,
// then written back from the frequency.
TEST(NoteNames, EveryMidiNoteReadsAsTheNearestFloatOfItsFrequency) {
  const char* const sharps[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const char* const flats[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
  for (int n = 0; n <= 127; ++n) {
    // Octaves start at C and number from -1: note 0 is C-1, 69 is A4 (69 / 12 - 1 = 4, 69 % 12 =
    // 9) and 127 is G9.
    const std::string octave = std::to_string(n / 12 - 1);
    // Worked out in double and rounded once to float, so the comparisons below can ask for
    // equality. Note 60 lies nine semitones below A4: 440 * 2^(-9/12) is about 261.63.
    const float expected = static_cast<float>(440.0 * std::pow(2.0, (n - 69) / 12.0));
    for (const std::string& name : {sharps[n % 12] + octave, flats[n % 12] + octave}) {
      SCOPED_TRACE(name);
      float got = 0;
      ASSERT_TRUE(note_name_read(name, &got));
      EXPECT_EQ(got, expected);
      std::string lower = name;
      // Only the letter is made small; the accidental and the octave stay, so "Bb4" becomes "bb4".
      lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
      ASSERT_TRUE(note_name_read(lower, &got));
      EXPECT_EQ(got, expected);
    }
    std::string back;
    ASSERT_TRUE(note_name_of(expected, &back));
    // One frequency has two names, and the writer must choose the sharp one: note 70 comes back as
    // "A#4", not "Bb4".
    EXPECT_EQ(back, sharps[n % 12] + octave);
  }
  float a4 = 0, c4 = 0;
  ASSERT_TRUE(note_name_read("A4", &a4));
  ASSERT_TRUE(note_name_read("C4", &c4));
  EXPECT_EQ(a4, 440.0f);
  EXPECT_NEAR(c4, 261.63f, 0.005f);
}

// Besides malformed names, the list holds well-formed ones just outside C-1..G9: "G#9" would be
// note 128 and "Cb-1" note -1.
TEST(NoteNames, WhatIsNoNoteIsRefused) {
  for (const char* text : {"H4", "C10", "G#9", "Cb-1", "C-2", "C", "#4", "C##4", "C4x", "", "Cb", "c-"}) {
    SCOPED_TRACE(text);
    // A marker value, to show that a refused read leaves the caller's float as it was.
    float value = 123.0f;
    EXPECT_FALSE(note_name_read(text, &value));
    EXPECT_EQ(value, 123.0f);
  }
  std::string name;
  EXPECT_FALSE(note_name_of(445.0f, &name));  // 19.6 cents above A4
  EXPECT_TRUE(note_name_of(440.2f, &name));   // 0.8 cents
  // Zero and negative frequencies have no logarithm, hence no distance in cents to a note.
  EXPECT_FALSE(note_name_of(0.0f, &name));
  EXPECT_FALSE(note_name_of(-440.0f, &name));
}

// In the text, # is both the sharp sign and the start of a comment. "A#3" must keep its sharp,
// while in "Bb2#a comment" the name ends before the #.
TEST(NoteNames, TheTextTakesNamesAndTheDumpKeepsTheHertzWithTheNameBeside) {
  const std::string text = "pattern 0:\n  0 note A#3\n  1 note 55 # a comment\n  2 note Bb2#a comment\n  end\n"
                           "master:\n  0 start 0\n  end\n";
  SongText song;
  std::string error;
  ASSERT_TRUE(song_text_read(text, "t", &song, &error)) << error;
  // The payload of the first event follows its row byte and status byte, hence the 2. A#3 is one
  // semitone above A4 and an octave down: 440 * 2^(1/12) / 2, about 233.08.
  EXPECT_EQ(song_read_float(song.track_data.data() + 2), static_cast<float>(440.0 * std::pow(2.0, 1.0 / 12) / 2));
  const std::string dumped = song_text_write(song);
  EXPECT_NE(dumped.find("0 note 233.08188  # A#3\n"), std::string::npos) << dumped;
  EXPECT_NE(dumped.find("1 note 55  # A1\n"), std::string::npos) << dumped;
  SongText again;
  ASSERT_TRUE(song_text_read(dumped, "again", &again, &error)) << error;
  // The names stand in the dump only as comments behind the hertz, so reading the dump back must
  // give the very same track bytes.
  EXPECT_EQ(again.track_data, song.track_data);
  EXPECT_FALSE(song_text_read("pattern 0:\n  0 note H2\n", "bad", &song, &error));
  // Column 10 is where "H2" starts, counted from 1: two spaces, "0", a space, "note" and a space
  // come before it.
  EXPECT_EQ(error, "bad:2:10: expected a frequency in Hz or a note name C-1..G9 (such as C4, A#3 or Bb2), not 'H2'");
}

// The whole message is compared. A suggestion comes from a near spelling or from a musician's
// word, and "xylophone", which is near to nothing, must get none.
TEST(NoteNames, AnUnknownEventNamesTheNearestKnownOne) {
  struct Case {
    const char* word;
    const char* message;
  } cases[] = {
      {"notee", "t:1:3: unknown event 'notee'; did you mean 'note'?"},
      {"amp-relase", "t:1:3: unknown event 'amp-relase'; did you mean 'amp-release'?"},
      {"strat", "t:1:3: unknown event 'strat'; did you mean 'start'?"},
      {"xylophone", "t:1:3: unknown event 'xylophone'"},
      // Musicians' words name the event that does it.
      {"attack", "t:1:3: unknown event 'attack'; did you mean 'amp-attack'?"},
      {"decay", "t:1:3: unknown event 'decay'; did you mean 'amp-decay'?"},
      {"sustain", "t:1:3: unknown event 'sustain'; did you mean 'amp-sustain'?"},
      {"release", "t:1:3: unknown event 'release'; did you mean 'amp-release'?"},
      {"reverb", "t:1:3: unknown event 'reverb'; did you mean 'wet'?"},
      {"volume", "t:1:3: unknown event 'volume'; did you mean 'dry'?"},
      {"wave", "t:1:3: unknown event 'wave'; did you mean 'table'?"},
      {"kick", "t:1:3: unknown event 'kick'; did you mean 'drum 0'?"},
      {"snare", "t:1:3: unknown event 'snare'; did you mean 'drum 1'?"},
      {"hihat", "t:1:3: unknown event 'hihat'; did you mean 'drum 2'?"},
      {"tempo", "t:1:3: unknown event 'tempo'; the tempo is no event: it is a line 'tempo BPM' of its own before "
                "the first pattern"},
      {"bpm", "t:1:3: unknown event 'bpm'; did you mean 'tempo' (a line 'tempo BPM' before the first pattern)?"},
  };
  for (const Case& c : cases) {
    SongText song;
    std::string error;
    EXPECT_FALSE(song_text_read(std::string("0 ") + c.word + " 1\n", "t", &song, &error));
    EXPECT_EQ(error, c.message);
  }
}

}  // namespace
