#include "shell/player.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/frame.h"
#include "base/screen.h"
#include "effects/assets.h"
#include "effects/title.h"
#include "platform/counter.h"
#include "platform/heap.h"
#include "shell/display.h"
#include "shell/frame_loop.h"
#include "shell/program.h"
#include "shell/wave.h"
#include "shell/window_proc.h"
#include "session/live.h"
#include "session/session.h"
#include "session/transport.h"
#include "synth/sequencer.h"
#include "synth/setup.h"
#include "song/song.h"
#include "song/song_timing.h"

PlayerConverter player_converter;
PlayerSettings player_settings;
char player_message[256];
int32_t player_silent;
uint64_t player_played_bytes;
double player_largest_offset_ms;
int32_t player_paused;
Session* player_session;
PlayerPlayed player_played[player_most_played];
int32_t player_played_count;
int32_t player_played_lost;
Piano player_piano;
int32_t player_live_note = -1;

namespace {

constexpr char app_name[] = "mornbrake";

constexpr int64_t step_sound_frames = 2646;  // 60 ms at 44100 Hz

// The converted sound not yet given to a buffer.
constexpr int32_t fifo_capacity = 65536;
uint8_t fifo[fifo_capacity];
int32_t fifo_start;
int32_t fifo_size;
int16_t block[player_block_bytes / 2];

uint64_t frequency;             // counter ticks per second
uint64_t reported_ticks;        // ticks of the cut handed to the loop so far
uint64_t finish_reading;        // the counter when buffers last finished
uint64_t start_reading;         // the counter at the start (for a silent run)
bool ring_filled_once;          // the first fill is of fresh buffers, not played ones
int32_t in_flight;              // buffers queued and not yet seen finished (queue_buffers > 0)
int64_t sound_shift_frames;     // how far seeks have moved the sound's place in the song

// A pause ends the sound queued with a short fade of what follows it, in a
// buffer of its own, and the resume fades the same sound in again, so that
// neither cuts the sound off with a click; everything before the one and
// after the other is the song's sound exactly.
constexpr int32_t fade_ms = 8;
int32_t fade_out_header = -1;   // the buffer holding a pause's fade, while queued
int32_t fade_in_left;           // frames of the resume's fade still to give a buffer

// The live voice: its synthesizer, the notes held, where its set-up comes
// from, and the messages waiting for it.
constexpr int32_t live_piece_frames = 128;
constexpr int32_t live_queue_size = 1024;

struct LiveMessage {
  uint8_t size;
  uint8_t bytes[midi_exact_max_bytes];
};

struct PlayerLive {
  Live live;
  MidiVoice voice;
  Synth voice_source;  // the set-up of settings.voice
  int32_t own_voice;   // 1 when voice_source holds it
  int16_t song[2 * live_piece_frames];
  int16_t notes[2 * live_piece_frames];
  // Writers (the piano, a MIDI input's thread) take turns on tail under
  // `writing`; the one reader (the player) owns head.
  LiveMessage queue[live_queue_size];
  std::atomic<uint32_t> head{0};
  std::atomic<uint32_t> tail{0};
  std::atomic_flag writing = ATOMIC_FLAG_INIT;
  std::atomic<int32_t> accepting{0};
};

PlayerLive* player_live;
bool player_live_on;  // this run plays the live voice
uintptr_t player_pressed[128];  // the piano key that holds each note, 0 for none

void say(const char* text) { std::snprintf(player_message, sizeof player_message, "%s", text); }

void player_key(Window* window, uintptr_t key);
bool player_piano_key(Window* window, uint32_t message, uintptr_t key, intptr_t lparam);

intptr_t player_window_proc(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (player_settings.piano && player_live_on &&
      (message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_KEYUP) &&
      player_piano_key(window, message, wparam, lparam)) {
    return 1;
  }
  if (player_settings.controls && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) {
    player_key(window, wparam);
    return 1;
  }
  if (message != WM_CREATE) return window_proc(window, message, wparam, lparam);
  wave_open();
  display_in_window = player_settings.windowed;
  if (!display_open(window)) {
    say("unable to open window");
    return -1;
  }
  if (!prepare_assets()) {
    say("out of memory");
    return -1;
  }
  return 1;
}

// Appends sound to the fifo, converted to the device's format.
void fifo_append(const int16_t* sound, int32_t frames) {
  if (fifo_start > 0) {
    std::memmove(fifo, fifo + fifo_start, static_cast<size_t>(fifo_size));
    fifo_start = 0;
  }
  uint8_t* end = fifo + fifo_size;
  const int32_t room = fifo_capacity - fifo_size;
  if (player_converter.open == nullptr) {
    const int32_t bytes = 4 * frames;
    const int32_t n = bytes < room ? bytes : room;
    std::memcpy(end, sound, static_cast<size_t>(n));
    fifo_size += n;
  } else {
    fifo_size += player_converter.convert(sound, frames, end, room);
  }
}

// The frames a row of the song in play lasts (7000, or its tempo's).
int64_t song_row_frames() { return song_file_row_frames(session_song(player_session)); }

// Where the next frame handed out falls on the song's timeline.
int64_t live_song_frame() {
  const SessionPosition p = session_position(player_session);
  if (p.pass_row < 0) return p.frames;
  return p.pass_row * song_row_frames() + (p.frames - p.row_frame);
}

void live_keep(const MidiTaken& taken) {
  if (!player_settings.record) return;
  const uint8_t status = taken.event[1];
  if (status != 0x00 && !song_event_is_drum(status)) return;  // notes and drums only
  if (player_played_count == player_most_played) {
    player_played_lost += 1;
    return;
  }
  PlayerPlayed& played = player_played[player_played_count++];
  played.song_frame = live_song_frame();
  played.length = taken.length;
  std::memcpy(played.event, taken.event, static_cast<size_t>(taken.length));
}

// Takes the messages waiting for the live voice, in order.
void live_take_messages() {
  PlayerLive& l = *player_live;
  uint32_t head = l.head.load(std::memory_order_relaxed);
  const uint32_t tail = l.tail.load(std::memory_order_acquire);
  for (; head != tail; ++head) {
    const LiveMessage& m = l.queue[head % live_queue_size];
    const int32_t before = l.voice.sounding;
    const MidiTaken taken = midi_take_message(&l.voice, m.bytes, m.size);
    if (taken.kind != midi_taken_event) continue;
    const bool note_on = taken.event[1] == 0x00 && std::memcmp(taken.event + 2, "\0\0\0\0", 4) != 0;
    if (note_on && before < 0) {
      live_take_voice(&l.live, l.own_voice ? &l.voice_source : session_synth(player_session));
    }
    live_event(&l.live, taken.event);
    live_keep(taken);
    player_live_note = l.voice.sounding;
  }
  l.head.store(head, std::memory_order_release);
}

// The song and the live voice, a piece at a time: the messages that came
// are taken first, so each is heard from the next frame rendered.
void render_live_piece() {
  live_take_messages();
  session_render(player_session, player_live->song, live_piece_frames);
  live_render(&player_live->live, player_live->notes, live_piece_frames);
  int16_t* song = player_live->song;
  const int16_t* notes = player_live->notes;
  for (int32_t i = 0; i < 2 * live_piece_frames; ++i) {
    const int32_t sum = static_cast<int32_t>(song[i]) + notes[i];
    song[i] = static_cast<int16_t>(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
  }
  fifo_append(song, live_piece_frames);
}

// Renders the next block of the song and appends it, converted, to the fifo.
void render_next_block() {
  session_render(player_session, block, player_block_bytes / 4);
  fifo_append(block, player_block_bytes / 4);
}

// The bytes a header holds: a whole buffer, or with a live voice an eighth
// of one (in whole frames), so that little is queued ahead of a note.
uint32_t header_bytes() {
  if (!player_live_on) return wave_buffer_size;
  const uint32_t align = wave_format.nBlockAlign != 0 ? wave_format.nBlockAlign : 1;
  const uint32_t eighth = wave_buffer_size / 8 / align * align;
  return eighth != 0 ? eighth : wave_buffer_size;
}

// The conversion into the device's format: the quick one for a live voice.
bool converter_open() {
  if (player_live_on && player_converter.open_quick != nullptr) return player_converter.open_quick(&wave_format);
  return player_converter.open(&wave_format);
}

// Renders until the fifo holds at least `bytes` (or the converter gives
// nothing more).
void fifo_hold(int32_t bytes) {
  while (fifo_size < bytes) {
    const int32_t before = fifo_size;
    if (player_live_on) {
      render_live_piece();
    } else {
      render_next_block();
    }
    if (fifo_size == before && fifo_size == 0) break;  // a converter that gives nothing
  }
}

// The frames a pause or a resume fades over: fade_ms, within one header.
int32_t fade_frames() {
  const uint32_t align = wave_format.nBlockAlign != 0 ? wave_format.nBlockAlign : 1;
  const int32_t frames = static_cast<int32_t>(wave_format.nSamplesPerSec) * fade_ms / 1000;
  const int32_t most = static_cast<int32_t>(header_bytes() / align);
  return frames < most ? frames : most;
}

// Scales frames first.. of sound in the ring's format by a raised cosine
// over `length` frames: rising from silence, or falling to it.
void apply_fade(uint8_t* sound, int32_t frames, int32_t first, int32_t length, bool rising) {
  const int32_t channels = wave_format.nChannels != 0 ? wave_format.nChannels : 1;
  const bool eight = wave_format.wBitsPerSample == 8;
  for (int32_t i = 0; i < frames; ++i) {
    const double up = 0.5 - 0.5 * std::cos(3.141592653589793 * (first + i + 0.5) / length);
    const double gain = rising ? up : 1.0 - up;
    for (int32_t c = 0; c < channels; ++c) {
      const int32_t at = i * channels + c;
      if (eight) {
        const double centred = static_cast<double>(sound[at]) - 128.0;
        sound[at] = static_cast<uint8_t>(128 + static_cast<int32_t>(std::lround(centred * gain)));
      } else {
        int16_t sample;
        std::memcpy(&sample, sound + 2 * at, 2);
        sample = static_cast<int16_t>(std::lround(sample * gain));
        std::memcpy(sound + 2 * at, &sample, 2);
      }
    }
  }
}

void fill_buffer(int32_t k) {
  const int32_t bytes = static_cast<int32_t>(header_bytes());
  fifo_hold(bytes);
  const int32_t n = fifo_size < bytes ? fifo_size : bytes;
  std::memcpy(wave_ring_buffers[k], fifo + fifo_start, static_cast<size_t>(n));
  // Should the converter ever fall short, the rest is silence, never old sound.
  std::memset(wave_ring_buffers[k] + n, wave_format.wBitsPerSample == 8 ? 0x80 : 0,
              static_cast<size_t>(bytes - n));
  if (fade_in_left > 0) {
    const int32_t align = wave_format.nBlockAlign != 0 ? wave_format.nBlockAlign : 1;
    const int32_t length = fade_frames();
    const int32_t frames = fade_in_left < n / align ? fade_in_left : n / align;
    apply_fade(wave_ring_buffers[k], frames, length - fade_in_left, length, true);
    fade_in_left -= frames;
  }
  fifo_start += n;
  fifo_size -= n;
}

bool buffer_free(int32_t k) {
  return (wave_ring[k].dwFlags.load() & WHDR_DONE) != 0 && wave_ring_buffers[k] != nullptr;
}

// Fills every buffer the device has finished, in ring order from where the
// last walk stopped, and queues them.
void feed_ring() {
  int32_t index = wave_ring_index;
  int32_t filled = 0;
  while (filled < wave_ring_size && buffer_free(index)) {
    fill_buffer(index);
    filled += 1;
    index = (index + 1) % wave_ring_size;
  }
  wave_pump();
  // A buffer the device finished between that walk and the pump's own was
  // queued as well, behind all the others: fill it while it waits its turn.
  while (filled < wave_ring_size && index != wave_ring_index) {
    fill_buffer(index);
    filled += 1;
    index = (index + 1) % wave_ring_size;
  }
  if (filled == 0) return;
  if (ring_filled_once) {
    player_played_bytes += static_cast<uint64_t>(filled) * header_bytes();
    uint64_t reading = 0;
    if (query_performance_counter(&reading)) finish_reading = reading;
  }
  ring_filled_once = true;
}

// feed_ring for a short queue: counts the buffers the device has finished
// among those queued, oldest first, then fills and queues finished buffers
// in ring order until queue_buffers are queued (none while paused).
void feed_ring_short() {
  const int32_t first = (wave_ring_index - in_flight + wave_ring_size) % wave_ring_size;
  int32_t finished = 0;
  int32_t song_buffers = 0;  // of those, the buffers of the song (not a pause's fade)
  while (finished < in_flight && buffer_free((first + finished) % wave_ring_size)) {
    const int32_t k = (first + finished) % wave_ring_size;
    if (k == fade_out_header) {
      fade_out_header = -1;
    } else {
      song_buffers += 1;
    }
    finished += 1;
  }
  in_flight -= finished;
  if (finished > 0) {
    player_played_bytes += static_cast<uint64_t>(song_buffers) * header_bytes();
    uint64_t reading = 0;
    if (query_performance_counter(&reading)) finish_reading = reading;
  }
  if (player_paused) return;
  int32_t index = wave_ring_index;
  int32_t filled = 0;
  while (in_flight + filled < player_settings.queue_buffers && buffer_free(index)) {
    fill_buffer(index);
    filled += 1;
    index = (index + 1) % wave_ring_size;
  }
  if (filled == 0) return;
  wave_pump_at_most(filled);
  in_flight += filled;
}

void feed() {
  if (player_settings.queue_buffers > 0) {
    feed_ring_short();
  } else {
    feed_ring();
  }
}

// Where in the song the sound queued with the device ends: the session's
// master step and row at the last frame handed out, less the converted sound
// not yet given to a buffer. A seek's target is a place in the song, so this
// is what it is measured from (the frames handed out since the start no
// longer are, after a seek or a loop).
int64_t song_frame_queued() {
  const SessionPosition p = session_position(player_session);
  const int64_t handed_out =
      p.step < 0 ? p.frames
                 : (static_cast<int64_t>(p.step) * rows_per_pattern + p.row) * song_row_frames() + (p.frames - p.row_frame);
  if (wave_format.nAvgBytesPerSec == 0) return handed_out;
  return handed_out - static_cast<int64_t>(static_cast<uint64_t>(fifo_size) * sample_rate / wave_format.nAvgBytesPerSec);
}

// After the transport has sought to a master step: the sound not yet queued
// is dropped and the conversion starts again, so the device plays what it
// has queued and then the step sought. The picture's step moves at once by
// as much as the sound will (in whole steps), so that it reaches the step
// when the sound does; the offset's reference moves with the sound, and what
// the picture could not follow of it (less than a step) counts as the
// picture's distance from the sound. queued is song_frame_queued() before
// the seek.
void follow_seek(int64_t queued, int32_t step) {
  const int64_t target =
      static_cast<int64_t>(step) * rows_per_pattern * song_row_frames();
  fifo_start = 0;
  fifo_size = 0;
  if (player_converter.open != nullptr && !player_silent) converter_open();
  const int64_t steps = (target - queued) / step_sound_frames;
  int64_t moved = static_cast<int64_t>(step_counter) + steps;
  if (moved < title_first_step) moved = title_first_step;
  sound_shift_frames += target - queued;
  step_counter = static_cast<uint32_t>(moved);
}

// A pause with a short queue: after the buffers queued, one more with the
// next fade_ms of the song falling to silence, taken from the fifo without
// using it up, so the resume plays the same sound again, rising.
bool pause_fades() { return !player_silent && player_settings.queue_buffers > 0; }

void queue_pause_fade() {
  const int32_t k = wave_ring_index;
  if (!buffer_free(k)) return;
  const int32_t align = wave_format.nBlockAlign != 0 ? wave_format.nBlockAlign : 1;
  const int32_t length = fade_frames();
  const int32_t wanted = length * align;
  const int32_t n = (fifo_size < wanted ? fifo_size : wanted) / align * align;
  std::memcpy(wave_ring_buffers[k], fifo + fifo_start, static_cast<size_t>(n));
  std::memset(wave_ring_buffers[k] + n, wave_format.wBitsPerSample == 8 ? 0x80 : 0,
              static_cast<size_t>(static_cast<int32_t>(header_bytes()) - n));
  apply_fade(wave_ring_buffers[k], n / align, 0, length, false);
  wave_pump_at_most(1);
  in_flight += 1;
  fade_out_header = k;
}

void player_key(Window* window, uintptr_t key) {
  TransportCommand command{};
  switch (key) {
    case VK_SPACE: command.kind = transport_play_pause; break;
    case VK_LEFT: command.kind = transport_step_back; break;
    case VK_RIGHT: command.kind = transport_step_on; break;
    case VK_HOME: command.kind = transport_to_top; break;
    case 'L': command.kind = transport_loop_step; break;
    case 'Q':
    case VK_ESCAPE:
      destroy_window(window);
      return;
    default:
      return;  // not a key of the player's
  }
  const int32_t was_paused = player_paused;
  // Sound still silent from a resume no buffer has taken yet needs no fade.
  const bool fade_out = command.kind == transport_play_pause && !was_paused && fade_in_left == 0 && pause_fades();
  if (fade_out) fifo_hold(fade_frames() * (wave_format.nBlockAlign != 0 ? wave_format.nBlockAlign : 1));
  const int64_t queued = song_frame_queued();
  const TransportOutcome done = transport_apply(player_session, command);
  // The player holds the picture and the device while paused; the session,
  // which renders nothing meanwhile, is paused with it.
  player_paused = done.paused;
  if (done.paused && !was_paused && fade_out) queue_pause_fade();
  if (!done.paused && was_paused && pause_fades()) fade_in_left = fade_frames();
  if (done.sought) follow_seek(queued, done.step);
}

// A note message for the live voice, from the piano.
void piano_message(uint8_t status, int32_t note) {
  const uint8_t message[3] = {status, static_cast<uint8_t>(note), static_cast<uint8_t>(status == 0x90 ? 100 : 0)};
  player_live_message(message, sizeof message);
}

// A key in piano mode: true when the piano took it (its notes, their
// release and the octave keys; Escape ends the player). Other keys go on to
// the player's controls.
bool player_piano_key(Window* window, uint32_t message, uintptr_t key, intptr_t lparam) {
  const int32_t note = piano_note(&player_piano, key);
  if (message == WM_KEYUP) {
    // A release lets go of the note the key started, in whatever octave.
    if (note < 0) return key == VK_OEM_MINUS || key == VK_OEM_PLUS;
    for (int32_t octave = -10; octave <= 10; ++octave) {
      const int32_t held = note + 12 * octave;
      if (held >= 0 && held <= 127 && player_pressed[held] == key) {
        player_pressed[held] = 0;
        piano_message(0x80, held);
      }
    }
    return true;
  }
  if (key == VK_ESCAPE) {
    destroy_window(window);
    return true;
  }
  if (piano_key_octave(&player_piano, key)) return true;
  if (note < 0) return false;
  // A key held down repeats; the note is played once.
  const bool repeat = (lparam & (intptr_t{1} << 30)) != 0;
  if (!repeat && player_pressed[note] == 0) {
    player_pressed[note] = key;
    piano_message(0x90, note);
  }
  return true;
}

// The loop's clock: the sound the device has played, in counter ticks, with
// the counter carrying it on between finished buffers for at most one buffer.
int32_t player_clock() {
  uint64_t reading = 0;
  if (!query_performance_counter(&reading)) return 0;
  uint64_t ticks;
  if (player_silent) {
    ticks = reading - start_reading;
  } else {
    const uint32_t rate = wave_format.nAvgBytesPerSec;
    const uint64_t played =
        static_cast<uint64_t>(static_cast<unsigned __int128>(player_played_bytes) * frequency / rate);
    const uint64_t buffer_ticks =
        static_cast<uint64_t>(static_cast<unsigned __int128>(header_bytes()) * frequency / rate);
    uint64_t since = reading - finish_reading;
    if (since > buffer_ticks) since = buffer_ticks;
    ticks = played + since;
  }
  if (ticks > reported_ticks) {
    tick_accumulator += static_cast<uint32_t>(ticks - reported_ticks);
    reported_ticks = ticks;
  }
  last_counter = static_cast<uint32_t>(reading);
  return 1;
}

// The live voice, made once and started afresh: silent until its first
// note, its set-up from settings.voice when given.
bool player_live_start(const PlayerSettings& settings) {
  if (player_live == nullptr) {
    void* memory = heap_alloc(sizeof(PlayerLive));
    if (memory == nullptr) return false;
    std::memset(memory, 0, sizeof(PlayerLive));
    player_live = new (memory) PlayerLive();
  }
  PlayerLive& l = *player_live;
  l.accepting.store(0);
  live_start(&l.live);
  live_silence(&l.live);
  midi_voice_clear(&l.voice);
  l.own_voice = 0;
  if (settings.voice != nullptr) {
    // The settings the voice's song makes at its first row (master step 0).
    if (l.voice_source.scratch == nullptr) synth_setup_without_raw_dump(&l.voice_source);
    synth_trace_set_sink(&l.voice_source, nullptr, nullptr);
    synth_restart(&l.voice_source);
    sequencer_use_song_file(&l.voice_source.sequencer, settings.voice);
    sequencer_restart_song(&l.voice_source.sequencer);
    sequencer_row_boundary(&l.voice_source);
    l.own_voice = 1;
  }
  l.head.store(0);
  l.tail.store(0);
  player_played_count = 0;
  player_played_lost = 0;
  player_live_note = -1;
  player_piano = Piano{};
  std::memset(player_pressed, 0, sizeof player_pressed);
  l.accepting.store(1);
  return true;
}

}  // namespace

bool player_show_title(const char* text) { return set_window_text(frame_loop.window, text) != 0; }

bool player_live_message(const uint8_t* message, size_t size) {
  PlayerLive* l = player_live;
  if (l == nullptr || l->accepting.load() == 0 || size == 0 || size > midi_exact_max_bytes) return false;
  while (l->writing.test_and_set(std::memory_order_acquire)) {
  }
  const uint32_t tail = l->tail.load(std::memory_order_relaxed);
  const bool room = tail - l->head.load(std::memory_order_acquire) < static_cast<uint32_t>(live_queue_size);
  if (room) {
    LiveMessage& m = l->queue[tail % live_queue_size];
    m.size = static_cast<uint8_t>(size);
    std::memcpy(m.bytes, message, size);
    l->tail.store(tail + 1, std::memory_order_release);
  }
  l->writing.clear(std::memory_order_release);
  return room;
}

int32_t player_start(const PlayerSettings& settings, const SongFile* song) {
  player_settings = settings;
  player_live_on = false;
  if (settings.live && player_settings.queue_buffers <= 0) player_settings.queue_buffers = 6;
  player_message[0] = '\0';
  player_paused = 0;
  in_flight = 0;
  sound_shift_frames = 0;
  fade_out_header = -1;
  fade_in_left = 0;
  if (!query_performance_frequency(&frequency) || ticks_per_step_for(frequency) == 0) {
    say("no performance counter");
    return 1;
  }
  const uint32_t ticks_per_step = ticks_per_step_for(frequency);

  WindowClass window_class{};
  window_class.cbSize = window_class_size;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = player_window_proc;
  window_class.lpszClassName = app_name;
  if (register_class_ex(&window_class) == 0) {
    say("unable to open window");
    return 1;
  }
  const int32_t scale = settings.scale >= 1 && settings.scale <= 4 ? settings.scale : 1;
  Window* window =
      settings.windowed
          ? create_window_ex(0, app_name, app_name, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                             screen_width * scale, screen_height * scale, nullptr, nullptr, nullptr, nullptr)
          : create_window_ex(0, app_name, app_name, WS_POPUP, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                             nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) {
    if (player_message[0] == '\0') say("unable to open window");
    return 1;
  }

  if (player_session == nullptr) player_session = session_create();
  if (player_session == nullptr) {
    destroy_window(window);
    say("out of memory");
    return 1;
  }
  SessionSettings music{};
  music.looping = settings.once ? 0 : 1;  // again from the top where the song has played out
  session_start(player_session, music, song);
  if (settings.live && !player_live_start(settings)) {
    destroy_window(window);
    say("out of memory");
    return 1;
  }
  player_live_on = settings.live != 0;
  wave_header_bytes = header_bytes();

  player_silent = 0;
  if (wave_device == nullptr) {
    player_silent = 1;
    say("no sound device opens: playing without sound");
  } else if (player_converter.open != nullptr && !converter_open()) {
    player_silent = 1;
    say("the sound cannot be converted to the device's format: playing without sound");
  }

  uint64_t reading = 0;
  if (!query_performance_counter(&reading)) {
    // The window's destruction gives the display and the sound device back.
    destroy_window(window);
    say("no performance counter");
    return 1;
  }
  last_counter = static_cast<uint32_t>(reading);
  start_reading = reading;
  finish_reading = reading;
  show_window(window, SW_SHOW);
  frame_loop_start(window, ticks_per_step, &cut_program);
  if (!player_silent) feed();
  return frame_loop_running;
}

// How far the picture's time is from the sound the device has played, at a
// frame just drawn: the frame's step start against the bytes finished.
void measure_offset() {
  if (player_silent || wave_format.nAvgBytesPerSec == 0) return;
  const double step_ms = 60.0;
  const double picture_ms = (static_cast<double>(step_counter) - title_first_step) * step_ms;
  const double sound_ms = static_cast<double>(player_played_bytes) * 1000.0 / wave_format.nAvgBytesPerSec +
                          static_cast<double>(sound_shift_frames) * 1000.0 / sample_rate;
  const double offset = picture_ms > sound_ms ? picture_ms - sound_ms : sound_ms - picture_ms;
  if (offset > player_largest_offset_ms) player_largest_offset_ms = offset;
}

// While the sound is paused the picture holds, so the frame loop takes no
// messages: the player takes them itself, or a key could never resume it.
int32_t take_messages_while_paused() {
  Message message{};
  while (peek_message(&message, frame_loop.window, 0, 0, PM_REMOVE)) {
    dispatch_message(&message);
    if (quit_flag) return 0;
  }
  return frame_loop_running;
}

int32_t player_iterate() {
  if (player_paused && take_messages_while_paused() != frame_loop_running) return 0;
  if (!player_silent) feed();
  const uint64_t drawn = frame_loop.frames_drawn;
  const int32_t status = frame_loop_iterate(player_clock);
  if (status == frame_loop_running && frame_loop.frames_drawn != drawn) {
    // The first frames show the title before the song has reached the device.
    if (step_counter > title_first_step) measure_offset();
  }
  if (status == frame_loop_clock_failed && !quit_flag) {
    // The clock failed: unlike the demo, which returns at once, the player
    // gives the display and the sound device back before it ends, and says
    // why in player_message.
    destroy_window(frame_loop.window);
    say("no performance counter");
  }
  if (status != frame_loop_running && window_display_lost()) {
    say("the display was lost (its X server went away)");
    return 1;
  }
  if (status != frame_loop_running) return status == frame_loop_window_gone ? 0 : 1;
  if (player_settings.seconds > 0 &&
      static_cast<double>(reported_ticks) >= player_settings.seconds * static_cast<double>(frequency)) {
    destroy_window(frame_loop.window);
    return 0;
  }
  // Sleep until the next step is due (or a message comes), and wake at least
  // every 30 ms to keep the ring fed.
  const uint32_t step = frame_loop.ticks_per_step;
  const uint64_t left = tick_accumulator < step ? step - tick_accumulator : 0;
  uint64_t ms = left * 1000 / frequency + 1;
  // With a live voice the ring is fed every few ms, for what was played.
  const uint64_t most_ms = player_live_on ? 3 : 30;
  if (ms > most_ms) ms = most_ms;
  wait_message(frame_loop.window, static_cast<uint32_t>(ms));
  return frame_loop_running;
}

double player_queued_ms() {
  if (player_silent || wave_format.nAvgBytesPerSec == 0) return 0.0;
  const int32_t buffers = player_settings.queue_buffers > 0 ? player_settings.queue_buffers : wave_ring_size;
  return static_cast<double>(buffers) * header_bytes() * 1000.0 / wave_format.nAvgBytesPerSec;
}
