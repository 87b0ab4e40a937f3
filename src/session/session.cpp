#include "session/session.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/heap.h"
#include "song/song.h"
#include "synth/filter.h"
#include "synth/sequencer.h"
#include "synth/setup.h"
#include "synth/snapshot.h"
#include "synth/trace.h"

namespace {

constexpr int32_t no_song = -2;
constexpr int32_t builtin_song = -1;  // else a slot of the session's songs
// Row boundaries remembered for session_position: a block holds at most four
// (rows of at least 2205 frames, blocks of at most 7000), and the one before it
// may still be playing.
constexpr int32_t boundary_memory = 8;

// A row boundary that was run: on which frame handed out, and where the song
// stood after it.
struct SessionBoundary {
  int64_t frame;
  int64_t pass_row;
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

}  // namespace

struct Session {
  SessionSettings settings;
  Synth synth;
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
  int32_t seeking;         // 1 while a seek's way is not yet rendered
  int32_t sought;          // 1 from a seek's end until a frame of its place is handed out
  int64_t seek_frame;      // its frame of the render from the top
  int64_t seek_shift;      // frame f of that render is handed out as f + seek_shift
  SessionBoundary boundaries[boundary_memory];
  int32_t boundary_count;
  SessionTap taps[session_max_taps];
  void* tap_contexts[session_max_taps];
  int32_t tap_count;
  SongFile songs[2];
  SessionCheckpoint checkpoints[session_checkpoint_count];
};

namespace {

// The song in a slot, or null for the built-in one.
const SongFile* session_slot_song(const Session* s, int32_t slot) {
  return slot == builtin_song ? nullptr : &s->songs[slot];
}

void session_point_sequencer(Session* s, int32_t song) {
  sequencer_use_song_file(&s->synth.sequencer, session_slot_song(s, song));
}

// A slot for a song coming in: never the one in play.
int32_t session_free_slot(const Session* s) { return s->song == 0 ? 1 : 0; }

void session_copy_song(Session* s, int32_t slot, const SongFile* song) {
  // The record points into its own bytes: it is checked into place anew.
  const bool copied = song_file_parse(&s->songs[slot], song->bytes.data(), static_cast<size_t>(song->size), "song");
  static_cast<void>(copied);  // a song that was checked once passes again
}

// The checkpoints lie session_checkpoint_steps master steps apart in the
// song in play, so that they cover the same steps whatever its tempo.
int64_t session_checkpoint_frames(const Session* s) {
  return static_cast<int64_t>(session_checkpoint_steps) * rows_per_pattern *
         song_file_row_frames(session_slot_song(s, s->song));
}

void session_forget_checkpoints(Session* s) {
  for (SessionCheckpoint& checkpoint : s->checkpoints) checkpoint.saved = 0;
}

void session_remember_boundary(Session* s, int64_t frame) {
  const Sequencer& seq = s->synth.sequencer;
  if (s->boundary_count == boundary_memory) {
    std::memmove(s->boundaries, s->boundaries + 1, sizeof(SessionBoundary) * (boundary_memory - 1));
    s->boundary_count -= 1;
  }
  SessionBoundary& b = s->boundaries[s->boundary_count++];
  b.frame = frame;
  b.pass_row = s->pass_rows - 1;
  b.ended = static_cast<uint32_t>(seq.row_counter) > static_cast<uint32_t>(rows_per_pattern) ? 1 : 0;
  b.step = seq.song_step - 1;
  b.row = b.ended ? rows_per_pattern - 1 : seq.row_counter - 1;
}

// The sequencer at the top of the song in use, then `rows` rows on, the row
// countdown kept: the tracks where playing those rows would have put them.
void session_walk_to(Session* s, int64_t rows) {
  Sequencer& seq = s->synth.sequencer;
  const int32_t countdown = seq.row_countdown;
  sequencer_restart_song(&seq);
  sequencer_skip_rows(&seq, rows);
  seq.row_countdown = countdown;
  s->pass_rows = rows;
}

void session_apply_replace(Session* s) {
  s->song = s->pending;
  s->pending = no_song;
  session_point_sequencer(s, s->song);
  session_walk_to(s, s->pass_rows);
  s->pure = 0;
  session_forget_checkpoints(s);
}

void session_apply_loop(Session* s) {
  const Sequencer& seq = s->synth.sequencer;
  const bool ended = static_cast<uint32_t>(seq.row_counter) > static_cast<uint32_t>(rows_per_pattern);
  const bool step_due = seq.row_counter == rows_per_pattern;
  if (!ended && !(step_due && (seq.song_step < s->loop_first || seq.song_step > s->loop_last))) return;
  session_walk_to(s, static_cast<int64_t>(s->loop_first) * rows_per_pattern);
  s->pure = 0;
}

void session_take_checkpoint(Session* s) {
  const int64_t k = s->timeline_frame / session_checkpoint_frames(s);
  if (k >= session_checkpoint_count || s->checkpoints[k].saved) return;
  SessionCheckpoint& checkpoint = s->checkpoints[k];
  if (!synth_snapshot_save(&s->synth, &checkpoint.synth)) return;
  checkpoint.saved = 1;
  checkpoint.frame = s->timeline_frame;
  checkpoint.pass_rows = s->pass_rows;
}

// A row boundary of a block being rendered, where it falls (value values
// into the block): a pending replace and the step loop take effect there
// (only in blocks handed out), the song starts again from its top where it
// has played out and the session loops, then the boundary runs and is
// remembered.
struct SessionBlock {
  Session* session;
  bool live;  // a block to hand out
};

void session_at_boundary(Synth* synth, int32_t value, void* context) {
  const auto* block = static_cast<const SessionBlock*>(context);
  Session* s = block->session;
  Sequencer& seq = synth->sequencer;
  if (block->live && s->pending != no_song) session_apply_replace(s);
  if (block->live && s->loop_on) session_apply_loop(s);
  if (s->settings.looping && sequencer_song_ended(&seq)) {
    sequencer_restart_song(&seq);
    s->pass_rows = 0;
  }
  sequencer_row_boundary(synth);
  s->pass_rows += 1;
  session_remember_boundary(s, s->rendered_out + value / 2);
}

// Renders the next block into s->block. live: one to hand out, with the
// replace, the step loop, the trace lines and the taps; otherwise one of a
// seek's way, which follows the render from the top only.
void session_render_block(Session* s, bool live) {
  const int32_t bytes = s->settings.block_bytes;
  if (s->pure) session_take_checkpoint(s);
  SessionBlock block{s, live};
  render_audio_block_with(&s->synth, s->block, bytes, session_at_boundary, &block);
  s->block_frames = bytes / 4;
  s->block_next = 0;
  s->rendered_out += s->block_frames;
  if (s->pure) s->timeline_frame += s->block_frames;
}

// The rows one pass of the song a sequencer reads lasts (at most most_rows),
// walked from its top on the sequencer, which is left where the walk ended.
int64_t session_rows_from_top(Sequencer* seq, int64_t most_rows) {
  sequencer_restart_song(seq);
  int64_t rows = 0;
  while (rows < most_rows && !sequencer_song_ended(seq)) {
    sequencer_skip_rows(seq, 1);
    rows += 1;
  }
  return rows;
}

void session_feed_taps(Session* s, const int16_t* samples, int32_t bytes) {
  for (int32_t i = 0; i < s->tap_count; ++i) s->taps[i](samples, bytes, s->tap_contexts[i]);
}

}  // namespace

Session* session_create() {
  void* memory = heap_alloc(sizeof(Session));
  if (memory == nullptr) return nullptr;
  std::memset(memory, 0, sizeof(Session));
  return new (memory) Session;
}

void session_destroy(Session* session) {
  if (session == nullptr) return;
  if (session->synth_ready) synth_release(&session->synth);
  session->~Session();
  heap_free(session);
}

void session_start(Session* s, const SessionSettings& settings, const SongFile* song) {
  s->settings = settings;
  const int32_t b = settings.block_bytes;
  if (b < 4 || b > max_block_bytes || b % 4 != 0) s->settings.block_bytes = session_block_bytes;
  if (!s->synth_ready) {
    synth_setup_without_raw_dump(&s->synth);
    s->synth_ready = 1;
  }
  synth_trace_set_sink(&s->synth, s->settings.trace, s->settings.trace_context);
  if (song != nullptr) {
    s->song = 0;
    session_copy_song(s, 0, song);
  } else {
    s->song = builtin_song;
  }
  session_point_sequencer(s, s->song);
  synth_restart(&s->synth);
  s->pending = no_song;
  s->paused = 0;
  s->loop_on = 0;
  s->block_frames = 0;
  s->block_next = 0;
  s->frames_out = 0;
  s->rendered_out = 0;
  s->pass_rows = 0;
  s->pure = 1;
  s->timeline_frame = 0;
  s->boundary_count = 0;
  s->tap_count = 0;
  s->seeking = 0;
  s->sought = 0;
  session_forget_checkpoints(s);
}

void session_render(Session* s, int16_t* out, int32_t frames) {
  if (s->seeking) session_seek_advance(s, INT64_MAX);
  while (frames > 0) {
    if (s->paused) {
      std::memset(out, 0, sizeof(int16_t) * 2 * static_cast<size_t>(frames));
      return;
    }
    if (s->block_next == s->block_frames) {
      session_render_block(s, true);
      session_feed_taps(s, s->block, s->block_frames * 4);
    }
    int32_t n = s->block_frames - s->block_next;
    if (n > frames) n = frames;
    std::memcpy(out, s->block + 2 * s->block_next, sizeof(int16_t) * 2 * static_cast<size_t>(n));
    s->block_next += n;
    s->frames_out += n;
    if (n > 0) s->sought = 0;
    out += 2 * n;
    frames -= n;
  }
}

void session_replace(Session* s, const SongFile* song) {
  if (song == nullptr) {
    s->pending = builtin_song;
    return;
  }
  const int32_t slot = session_free_slot(s);
  session_copy_song(s, slot, song);
  s->pending = slot;
}

void session_seek(Session* s, int32_t step, int32_t row) {
  if (step < 0) step = 0;
  if (row < 0) row = 0;
  // In the song the seek plays: a pending one takes over at the seek.
  const int32_t song = s->pending != no_song ? s->pending : s->song;
  const int64_t row_frames = song_file_row_frames(session_slot_song(s, song));
  session_seek_frame(s, (static_cast<int64_t>(step) * rows_per_pattern + row) * row_frames);
}

void session_seek_frame(Session* s, int64_t frame) {
  if (frame < 0) frame = 0;
  if (s->pending != no_song) {
    s->song = s->pending;
    s->pending = no_song;
    session_forget_checkpoints(s);
  }
  // From the last checkpoint at or before the frame, or from the top.
  const SessionCheckpoint* from = nullptr;
  for (const SessionCheckpoint& checkpoint : s->checkpoints) {
    if (checkpoint.saved && checkpoint.frame <= frame && (from == nullptr || checkpoint.frame > from->frame)) {
      from = &checkpoint;
    }
  }
  session_point_sequencer(s, s->song);
  if (from != nullptr) {
    synth_snapshot_load(&s->synth, &from->synth);
    s->timeline_frame = from->frame;
    s->pass_rows = from->pass_rows;
  } else {
    synth_restart(&s->synth);
    s->timeline_frame = 0;
    s->pass_rows = 0;
  }
  s->pure = 1;
  // The way there is rendered but not handed out: no trace lines, no taps.
  synth_trace_set_sink(&s->synth, nullptr, nullptr);
  s->boundary_count = 0;
  s->seeking = 1;
  s->sought = 0;
  s->seek_frame = frame;
  s->seek_shift = s->frames_out - frame;
  if (!s->settings.seek_in_pieces) session_seek_advance(s, INT64_MAX);
}

int64_t session_seek_advance(Session* s, int64_t most_blocks) {
  const int64_t block_frames = s->settings.block_bytes / 4;
  int64_t rendered = 0;
  while (s->seeking && rendered < most_blocks) {
    const int64_t block_start = s->timeline_frame;
    s->rendered_out = block_start + s->seek_shift;
    session_render_block(s, false);
    rendered += 1;
    if (s->seek_frame < block_start + block_frames) {
      s->seeking = 0;
      s->sought = 1;
      synth_trace_set_sink(&s->synth, s->settings.trace, s->settings.trace_context);
      const int32_t offset = static_cast<int32_t>(s->seek_frame - block_start);
      s->block_next = offset;
      session_feed_taps(s, s->block + 2 * offset, static_cast<int32_t>((block_frames - offset) * 4));
    }
  }
  return rendered;
}

int32_t session_seeking(const Session* s) { return s->seeking; }

void session_loop(Session* s, int32_t first_step, int32_t last_step) {
  if (first_step < 0) first_step = 0;
  if (last_step < first_step) last_step = first_step;
  s->loop_on = 1;
  s->loop_first = first_step;
  s->loop_last = last_step;
}

void session_loop_off(Session* s) { s->loop_on = 0; }

void session_pause(Session* s, int32_t paused) { s->paused = paused ? 1 : 0; }

bool session_add_tap(Session* s, SessionTap tap, void* context) {
  if (s->tap_count == session_max_taps) return false;
  s->taps[s->tap_count] = tap;
  s->tap_contexts[s->tap_count] = context;
  s->tap_count += 1;
  return true;
}

void session_remove_tap(Session* s, SessionTap tap, void* context) {
  for (int32_t i = 0; i < s->tap_count; ++i) {
    if (s->taps[i] != tap || s->tap_contexts[i] != context) continue;
    for (int32_t j = i + 1; j < s->tap_count; ++j) {
      s->taps[j - 1] = s->taps[j];
      s->tap_contexts[j - 1] = s->tap_contexts[j];
    }
    s->tap_count -= 1;
    return;
  }
}

SessionPosition session_position(const Session* s) {
  SessionPosition position{};
  position.step = -1;
  position.pass_row = -1;
  position.frames = s->frames_out;
  position.paused = s->paused;
  position.looping_steps = s->loop_on;
  // The last frame handed out is frames_out - 1: the latest boundary at or
  // before it. Right after a seek it is the first of the sought place, which
  // is handed out next: a row sought begins there.
  const int64_t last = s->sought ? s->frames_out : s->frames_out - 1;
  for (int32_t i = s->boundary_count - 1; i >= 0; --i) {
    const SessionBoundary& b = s->boundaries[i];
    if (b.frame <= last) {
      position.step = b.step;
      position.row = b.row;
      position.row_frame = b.frame;
      position.pass_row = b.pass_row;
      position.ended = b.ended && !s->settings.looping;
      break;
    }
  }
  return position;
}

int64_t song_pass_rows(const SongFile* song, int64_t most_rows) {
  Sequencer walk{};
  sequencer_use_song_file(&walk, song);
  return session_rows_from_top(&walk, most_rows);
}

int64_t session_song_rows(const Session* s, int64_t most_rows) {
  return song_pass_rows(session_slot_song(s, s->song), most_rows);
}

const SongFile* session_song(const Session* s) { return session_slot_song(s, s->song); }

const Synth* session_synth(const Session* s) { return &s->synth; }

void session_raw_dump_tap(const int16_t* block, int32_t bytes, void* context) {
  std::fwrite(block, 1, static_cast<size_t>(bytes), static_cast<FILE*>(context));
}

void session_clipping_tap(const int16_t* block, int32_t bytes, void* context) {
  auto* clipping = static_cast<SessionClipping*>(context);
  const int32_t values = bytes / 2;
  // Counted without a branch per value (the compiler vectorizes this loop);
  // the block is searched for its first full-scale value only when it holds
  // the song's first.
  int32_t found = 0;
  for (int32_t i = 0; i < values; ++i) found += static_cast<int32_t>((block[i] == 32767) | (block[i] == -32768));
  if (found != 0 && clipping->clipped_samples == 0) {
    int32_t i = 0;
    while (block[i] != 32767 && block[i] != -32768) ++i;
    clipping->first_clipped_frame = clipping->frames + i / 2;
  }
  clipping->clipped_samples += found;
  clipping->frames += values / 2;
}

namespace {

// The filter settings a walk of the song has run so far (SessionFilterRunaway).
struct SessionFilterWalk {
  SessionFilterRunaway* runaway;
  const uint8_t* track_data;  // null for the built-in song
};

void session_note_filter_setting(const uint8_t* event, void* context) {
  auto* walk = static_cast<SessionFilterWalk*>(context);
  const uint8_t status = event[1];
  const int32_t which = status == 0x09 ? 0 : status == 0x0A ? 1 : status == 0x04 ? 2 : -1;
  if (which < 0) return;
  walk->runaway->value[which] = song_read_float(event + 2);
  walk->runaway->offset[which] = walk->track_data != nullptr ? static_cast<int32_t>(event - walk->track_data) : -1;
  walk->runaway->last = which;
}

// The settings in force after the row boundaries that fall within the first
// `frames` frames from the song's top.
void session_find_filter_settings(const SongFile* song, int64_t frames, SessionFilterRunaway* runaway) {
  Sequencer walk{};
  sequencer_use_song_file(&walk, song);
  sequencer_restart_song(&walk);
  SessionFilterWalk context{runaway, song != nullptr ? song->track_data : nullptr};
  const int64_t row_frames = song_file_row_frames(song);
  const int64_t boundaries = frames > 0 ? (frames - 1) / row_frames + 1 : 0;
  for (int64_t b = 0; b < boundaries; ++b) sequencer_row_boundary_to(&walk, session_note_filter_setting, &context);
}

// The rows a block of the clipping render begins: entry 0 is the one playing
// before it, 1..count those whose boundaries fall inside it.
struct SessionClippingRows {
  int64_t first;  // the block's first frame
  int32_t count;
  int64_t frame[boundary_memory + 1];
  int32_t step[boundary_memory + 1];
  int32_t row[boundary_memory + 1];
};

void session_clipping_boundary(Synth* synth, int32_t value, void* context) {
  auto* rows = static_cast<SessionClippingRows*>(context);
  sequencer_row_boundary(synth);
  if (rows->count == boundary_memory) return;
  rows->count += 1;
  rows->frame[rows->count] = rows->first + value / 2;
  rows->step[rows->count] = synth->sequencer.song_step - 1;
  rows->row[rows->count] = synth->sequencer.row_counter - 1;
}

}  // namespace

SessionClipping session_measure_clipping(const SongFile* song, int64_t tail_frames, int32_t block_bytes,
                                         SessionFilterRunaway* runaway) {
  SessionClipping clipping{0, -1, 0};
  if (runaway != nullptr) *runaway = SessionFilterRunaway{-1, {0.0f, 0.0f, 0.0f}, {-1, -1, -1}, -1};
  if (block_bytes < 4 || block_bytes > max_block_bytes || block_bytes % 4 != 0) block_bytes = session_block_bytes;
  Synth synth{};
  synth_setup_without_raw_dump(&synth);
  synth_trace_set_sink(&synth, nullptr, nullptr);
  sequencer_use_song_file(&synth.sequencer, song);
  const int64_t rows = song_pass_rows(song, int64_t{256} * rows_per_pattern);
  synth_restart(&synth);
  int16_t block[max_block_bytes / 2];
  const int64_t frames = rows * song_file_row_frames(song) + tail_frames;
  SessionClippingRows block_rows;
  while (clipping.frames < frames) {
    // The row the sequencer counted last before the block, and each one the
    // block begins.
    block_rows.first = clipping.frames;
    block_rows.count = 0;
    block_rows.step[0] = synth.sequencer.song_step - 1;
    block_rows.row[0] = synth.sequencer.row_counter - 1;
    block_rows.frame[0] = -1;
    render_audio_block_with(&synth, block, block_bytes, session_clipping_boundary, &block_rows);
    session_clipping_tap(block, block_bytes, &clipping);
    if (clipping.first_clipped_frame >= 0 && clipping.first_clipped_step < 0) {
      // The first clipped sample lies in the last row begun at or before it.
      int32_t i = block_rows.count;
      while (i > 0 && block_rows.frame[i] > clipping.first_clipped_frame) --i;
      clipping.first_clipped_step = block_rows.step[i];
      clipping.first_clipped_row = block_rows.row[i];
    }
    if (runaway != nullptr && runaway->frame < 0 && filter_has_run_away(&synth.voice_filter)) {
      runaway->frame = clipping.frames;
    }
  }
  synth_release(&synth);
  if (runaway != nullptr && runaway->frame >= 0) session_find_filter_settings(song, runaway->frame, runaway);
  return clipping;
}
