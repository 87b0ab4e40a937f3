#include "midi/midi_import.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "midi/midi_file.h"
#include "song/song_timing.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/song_midi.h"

namespace {

constexpr int64_t import_most_steps = 256;
constexpr int64_t import_most_rows = import_most_steps * rows_per_pattern;
// A row past every song's end, for times too far out to be counted in rows.
constexpr int64_t import_far_row = int64_t{1} << 50;

enum ImportOrigin : int32_t { origin_other, origin_note_on, origin_note_off };

struct ImportItem {
  std::vector<uint8_t> event;
  int32_t exact;
  ImportOrigin origin;
  int32_t moved;  // a note on that was not on a row boundary
  double error_ms;  // a note on's distance from its row
};

struct ImportRow {
  std::vector<ImportItem> voice;
  std::vector<uint8_t> drums;  // events back to back
  int32_t struck[midi_drum_slots] = {0};
  double error_sum = 0.0;  // of the kept note ons and drums: how far the file has them
  double error_most = 0.0;
  int64_t kept_notes = 0;
  int64_t kept_drums = 0;
  int64_t silent_drums = 0;
};

// A tempo from its tick on, and the time at which it starts.
struct ImportTempo {
  int64_t tick;
  double seconds;
  int32_t microseconds;  // a quarter note
};

// The time of a tick: from the last tempo that starts before it (the first
// one for tick 0), in doubles, as the import has always timed a file.
double import_seconds(const std::vector<ImportTempo>& map, int32_t ticks_per_quarter, int64_t tick) {
  size_t t = 0;
  if (tick > 0) {
    const auto after = std::lower_bound(map.begin(), map.end(), tick,
                                        [](const ImportTempo& tempo, int64_t at) { return tempo.tick < at; });
    t = static_cast<size_t>(after - map.begin()) - 1;
  }
  const ImportTempo& tempo = map[t];
  return tempo.seconds + static_cast<double>(tick - tempo.tick) *
                             (tempo.microseconds / (static_cast<double>(ticks_per_quarter) * 1000000.0));
}

// The tempo (microseconds a quarter note) at a tick.
int32_t import_tempo_at(const std::vector<ImportTempo>& map, int64_t tick) {
  const auto after = std::upper_bound(map.begin(), map.end(), tick,
                                      [](int64_t at, const ImportTempo& tempo) { return at < tempo.tick; });
  return after == map.begin() ? map.front().microseconds : (after - 1)->microseconds;
}

// An event's place in time: its tick and its time.
struct ImportTime {
  int64_t tick;
  double seconds;
};

// The built-in song's first-row setters (its voice and mix), set up so that
// the voice is at rest until the file's first note. Each envelope setter
// starts the envelope's stage again, and a song starts in the attack: with
// the built-in zero attack that puts the voice straight into its sustain, a
// constant offset before any note. So a non-zero attack comes first (each
// setter after it starts that attack again from 0), then the rest, then a
// release from 0, and only then the built-in attack, which starts the
// release again from 0.
std::vector<uint8_t> import_builtin_voice() {
  std::vector<uint8_t> events;
  auto put_float = [&](uint8_t status, float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    // One byte at a time: GCC 12 warns falsely of an overflow in an insert
    // of a list here.
    events.push_back(0);
    events.push_back(status);
    for (int32_t i = 0; i < 4; ++i) events.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  };
  constexpr uint8_t amp_attack = 0x05;
  put_float(amp_attack, 0.01f);
  std::vector<uint8_t> attack;
  for (const uint8_t* at = master_track; at[0] == 0; at += song_event_length(at[1])) {
    if (song_event_is_pattern_start(at[1])) continue;
    std::vector<uint8_t>& into = at[1] == amp_attack ? attack : events;
    into.insert(into.end(), at, at + song_event_length(at[1]));
  }
  put_float(0x00, 0.0f);
  events.insert(events.end(), attack.begin(), attack.end());
  return events;
}

bool import_fail(MidiImportResult* result, const std::string& name, const std::string& fault) {
  result->error = name + ": " + fault;
  return false;
}

}  // namespace

bool midi_import(const uint8_t* data, size_t size, const std::string& name, const MidiImportOptions& options,
                 MidiImportResult* result) {
  *result = MidiImportResult{};
  if (size > midi_import_max_bytes) return import_fail(result, name, "longer than any MIDI file this reads");
  MidiFile file;
  if (!midi_file_read(data, size, name, &file)) {
    result->error = file.error;
    return false;
  }
  if (options.rows_per_beat < midi_import_fitted_grid || options.channel < 0 || options.channel > 16) {
    return import_fail(result, name, "bad import options");
  }
  const int32_t ppqn = file.ticks_per_quarter;
  const std::vector<MidiFileEvent> events = midi_file_merged(file);

  // The tempo map, from the tempo events of every track in time order (a
  // later one at the same tick takes the earlier one's place), and each
  // event's time from it.
  std::vector<ImportTempo> tempo_map = {{0, 0.0, 500000}};
  std::vector<double> seconds(events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    const MidiFileEvent& e = events[i];
    if (e.status == 0xFF && e.meta_type == midi_meta_tempo) {
      if (e.size < 3) {
        return import_fail(result, name, "a tempo event of " + std::to_string(e.size) +
                                             " bytes, not 3, in track " + std::to_string(e.track + 1) +
                                             " at byte offset " + std::to_string(e.data));
      }
      const uint8_t* m = data + e.data;
      const int32_t microseconds = m[0] << 16 | m[1] << 8 | m[2];
      if (microseconds == 0) {
        return import_fail(result, name, "a tempo of 0 microseconds a quarter note in track " +
                                             std::to_string(e.track + 1) + " at byte offset " +
                                             std::to_string(e.data));
      }
      if (tempo_map.back().tick == e.tick) {
        tempo_map.back().microseconds = microseconds;
      } else {
        tempo_map.push_back({e.tick, import_seconds(tempo_map, ppqn, e.tick), microseconds});
      }
    }
    seconds[i] = import_seconds(tempo_map, ppqn, e.tick);
  }

  // The channels with notes, and the checks on timing.
  int64_t channel_notes[16] = {0};
  for (size_t i = 0; i < events.size(); ++i) {
    const MidiFileEvent& e = events[i];
    if (!std::isfinite(seconds[i]) || seconds[i] < 0 || e.tick < 0) {
      return import_fail(result, name, "an event at an absurd time");
    }
    if ((e.status & 0xF0) == 0x90 && data[e.data + 1] != 0) channel_notes[e.status & 0x0F] += 1;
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

  // A grid (0: the file's time, N: N rows a beat) and the song's tempo on
  // it: the file's first tempo at four rows a beat, or N rows a beat, where
  // that lies within the tempi a song may have and its rows are not the 7000
  // frames of a song without one; else none, rows of 7000 frames. The tempo
  // is written with the fewest decimals that give the same rows (a file
  // written at 120 has beats of 500045 or 500046 us: tempo 120).
  struct ImportGrid {
    int32_t rows_per_beat;
    float tempo;
    int64_t row_frames;
  };
  const double file_bpm = 60e6 / tempo_map.front().microseconds;
  auto grid_of = [&](int32_t g) -> ImportGrid {
    const double bpm = g == 0 ? file_bpm : file_bpm * g / 4.0;
    const int32_t frames = song_tempo_row_frames(bpm);
    if (!song_tempo_valid(bpm) || frames == session_row_frames) return {g, 0.0f, session_row_frames};
    for (double scale : {1.0, 10.0, 100.0, 1000.0}) {
      const float round = static_cast<float>(std::floor(bpm * scale + 0.5) / scale);
      if (song_tempo_valid(round) && song_tempo_row_frames(round) == frames) return {g, round, frames};
    }
    const float tempo = static_cast<float>(bpm);
    return {g, tempo, song_tempo_row_frames(tempo)};
  };

  // The row of an event on a grid, and how far from it the file has the
  // event, in milliseconds: in the song's time where the grid has a tempo
  // (rows of its frames against the file's time), else (a grid of beats
  // with rows of 7000 frames) in rows at the file's tempo there. Times too
  // far out for a row count (far past the last step) are the far row.
  auto row_on = [&](const ImportGrid& on, const ImportTime& e, bool* on_grid, double* error_ms) -> int64_t {
    const int32_t grid = on.rows_per_beat;
    const int64_t row_frames = on.row_frames;
    const double frames = e.seconds * sample_rate;
    if (grid > 0) {
      const double exact = static_cast<double>(e.tick) * grid / ppqn;
      *on_grid = (e.tick % ppqn) * grid % ppqn == 0;
      if (exact >= static_cast<double>(import_far_row)) return import_far_row;
      const int64_t row = static_cast<int64_t>(std::floor(exact + 0.5));
      *error_ms = on.tempo != 0.0f
                      ? std::fabs(frames - static_cast<double>(row * row_frames)) * 1000.0 / sample_rate
                      : std::fabs(exact - static_cast<double>(row)) * import_tempo_at(tempo_map, e.tick) / (grid * 1000.0);
      return row;
    }
    if (frames >= static_cast<double>(import_far_row)) {
      *on_grid = false;
      return import_far_row;
    }
    const int64_t f = std::llround(frames);
    *on_grid = f % row_frames == 0;
    const int64_t row = (f + row_frames / 2) / row_frames;
    *error_ms = std::fabs(frames - static_cast<double>(row * row_frames)) * 1000.0 / sample_rate;
    return row;
  };

  // The grid: the one asked for, or the one that fits the note ons best.
  ImportGrid grid{};
  if (options.rows_per_beat != midi_import_fitted_grid) {
    grid = grid_of(options.rows_per_beat);
  } else {
    double mean[midi_import_most_fitted_rows_per_beat + 1] = {0};
    ImportGrid grids[midi_import_most_fitted_rows_per_beat + 1];
    for (int32_t g = 0; g <= midi_import_most_fitted_rows_per_beat; ++g) {
      grids[g] = grid_of(g);
      double sum = 0.0;
      int64_t onsets = 0;
      for (size_t i = 0; i < events.size(); ++i) {
        const MidiFileEvent& e = events[i];
        if ((e.status & 0xF0) != 0x90 || data[e.data + 1] == 0) continue;
        const int32_t c = e.status & 0x0F;
        if (c != voice_channel && c != midi_drum_channel) continue;
        bool on_grid = true;
        double error = 0.0;
        if (row_on(grids[g], {e.tick, seconds[i]}, &on_grid, &error) >= import_most_rows) continue;
        sum += error;
        onsets += 1;
      }
      mean[g] = onsets > 0 ? sum / static_cast<double>(onsets) : 0.0;
    }
    const double least = *std::min_element(std::begin(mean), std::end(mean));
    const double file_beat = tempo_map.front().microseconds / 1e6;
    double nearest = 0.0;
    int32_t best = -1;
    for (int32_t g = 0; g <= midi_import_most_fitted_rows_per_beat; ++g) {
      if (mean[g] > least + 1.0) continue;
      const double beat = g == 0 ? file_beat : static_cast<double>(g * grids[g].row_frames) / sample_rate;
      const double off = std::fabs(std::log(beat / file_beat));
      if (best < 0 || off < nearest) {
        best = g;
        nearest = off;
      }
    }
    grid = grids[best];
  }
  result->rows_per_beat = grid.rows_per_beat;
  result->song.tempo = grid.tempo;
  auto row_of = [&](const ImportTime& e, bool* on_grid, double* error_ms) -> int64_t {
    return row_on(grid, e, on_grid, error_ms);
  };

  std::map<int64_t, ImportRow> rows;
  MidiVoice voice;
  midi_voice_clear(&voice);
  bool marked = false;
  int64_t last_row = -1;
  std::vector<uint8_t> message;
  for (size_t i = 0; i < events.size(); ++i) {
    const MidiFileEvent& e = events[i];
    if (e.status == 0xFF) continue;  // meta events: their tempos are in the map already
    midi_file_message(data, e, &message);
    const uint8_t* m = message.data();
    const size_t length = message.size();
    bool on_grid = true;
    double error_ms = 0.0;
    const int64_t row = row_of({e.tick, seconds[i]}, &on_grid, &error_ms);
    const bool late = row >= import_most_rows;
    const uint8_t status = m[0];
    const bool note_on = length >= 3 && (status & 0xF0) == 0x90 && m[2] != 0;
    const int32_t channel = status < 0xF0 ? (status & 0x0F) : -1;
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
      const int32_t slot = taken.event[1] & 0x0F;
      ImportRow& r = rows[row];
      if (r.struck[slot]) {
        counts.doubled_drums += 1;
        continue;
      }
      r.struck[slot] = 1;
      r.drums.insert(r.drums.end(), taken.event, taken.event + taken.length);
      last_row = std::max(last_row, row);
      // A strike of a slot with no sound stays in the song, where it can be
      // moved to another slot, but is lost to the ear.
      if (!song_drum_slot_sounds(slot)) {
        r.silent_drums += 1;
        continue;
      }
      r.kept_drums += 1;
      r.error_sum += error_ms;
      r.error_most = std::max(r.error_most, error_ms);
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
    if (taken.clamped) counts.clamped_values += 1;
    ImportItem item;
    item.event.assign(taken.event, taken.event + taken.length);
    item.exact = taken.exact;
    item.origin = note_on ? origin_note_on : (note || taken.event[1] == 0x00) ? origin_note_off : origin_other;
    if (taken.exact) item.origin = origin_other;
    item.moved = note_on && !on_grid ? 1 : 0;
    item.error_ms = error_ms;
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
        if (item.origin == origin_note_on) {
          r.kept_notes += 1;
          r.error_sum += item.error_ms;
          r.error_most = std::max(r.error_most, item.error_ms);
        }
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
    const int64_t end_tick = midi_file_end_tick(file);
    double error_ms = 0.0;
    const int64_t file_end = row_of({end_tick, import_seconds(tempo_map, ppqn, end_tick)}, &on_grid, &error_ms);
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
      counts.late_notes += r.kept_notes + r.kept_drums + r.silent_drums;
    } else {
      counts.kept_notes += r.kept_notes;
      counts.kept_drums += r.kept_drums;
      counts.silent_drums += r.silent_drums;
      result->mean_error_ms += r.error_sum;
      result->most_error_ms = std::max(result->most_error_ms, r.error_most);
    }
  }
  result->timed_onsets = counts.kept_notes + counts.kept_drums;
  if (result->timed_onsets > 0) result->mean_error_ms /= static_cast<double>(result->timed_onsets);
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
