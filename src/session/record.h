// Recording live play into a song: the events an instrument played beside a
// song, each at the frame of the song's timeline where it was played, written
// into that song as new patterns on its rows. The player's `--record` and the
// studio's Record both call this, so a take comes out the same either way.
//
//   std::vector<RecordedEvent> played;          // as they were played
//   played.push_back({frame, {0, 0x00, f0, f1, f2, f3}});   // a note
//   SongText out;
//   RecordSummary summary;
//   std::string error;
//   if (record_into_song(song, played, &out, &summary, &error))  // null song: the built-in one
//     text = song_text_write(out);
//
// Frames count from the top of the song's pass: row R begins at frame
// F x R, F the song's row frames (song_file_row_frames: 7000 without a tempo).
// The recording keeps the song's tempo. Each event goes to its nearest row (a frame half
// way between two goes to the later one; a frame before the top goes to row
// 0), and summary.farthest_ms says how far the farthest was moved.
//
// What is written:
// - The song's own patterns keep their numbers and their bytes. Every master
//   step where something was played gets one new pattern holding what was
//   played there (patterns alike are written once and started twice); the
//   master track is written again with that pattern started at the end of the
//   step's own starts, so it plays after the song's patterns on each row.
// - Monophonic, as the voice is: on each row the last note started is
//   written, and a note off becomes `note 0` unless a note starts on that row.
//   A note that starts and ends within one row keeps its start, and its end
//   moves to the next row (unless a note starts there): the shortest note is
//   one row. Other settings keep the last value set on the row, in the order
//   they were last set, before the note; drums struck on a row follow it,
//   each slot once.
// - Where play went on past the song's end (the master step that starts no
//   pattern, and the steps after it), the song is made longer: that step
//   keeps its own events and starts the new pattern, and each step between
//   with nothing played starts an empty pattern so that the song plays on to
//   the last step played. Steps of the master track the song never reached
//   (after that end) are then left out, as they would otherwise come to play;
//   without such a lengthening they are kept as they are.
// - The master track is written where it was when no pattern shares its bytes
//   (the rest of the track data moves up), else at the end with its old bytes
//   left in place; new patterns go after the rest of the data, the master
//   last.
//
// What cannot be kept is left out and counted in summary.dropped, the first
// reason in summary.dropped_why: a step whose own starts already fill the ten
// tracks a step plays, steps past 255, patterns past 255 (and from there on
// everything later, as the song could not reach it), a pattern start or a
// byte that is no whole event. Notes that fell on a row where a later note
// started are counted in summary.merged. False, with the reason in error, only
// when the result would not fit a song's track data; nothing played (or all
// left out) gives the song as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/song_file.h"
#include "song/song_text.h"

struct RecordedEvent {
  int64_t song_frame;          // where on the song's timeline it was played
  std::vector<uint8_t> event;  // one whole byte-code event, row byte first (any row)
};

struct RecordSummary {
  int32_t notes = 0;          // notes started and drums struck, as written
  double farthest_ms = 0.0;   // the farthest any kept event was moved to its row
  int32_t merged = 0;         // notes not written: a later note started on their row
  int32_t dropped = 0;        // events that could not be kept
  std::string dropped_why;    // why the first of them was not, empty when none was
};

bool record_into_song(const SongFile* song, const std::vector<RecordedEvent>& played, SongText* out,
                      RecordSummary* summary, std::string* error);
