#include "session/record.h"

#include <algorithm>
#include <map>

#include "song/song.h"
#include "song/song_read.h"
#include "song/song_timing.h"
#include "synth/sequencer.h"
#include "synth/synth.h"

namespace {

constexpr int32_t record_last_step = 255;  // a master step is a row byte
constexpr uint8_t record_start_status = 0xF0;

// One master step of the song as the sequencer walks it: its events in the
// master track, and how many of them start a pattern that exists.
struct StepRun {
  int32_t first;
  int32_t stop;
  int32_t starts;
};

// What a master step gets: the new pattern's bytes, and what went into it.
struct StepTake {
  std::vector<uint8_t> pattern;  // events, without the end byte
  int32_t played = 0;            // events played there
  int32_t notes = 0;
  int32_t merged = 0;
  int64_t farthest = 0;          // frames
  int32_t number = -1;           // the pattern it starts
};

void drop(RecordSummary* summary, int32_t count, const std::string& why) {
  if (count <= 0) return;
  if (summary->dropped == 0) summary->dropped_why = why;
  summary->dropped += count;
}

bool is_note_off(const std::vector<uint8_t>& event) {
  return song_read_float(event.data() + 2) == 0.0f;
}

// The reason an event cannot go into a pattern, or null when it can.
const char* unfit_event(const std::vector<uint8_t>& event) {
  if (event.size() < 2 || static_cast<size_t>(song_event_length(event[1])) != event.size()) {
    return "bytes that are no whole event";
  }
  if (song_event_payload(event[1]) == song_payload_row) return "a row byte that is no event";
  if (song_event_is_pattern_start(event[1])) return "a pattern start, which a played note cannot be";
  return nullptr;
}

// Every event a song's rows run, row by row, as one list per row, walked as
// the sequencer plays it until the song has played out.
std::vector<std::vector<uint8_t>> walk_rows(const SongFile* song) {
  Sequencer walk{};
  sequencer_use_song_file(&walk, song);
  sequencer_restart_song(&walk);
  std::vector<std::vector<uint8_t>> rows;
  while (rows.size() < static_cast<size_t>(257 * rows_per_pattern) && !sequencer_song_ended(&walk)) {
    rows.emplace_back();
    sequencer_row_boundary_to(
        &walk,
        [](const uint8_t* event, void* context) {
          auto* row = static_cast<std::vector<uint8_t>*>(context);
          row->insert(row->end(), event, event + song_event_length(event[1]));
        },
        &rows.back());
  }
  return rows;
}

// Whether every row of the song plays in the recorded song with the song's
// own events first and unchanged.
bool keeps_song(const std::vector<std::vector<uint8_t>>& own, const SongText& recorded) {
  SongFile file;
  if (!song_text_to_file(recorded, &file, "recording")) return false;
  const std::vector<std::vector<uint8_t>> rows = walk_rows(&file);
  if (rows.size() < own.size()) return false;
  for (size_t r = 0; r < own.size(); ++r) {
    if (rows[r].size() < own[r].size() || !std::equal(own[r].begin(), own[r].end(), rows[r].begin())) return false;
  }
  return true;
}

// The master track's steps from its top until the first that starts no
// pattern (that one included: its other events still run), or all 256.
std::vector<StepRun> walk_master(const SongText& song) {
  const uint8_t* data = song.track_data.data();
  const int32_t size = static_cast<int32_t>(song.track_data.size());
  const int32_t patterns = static_cast<int32_t>(song.pattern_offsets.size());
  std::vector<StepRun> runs;
  int32_t at = song.master_offset;
  for (int32_t step = 0; step <= record_last_step; ++step) {
    StepRun run{at, at, 0};
    while (at < size && data[at] == step && size - at >= 2) {
      const int32_t length = song_event_length(data[at + 1]);
      if (size - at < length) break;
      if (song_event_payload(data[at + 1]) != song_payload_row && song_event_is_pattern_start(data[at + 1]) &&
          data[at + 2] < patterns) {
        run.starts += 1;
      }
      at += length;
    }
    run.stop = at;
    runs.push_back(run);
    if (run.starts == 0) break;
  }
  return runs;
}

// Where the master track's bytes end: whole events from `from` up to and
// including an end byte, or the end of the data.
int32_t master_extent_end(const SongText& song, int32_t from) {
  const uint8_t* data = song.track_data.data();
  const int32_t size = static_cast<int32_t>(song.track_data.size());
  int32_t at = from;
  while (at < size) {
    if (data[at] == song_track_end) return at + 1;
    if (size - at < 2) return size;
    const int32_t length = song_event_length(data[at + 1]);
    if (size - at < length) return size;
    at += length;
  }
  return size;
}

void put_event(std::vector<uint8_t>* bytes, const std::vector<uint8_t>& event, int32_t row) {
  bytes->push_back(static_cast<uint8_t>(row));
  bytes->insert(bytes->end(), event.begin() + 1, event.end());
}

}  // namespace

bool record_into_song(const SongFile* song, const std::vector<RecordedEvent>& played, SongText* out,
                      RecordSummary* summary, std::string* error) {
  *summary = RecordSummary{};
  SongText own;
  if (song == nullptr) {
    own.pattern_offsets.assign(song_pattern_offsets, song_pattern_offsets + song_pattern_count);
    own.master_offset = song_master_offset;
    own.track_data.assign(song_bytes, song_bytes + song_bytes_size);
  } else {
    own = song_file_to_text(*song);
  }
  *out = own;
  const int64_t row_frames = song_file_row_frames(song);
  const std::vector<StepRun> runs = walk_master(own);
  const int32_t end_step = runs.back().starts == 0 ? static_cast<int32_t>(runs.size()) - 1 : record_last_step + 1;

  // Each event at its nearest row, in the order played (frames first).
  std::vector<const RecordedEvent*> order;
  for (const RecordedEvent& event : played) order.push_back(&event);
  std::stable_sort(order.begin(), order.end(),
                   [](const RecordedEvent* a, const RecordedEvent* b) { return a->song_frame < b->song_frame; });
  std::map<int64_t, std::vector<const RecordedEvent*>> rows;
  std::map<int32_t, StepTake> steps;
  for (const RecordedEvent* event : order) {
    if (const char* why = unfit_event(event->event)) {
      drop(summary, 1, std::string("not kept: ") + why);
      continue;
    }
    const int64_t frame = event->song_frame;
    const int64_t row = frame < 0 ? 0 : (frame + row_frames / 2) / row_frames;
    const int64_t step = row / rows_per_pattern;
    if (step > record_last_step) {
      drop(summary, 1, "not kept: played after master step 255, the last a song has");
      continue;
    }
    if (step < end_step && runs[static_cast<size_t>(step)].starts >= max_active_tracks) {
      drop(summary, 1, "not kept: played on master step " + std::to_string(step) +
                           ", where the song already starts the ten patterns a step plays");
      continue;
    }
    rows[row].push_back(event);
    StepTake& take = steps[static_cast<int32_t>(step)];
    take.played += 1;
    const int64_t moved = frame - row * row_frames;
    take.farthest = std::max(take.farthest, moved < 0 ? -moved : moved);
  }

  // The rows resolved as the monophonic voice plays them.
  bool carry_off = false;  // a note that started and ended on the last row ends on this one
  int64_t carry_row = -1;
  auto write_off = [&](int64_t row) {
    const int64_t step = row / rows_per_pattern;
    if (step > record_last_step) return;
    if (step < end_step && runs[static_cast<size_t>(step)].starts >= max_active_tracks) return;
    put_event(&steps[static_cast<int32_t>(step)].pattern, {0, 0x00, 0, 0, 0, 0},
              static_cast<int32_t>(row % rows_per_pattern));
  };
  for (const auto& [row, events] : rows) {
    if (carry_off && carry_row != row) write_off(carry_row);
    const bool carried = carry_off && carry_row == row;
    carry_off = false;
    std::vector<std::vector<uint8_t>> settings;
    const std::vector<uint8_t>* last_start = nullptr;
    int32_t starts = 0;
    bool has_off = false;
    bool ends_released = false;
    bool drums[16] = {};
    for (const RecordedEvent* played_event : events) {
      const std::vector<uint8_t>& event = played_event->event;
      const uint8_t status = event[1];
      if (status == 0x00) {
        if (is_note_off(event)) {
          has_off = true;
          ends_released = true;
        } else {
          last_start = &event;
          starts += 1;
          ends_released = false;
        }
      } else if (song_event_is_drum(status)) {
        drums[song_drum_slot(status)] = true;
      } else {
        settings.erase(std::remove_if(settings.begin(), settings.end(),
                                      [status](const std::vector<uint8_t>& s) { return s[1] == status; }),
                       settings.end());
        settings.push_back(event);
      }
    }
    StepTake& take = steps[static_cast<int32_t>(row / rows_per_pattern)];
    const int32_t at = static_cast<int32_t>(row % rows_per_pattern);
    for (const std::vector<uint8_t>& setting : settings) put_event(&take.pattern, setting, at);
    if (last_start != nullptr) {
      put_event(&take.pattern, *last_start, at);
      take.notes += 1;
      take.merged += starts - 1;
      if (ends_released) {
        carry_off = true;
        carry_row = row + 1;
      }
    } else if (has_off || carried) {
      put_event(&take.pattern, {0, 0x00, 0, 0, 0, 0}, at);
    }
    for (int32_t slot = 0; slot < 16; ++slot) {
      if (!drums[slot]) continue;
      put_event(&take.pattern, {0, song_drum_status(slot)}, at);
      take.notes += 1;
    }
  }
  if (carry_off) write_off(carry_row);
  if (steps.empty()) return true;

  // Pattern numbers, step by step; steps past the song's end that nothing was
  // played on start an empty pattern so that the song plays on to the last.
  const int32_t last_step = steps.rbegin()->first;
  for (int32_t step = end_step; step <= last_step; ++step) steps[step];
  const int32_t first_new = static_cast<int32_t>(own.pattern_offsets.size());
  std::vector<std::vector<uint8_t>> new_patterns;  // numbered from first_new on
  bool cut = false;  // the song can no longer reach the steps from here on
  int32_t longest = -1;  // the last step the song now reaches with a new pattern
  for (auto& [step, take] : steps) {
    if (!cut && take.pattern.empty() && take.played == 0 && step < end_step) continue;
    // Patterns alike are written once.
    int32_t number = static_cast<int32_t>(std::find(new_patterns.begin(), new_patterns.end(), take.pattern) -
                                          new_patterns.begin());
    if (!cut && number == static_cast<int32_t>(new_patterns.size()) &&
        first_new + number < song_file_max_patterns) {
      new_patterns.push_back(take.pattern);
    }
    if (cut || number == static_cast<int32_t>(new_patterns.size())) {
      drop(summary, take.played, "not kept: played on master step " + std::to_string(step) +
                                     " and later, where a song has no more than 255 patterns");
      if (step >= end_step) cut = true;
      continue;
    }
    take.number = first_new + number;
    if (step >= end_step) longest = step;
    summary->notes += take.notes;
    summary->merged += take.merged;
    summary->farthest_ms = std::max(summary->farthest_ms, static_cast<double>(take.farthest) * 1000.0 / sample_rate);
  }
  if (new_patterns.empty()) return true;

  // The master track again: each step's own events, then its new start.
  const bool lengthened = longest >= end_step;
  const int32_t tail_first = runs.back().stop;
  const int32_t tail_end = master_extent_end(own, tail_first);
  std::vector<uint8_t> master;
  for (int32_t step = 0; step <= std::max(longest, static_cast<int32_t>(runs.size()) - 1); ++step) {
    if (step < static_cast<int32_t>(runs.size())) {
      const StepRun& run = runs[static_cast<size_t>(step)];
      master.insert(master.end(), own.track_data.begin() + run.first, own.track_data.begin() + run.stop);
    }
    const auto take = steps.find(step);
    if (take != steps.end() && take->second.number >= 0) {
      master.insert(master.end(), {static_cast<uint8_t>(step), record_start_status,
                                   static_cast<uint8_t>(take->second.number)});
    }
  }
  if (lengthened) {
    master.push_back(song_track_end);
  } else {
    master.insert(master.end(), own.track_data.begin() + tail_first, own.track_data.begin() + tail_end);
  }

  // Laid out with the old master's bytes taken out where that keeps every
  // row of the song as it was, else after them.
  const std::vector<std::vector<uint8_t>> own_rows = walk_rows(song);
  for (int32_t in_place = 1; in_place >= 0; --in_place) {
    const int32_t from = own.master_offset;
    const int32_t cut_bytes = in_place ? tail_end - from : 0;
    if (in_place) {
      const bool shared = std::any_of(own.pattern_offsets.begin(), own.pattern_offsets.end(),
                                      [&](int32_t offset) { return offset >= from && offset < tail_end; });
      if (shared) continue;
    }
    SongText text;
    text.tempo = own.tempo;
    text.track_data = own.track_data;
    if (cut_bytes > 0) text.track_data.erase(text.track_data.begin() + from, text.track_data.begin() + tail_end);
    for (int32_t offset : own.pattern_offsets) text.pattern_offsets.push_back(offset >= tail_end ? offset - cut_bytes : offset);
    // An end byte before the new patterns, so that no track of the song runs
    // on into them.
    if (text.track_data.empty() || text.track_data.back() != song_track_end) text.track_data.push_back(song_track_end);
    for (const std::vector<uint8_t>& pattern : new_patterns) {
      text.pattern_offsets.push_back(static_cast<int32_t>(text.track_data.size()));
      text.track_data.insert(text.track_data.end(), pattern.begin(), pattern.end());
      text.track_data.push_back(song_track_end);
    }
    text.master_offset = static_cast<int32_t>(text.track_data.size());
    text.track_data.insert(text.track_data.end(), master.begin(), master.end());
    if (text.track_data.size() > static_cast<size_t>(song_file_max_track_bytes)) {
      *error = "the recording does not fit: a song holds at most " + std::to_string(song_file_max_track_bytes) +
               " bytes of track data";
      *out = own;
      return false;
    }
    if (!in_place || keeps_song(own_rows, text)) {
      *out = text;
      return true;
    }
  }
  return true;
}
