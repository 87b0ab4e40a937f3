// The player: the cut (the title, then the sphere) live on the screen, with
// the song through the wave output ring and the picture following the
// sound's clock.
//
// player_start(settings, song) opens what the demo opens (the wave ring, the
// display, the prepared assets) in a window of its own class, sets up the
// synthesizer without a capture file (playing `song`, or the built-in song
// when it is null), fills the ring and makes the frame loop ready to draw
// cut_program. It returns frame_loop_running, or 1 with player_message
// saying what failed. Without a sound device it plays on silently; then
// player_silent is 1 and player_message says so.
//
// player_iterate() is one round: it fills every buffer the device has
// finished with the next wave_buffer_size bytes of sound and queues them
// (wave_pump), runs one frame-loop iteration on the sound's clock, and then
// sleeps until the next step is due or a message comes. It returns
// frame_loop_running, or the exit status: 0 after a key, a closed window or
// the end of settings.seconds, 1 after an error (a lost display among them:
// player_message then says so).
//
// The sound: the music session (session/session.h) renders 44100 Hz 16-bit
// stereo in blocks of 5600 bytes, as files of the song are made, and
// player_converter turns them into the format wave_open chose. Unless
// settings.once, the song starts again from its top at the row boundary where
// it has played out (only the sequencer restarts; the voice and the reverb
// play on).
//
// The clock: the bytes the device has finished, turned into counter ticks,
// with the counter carrying the time on between two finished buffers (never
// past the next one); without a device, the counter alone.
//
// settings.queue_buffers keeps the sound queued with the device short (the
// ring's 63 headers are still walked in their order, only fewer are queued at
// once), so that what changes the music (a key, a new song) is heard sooner:
// player_queued_ms() is how much sound is queued at most.
//
// With settings.controls the window takes a media player's keys instead of
// ending on any key: Space pauses and resumes (nothing more is queued, so the
// sound and then the picture hold; with a short queue the sound queued ends
// with the next 8 ms of the song faded out, and the resume fades the same
// sound in, so neither clicks), Left and Right go to the previous or next
// master step and Home to the top (the session's seek: the sound from there
// is what playing through gives once what is queued has played, and the
// picture's step moves at once by as much as the sound will), L
// loops the master step playing until pressed again, Q and Escape end the
// player with status 0. Other keys do nothing.
//
// With settings.live a live voice plays beside the song: a synthesizer of
// its own (session/live.h) that notes played in make sound at once, mixed
// with the song (a saturating sum of the two), which plays on as it would
// alone. Its messages (MIDI, status byte first, mapped as the plugin maps
// them, song/song_midi.h: the last note held wins, channel 10 strikes the
// drums) come through player_live_message, from any thread (a MIDI input's
// own), and are taken at the next frame rendered. Each note that starts a
// phrase (none held before it) takes the voice set-up of settings.voice (the
// settings its master step 0 makes), or else of the song as it stands then;
// controllers change the live voice until the next phrase. The sound is
// queued in headers of an eighth of a buffer, at most settings.queue_buffers
// of them (6 unless set, 24 ms), converted by player_converter.open_quick
// where there is one, so that a note is heard within about 50 ms.
// With settings.piano the keyboard is a piano as well (shell/piano.h): its
// note keys, L and Q among them, play notes and their release lets them go,
// - and = move its octaves, while Escape ends the player and Space, the
// arrows and Home keep their meaning. With settings.record every event the
// live voice plays is kept with its place in the song (player_played).
#pragma once

#include <cstdint>

#include "platform/waveout.h"
#include "session/session.h"
#include "shell/piano.h"
#include "song/song_file.h"
#include "song/song_midi.h"

struct PlayerSettings {
  int32_t windowed;   // 1: a window of 640 x 480 times scale; 0: the whole screen
  int32_t scale;      // 1..4
  int32_t once;       // 1: the song once, then the voice holds
  double seconds;     // > 0: stop after this much of the cut
  int32_t controls = 0;       // 1: a media player's keys; 0: any key ends it
  int32_t queue_buffers = 0;  // > 0: at most this many buffers queued ahead; 0: the whole ring
  int32_t live = 0;           // 1: a live voice beside the song (player_live_message)
  int32_t piano = 0;          // 1: the keyboard is a piano too (needs live and controls)
  int32_t record = 0;         // 1: the live voice's events are kept (player_played)
  const SongFile* voice = nullptr;  // the live voice's set-up; null: the song's as it stands
};

// A MIDI message for the live voice; false when the queue is full (it holds
// 1024 messages of up to midi_exact_max_bytes) or the message is longer.
bool player_live_message(const uint8_t* message, size_t size);

// An event the live voice played, at its frame of the song's timeline
// (frames from the top of the song's pass: row R begins at 7000 x R).
struct PlayerPlayed {
  int64_t song_frame;
  int32_t length;
  uint8_t event[midi_event_max_bytes];
};
constexpr int32_t player_most_played = 1 << 16;
extern PlayerPlayed player_played[player_most_played];
extern int32_t player_played_count;
extern int32_t player_played_lost;  // events past player_most_played, not kept

// Shows text in the player's window's title (where no terminal shows its
// status line); false without a window.
bool player_show_title(const char* text);

extern Piano player_piano;
extern int32_t player_live_note;  // the live voice's note sounding (MIDI number), -1 for none

// Converts sound from 44100 Hz 16-bit stereo into the ring's format.
// open prepares a conversion into format and returns false when it cannot;
// convert takes `frames` frames and writes at most `capacity` bytes of the
// ring's format into out, returning how many it wrote. A null open means no
// conversion: the ring must then be 44100 Hz 16-bit stereo.
struct PlayerConverter {
  bool (*open)(const WaveFormat* format);
  int32_t (*convert)(const int16_t* in, int32_t frames, uint8_t* out, int32_t capacity);
  bool (*open_quick)(const WaveFormat* format) = nullptr;  // for a live voice; null: open
};

constexpr int32_t player_block_bytes = session_block_bytes;  // 1400 frames; five blocks make a row

extern PlayerConverter player_converter;
extern PlayerSettings player_settings;
extern char player_message[256];
extern int32_t player_silent;
extern uint64_t player_played_bytes;  // bytes of the ring's format the device has finished
// The largest distance between a frame's step (60 ms each from the title's
// first) and the sound the device had finished when it was drawn.
extern double player_largest_offset_ms;

extern int32_t player_paused;
// The session the player plays, made by its first player_start.
extern Session* player_session;

int32_t player_start(const PlayerSettings& settings, const SongFile* song);
int32_t player_iterate();
double player_queued_ms();
