// The song checker: what a song loses of its music through mistakes the byte
// code allows, found by walking its tracks as the sequencer walks them.
//
// song_check(song, name) gives one warning per mistake, in track order, each
// "NAME:LINE:COLUMN: what the music loses" (for a song read from a text, at
// the line of the event; for a container, "NAME: track byte N: ..."):
//   - an event whose row is not after the one before it in its track, or a
//     row outside 0..15 in a pattern: it and the rest of its track never play;
//   - a master step after a gap, or after a step that starts no pattern: the
//     song has ended before it;
//   - a start of a pattern the song does not have;
//   - a pattern that nothing starts, when it holds anything that sounds;
//   - a note the oscillator cannot sound (0 is the note-off; otherwise from
//     C-1, 8.18 Hz, to half the rate, 22050 Hz);
//   - an envelope stage shorter than one tick (16 frames) where the envelope
//     takes one anyway (a release, a non-zero attack or decay);
//   - a drum strike of a slot that holds no sound (3..15);
//   - a note that sounds followed by another note on its row in its track:
//     the second takes over at once (a `note 0` before a note is not one);
//   - no dry and no wet level set anywhere: the song is silent (at the
//     master track).
// Clipping needs the song rendered: the session's song_clipping does that.
#pragma once

#include <string>
#include <vector>

#include "song/song_text.h"

struct SongWarning {
  int32_t line;    // 0 for a song without a text
  int32_t column;
  int32_t offset;  // the event's first byte in the track data
  std::string text;  // "NAME:LINE:COLUMN: ..."
  std::string message;  // what the music loses, without the name and the place
};

std::vector<SongWarning> song_check(const SongText& song, const std::string& name);

// A warning about the event whose first byte is at `offset` in the track
// data, placed as song_check places its own (at the event's line, or at its
// track byte for a song without a text).
SongWarning song_check_warning(const SongText& song, const std::string& name, int32_t offset,
                               const std::string& message);

// The lowest and highest frequency the oscillator sounds as a pitch.
constexpr double song_lowest_note_hz = 8.175798915643707;  // C-1
constexpr double song_highest_note_hz = 22050.0;
