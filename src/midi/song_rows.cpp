/*
 * Plays a song through its own sequencer without rendering and copies the events of each row
 * boundary into one byte vector per row. A second pass reduces such rows to a form in which two
 * songs can be compared. Events lie back to back without separators, so both steps depend on
 * song_event_length of the status byte at offset 1.
 */
#include "midi/song_rows.h"

#include <algorithm>

#include "song/song.h"
#include "song/song_midi.h"
#include "synth/sequencer.h"

namespace {

void song_rows_collect(const uint8_t* event, void* context) {
  auto* row = static_cast<std::vector<uint8_t>*>(context);
  row->insert(row->end(), event, event + song_event_length(event[1]));
}

}  // namespace

SongRows song_rows_of(const SongFile* song) {
  Sequencer walk{};
  sequencer_use_song_file(&walk, song);
  sequencer_restart_song(&walk);
  SongRows rows;
  rows.row_frames = song_file_row_frames(song);
  while (static_cast<int64_t>(rows.rows.size()) < song_rows_most && !sequencer_song_ended(&walk)) {
    rows.rows.emplace_back();
    sequencer_row_boundary_to(&walk, song_rows_collect, &rows.rows.back());
  }
  return rows;
}

bool song_event_audible(const uint8_t* event) {
  const uint8_t status = event[1];
  return status == 0x00 || song_event_is_drum(status) || midi_setting_for_status(status) != nullptr;
}

SongRows song_rows_audible(const SongRows& rows) {
  SongRows kept;
  kept.row_frames = rows.row_frames;
  for (const std::vector<uint8_t>& row : rows.rows) {
    std::vector<uint8_t> voice;
    std::vector<uint8_t> drums;  // their status bytes
    for (size_t at = 0; at < row.size();) {
      const uint8_t* event = row.data() + at;
      const int32_t length = song_event_length(event[1]);
      if (song_event_is_drum(event[1])) {
        drums.push_back(event[1]);
      } else if (song_event_audible(event)) {
        voice.insert(voice.end(), event, event + length);
      }
      at += static_cast<size_t>(length);
    }
    // Drums struck at one instant: their order does not change the sound.
    std::sort(drums.begin(), drums.end());
    // A drum was found, so the row is not empty and row[0] exists; its first byte goes before each
    // drum's status.
    for (uint8_t status : drums) voice.insert(voice.end(), {row[0], status});
    // Silent rows are kept as empty vectors, so row numbers still match.
    kept.rows.push_back(voice);
  }
  return kept;
}
