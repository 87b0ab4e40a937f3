/*
 * Turns the rows of a song into the bytes of a MIDI file by filling three event lists, one per
 * track, and serializing them behind a header. Events carry absolute ticks; delta times are worked
 * out only when a track is written. One pass over the rows feeds the drum list and a voice writer,
 * which remembers the sounding note and each note's tuning. Rows must go through it in playing
 * order, since what it emits depends on what came before.
 */
#include "midi/midi_export.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "song/song.h"
#include "song/song_midi.h"

// Groups come out lowest first and are stored in reverse; ten of them hold 64 bits, and the do
// loop gives 0 its one byte. Example: 200 is 1 x 128 + 72, so the groups are 0x48 and 0x01 and the
// bytes 0x81 0x48.
void midi_put_quantity(std::vector<uint8_t>& out, uint64_t value) {
  uint8_t groups[10];
  int32_t n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

namespace {

struct MidiTrackEvent {
  int64_t tick;
  std::vector<uint8_t> bytes;  // as stored after the delta time
};

void midi_put_u32(std::vector<uint8_t>& out, uint32_t value) {
  for (int32_t shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

MidiTrackEvent midi_meta(int64_t tick, uint8_t type, const std::vector<uint8_t>& data) {
  MidiTrackEvent event{tick, {0xFF, type}};
  midi_put_quantity(event.bytes, data.size());
  event.bytes.insert(event.bytes.end(), data.begin(), data.end());
  return event;
}

MidiTrackEvent midi_sysex(int64_t tick, const uint8_t* message, int32_t length) {
  // Stored as F0, the length of what follows, then the bytes after F0.
  MidiTrackEvent event{tick, {0xF0}};
  midi_put_quantity(event.bytes, static_cast<uint64_t>(length - 1));
  event.bytes.insert(event.bytes.end(), message + 1, message + length);
  return event;
}

MidiTrackEvent midi_name(const char* name) {
  std::vector<uint8_t> text(name, name + std::strlen(name));
  return midi_meta(0, 0x03, text);
}

// A track chunk from events in order of ticks (stable), ending at end_tick.
void midi_put_track(std::vector<uint8_t>& out, std::vector<MidiTrackEvent> events, int64_t end_tick) {
  // A drum's note off at tick + 12 can be pushed before another drum's note on at tick. Sorting
  // keeps the deltas between events from going negative, and stability keeps a tuning message
  // ahead of its note on at the same tick.
  std::stable_sort(events.begin(), events.end(),
                   [](const MidiTrackEvent& a, const MidiTrackEvent& b) { return a.tick < b.tick; });
  // The chunk's length stands before its events, so they are gathered here first.
  std::vector<uint8_t> body;
  int64_t at = 0;
  for (const MidiTrackEvent& event : events) {
    midi_put_quantity(body, static_cast<uint64_t>(event.tick - at));
    body.insert(body.end(), event.bytes.begin(), event.bytes.end());
    at = event.tick;
  }
  midi_put_quantity(body, static_cast<uint64_t>(std::max<int64_t>(end_tick - at, 0)));
  body.insert(body.end(), {0xFF, 0x2F, 0x00});
  out.insert(out.end(), {'M', 'T', 'r', 'k'});
  midi_put_u32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

// Microseconds from the top to the start of beat k of rows of row_frames:
// the nearest whole microsecond to k x 4 x row_frames / 44100 s.
int64_t midi_beat_start(int64_t k, int64_t row_frames) {
  // Adding half the divisor rounds to nearest. With rows of 7000 frames, beats 1, 2 and 3 start at
  // 634921, 1269841 and 1904762, so the lengths between starts vary by one microsecond while the
  // rounding error never adds up.
  return (k * 80000 * row_frames + sample_rate / 100) / (2 * sample_rate / 100);
}

struct MidiVoiceWriter {
  std::vector<MidiTrackEvent> events;
  int32_t sounding = -1;  // the note on in the file, as the plugin's voice has it
  float tuning[128];      // what each note plays, as the plugin's voice has it

  MidiVoiceWriter() {
    for (int32_t n = 0; n < 128; ++n) tuning[n] = midi_note_frequency(n);
  }

  void channel(int64_t tick, uint8_t status, uint8_t a, uint8_t b) { events.push_back({tick, {status, a, b}}); }
  void exact(int64_t tick, const uint8_t* event) {
    uint8_t message[midi_exact_max_bytes];
    const int32_t length = midi_exact_message(event, message);
    events.push_back(midi_sysex(tick, message, length));
  }
  void let_go(int64_t tick) {
    if (sounding >= 0) channel(tick, 0x80, static_cast<uint8_t>(sounding), 0);
    sounding = -1;
  }

  // Only the row's last note event can become a plain note on or note off; the rest go out as
  // exact events. A change of note sends the new note on before the old note off, so the voice is
  // not silent between them.
  void note(int64_t tick, const uint8_t* event, bool last_of_row) {
    const float hz = song_read_float(event + 2);
    const int32_t note = hz != 0.0f ? midi_note_near_frequency(hz) : -1;
    if (last_of_row && hz == 0.0f && sounding >= 0) {
      let_go(tick);
      return;
    }
    if (!last_of_row || note < 0) {
      // The exact event takes the voice over; the note before it is let go
      // in the file only.
      exact(tick, event);
      let_go(tick);
      return;
    }
    // let_go sets sounding to -1, so before is -1 below and no note off follows the new note on to
    // cut it.
    if (note == sounding) let_go(tick);
    // Bits are compared, so even a difference in the last bit is retuned. The tuning must go out
    // before the note on that uses it.
    if (std::bit_cast<uint32_t>(tuning[note]) != std::bit_cast<uint32_t>(hz)) {
      uint8_t message[midi_tuning_message_bytes];
      const int32_t length = midi_tuning_message(note, hz, message);
      events.push_back(midi_sysex(tick, message, length));
      tuning[note] = hz;
    }
    const int32_t before = sounding;
    channel(tick, 0x90, static_cast<uint8_t>(note), 100);
    sounding = note;
    if (before >= 0) channel(tick, 0x80, static_cast<uint8_t>(before), 0);
  }

  void setting(int64_t tick, const uint8_t* event) {
    const MidiSetting* setting = midi_setting_for_status(event[1]);
    const int32_t value = midi_setting_controller_value(*setting, event + 2);
    if (value >= 0) {
      channel(tick, 0xB0, setting->controller, static_cast<uint8_t>(value));
    } else {
      exact(tick, event);
    }
  }
};

}  // namespace

std::vector<uint8_t> midi_export(const SongRows& song) {
  const SongRows rows = song_rows_audible(song);
  const int64_t row_count = static_cast<int64_t>(rows.rows.size());
  const int64_t end_tick = row_count * midi_export_ticks_per_row;

  std::vector<MidiTrackEvent> conductor{midi_name("mornbrake"), midi_meta(0, 0x58, {4, 2, 24, 8})};
  uint8_t start[8];
  const int32_t start_length = midi_start_message(start);
  conductor.push_back(midi_sysex(0, start, start_length));
  int64_t tempo_before = -1;
  // The lower bound of 1 gives an empty song its one tempo event.
  for (int64_t k = 0; k * midi_export_ticks_per_quarter < std::max<int64_t>(end_tick, 1); ++k) {
    const int64_t tempo = midi_beat_start(k + 1, rows.row_frames) - midi_beat_start(k, rows.row_frames);
    // Beats of equal length share one event: at 7000 frames a row, k = 2 and k = 3 both last
    // 634921, so k = 3 adds nothing.
    if (tempo == tempo_before) continue;
    conductor.push_back(midi_meta(k * midi_export_ticks_per_quarter, 0x51,
                                  {static_cast<uint8_t>(tempo >> 16), static_cast<uint8_t>(tempo >> 8),
                                   static_cast<uint8_t>(tempo)}));
    tempo_before = tempo;
  }

  MidiVoiceWriter voice;
  voice.events.push_back(midi_name("mornbrake voice"));
  std::vector<MidiTrackEvent> drums{midi_name("mornbrake drums")};
  for (int64_t r = 0; r < row_count; ++r) {
    const std::vector<uint8_t>& row = rows.rows[static_cast<size_t>(r)];
    const int64_t tick = r * midi_export_ticks_per_row;
    // row.size() is no event's offset, so it stands for a row without a note. This walk must
    // finish before the next, because whether a note is the last depends on the events after it.
    size_t last_note = row.size();
    int32_t struck[midi_drum_slots] = {0};
    for (size_t at = 0; at < row.size(); at += static_cast<size_t>(song_event_length(row[at + 1]))) {
      if (row[at + 1] == 0x00) last_note = at;
    }
    for (size_t at = 0; at < row.size(); at += static_cast<size_t>(song_event_length(row[at + 1]))) {
      const uint8_t* event = row.data() + at;
      const uint8_t status = event[1];
      if (song_event_is_drum(status) && struck[song_drum_slot(status)]) {
        voice.exact(tick, event);  // a second strike of the slot in this row
      } else if (song_event_is_drum(status)) {
        struck[song_drum_slot(status)] = 1;
        const uint8_t note = static_cast<uint8_t>(midi_drum_note(song_drum_slot(status)));
        drums.push_back({tick, {0x99, note, 100}});
        drums.push_back({tick + midi_export_ticks_per_row / 2, {0x89, note, 0}});
      } else if (status == 0x00) {
        voice.note(tick, event, at == last_note);
      } else {
        voice.setting(tick, event);
      }
    }
  }

  // Six bytes of header data: format 1, three tracks, then 96 ticks as 0x00 0x60. The track count
  // must match the midi_put_track calls below.
  std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3};
  out.push_back(static_cast<uint8_t>(midi_export_ticks_per_quarter >> 8));
  out.push_back(static_cast<uint8_t>(midi_export_ticks_per_quarter & 0xFF));
  midi_put_track(out, conductor, end_tick);
  midi_put_track(out, voice.events, end_tick);
  midi_put_track(out, drums, end_tick);
  return out;
}
