// The song checker: a table of small texts, each with one mistake that loses
// music, and the exact warning; nothing for the built-in song and the second
// song of docs/songs.
#include "song/song_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "song/song.h"
#include "song/song_read.h"
#include "song/song_text.h"

namespace {

// Reads the text, runs the checker on it and returns the full warning lines in the checker's
// order. A text that does not parse fails the test too, so a mistake in a case must be one the
// reader lets through. EXPECT is used since gtest's ASSERT macros cannot stand in a function that
// returns a value.
std::vector<std::string> check_text(const std::string& text) {
  SongText song;
  std::string error;
  EXPECT_TRUE(song_text_read(text, "s.txt", &song, &error)) << error;
  std::vector<std::string> out;
  for (const SongWarning& w : song_check(song, "s.txt")) {
    // The parts a front end shows at the place are the message's own.
    EXPECT_GT(w.line, 0);
    // A warning's full text is the file name, line and column followed by its bare message; a
    // change to either form has to keep the two in step.
    EXPECT_EQ(w.text, "s.txt:" + std::to_string(w.line) + ":" + std::to_string(w.column) + ": " + w.message);
    out.push_back(w.text);
  }
  return out;
}

// An end for the cases whose mistake lies in a pattern. It starts pattern 0 and sets a dry level,
// so it adds no warning of its own about a pattern never started or a silent mix.
const std::string good_master = "master:\n  0 amp-peak 0.2\n  0 dry 0.6\n  0 start 0\n  end\n";

// The whole list of warnings is compared, so an extra warning fails a case as surely as a missing
// one. One mistake gives one warning: after row 4 follows row 8, the later row 12 is not named
// again, since the first warning already says that the rest of the track never plays.
TEST(SongCheck, EachMistakeIsNamedWhereItIsWithWhatTheMusicLoses) {
  struct Case {
    const char* name;
    std::string text;
    // Empty for the texts that must pass. These sit close to the faulty ones: a release followed
    // by a note on one row is fine though the reverse order is not, a zero attack is fine though a
    // zero release is not, and an unstarted pattern without anything to sound draws no warning.
    std::vector<std::string> warnings;
  } cases[] = {
      {"a row out of order", "pattern 0:\n  0 drum 0\n  8 drum 1\n  4 drum 2\n  12 drum 1\n  end\n" + good_master,
       {"s.txt:4:3: row 4 comes after row 8 in pattern 0: this event and the rest of the track never play"}},
      {"row 16", "pattern 0:\n  0 drum 0\n  16 drum 1\n  end\n" + good_master,
       {"s.txt:3:3: row 16 is outside 0..15: this event and the rest of pattern 0 never play"}},
      {"row 99", "pattern 0:\n  99 drum 1\n  end\n" + good_master,
       {"s.txt:2:3: row 99 is outside 0..15: this event and the rest of pattern 0 never play"}},
      {"a start of no pattern", "pattern 0:\n  0 drum 0\n  end\nmaster:\n  0 dry 0.6\n  0 start 0\n  0 start 7\n  end\n",
       {"s.txt:7:3: start 7 names a pattern the song does not have (it has 1): it starts nothing"}},
      {"a pattern never started", "pattern 0:\n  0 drum 0\n  end\npattern 1:\n  0 note C4\n  end\n" + good_master,
       {"s.txt:5:3: pattern 1 is never started: nothing in it ever plays"}},
      {"a note far too high", "pattern 0:\n  0 note 99999\n  end\n" + good_master,
       {"s.txt:2:3: note 99999 is above 22050 Hz, the highest pitch the oscillator can sound at 44100 Hz: it "
        "aliases to another"}},
      {"a negative note", "pattern 0:\n  0 note -164\n  end\n" + good_master,
       {"s.txt:2:3: note -164 is below 0 Hz: the oscillator runs its table backwards (it sounds C-1, 8.18 Hz, "
        "to 22050 Hz; 0 releases the note)"}},
      {"a note below C-1", "pattern 0:\n  0 note 4\n  end\n" + good_master,
       {"s.txt:2:3: note 4 is below C-1 (8.18 Hz), the lowest pitch the oscillator sounds (0 releases the note)"}},
      {"a release of zero", "pattern 0:\n  0 amp-release 0\n  0 note 55\n  end\n" + good_master,
       {"s.txt:2:3: amp-release 0 is shorter than one envelope tick (16/44100 s, 0.36 ms): the stage takes a "
        "whole tick, a click"}},
      {"a decay under a tick", "pattern 0:\n  0 filter-decay 0.0001\n  end\n" + good_master,
       {"s.txt:2:3: filter-decay 0.0001 is shorter than one envelope tick (16/44100 s, 0.36 ms): the stage takes "
        "a whole tick, a click"}},
      {"a gap in the master track", "pattern 0:\n  0 drum 0\n  end\nmaster:\n  0 wet 0.3\n  0 start 0\n  2 start 0\n  end\n",
       {"s.txt:7:3: step 2 follows step 0: the song ends at step 1, and this step and the rest of the master "
        "track never play"}},
      {"a master step without a start",
       "pattern 0:\n  0 drum 0\n  end\nmaster:\n  0 start 0\n  1 dry 0.5\n  2 start 0\n  end\n",
       {"s.txt:7:3: step 1 starts no pattern, so the song ends there: step 2 and the rest of the master track "
        "never play"}},
      {"a negative cutoff", "pattern 0:\n  0 cutoff -100\n  end\n" + good_master,
       {"s.txt:2:3: cutoff -100 is below 0 Hz, which no filter passes: the filter is unstable (0 to 22050 Hz make "
        "sound)"}},
      {"a negative resonance", "pattern 0:\n  0 aux-resonance -1\n  end\n" + good_master,
       {"s.txt:2:3: aux-resonance -1 is below 0, which makes the filter unstable (0 leaves it out; the controls "
        "go from 0 to 20)"}},
      {"a drum on a slot with no sound", "pattern 0:\n  0 drum 0\n  4 drum 3\n  end\n" + good_master,
       {"s.txt:3:3: drum 3 strikes a slot that holds no sound (slots 0, 1 and 2 do): it is silent"}},
      {"two notes on a row", "pattern 0:\n  0 note C4\n  0 amp-peak 0.3\n  0 note E4\n  4 note 0\n  end\n" + good_master,
       {"s.txt:2:3: note 261.626 is followed by another note on its row (note 329.628), which takes over at once: "
        "it is never heard"}},
      {"a note released on its own row", "pattern 0:\n  8 note A4\n  8 note 0\n  end\n" + good_master,
       {"s.txt:2:3: note 440 is followed by another note on its row (note 0), which takes over at once: it is "
        "never heard"}},
      {"no dry and no wet", "pattern 0:\n  0 note A4\n  end\nmaster:\n  0 amp-peak 0.2\n  0 start 0\n  end\n",
       {"s.txt:5:3: no dry and no wet anywhere: both mix levels stay 0, and the whole song is silent (set dry, the "
        "direct sound, at the first step)"}},
      {"no mistake: a release then a note on one row, notes of one row in two tracks",
       "pattern 0:\n  0 note 0\n  0 note C4\n  end\nmaster:\n  0 note A4\n  0 dry 0.6\n  0 start 0\n  end\n",
       {}},
      {"no mistake: zero attacks, a note-off, equal rows, a silent pattern nobody starts",
       "pattern 0:\n  0 amp-attack 0\n  0 note C4\n  0 drum 1\n  4 note 0\n  end\npattern 1:\n  0 aux-cutoff 300\n"
       "  end\n" + good_master,
       {}},
  };
  for (const Case& c : cases) {
    // Puts the case's name into a failure's output, as the loop alone would not tell which text
    // went wrong.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_text(c.text), c.warnings);
  }
}

// When the positions in a text are not known, a warning has to point into the track bytes instead.
TEST(SongCheck, ASongWithoutItsTextIsNamedByTrackByte) {
  SongText song;
  std::string error;
  ASSERT_TRUE(song_text_read("pattern 0:\n  0 drum 0\n  16 drum 1\n  end\n" + good_master, "s", &song, &error));
  // Without places the song stands as if it came from bytes alone; the track data itself stays.
  song.places.clear();
  const std::vector<SongWarning> warnings = song_check(song, "s.mbsg");
  // An ASSERT, because the lines below index the first warning.
  ASSERT_EQ(warnings.size(), 1u);
  // The first event, "0 drum 0", takes two bytes, its row and its status, so the event on row 16
  // begins at byte 2.
  EXPECT_EQ(warnings[0].text, "s.mbsg: track byte 2: row 16 is outside 0..15: this event and the rest of pattern 0 "
                              "never play");
  EXPECT_EQ(warnings[0].line, 0);
  EXPECT_EQ(warnings[0].message, "row 16 is outside 0..15: this event and the rest of pattern 0 never play");
}

// Guards against false alarms: a new check that objects to either of these songs fails here.
TEST(SongCheck, TheBuiltInSongAndTheSecondSongHaveNoMistakes) {
  SongText builtin;
  // The built-in song exists as arrays, so its SongText is put together by hand from the pattern
  // offsets, the master offset and the bytes. Its places stay empty.
  builtin.pattern_offsets.assign(song_pattern_offsets, song_pattern_offsets + song_pattern_count);
  builtin.master_offset = song_master_offset;
  builtin.track_data.assign(song_bytes, song_bytes + song_bytes_size);
  EXPECT_TRUE(song_check(builtin, "built-in").empty());
  // MB_SOURCE_DIR has to be defined by the build; with it the song is found whatever directory the
  // test runs in.
  std::ifstream file(std::string(MB_SOURCE_DIR) + "/docs/songs/second.txt");
  std::stringstream text;
  text << file.rdbuf();
  // Goes through check_text, so the song must also parse without an error.
  EXPECT_EQ(check_text(text.str()), std::vector<std::string>{});
}

}  // namespace
