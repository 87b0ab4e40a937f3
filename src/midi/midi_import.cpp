#include "midi/midi_import.h"

#include <glib.h>
#include <smf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "song/song_timing.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/song_midi.h"

namespace {

constexpr int64_t import_most_steps = 256;
constexpr int64_t import_most_rows = import_most_steps * rows_per_pattern;

// libsmf reports through GLib's log. A critical message is a fault (libsmf
// goes on after some, cutting a track short): the first one is named.
std::string import_log_first;

void import_log(const gchar*, GLogLevelFlags level, const gchar* message, gpointer) {
  const bool fault = (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0;
  if (fault && import_log_first.empty() && message != nullptr) import_log_first = message;
}

enum ImportOrigin : int32_t { origin_other, origin_note_on, origin_note_off };

struct ImportItem {
  std::vector<uint8_t> event;
  int32_t exact;
  ImportOrigin origin;
  int32_t moved;  // a note on that was not on a row boundary
};

struct ImportRow {
  std::vector<ImportItem> voice;
  std::vector<uint8_t> drums;  // events back to back
  int32_t struck[midi_drum_slots] = {0};
  int64_t kept_notes = 0;
  int64_t kept_drums = 0;
};

// The built-in song's first-row setters (its voice and mix), in order.
std::vector<uint8_t> import_builtin_voice() {
  std::vector<uint8_t> events;
  for (const uint8_t* at = master_track; at[0] == 0; at += song_event_length(at[1])) {
    if ((at[1] >> 4) != 0xF) events.insert(events.end(), at, at + song_event_length(at[1]));
  }
  return events;
}

uint32_t import_be(const uint8_t* at, int32_t bytes) {
  uint32_t value = 0;
  for (int32_t i = 0; i < bytes; ++i) value = value << 8 | at[i];
  return value;
}

// The file's chunks as the header announces them, checked before libsmf
// reads anything (it takes a file cut short for one with fewer tracks): the
// fault, or empty when the chunks are whole.
std::string import_check_chunks(const uint8_t* data, size_t size) {
  if (size < 14 || import_be(data + 4, 4) < 6) return "cut short in its header";
  const uint32_t format = import_be(data + 8, 2);
  const uint32_t tracks = import_be(data + 10, 2);
  const uint32_t division = import_be(data + 12, 2);
  if (format > 2) return "format " + std::to_string(format) + ", not 0, 1 or 2";
  if (tracks == 0) return "no tracks";
  if (division & 0x8000) return "a time division in SMPTE frames, which this does not read";
  if (division == 0) return "a time division of 0 ticks a quarter note";
  size_t at = 8 + import_be(data + 4, 4);
  for (uint32_t t = 0; t < tracks; ++t) {
    // Chunks of other kinds are passed over, as the format asks.
    for (;;) {
      const std::string which = "track " + std::to_string(t + 1) + " of " + std::to_string(tracks);
      if (at + 8 > size) return "cut short: " + which + " is missing";
      const uint32_t length = import_be(data + at + 4, 4);
      if (length > size - at - 8) {
        return "cut short: " + which + " ends after the file";
      }
      const bool track = std::memcmp(data + at, "MTrk", 4) == 0;
      at += 8 + static_cast<size_t>(length);
      if (track) break;
    }
  }
  return "";
}

bool import_fail(MidiImportResult* result, const std::string& name, const std::string& fault) {
  result->error = name + ": " + fault;
  return false;
}

struct SmfHolder {
  smf_t* smf = nullptr;
  ~SmfHolder() {
    if (smf != nullptr) smf_delete(smf);
  }
};

}  // namespace

bool midi_import(const uint8_t* data, size_t size, const std::string& name, const MidiImportOptions& options,
                 MidiImportResult* result) {
  *result = MidiImportResult{};
  if (size > midi_import_max_bytes) return import_fail(result, name, "longer than any MIDI file this reads");
  if (size < 4 || data[0] != 'M' || data[1] != 'T' || data[2] != 'h' || data[3] != 'd') {
    return import_fail(result, name, "not a MIDI file (no \"MThd\" header)");
  }
  const std::string chunks = import_check_chunks(data, size);
  if (!chunks.empty()) return import_fail(result, name, chunks);
  import_log_first.clear();
  const guint handler = g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK), import_log, nullptr);
  const GLogFunc old_default = g_log_set_default_handler(import_log, nullptr);
  SmfHolder holder;
  holder.smf = smf_load_from_memory(data, static_cast<int>(size));
  g_log_set_default_handler(old_default, nullptr);
  g_log_remove_handler(nullptr, handler);
  if (holder.smf == nullptr || !import_log_first.empty()) {
    std::string reason = import_log_first.empty() ? "libsmf cannot read it" : import_log_first;
    return import_fail(result, name, "not a readable MIDI file: " + reason);
  }
  smf_t* smf = holder.smf;
  if (smf->ppqn <= 0) return import_fail(result, name, "no usable time division");
  if (options.rows_per_beat < 0 || options.channel < 0 || options.channel > 16) {
    return import_fail(result, name, "bad import options");
  }

  // The channels with notes, and the checks on timing.
  int64_t channel_notes[16] = {0};
  smf_rewind(smf);
  for (smf_event_t* e; (e = smf_get_next_event(smf)) != nullptr;) {
    if (!std::isfinite(e->time_seconds) || e->time_seconds < 0 || e->time_pulses < 0) {
      return import_fail(result, name, "an event at an absurd time");
    }
    if (e->midi_buffer_length >= 3 && (e->midi_buffer[0] & 0xF0) == 0x90 && e->midi_buffer[2] != 0) {
      channel_notes[e->midi_buffer[0] & 0x0F] += 1;
    }
  }
  int32_t voice_channel = options.channel - 1;
  if (voice_channel < 0) {
    for (int32_t c = 0; c < 16; ++c) {
      if (c != midi_drum_channel && channel_notes[c] > 0) {
        voice_channel = c;
        break;
      }
    }
    if (voice_channel < 0) voice_channel = 0;  // no notes: the settings of channel 1
  }
  result->channel = voice_channel + 1;
  MidiImportCounts& counts = result->counts;

  auto row_of = [&](const smf_event_t* e, bool* on_grid) -> int64_t {
    if (options.rows_per_beat > 0) {
      const double exact = static_cast<double>(e->time_pulses) * options.rows_per_beat / smf->ppqn;
      *on_grid = (static_cast<int64_t>(e->time_pulses) * options.rows_per_beat) % smf->ppqn == 0;
      return static_cast<int64_t>(std::floor(exact + 0.5));
    }
    const int64_t f = std::llround(e->time_seconds * sample_rate);
    *on_grid = f % session_row_frames == 0;
    return (f + session_row_frames / 2) / session_row_frames;
  };

  std::map<int64_t, ImportRow> rows;
  MidiVoice voice;
  midi_voice_clear(&voice);
  bool marked = false;
  int64_t last_row = -1;
  smf_rewind(smf);
  for (smf_event_t* e; (e = smf_get_next_event(smf)) != nullptr;) {
    const uint8_t* m = e->midi_buffer;
    const size_t length = e->midi_buffer_length;
    if (length == 0) continue;
    bool on_grid = true;
    const int64_t row = row_of(e, &on_grid);
    const bool late = row >= import_most_rows;
    const uint8_t status = m[0];
    const bool note_on = length >= 3 && (status & 0xF0) == 0x90 && m[2] != 0;
    const int32_t channel = status < 0xF0 ? (status & 0x0F) : -1;
    if (status == 0xFF) continue;  // meta events: the tempo map is libsmf's
    if (channel == midi_drum_channel) {
      if (!note_on) continue;
      counts.drum_notes += 1;
      if (late) {
        counts.late_notes += 1;
        continue;
      }
      const MidiTaken taken = midi_take_message(nullptr, m, length);
      if (taken.kind != midi_taken_event) {
        counts.unmapped_drums += 1;
        continue;
      }
      ImportRow& r = rows[row];
      const int32_t slot = taken.event[1] & 0x0F;
      if (r.struck[slot]) {
        counts.doubled_drums += 1;
        continue;
      }
      r.struck[slot] = 1;
      r.drums.insert(r.drums.end(), taken.event, taken.event + taken.length);
      r.kept_drums += 1;
      last_row = std::max(last_row, row);
      continue;
    }
    if (channel >= 0 && channel != voice_channel) {
      if (note_on) counts.other_notes += 1;
      continue;
    }
    const bool note = channel >= 0 && length >= 3 && ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90);
    if (note_on) counts.voice_notes += 1;
    const MidiTaken taken = midi_take_message(&voice, m, length);
    if (taken.kind == midi_taken_start) {
      marked = true;
      continue;
    }
    if (taken.kind == midi_taken_unmapped) {
      counts.unmapped_controllers += 1;
      continue;
    }
    if (late) {
      if (note_on) counts.late_notes += 1;
      continue;
    }
    if (taken.kind != midi_taken_event) continue;
    ImportItem item;
    item.event.assign(taken.event, taken.event + taken.length);
    item.exact = taken.exact;
    item.origin = note_on ? origin_note_on : (note || taken.event[1] == 0x00) ? origin_note_off : origin_other;
    if (taken.exact) item.origin = origin_other;
    item.moved = note_on && !on_grid ? 1 : 0;
    rows[row].voice.push_back(item);
    last_row = std::max(last_row, row);
  }

  // Of the notes the voice plays in a row, only the last; a release of a
  // voice already released changes nothing and is left out.
  bool released = true;
  for (auto& [index, r] : rows) {
    int32_t last = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(r.voice.size()); ++i) {
      if (r.voice[i].origin != origin_other) last = i;
    }
    std::vector<ImportItem> kept;
    for (int32_t i = 0; i < static_cast<int32_t>(r.voice.size()); ++i) {
      const ImportItem& item = r.voice[i];
      const bool note = item.event[1] == 0x00;
      const bool release = note && song_read_float(item.event.data() + 2) == 0.0f;
      if (i == last && item.origin != origin_note_on && release && released) continue;
      if (item.origin == origin_other || i == last) {
        if (item.origin == origin_note_on) r.kept_notes += 1;
        counts.moved_notes += item.moved;
        if (note) released = release;
        kept.push_back(item);
      } else if (item.origin == origin_note_on) {
        if (r.voice[last].origin == origin_note_on) {
          counts.chord_notes += 1;
        } else {
          counts.short_notes += 1;
        }
      }
    }
    r.voice = kept;
  }

  // The song's length: to the file's end, in whole steps.
  bool on_grid = true;
  int64_t end_row = last_row + 1;
  {
    smf_event_t end{};
    end.time_seconds = smf_get_length_seconds(smf);
    end.time_pulses = smf_get_length_pulses(smf);
    const int64_t file_end = row_of(&end, &on_grid);
    if (file_end > end_row) end_row = file_end;
  }
  int64_t steps = (end_row + rows_per_pattern - 1) / rows_per_pattern;
  if (steps < 1) steps = 1;
  if (steps > import_most_steps) steps = import_most_steps;

  // Patterns, each distinct one stored once.
  SongText& song = result->song;
  const std::vector<uint8_t> builtin_voice = marked ? std::vector<uint8_t>{} : import_builtin_voice();
  result->defaults_added = marked ? 0 : 1;
  std::vector<std::vector<uint8_t>> known;  // the distinct patterns, in order
  std::vector<int32_t> step_patterns;
  int64_t cut_step = steps;
  for (int64_t s = 0; s < steps; ++s) {
    std::vector<uint8_t> bytes;
    if (s == 0) bytes = builtin_voice;
    for (int64_t row = s * rows_per_pattern; row < (s + 1) * rows_per_pattern; ++row) {
      auto found = rows.find(row);
      if (found == rows.end()) continue;
      const uint8_t row_byte = static_cast<uint8_t>(row - s * rows_per_pattern);
      for (const ImportItem& item : found->second.voice) {
        bytes.push_back(row_byte);
        bytes.insert(bytes.end(), item.event.begin() + 1, item.event.end());
      }
      const std::vector<uint8_t>& drums = found->second.drums;
      for (size_t at = 0; at < drums.size(); at += 2) {
        bytes.push_back(row_byte);
        bytes.push_back(drums[at + 1]);
      }
    }
    bytes.push_back(0xFF);
    const int32_t found = static_cast<int32_t>(std::find(known.begin(), known.end(), bytes) - known.begin());
    if (found == static_cast<int32_t>(known.size())) {
      if (found == song_file_max_patterns) {
        cut_step = s;
        break;
      }
      known.push_back(bytes);
      song.pattern_offsets.push_back(static_cast<int32_t>(song.track_data.size()));
      song.track_data.insert(song.track_data.end(), bytes.begin(), bytes.end());
    }
    step_patterns.push_back(found);
  }
  for (const auto& [index, r] : rows) {
    if (index >= cut_step * rows_per_pattern) {
      counts.late_notes += r.kept_notes + r.kept_drums;
    } else {
      counts.kept_notes += r.kept_notes;
      counts.kept_drums += r.kept_drums;
    }
  }
  song.master_offset = static_cast<int32_t>(song.track_data.size());
  for (size_t s = 0; s < step_patterns.size(); ++s) {
    song.track_data.insert(song.track_data.end(),
                           {static_cast<uint8_t>(s), 0xF0, static_cast<uint8_t>(step_patterns[s])});
  }
  song.track_data.push_back(0xFF);
  if (static_cast<int64_t>(song.track_data.size()) > song_file_max_track_bytes) {
    return import_fail(result, name, "more events than a song container holds");
  }
  result->steps = static_cast<int32_t>(step_patterns.size());
  result->patterns = static_cast<int32_t>(known.size());
  return true;
}
