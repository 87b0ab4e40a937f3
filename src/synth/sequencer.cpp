#include "synth/sequencer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "synth/common.h"
#include "synth/convert.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/form.h"
#include "synth/oscillator.h"
#include "synth/process.h"
#include "synth/reverb.h"
#include "synth/sampler.h"
#include "synth/setup.h"
#include "song/song.h"

int32_t row_countdown;
int32_t row_counter = rows_per_pattern;
int32_t song_step;
const uint8_t* master_position;
const uint8_t* master_start;
const uint8_t* active_tracks[max_active_tracks];
int32_t active_track_count;
const uint8_t* const* pattern_table_ref;
int32_t pattern_table_size;
const uint8_t* track_data_end;

namespace {

float scratch[scratch_floats];

// An envelope time arrives in seconds and is kept divided by control_divisor.
float seq_time(float seconds) {
  return static_cast<float>(static_cast<double>(seconds) / control_divisor);
}

void seq_set_envelope(Envelope* envelope, float* field, float value) {
  *field = value;
  env_enter_stage(envelope);
}

// The length of the event at position when its row byte equals row and the
// whole event lies within the track data, else 0: where a track stops for
// this row. An event cut short by the data's end is not run.
int32_t seq_event_for_row(const uint8_t* position, int32_t row) {
  if (position >= track_data_end || *position != row || track_data_end - position < 2) return 0;
  const int32_t length = song_event_length(position[1]);
  return track_data_end - position < length ? 0 : length;
}

// Carries out one event of a class other than pattern start. payload points at
// the byte behind the status byte; the caller has checked that the whole
// event lies within the track data.
void seq_run_event(uint8_t status, const uint8_t* payload) {
  const SongPayload kind = song_event_payload(status);
  const float value = kind == song_payload_float ? song_read_float(payload) : 0.0f;
  const int8_t byte = kind == song_payload_byte ? static_cast<int8_t>(payload[0]) : 0;
  switch (status) {
    case 0x00: osc_set_frequency(&voice_osc, &value); break;
    case 0x01: seq_set_envelope(&amp_envelope, &amp_envelope.peak_level, value); break;
    case 0x02: osc_set_table(&voice_osc, byte); break;
    case 0x04: seq_set_envelope(&filter_envelope, &filter_envelope.peak_level, value); break;
    case 0x05: seq_set_envelope(&amp_envelope, &amp_envelope.attack_time, seq_time(value)); break;
    case 0x06: seq_set_envelope(&amp_envelope, &amp_envelope.decay_time, seq_time(value)); break;
    case 0x07: seq_set_envelope(&amp_envelope, &amp_envelope.sustain_level, value); break;
    case 0x08: seq_set_envelope(&amp_envelope, &amp_envelope.release_time, seq_time(value)); break;
    case 0x09: filter_set_cutoff(&voice_filter, &value); break;
    case 0x0A: filter_set_resonance(&voice_filter, &value); break;
    case 0x0B: filter_set_mode(&voice_filter, byte); break;
    case 0x0C: seq_set_envelope(&filter_envelope, &filter_envelope.attack_time, seq_time(value)); break;
    case 0x0D: seq_set_envelope(&filter_envelope, &filter_envelope.decay_time, seq_time(value)); break;
    case 0x0E: seq_set_envelope(&filter_envelope, &filter_envelope.sustain_level, value); break;
    case 0x0F: seq_set_envelope(&filter_envelope, &filter_envelope.release_time, seq_time(value)); break;
    case 0x30: dry_level = value; break;
    case 0x31: wet_level = value; break;
    case 0x79: filter_set_cutoff(&aux_filter, &value); break;
    case 0x7A: filter_set_resonance(&aux_filter, &value); break;
    case 0x7B: filter_set_mode(&aux_filter, byte); break;
    default:
      // A drum trigger; sampler_trigger ignores a slot that has no sample.
      if ((status >> 4) == 0x9) sampler_trigger(&sampler, status & 0x0F);
      break;
  }
}

// The floats of the scratch that rendering n values touches: values 0 to n.
// A segment of c values covers (c + 1) / 2 whole frames, so an odd segment
// also touches the value behind it: for a single segment that is at most
// value n, and for two segments split at a boundary the first one's extra
// value is the second one's first and the second one's extra value is again
// at most value n. Value n can only be the right value of a last odd frame,
// which feeds nothing but itself and is not converted; it is cleared all the
// same, so that everything the block touches starts as the full clear leaves
// it.
int32_t seq_scratch_used(int32_t n) { return n + 1 < scratch_floats ? n + 1 : scratch_floats; }

// Clears the scratch for a part of n values: the plain form clears all of
// it, the faster forms only what the part uses.
void seq_clear_scratch(int32_t n) {
  if (synth_form == synth_form_plain) {
    std::memset(scratch, 0, sizeof scratch);
  } else {
    std::memset(scratch, 0, sizeof(float) * static_cast<size_t>(seq_scratch_used(n)));
  }
}

// Renders one part of a block, of at most max_block_bytes, into out.
void seq_render_part(int16_t* out, int32_t len) {
  const int32_t n = len / 2;
  seq_clear_scratch(n);
  float* cursor = scratch;
  int32_t remaining = n;
  if (row_countdown < n) {
    const int32_t before = row_countdown;
    if (before != 0) {
      synth_process(reinterpret_cast<StereoFrame*>(cursor), before);
      cursor += before;
      remaining -= before;
    }
    sequencer_row_boundary();
    row_countdown = row_length - before;
  }
  row_countdown -= remaining;
  synth_process(reinterpret_cast<StereoFrame*>(cursor), remaining);
  // synth_process has clamped every value to the 16-bit range.
  convert_to_16bit(scratch, out, n);
}

// Appends a whole block, every one of its len bytes, to the raw dump.
size_t seq_dump_block(const int16_t* out, int32_t len) {
  if (raw_dump_file == nullptr) return 0;
  return std::fwrite(out, 1, static_cast<size_t>(len), raw_dump_file);
}

}  // namespace

void sequencer_use_song(const uint8_t* const* patterns, int32_t pattern_count,
                        const uint8_t* master, const uint8_t* end) {
  pattern_table_ref = patterns;
  pattern_table_size = pattern_count;
  master_position = master;
  master_start = master;
  track_data_end = end;
}

void sequencer_restart_song() {
  row_countdown = 0;
  row_counter = rows_per_pattern;
  song_step = 0;
  for (const uint8_t*& track : active_tracks) track = nullptr;
  active_track_count = 0;
  master_position = master_start;
}

namespace {

// Where the events of a row boundary go instead of being run, while set.
SequencerEventSink seq_sink;
void* seq_sink_context;

// One track's events for one row, as sequencer_run_events describes; with
// play false only the pattern starts are carried out.
const uint8_t* seq_walk_events(int32_t row, const uint8_t* position, bool play) {
  int32_t started = 0;
  if (position != nullptr && track_data_end != nullptr) {
    for (int32_t length; (length = seq_event_for_row(position, row)) != 0; position += length) {
      const uint8_t status = position[1];
      // A row-only event consumes its row byte; the status is the next row byte.
      if (song_event_payload(status) == song_payload_row) continue;
      if ((status >> 4) == 0xF) {
        // A pattern start. A number with no table entry, or an eleventh start
        // in one call, consumes its bytes and starts nothing.
        const int32_t number = position[2];
        if (number < pattern_table_size && started < max_active_tracks) {
          active_tracks[started] = pattern_table_ref[number];
          started += 1;
        }
      } else if (play && seq_sink != nullptr) {
        seq_sink(position, seq_sink_context);
      } else if (play) {
        seq_run_event(status, position + 2);
      }
    }
  }
  if (started != 0) active_track_count = started;
  return position;
}

// What happens at a row boundary, with the events played or only walked.
void seq_boundary(bool play) {
  if (row_counter == rows_per_pattern) {
    active_track_count = 0;
    master_position = seq_walk_events(song_step, master_position, play);
    song_step += 1;
    if (active_track_count != 0) row_counter = 0;
  }
  // A pattern track may start patterns itself, which rewrites the list: the
  // count is read again after every track.
  for (int32_t i = 0; i < active_track_count; ++i) {
    active_tracks[i] = seq_walk_events(row_counter, active_tracks[i], play);
  }
  // Once the song has ended the count only grows; let it wrap, as a 32-bit
  // register would, rather than overflow.
  row_counter = static_cast<int32_t>(static_cast<uint32_t>(row_counter) + 1u);
}

}  // namespace

const uint8_t* sequencer_run_events(int32_t row, const uint8_t* position) {
  return seq_walk_events(row, position, true);
}

void sequencer_save(SequencerState* state) {
  state->row_countdown = row_countdown;
  state->row_counter = row_counter;
  state->song_step = song_step;
  state->master_position = master_position;
  state->master_start = master_start;
  for (int32_t i = 0; i < max_active_tracks; ++i) state->active_tracks[i] = active_tracks[i];
  state->active_track_count = active_track_count;
  state->pattern_table = pattern_table_ref;
  state->pattern_table_size = pattern_table_size;
  state->track_data_end = track_data_end;
}

void sequencer_load(const SequencerState* state) {
  row_countdown = state->row_countdown;
  row_counter = state->row_counter;
  song_step = state->song_step;
  master_position = state->master_position;
  master_start = state->master_start;
  for (int32_t i = 0; i < max_active_tracks; ++i) active_tracks[i] = state->active_tracks[i];
  active_track_count = state->active_track_count;
  pattern_table_ref = state->pattern_table;
  pattern_table_size = state->pattern_table_size;
  track_data_end = state->track_data_end;
}

void sequencer_skip_rows(int64_t rows) {
  for (int64_t r = 0; r < rows; ++r) {
    // Past the end nothing moves but the row count, which only grows: the
    // rest of the walk is that count.
    if (static_cast<uint32_t>(row_counter) > static_cast<uint32_t>(rows_per_pattern)) {
      row_counter = static_cast<int32_t>(static_cast<uint32_t>(row_counter) + static_cast<uint32_t>(rows - r));
      return;
    }
    seq_boundary(false);
  }
}

void sequencer_row_boundary() { seq_boundary(true); }

void sequencer_row_boundary_to(SequencerEventSink sink, void* context) {
  seq_sink = sink;
  seq_sink_context = context;
  seq_boundary(true);
  seq_sink = nullptr;
  seq_sink_context = nullptr;
}

void sequencer_run_event(const uint8_t* event) {
  const uint8_t status = event[1];
  const SongPayload kind = song_event_payload(status);
  if (kind == song_payload_row || (status >> 4) == 0xF) return;
  seq_run_event(status, event + 2);
}

size_t render_audio_block(int16_t* out, int32_t len) {
  if (len < 0) return 0;
  // Longer blocks are rendered as consecutive parts of at most
  // max_block_bytes, so no row is ever longer than the scratch can hold and
  // the song keeps its timing.
  int16_t* part_out = out;
  int32_t left = len;
  do {
    const int32_t part = left < max_block_bytes ? left : max_block_bytes;
    seq_render_part(part_out, part);
    part_out += part / 2;
    left -= part;
  } while (left > 0);
  return seq_dump_block(out, len);
}

bool sequencer_song_ended() {
  // After a master step that started no pattern the row count only grows, so
  // no master step comes again.
  if (static_cast<uint32_t>(row_counter) > static_cast<uint32_t>(rows_per_pattern)) return true;
  if (row_counter != rows_per_pattern) return false;
  // The next boundary is a master step: the song goes on only if it starts a
  // pattern. Walk its events as sequencer_run_events would, running none.
  const uint8_t* position = master_position;
  if (position == nullptr || track_data_end == nullptr) return true;
  for (int32_t length; (length = seq_event_for_row(position, song_step)) != 0; position += length) {
    const uint8_t status = position[1];
    if (song_event_payload(status) != song_payload_row && (status >> 4) == 0xF &&
        position[2] < pattern_table_size) {
      return false;
    }
  }
  return true;
}

bool sequencer_loop_song(int32_t len) {
  if (!(row_countdown < len / 2 && sequencer_song_ended())) return false;
  sequencer_restart_song();
  return true;
}
