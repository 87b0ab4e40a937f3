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
#include "song/song_file.h"

namespace {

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
int32_t seq_event_for_row(const Sequencer& seq, const uint8_t* position, int32_t row) {
  const uint8_t* const end = seq.track_data_end;
  if (position >= end || *position != row || end - position < 2) return 0;
  const int32_t length = song_event_length(position[1]);
  return end - position < length ? 0 : length;
}

// Carries out one event of a class other than pattern start, whose payload
// is of `kind`. payload points at the byte behind the status byte; the
// caller has checked that the whole event lies within the track data.
void seq_run_event_of(Synth* synth, uint8_t status, SongPayload kind, const uint8_t* payload) {
  Synth& s = *synth;
  const float value = kind == song_payload_float ? song_read_float(payload) : 0.0f;
  const int8_t byte = kind == song_payload_byte ? static_cast<int8_t>(payload[0]) : 0;
  switch (status) {
    case 0x00: osc_set_frequency(synth, &s.voice_osc, &value); break;
    case 0x01: seq_set_envelope(&s.amp_envelope, &s.amp_envelope.peak_level, value); break;
    case 0x02: osc_set_table(synth, &s.voice_osc, byte); break;
    case 0x04: seq_set_envelope(&s.filter_envelope, &s.filter_envelope.peak_level, value); break;
    case 0x05: seq_set_envelope(&s.amp_envelope, &s.amp_envelope.attack_time, seq_time(value)); break;
    case 0x06: seq_set_envelope(&s.amp_envelope, &s.amp_envelope.decay_time, seq_time(value)); break;
    case 0x07: seq_set_envelope(&s.amp_envelope, &s.amp_envelope.sustain_level, value); break;
    case 0x08: seq_set_envelope(&s.amp_envelope, &s.amp_envelope.release_time, seq_time(value)); break;
    case 0x09: filter_set_cutoff(synth, &s.voice_filter, &value); break;
    case 0x0A: filter_set_resonance(synth, &s.voice_filter, &value); break;
    case 0x0B: filter_set_mode(&s.voice_filter, byte); break;
    case 0x0C: seq_set_envelope(&s.filter_envelope, &s.filter_envelope.attack_time, seq_time(value)); break;
    case 0x0D: seq_set_envelope(&s.filter_envelope, &s.filter_envelope.decay_time, seq_time(value)); break;
    case 0x0E: seq_set_envelope(&s.filter_envelope, &s.filter_envelope.sustain_level, value); break;
    case 0x0F: seq_set_envelope(&s.filter_envelope, &s.filter_envelope.release_time, seq_time(value)); break;
    case 0x30: s.dry_level = value; break;
    case 0x31: s.wet_level = value; break;
    case 0x79: filter_set_cutoff(synth, &s.aux_filter, &value); break;
    case 0x7A: filter_set_resonance(synth, &s.aux_filter, &value); break;
    case 0x7B: filter_set_mode(&s.aux_filter, byte); break;
    default:
      // A drum trigger; sampler_trigger ignores a slot that has no sample.
      if (song_event_is_drum(status)) sampler_trigger(&s.sampler, song_drum_slot(status));
      break;
  }
}

void seq_run_event(Synth* synth, uint8_t status, const uint8_t* payload) {
  seq_run_event_of(synth, status, song_event_payload(status), payload);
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
void seq_clear_scratch(float* scratch, int32_t n) {
  if (synth_form == synth_form_plain) {
    std::memset(scratch, 0, sizeof(float) * scratch_floats);
  } else {
    std::memset(scratch, 0, sizeof(float) * static_cast<size_t>(seq_scratch_used(n)));
  }
}

// Renders one part of a block, of at most max_block_bytes, into out, `at`
// values into the block: the row boundaries that fall inside it run where
// they fall (through the hook when there is one).
void seq_render_part(Synth* synth, int16_t* out, int32_t len, int32_t at, SequencerBoundaryHook hook,
                     void* context) {
  const int32_t n = len / 2;
  float* const scratch = synth->scratch;
  int32_t& row_countdown = synth->sequencer.row_countdown;
  seq_clear_scratch(scratch, n);
  float* cursor = scratch;
  int32_t remaining = n;
  while (row_countdown < remaining) {
    const int32_t before = row_countdown;
    if (before != 0) {
      synth_process(synth, reinterpret_cast<StereoFrame*>(cursor), before);
      cursor += before;
      remaining -= before;
    }
    if (hook != nullptr) {
      hook(synth, at + n - remaining, context);
    } else {
      sequencer_row_boundary(synth);
    }
    // A hook may have put another song in place, with rows of its own length.
    const Sequencer& seq = synth->sequencer;
    row_countdown = seq.exact_rows ? seq.row_values : seq.row_values - (n - remaining);
  }
  row_countdown -= remaining;
  synth_process(synth, reinterpret_cast<StereoFrame*>(cursor), remaining);
  // synth_process has clamped every value to the 16-bit range.
  convert_to_16bit(scratch, out, n);
}

// Appends a whole block, every one of its len bytes, to the raw dump.
size_t seq_dump_block(Synth* synth, const int16_t* out, int32_t len) {
  if (synth->raw_dump_file == nullptr) return 0;
  return std::fwrite(out, 1, static_cast<size_t>(len), synth->raw_dump_file);
}

}  // namespace

void sequencer_use_song(Sequencer* sequencer, const uint8_t* const* patterns, int32_t pattern_count,
                        const uint8_t* master, const uint8_t* end) {
  sequencer->pattern_table_ref = patterns;
  sequencer->pattern_table_size = pattern_count;
  sequencer->master_position = master;
  sequencer->master_start = master;
  sequencer->track_data_end = end;
}

void sequencer_use_song_file(Sequencer* sequencer, const SongFile* song) {
  if (song == nullptr) {
    sequencer_use_song(sequencer, pattern_table, song_pattern_count, master_track, song_bytes + song_bytes_size);
  } else {
    sequencer_use_song(sequencer, song->patterns, song->pattern_count, song->track_data + song->master_offset,
                       song->track_data + song->track_bytes);
  }
  sequencer->row_values = 2 * song_file_row_frames(song);
  sequencer->exact_rows = song != nullptr && song->tempo != 0.0f ? 1 : 0;
}

void sequencer_restart_song(Sequencer* sequencer) {
  sequencer->row_countdown = 0;
  sequencer->row_counter = rows_per_pattern;
  sequencer->song_step = 0;
  for (const uint8_t*& track : sequencer->active_tracks) track = nullptr;
  sequencer->active_track_count = 0;
  sequencer->master_position = sequencer->master_start;
}

namespace {

// Where the events of a row boundary go: run on the synth, handed to a sink,
// or (neither) only walked, carrying out the pattern starts alone.
struct SeqPlay {
  Synth* synth;
  SequencerEventSink sink;
  void* context;
};

// One track's events for one row, as sequencer_run_events describes.
const uint8_t* seq_walk_events(Sequencer& seq, const SeqPlay& play, int32_t row, const uint8_t* position) {
  int32_t started = 0;
  if (position != nullptr && seq.track_data_end != nullptr) {
    for (int32_t length; (length = seq_event_for_row(seq, position, row)) != 0; position += length) {
      const uint8_t status = position[1];
      // A row-only event consumes its row byte; the status is the next row byte.
      if (song_event_payload(status) == song_payload_row) continue;
      if (song_event_is_pattern_start(status)) {
        // A pattern start. A number with no table entry, or an eleventh start
        // in one call, consumes its bytes and starts nothing.
        const int32_t number = position[2];
        if (number < seq.pattern_table_size && started < max_active_tracks) {
          seq.active_tracks[started] = seq.pattern_table_ref[number];
          started += 1;
        }
      } else if (play.sink != nullptr) {
        play.sink(position, play.context);
      } else if (play.synth != nullptr) {
        seq_run_event(play.synth, status, position + 2);
      }
    }
  }
  if (started != 0) seq.active_track_count = started;
  return position;
}

// What happens at a row boundary, with the events played, handed on or only walked.
void seq_boundary(Sequencer& seq, const SeqPlay& play) {
  if (seq.row_counter == rows_per_pattern) {
    seq.active_track_count = 0;
    seq.master_position = seq_walk_events(seq, play, seq.song_step, seq.master_position);
    seq.song_step += 1;
    if (seq.active_track_count != 0) seq.row_counter = 0;
  }
  // A pattern track may start patterns itself, which rewrites the list: the
  // count is read again after every track.
  for (int32_t i = 0; i < seq.active_track_count; ++i) {
    seq.active_tracks[i] = seq_walk_events(seq, play, seq.row_counter, seq.active_tracks[i]);
  }
  // Once the song has ended the count only grows; let it wrap, as a 32-bit
  // register would, rather than overflow.
  seq.row_counter = static_cast<int32_t>(static_cast<uint32_t>(seq.row_counter) + 1u);
}

}  // namespace

const uint8_t* sequencer_run_events(Synth* synth, int32_t row, const uint8_t* position) {
  return seq_walk_events(synth->sequencer, SeqPlay{synth, nullptr, nullptr}, row, position);
}

void sequencer_skip_rows(Sequencer* sequencer, int64_t rows) {
  Sequencer& seq = *sequencer;
  for (int64_t r = 0; r < rows; ++r) {
    // Past the end nothing moves but the row count, which only grows: the
    // rest of the walk is that count.
    if (static_cast<uint32_t>(seq.row_counter) > static_cast<uint32_t>(rows_per_pattern)) {
      seq.row_counter =
          static_cast<int32_t>(static_cast<uint32_t>(seq.row_counter) + static_cast<uint32_t>(rows - r));
      return;
    }
    seq_boundary(seq, SeqPlay{nullptr, nullptr, nullptr});
  }
}

void sequencer_row_boundary(Synth* synth) { seq_boundary(synth->sequencer, SeqPlay{synth, nullptr, nullptr}); }

void sequencer_row_boundary_to(Sequencer* sequencer, SequencerEventSink sink, void* context) {
  // A null sink still walks: the events go nowhere.
  seq_boundary(*sequencer, SeqPlay{nullptr, sink, context});
}

void sequencer_run_event(Synth* synth, const uint8_t* event) {
  const uint8_t status = event[1];
  const SongPayload kind = song_event_payload(status);
  if (kind == song_payload_row || song_event_is_pattern_start(status)) return;
  seq_run_event_of(synth, status, kind, event + 2);
}

size_t render_audio_block(Synth* synth, int16_t* out, int32_t len) {
  return render_audio_block_with(synth, out, len, nullptr, nullptr);
}

size_t render_audio_block_with(Synth* synth, int16_t* out, int32_t len, SequencerBoundaryHook boundary,
                               void* context) {
  if (len < 0) return 0;
  if (synth->scratch == nullptr) {
    std::memset(out, 0, static_cast<size_t>(len / 2) * sizeof(int16_t));
    return seq_dump_block(synth, out, len);
  }
  // Longer blocks are rendered as consecutive parts of at most
  // max_block_bytes, which the scratch holds; the song keeps its timing.
  int16_t* part_out = out;
  int32_t left = len;
  do {
    const int32_t part = left < max_block_bytes ? left : max_block_bytes;
    seq_render_part(synth, part_out, part, static_cast<int32_t>(part_out - out), boundary, context);
    part_out += part / 2;
    left -= part;
  } while (left > 0);
  return seq_dump_block(synth, out, len);
}

bool sequencer_song_ended(const Sequencer* sequencer) {
  const Sequencer& seq = *sequencer;
  // After a master step that started no pattern the row count only grows, so
  // no master step comes again.
  if (static_cast<uint32_t>(seq.row_counter) > static_cast<uint32_t>(rows_per_pattern)) return true;
  if (seq.row_counter != rows_per_pattern) return false;
  // The next boundary is a master step: the song goes on only if it starts a
  // pattern. Walk its events as sequencer_run_events would, running none.
  const uint8_t* position = seq.master_position;
  if (position == nullptr || seq.track_data_end == nullptr) return true;
  for (int32_t length; (length = seq_event_for_row(seq, position, seq.song_step)) != 0; position += length) {
    const uint8_t status = position[1];
    if (song_event_payload(status) != song_payload_row && song_event_is_pattern_start(status) &&
        position[2] < seq.pattern_table_size) {
      return false;
    }
  }
  return true;
}

bool sequencer_loop_song(Sequencer* sequencer, int32_t len) {
  if (!(sequencer->row_countdown < len / 2 && sequencer_song_ended(sequencer))) return false;
  sequencer_restart_song(sequencer);
  return true;
}
