#include "session/session.h"

#include <cstdio>
#include <cstring>

#include "song/song.h"
#include "synth/sequencer.h"
#include "synth/setup.h"
#include "synth/snapshot.h"
#include "synth/trace.h"

namespace {

constexpr int32_t no_song = -2;
constexpr int32_t builtin_song = -1;  // else a slot of session_songs
constexpr int32_t boundary_memory = 4;

// A row boundary that was run: on which frame handed out, and where the song
// stood after it.
struct SessionBoundary {
  int64_t frame;
  int32_t step;
  int32_t row;
  int32_t ended;
};

struct SessionCheckpoint {
  int32_t saved;
  int64_t frame;      // of the render from the top; a block start
  int64_t pass_rows;
  SynthSnapshot synth;
};

struct MusicSession {
  SessionSettings settings;
  int32_t synth_ready;
  int32_t song;      // builtin_song or a slot
  int32_t pending;   // no_song, builtin_song or a slot
  int32_t paused;
  int32_t loop_on;
  int32_t loop_first;
  int32_t loop_last;
  // The block being handed out.
  int16_t block[max_block_bytes / 2];
  int32_t block_frames;
  int32_t block_next;
  int64_t frames_out;      // frames handed out
  int64_t rendered_out;    // frames of the blocks rendered for handing out
  int64_t pass_rows;       // row boundaries since the song's top (its last start)
  // Whether the synthesizer is where a render from the top would have it at
  // timeline_frame: true from a start or a seek until a replace or a jump.
  int32_t pure;
  int64_t timeline_frame;  // of the next block, while pure
  SessionBoundary boundaries[boundary_memory];
  int32_t boundary_count;
  SessionTap taps[session_max_taps];
  void* tap_contexts[session_max_taps];
  int32_t tap_count;
};

MusicSession session;
SongFile session_songs[2];
SessionCheckpoint session_checkpoints[session_checkpoint_count];

void session_point_sequencer(int32_t song) {
  if (song == builtin_song) {
    sequencer_use_song(pattern_table, song_pattern_count, master_track, song_bytes + song_bytes_size);
  } else {
    session_use_song_file(&session_songs[song]);
  }
}

// A slot for a song coming in: never the one in play.
int32_t session_free_slot() { return session.song == 0 ? 1 : 0; }

void session_copy_song(int32_t slot, const SongFile* song) {
  // The record points into its own bytes: it is checked into place anew.
  const bool copied = song_file_parse(&session_songs[slot], song->bytes, static_cast<size_t>(song->size), "song");
  static_cast<void>(copied);  // a song that was checked once passes again
}

void session_forget_checkpoints() {
  for (SessionCheckpoint& checkpoint : session_checkpoints) checkpoint.saved = 0;
}

void session_remember_boundary(int64_t frame) {
  if (session.boundary_count == boundary_memory) {
    std::memmove(session.boundaries, session.boundaries + 1, sizeof(SessionBoundary) * (boundary_memory - 1));
    session.boundary_count -= 1;
  }
  SessionBoundary& b = session.boundaries[session.boundary_count++];
  b.frame = frame;
  b.ended = static_cast<uint32_t>(row_counter) > static_cast<uint32_t>(rows_per_pattern) ? 1 : 0;
  b.step = song_step - 1;
  b.row = b.ended ? rows_per_pattern - 1 : row_counter - 1;
}

// The sequencer at the top of the song in use, then `rows` rows on, the row
// countdown kept: the tracks where playing those rows would have put them.
void session_walk_to(int64_t rows) {
  const int32_t countdown = row_countdown;
  sequencer_restart_song();
  sequencer_skip_rows(rows);
  row_countdown = countdown;
  session.pass_rows = rows;
}

void session_apply_replace() {
  session.song = session.pending;
  session.pending = no_song;
  session_point_sequencer(session.song);
  session_walk_to(session.pass_rows);
  session.pure = 0;
  session_forget_checkpoints();
}

void session_apply_loop() {
  const bool ended = static_cast<uint32_t>(row_counter) > static_cast<uint32_t>(rows_per_pattern);
  const bool step_due = row_counter == rows_per_pattern;
  if (!ended && !(step_due && (song_step < session.loop_first || song_step > session.loop_last))) return;
  session_walk_to(static_cast<int64_t>(session.loop_first) * rows_per_pattern);
  session.pure = 0;
}

void session_take_checkpoint() {
  const int64_t k = session.timeline_frame / session_checkpoint_frames;
  if (k >= session_checkpoint_count || session_checkpoints[k].saved) return;
  SessionCheckpoint& checkpoint = session_checkpoints[k];
  if (!synth_snapshot_save(&checkpoint.synth)) return;
  checkpoint.saved = 1;
  checkpoint.frame = session.timeline_frame;
  checkpoint.pass_rows = session.pass_rows;
}

// Renders the next block into session.block. live: one to hand out, with
// the replace, the step loop, the trace lines and the taps; otherwise one of
// a seek's way, which follows the render from the top only.
void session_render_block(bool live) {
  const int32_t bytes = session.settings.block_bytes;
  const int32_t values = bytes / 2;
  if (session.pure) session_take_checkpoint();
  bool boundary = row_countdown < values;
  if (live && boundary && session.pending != no_song) session_apply_replace();
  if (live && boundary && session.loop_on) session_apply_loop();
  if (session.settings.looping && sequencer_loop_song(bytes)) session.pass_rows = 0;
  boundary = row_countdown < values;
  const int32_t boundary_frame = row_countdown / 2;
  render_audio_block(session.block, bytes);
  session.block_frames = bytes / 4;
  session.block_next = 0;
  if (boundary) {
    session.pass_rows += 1;
    session_remember_boundary(session.rendered_out + boundary_frame);
  }
  session.rendered_out += session.block_frames;
  if (session.pure) session.timeline_frame += session.block_frames;
}

// The rows one pass of the song in use lasts (at most most_rows), walked from
// its top; the sequencer is left where the walk ended.
int64_t session_rows_from_top(int64_t most_rows) {
  sequencer_restart_song();
  int64_t rows = 0;
  while (rows < most_rows && !sequencer_song_ended()) {
    sequencer_skip_rows(1);
    rows += 1;
  }
  return rows;
}

void session_feed_taps(const int16_t* samples, int32_t bytes) {
  for (int32_t i = 0; i < session.tap_count; ++i) session.taps[i](samples, bytes, session.tap_contexts[i]);
}

}  // namespace

void session_use_song_file(const SongFile* song) {
  sequencer_use_song(song->patterns, song->pattern_count, song->track_data + song->master_offset,
                     song->track_data + song->track_bytes);
}

void session_start(const SessionSettings& settings, const SongFile* song) {
  session.settings = settings;
  const int32_t b = settings.block_bytes;
  if (b < 4 || b > max_block_bytes || b % 4 != 0) session.settings.block_bytes = session_block_bytes;
  synth_trace_set_sink(session.settings.trace, session.settings.trace_context);
  if (!session.synth_ready) {
    synth_setup_without_raw_dump();
    session.synth_ready = 1;
  }
  if (song != nullptr) {
    session.song = 0;
    session_copy_song(0, song);
  } else {
    session.song = builtin_song;
  }
  session_point_sequencer(session.song);
  synth_restart();
  session.pending = no_song;
  session.paused = 0;
  session.loop_on = 0;
  session.block_frames = 0;
  session.block_next = 0;
  session.frames_out = 0;
  session.rendered_out = 0;
  session.pass_rows = 0;
  session.pure = 1;
  session.timeline_frame = 0;
  session.boundary_count = 0;
  session.tap_count = 0;
  session_forget_checkpoints();
}

void session_render(int16_t* out, int32_t frames) {
  while (frames > 0) {
    if (session.paused) {
      std::memset(out, 0, sizeof(int16_t) * 2 * static_cast<size_t>(frames));
      return;
    }
    if (session.block_next == session.block_frames) {
      session_render_block(true);
      session_feed_taps(session.block, session.block_frames * 4);
    }
    int32_t n = session.block_frames - session.block_next;
    if (n > frames) n = frames;
    std::memcpy(out, session.block + 2 * session.block_next, sizeof(int16_t) * 2 * static_cast<size_t>(n));
    session.block_next += n;
    session.frames_out += n;
    out += 2 * n;
    frames -= n;
  }
}

void session_replace(const SongFile* song) {
  if (song == nullptr) {
    session.pending = builtin_song;
    return;
  }
  const int32_t slot = session_free_slot();
  session_copy_song(slot, song);
  session.pending = slot;
}

void session_seek(int32_t step, int32_t row) {
  if (step < 0) step = 0;
  if (row < 0) row = 0;
  session_seek_frame((static_cast<int64_t>(step) * rows_per_pattern + row) * session_row_frames);
}

void session_seek_frame(int64_t frame) {
  if (frame < 0) frame = 0;
  if (session.pending != no_song) {
    session.song = session.pending;
    session.pending = no_song;
    session_forget_checkpoints();
  }
  // From the last checkpoint at or before the frame, or from the top.
  const SessionCheckpoint* from = nullptr;
  for (const SessionCheckpoint& checkpoint : session_checkpoints) {
    if (checkpoint.saved && checkpoint.frame <= frame && (from == nullptr || checkpoint.frame > from->frame)) {
      from = &checkpoint;
    }
  }
  session_point_sequencer(session.song);
  if (from != nullptr) {
    synth_snapshot_load(&from->synth);
    session.timeline_frame = from->frame;
    session.pass_rows = from->pass_rows;
  } else {
    synth_restart();
    session.timeline_frame = 0;
    session.pass_rows = 0;
  }
  session.pure = 1;
  // The way there is rendered but not handed out: no trace lines, no taps.
  synth_trace_set_sink(nullptr, nullptr);
  const int64_t block_frames = session.settings.block_bytes / 4;
  session.boundary_count = 0;
  // Frame f of the render from the top is handed out as frame f + shift.
  const int64_t shift = session.frames_out - frame;
  int64_t block_start;
  do {
    block_start = session.timeline_frame;
    session.rendered_out = block_start + shift;
    session_render_block(false);
  } while (frame >= block_start + block_frames);
  synth_trace_set_sink(session.settings.trace, session.settings.trace_context);
  const int32_t offset = static_cast<int32_t>(frame - block_start);
  session.block_next = offset;
  session_feed_taps(session.block + 2 * offset, static_cast<int32_t>((block_frames - offset) * 4));
}

void session_loop(int32_t first_step, int32_t last_step) {
  if (first_step < 0) first_step = 0;
  if (last_step < first_step) last_step = first_step;
  session.loop_on = 1;
  session.loop_first = first_step;
  session.loop_last = last_step;
}

void session_loop_off() { session.loop_on = 0; }

void session_pause(int32_t paused) { session.paused = paused ? 1 : 0; }

bool session_add_tap(SessionTap tap, void* context) {
  if (session.tap_count == session_max_taps) return false;
  session.taps[session.tap_count] = tap;
  session.tap_contexts[session.tap_count] = context;
  session.tap_count += 1;
  return true;
}

void session_remove_tap(SessionTap tap, void* context) {
  for (int32_t i = 0; i < session.tap_count; ++i) {
    if (session.taps[i] != tap || session.tap_contexts[i] != context) continue;
    for (int32_t j = i + 1; j < session.tap_count; ++j) {
      session.taps[j - 1] = session.taps[j];
      session.tap_contexts[j - 1] = session.tap_contexts[j];
    }
    session.tap_count -= 1;
    return;
  }
}

SessionPosition session_position() {
  SessionPosition position{};
  position.step = -1;
  position.frames = session.frames_out;
  position.paused = session.paused;
  position.looping_steps = session.loop_on;
  // The last frame handed out is frames_out - 1: the latest boundary at or before it.
  for (int32_t i = session.boundary_count - 1; i >= 0; --i) {
    const SessionBoundary& b = session.boundaries[i];
    if (b.frame < session.frames_out) {
      position.step = b.step;
      position.row = b.row;
      position.ended = b.ended && !session.settings.looping;
      break;
    }
  }
  return position;
}

int64_t session_song_rows(int64_t most_rows) {
  SequencerState saved;
  sequencer_save(&saved);
  session_point_sequencer(session.song);
  const int64_t rows = session_rows_from_top(most_rows);
  sequencer_load(&saved);
  return rows;
}

const SongFile* session_song() { return session.song >= 0 ? &session_songs[session.song] : nullptr; }

void session_raw_dump_tap(const int16_t* block, int32_t bytes, void* context) {
  std::fwrite(block, 1, static_cast<size_t>(bytes), static_cast<FILE*>(context));
}

void session_clipping_tap(const int16_t* block, int32_t bytes, void* context) {
  auto* clipping = static_cast<SessionClipping*>(context);
  const int32_t values = bytes / 2;
  for (int32_t i = 0; i < values; ++i) {
    if (block[i] != 32767 && block[i] != -32768) continue;
    if (clipping->clipped_samples == 0) clipping->first_clipped_frame = clipping->frames + i / 2;
    clipping->clipped_samples += 1;
  }
  clipping->frames += values / 2;
}

SessionClipping session_measure_clipping(const SongFile* song, int64_t tail_frames) {
  static SynthSnapshot kept;
  static int16_t block[max_block_bytes / 2];  // the session's own block is still being handed out
  SessionClipping clipping{0, -1, 0};
  if (!session.synth_ready) {
    synth_setup_without_raw_dump();
    session.synth_ready = 1;
  }
  const bool saved = synth_snapshot_save(&kept);
  SynthTraceSink sink = nullptr;
  void* context = nullptr;
  synth_trace_get_sink(&sink, &context);
  synth_trace_set_sink(nullptr, nullptr);
  if (song != nullptr) {
    session_use_song_file(song);
  } else {
    session_point_sequencer(builtin_song);
  }
  const int64_t rows = session_rows_from_top(int64_t{256} * rows_per_pattern);
  synth_restart();
  const int32_t bytes = session.settings.block_bytes > 0 ? session.settings.block_bytes : session_block_bytes;
  const int64_t frames = rows * session_row_frames + tail_frames;
  while (clipping.frames < frames) {
    render_audio_block(block, bytes);
    session_clipping_tap(block, bytes, &clipping);
  }
  if (saved) synth_snapshot_load(&kept);
  synth_trace_set_sink(sink, context);
  return clipping;
}
