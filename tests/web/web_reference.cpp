// web_reference: what the native program computes, from the same code, for
// the browser test to hold the page against.
//
//   web_reference screen title|cut
//       reads the steps that had passed before each drawn frame (numbers
//       separated by white space, on standard input), draws those frames of
//       the title or of the cut as the frame loop does (program_screen_after)
//       and writes the screen after them: 640 x 480 RGB bytes through the
//       palette, the picture in rows 60..419, black above and below.
//   web_reference sound FRAMES [SONG]
//       writes the first FRAMES stereo frames of the built-in song (or of
//       SONG, a container or a song text) as the player renders them (blocks
//       of 5600 bytes, the song started again where it has played out), as
//       signed 16-bit little-endian values, straight from the block renderer.
//   web_reference session < SCRIPT
//       runs a music session as the script on standard input says, one
//       command a line, and writes every frame it renders as `sound` does:
//         start LOOPING [SONG]   session_start (LOOPING 0 or 1; the built-in
//                                song without SONG)
//         render FRAMES          session_render, in calls of at most one
//                                5600-byte block
//         silence FRAMES         as many silent frames (with what plays
//                                live), the session untouched: what the
//                                studio hands out while a seek's way is
//                                rendered
//         replace SONG           session_replace
//         seek STEP ROW, loop FIRST LAST, loop-off, pause 0|1
//         midi BYTE...           a MIDI message (hex bytes) played live
//                                beside the session, as the studio plays
//                                it: the first event gives the instrument
//                                the session's voice as it stands, and from
//                                then on its sound is added to every frame
//                                rendered, held to the 16-bit range
//       SONG is a container or a song text.
//
// Exit status 0, or 2 with a line on stderr for bad arguments, 1 when the
// assets cannot be prepared.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/frame.h"
#include "base/palette.h"
#include "base/screen.h"
#include "effects/assets.h"
#include "shell/player.h"
#include "shell/program.h"
#include "session/live.h"
#include "session/session.h"
#include "song/song_midi.h"
#include "song/song_read.h"
#include "synth/sequencer.h"
#include "synth/setup.h"
#include "synth/trace.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: web_reference screen title|cut < steps\n"
                       "       web_reference sound FRAMES [SONG]\n"
                       "       web_reference session < script\n");
  return 2;
}

int write_screen(const LoopProgram* program) {
  std::vector<uint32_t> steps;
  unsigned long value = 0;
  while (std::scanf("%lu", &value) == 1) steps.push_back(static_cast<uint32_t>(value));
  if (prepare_assets() == 0) {
    std::fprintf(stderr, "web_reference: out of memory\n");
    return 1;
  }
  program_screen_after(program, steps.data(), static_cast<int32_t>(steps.size()));

  PaletteEntry palette[palette_size];
  display_build_palette(palette);
  std::vector<uint8_t> rgb(static_cast<size_t>(screen_width) * screen_height * 3, 0);
  for (int32_t y = 0; y < frame_height; ++y) {
    for (int32_t x = 0; x < frame_width; ++x) {
      const PaletteEntry& colour = palette[frame_buffer[y * frame_width + x]];
      uint8_t* out = &rgb[(static_cast<size_t>(screen_band_top + y) * screen_width + x) * 3];
      out[0] = colour.red;
      out[1] = colour.green;
      out[2] = colour.blue;
    }
  }
  std::fwrite(rgb.data(), 1, rgb.size(), stdout);
  return 0;
}

SongFile reference_song;

// The synthesizer of a plain render, and the session a script drives.
Synth reference_synth{};
Session* reference_session;

int write_sound(long frames, const char* song) {
  if (song != nullptr && !song_read_file(&reference_song, song)) {
    std::fprintf(stderr, "web_reference: %s\n", song_file_error);
    return 2;
  }
  synth_setup_without_raw_dump(&reference_synth);
  synth_trace_set_sink(&reference_synth, nullptr, nullptr);
  if (song != nullptr) {
    sequencer_use_song_file(&reference_synth.sequencer, &reference_song);
    synth_restart(&reference_synth);
  }
  int16_t block[player_block_bytes / 2];
  long left = frames;
  while (left > 0) {
    // As the player loops the song: again from its top where a row boundary
    // in this block would find it played out.
    if (reference_synth.sequencer.row_countdown < player_block_bytes / 2 && sequencer_song_ended(&reference_synth.sequencer)) {
      sequencer_restart_song(&reference_synth.sequencer);
    }
    render_audio_block(&reference_synth, block, player_block_bytes);
    const long block_frames = player_block_bytes / 4;
    const long n = left < block_frames ? left : block_frames;
    std::fwrite(block, 4, static_cast<size_t>(n), stdout);
    left -= n;
  }
  return 0;
}

// The instrument a script plays live beside its session.
Live script_live{};
MidiVoice script_voice;
bool script_live_started = false;

void play_live(const uint8_t* message, size_t length) {
  const MidiTaken taken = midi_take_message(&script_voice, message, length);
  if (taken.kind != midi_taken_event) return;
  if (!script_live_started) {
    live_start(&script_live);
    live_take_voice(&script_live, session_synth(reference_session));
    script_live_started = true;
  }
  live_event(&script_live, taken.event);
}

void mix_live(int16_t* samples, int32_t frames) {
  if (!script_live_started) return;
  int16_t live[session_block_frames * 2];
  live_render(&script_live, live, frames);
  for (int32_t i = 0; i < 2 * frames; ++i) {
    const int32_t sum = static_cast<int32_t>(samples[i]) + live[i];
    samples[i] = static_cast<int16_t>(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
  }
}

// The songs a session script names: the one started and each replacement
// (the session keeps its own copy of the one in play).
SongFile script_song;

int run_session_script() {
  if (reference_session == nullptr) reference_session = session_create();
  midi_voice_clear(&script_voice);
  char line[4096];
  int32_t number = 0;
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    number += 1;
    char word[32] = {};
    char name[4000] = {};
    long a = 0;
    long b = 0;
    const int got = std::sscanf(line, "%31s", word);
    if (got != 1) continue;
    bool ok = true;
    if (std::strcmp(word, "start") == 0) {
      const int fields = std::sscanf(line, "%*s %ld %3999s", &a, name);
      ok = fields >= 1 && (fields == 1 || song_read_file(&script_song, name));
      if (ok) {
        SessionSettings settings;
        settings.looping = static_cast<int32_t>(a);
        session_start(reference_session, settings, fields == 2 ? &script_song : nullptr);
      }
    } else if (std::strcmp(word, "render") == 0 || std::strcmp(word, "silence") == 0) {
      ok = std::sscanf(line, "%*s %ld", &a) == 1 && a >= 0;
      const bool silent = word[0] == 's';
      int16_t block[session_block_frames * 2];
      for (long left = a; ok && left > 0;) {
        const int32_t n = static_cast<int32_t>(left < session_block_frames ? left : session_block_frames);
        if (silent) {
          std::memset(block, 0, sizeof(int16_t) * 2 * static_cast<size_t>(n));
        } else {
          session_render(reference_session, block, n);
        }
        mix_live(block, n);
        std::fwrite(block, 4, static_cast<size_t>(n), stdout);
        left -= n;
      }
    } else if (std::strcmp(word, "replace") == 0) {
      ok = std::sscanf(line, "%*s %3999s", name) == 1 && song_read_file(&script_song, name);
      if (ok) session_replace(reference_session, &script_song);
    } else if (std::strcmp(word, "seek") == 0) {
      ok = std::sscanf(line, "%*s %ld %ld", &a, &b) == 2;
      if (ok) session_seek(reference_session, static_cast<int32_t>(a), static_cast<int32_t>(b));
    } else if (std::strcmp(word, "loop") == 0) {
      ok = std::sscanf(line, "%*s %ld %ld", &a, &b) == 2;
      if (ok) session_loop(reference_session, static_cast<int32_t>(a), static_cast<int32_t>(b));
    } else if (std::strcmp(word, "midi") == 0) {
      uint8_t message[midi_exact_max_bytes];
      size_t length = 0;
      int used = 0;
      unsigned value = 0;
      for (const char* at = line + 4; length < sizeof message && std::sscanf(at, "%x%n", &value, &used) == 1; at += used) {
        message[length++] = static_cast<uint8_t>(value);
      }
      ok = length > 0;
      if (ok) play_live(message, length);
    } else if (std::strcmp(word, "loop-off") == 0) {
      session_loop_off(reference_session);
    } else if (std::strcmp(word, "pause") == 0) {
      ok = std::sscanf(line, "%*s %ld", &a) == 1;
      if (ok) session_pause(reference_session, static_cast<int32_t>(a));
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "web_reference: script line %d: cannot run %s  %s\n", number, line, song_file_error);
      return 2;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "screen") == 0) {
    if (std::strcmp(argv[2], "title") == 0) return write_screen(&title_program);
    if (std::strcmp(argv[2], "cut") == 0) return write_screen(&cut_program);
    return usage();
  }
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "sound") == 0) {
    char* end = nullptr;
    const long frames = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || frames < 0) return usage();
    return write_sound(frames, argc == 4 ? argv[3] : nullptr);
  }
  if (argc == 2 && std::strcmp(argv[1], "session") == 0) return run_session_script();
  return usage();
}
