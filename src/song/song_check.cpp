/*
 * Finds events that never play, or that play to no effect, and reports each at its place in the
 * track data. song_check walks the master track and then every pattern with one SongChecker. The
 * walk drops what the sequencer would not reach and hands the remaining events to check_event and
 * check_heard, which add warnings and record the patterns started and whether a mix level is set.
 * Those records are complete only after the last walk, so the warnings about unstarted patterns
 * and a silent mix come afterwards, followed by a sort by offset.
 */
#include "song/song_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "song/song.h"
#include "song/song_text.h"

namespace {

constexpr int32_t check_pattern_rows = 16;
constexpr uint8_t check_end_byte = song_track_end;

struct SongChecker {
  // The song and the name are held by reference, so both must outlive the checker.
  const SongText& song;
  const std::string& name;
  std::vector<SongWarning> warnings;
  std::vector<bool> started;  // per pattern: some start that plays names it
  bool mix_set = false;        // a dry or wet level is set somewhere
  int32_t sounding_note = -1;  // in the track walked: the offset of a note that sounds, on the row walked

  int32_t size() const { return static_cast<int32_t>(song.track_data.size()); }
  // Does no range test of its own: callers compare the offset with size() or a track's end first.
  uint8_t at(int32_t offset) const { return song.track_data[static_cast<size_t>(offset)]; }

  void warn(int32_t offset, const std::string& text) { warnings.push_back(song_check_warning(song, name, offset, text)); }

  static std::string hz(float value) {
    // %g keeps six significant digits, so 65.40639 is shown as 65.4064.
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
  }

  // The text's name of an envelope time's setter.
  static const char* envelope_time_name(uint8_t status) {
    // check_event asks only for the six envelope times, so the default stands for 0x0F.
    switch (status) {
      case 0x05: return "amp-attack";
      case 0x06: return "amp-decay";
      case 0x08: return "amp-release";
      case 0x0C: return "filter-attack";
      case 0x0D: return "filter-decay";
      default: return "filter-release";
    }
  }

  // An envelope time as the sequencer keeps it lasts at least one tick only
  // from 16/44100 s on.
  static bool under_a_tick(float seconds) {
    // The division is rounded to float before the rate multiplies it, so a value at the limit is
    // judged with that rounding included. 0.0003 s gives about 0.83 ticks and is too short; 0.001
    // s gives about 2.76 and is not.
    const float kept = static_cast<float>(static_cast<double>(seconds) / 16);
    // Negating the comparison makes NaN count as too short, where a plain "less than" would let it
    // pass.
    return !(static_cast<double>(static_cast<float>(44100)) * static_cast<double>(kept) >= 1.0);
  }

  // Expects a whole event at offset: walk has already tested that the status and payload bytes lie
  // inside the data, so they are read here without another test.
  void check_event(int32_t offset) {
    const uint8_t status = at(offset + 1);
    const SongPayload kind = song_event_payload(status);
    if (song_event_is_pattern_start(status)) {
      const int32_t number = at(offset + 2);
      if (number >= static_cast<int32_t>(song.pattern_offsets.size())) {
        warn(offset, "start " + std::to_string(number) + " names a pattern the song does not have (it has " +
                         std::to_string(song.pattern_offsets.size()) + "): it starts nothing");
      } else {
        // The flags have one entry per pattern, so the number must pass the range test above
        // before it is used as an index.
        started[static_cast<size_t>(number)] = true;
      }
      return;
    }
    if (kind != song_payload_float) return;
    const float value = song_read_float(song.track_data.data() + offset + 2);
    switch (status) {
      case 0x00:
        if (value == 0.0f) return;
        if (value >= song_lowest_note_hz && value <= song_highest_note_hz) return;
        // NaN has to be picked out before the comparisons below: it fails them all and would end
        // up in the last branch as a note above 22050 Hz.
        if (value != value) {
          warn(offset, "note NaN is no pitch: the oscillator cannot sound it");
        } else if (value < 0.0f) {
          warn(offset, "note " + hz(value) + " is below 0 Hz: the oscillator runs its table backwards "
                       "(it sounds C-1, 8.18 Hz, to 22050 Hz; 0 releases the note)");
        } else if (value < song_lowest_note_hz) {
          warn(offset, "note " + hz(value) + " is below C-1 (8.18 Hz), the lowest pitch the oscillator "
                       "sounds (0 releases the note)");
        } else {
          warn(offset, "note " + hz(value) + " is above 22050 Hz, the highest pitch the oscillator can "
                       "sound at 44100 Hz: it aliases to another");
        }
        return;
      case 0x05: case 0x06: case 0x0C: case 0x0D:
      case 0x08: case 0x0F: {
        const bool release = status == 0x08 || status == 0x0F;
        // A release of 0 is not let off here: it goes on to the tick test, fails it and is
        // reported.
        if (!release && value == 0.0f) return;  // a zero attack or decay is skipped
        if (!under_a_tick(value)) return;
        warn(offset, std::string(envelope_time_name(status)) + " " + hz(value) +
                         " is shorter than one envelope tick (16/44100 s, 0.36 ms): the stage takes a "
                         "whole tick, a click");
        return;
      }
      case 0x09: case 0x79:
        // A cutoff below 0 Hz turns the filter's coefficient negative: the
        // filter then feeds its own output back and runs away.
        if (value != value || value < 0.0f) {
          warn(offset, std::string(status == 0x09 ? "cutoff " : "aux-cutoff ") + hz(value) +
                           " is below 0 Hz, which no filter passes: the filter is unstable (0 to 22050 Hz "
                           "make sound)");
        }
        return;
      case 0x0A: case 0x7A:
        // The resonance divides the band's feedback: below 0 it adds to it.
        if (value != value || value < 0.0f) {
          warn(offset, std::string(status == 0x0A ? "resonance " : "aux-resonance ") + hz(value) +
                           " is below 0, which makes the filter unstable (0 leaves it out; the controls go "
                           "from 0 to 20)");
        }
        return;
      default:
        return;
    }
  }

  // Walks one track as the sequencer does: pattern rows 0..15 (or master
  // steps 0, 1, 2, ...) in order, each row taking the events that carry it.
  // Where the track that starts at `start` ends: at the next track's start
  // (a track may run on into the bytes of the next one, but what it finds
  // there is that track's), or at the end of the data.
  int32_t track_end(int32_t start) const {
    // All the starts are scanned for the nearest one above this track's, so the offsets need not
    // be in order. In the built-in song pattern 1, at 32, ends at 56, and the master track, at
    // 110, runs to the end at 213.
    int32_t end = size();
    for (int32_t other : song.pattern_offsets) {
      if (other > start && other < end) end = other;
    }
    if (song.master_offset > start && song.master_offset < end) end = song.master_offset;
    return end;
  }

  // A negative pattern number selects the master track. The tests of order come before those of
  // content, and the first event out of order ends the walk, so one misplaced row gives one
  // warning and nothing after it is checked or counted as a start.
  void walk(int32_t start, int32_t pattern) {
    const bool master = pattern < 0;
    const std::string track = master ? "the master track" : "pattern " + std::to_string(pattern);
    int32_t previous = -1;
    bool previous_starts = false;
    sounding_note = -1;
    const int32_t end = track_end(start);
    for (int32_t offset = start; offset < end;) {
      const int32_t row = at(offset);
      // The closing byte sits where a row would, so it is recognised before a status byte is read
      // after it.
      if (row == check_end_byte || offset + 1 >= size()) return;
      const int32_t length = song_event_length(at(offset + 1));
      // An event cut off by the end of the data ends the walk without a warning. The limit is
      // size(), not end, because an event may run on into the next track's bytes.
      if (offset + length > size()) return;
      // A row-only byte is stepped over before the row tests and leaves previous as it was.
      if (song_event_payload(at(offset + 1)) == song_payload_row) {
        offset += length;
        continue;
      }
      if (!master && row >= check_pattern_rows) {
        warn(offset, "row " + std::to_string(row) + " is outside 0..15: this event and the rest of " + track +
                         " never play");
        return;
      }
      // Equal rows pass, since several events may share a row.
      if (row < previous) {
        warn(offset, std::string(master ? "step " : "row ") + std::to_string(row) + " comes after " +
                         (master ? "step " : "row ") + std::to_string(previous) + " in " + track +
                         ": this event and the rest of the track never play");
        return;
      }
      // The first event of a new step is the moment to judge the step before it, whose events have
      // then all been seen. A last step that starts no pattern therefore gives no warning: nothing
      // follows it to be lost.
      if (master && row > previous) {
        if (previous < 0 && row > 0) {
          warn(offset, "the master track begins at step " + std::to_string(row) +
                           ", not 0: the song ends before it starts");
          return;
        }
        if (previous >= 0 && !previous_starts) {
          warn(offset, "step " + std::to_string(previous) + " starts no pattern, so the song ends there: step " +
                           std::to_string(row) + " and the rest of the master track never play");
          return;
        }
        // With steps 0, 1 and 3, the event at step 3 finds previous at 1, and the warning says
        // that the song ends at step 2.
        if (previous >= 0 && row > previous + 1) {
          warn(offset, "step " + std::to_string(row) + " follows step " + std::to_string(previous) +
                           ": the song ends at step " + std::to_string(previous + 1) +
                           ", and this step and the rest of the master track never play");
          return;
        }
        previous_starts = false;
      }
      // Only a start of an existing pattern keeps the song going: with four patterns, start 3
      // counts and start 4 does not.
      if (master && song_event_is_pattern_start(at(offset + 1)) && at(offset + 2) < song.pattern_offsets.size()) {
        previous_starts = true;
      }
      // Must run before previous is updated and check_heard is called, or a note on an earlier row
      // would be reported as replaced by this one.
      if (row != previous) sounding_note = -1;
      previous = row;
      check_event(offset);
      check_heard(offset);
      offset += length;
    }
  }

  // What one event that plays loses to the ear: a strike of a slot that
  // holds no sound; a note that another note of its row in its track
  // replaces at once. Notes the mix levels.
  void check_heard(int32_t offset) {
    const uint8_t status = at(offset + 1);
    if (status == 0x30 || status == 0x31) mix_set = true;
    if (song_event_is_drum(status) && !song_drum_slot_sounds(song_drum_slot(status))) {
      warn(offset, "drum " + std::to_string(song_drum_slot(status)) +
                       " strikes a slot that holds no sound (slots 0, 1 and 2 do): it is silent");
      return;
    }
    if (status != 0x00) return;
    const float value = song_read_float(song.track_data.data() + offset + 2);
    // The warning goes to the earlier note, the one that is lost. Of three notes on a row, the
    // first is reported at the second and the second at the third.
    if (sounding_note >= 0) {
      const float first = song_read_float(song.track_data.data() + sounding_note + 2);
      warn(sounding_note, "note " + hz(first) + " is followed by another note on its row (" +
                              (value == 0.0f ? std::string("note 0") : "note " + hz(value)) +
                              "), which takes over at once: it is never heard");
    }
    sounding_note = value != 0.0f ? offset : -1;
  }

  // Whether a pattern holds anything that changes the sound.
  bool sounds(int32_t start) const {
    const int32_t end = track_end(start);
    for (int32_t offset = start; offset + 1 < end && at(offset) != check_end_byte;) {
      const uint8_t status = at(offset + 1);
      const int32_t length = song_event_length(status);
      const int32_t kind = song_event_class(status);
      // Auxiliary filter events are passed over, as they make no sound alone. Patterns 1 and 2 of
      // the built-in song hold nothing else, so they give no warning though nothing starts them.
      if (song_event_payload(status) != song_payload_row &&
          (kind == song_class_voice || kind == song_class_drum || kind == song_class_pattern_start || status == 0x30 ||
           status == 0x31)) {
        return status != 0x03;
      }
      offset += length;
    }
    return false;
  }
};

}  // namespace

SongWarning song_check_warning(const SongText& song, const std::string& name, int32_t offset,
                               const std::string& message) {
  SongWarning w{0, 0, offset, {}, message};
  // Finds the first place beyond the offset, so the one before it is the last at or before the
  // event. This needs places sorted by offset: with places at 0, 6 and 12, offset 8 takes the line
  // of 6. With no such place the line and column stay 0.
  const auto place = std::upper_bound(song.places.begin(), song.places.end(), offset,
                                      [](int32_t o, const SongTextPlace& p) { return o < p.offset; });
  if (place != song.places.begin()) {
    w.line = (place - 1)->line;
    w.column = (place - 1)->column;
    w.text = name + ":" + std::to_string(w.line) + ":" + std::to_string(w.column) + ": " + message;
  } else {
    w.text = name + ": track byte " + std::to_string(offset) + ": " + message;
  }
  return w;
}

std::vector<SongWarning> song_check(const SongText& song, const std::string& name) {
  SongChecker checker{song, name, {}, std::vector<bool>(song.pattern_offsets.size(), false)};
  if (song.track_data.empty()) return {};
  checker.walk(song.master_offset, -1);
  for (size_t p = 0; p < song.pattern_offsets.size(); ++p) checker.walk(song.pattern_offsets[p], static_cast<int32_t>(p));
  // Waits until every track is walked, because a pattern can be started from another pattern as
  // well as from the master track.
  for (size_t p = 0; p < song.pattern_offsets.size(); ++p) {
    if (checker.started[p] || !checker.sounds(song.pattern_offsets[p])) continue;
    checker.warn(song.pattern_offsets[p], "pattern " + std::to_string(p) +
                                              " is never started: nothing in it ever plays");
  }
  if (!checker.mix_set) {
    checker.warn(song.master_offset, "no dry and no wet anywhere: both mix levels stay 0, and the whole song is "
                                     "silent (set dry, the direct sound, at the first step)");
  }
  // Warnings arrive in walk order, the master track first wherever it is stored, and a replaced
  // note is reported late. The stable sort puts them in data order and keeps the order of those
  // that share an offset.
  std::stable_sort(checker.warnings.begin(), checker.warnings.end(),
                   [](const SongWarning& a, const SongWarning& b) { return a.offset < b.offset; });
  return checker.warnings;
}
