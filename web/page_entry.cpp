// The page's entry into the program. A browser cannot spin: the page's script
// starts a program once and then runs one iteration of its frame loop per
// animation frame, returning to the browser in between.
//
//   mornbrake_song_buffer(n)  room for n bytes of a song (a container or a
//                             text), or null when n is out of range;
//   mornbrake_use_song(n)     reads the n bytes put there as the cut's song:
//                             1, or 0 with the reason in mornbrake_song_error();
//   mornbrake_start(program)  0: the demo (demo_start with the title);
//                             1: the cut with its music (player_start with
//                             the song given, else the built-in one, the
//                             setters' trace lines dropped). Returns
//                             frame_loop_running (-1), or
//                             the exit status when the start failed: the
//                             demo has shown its box, the player's message is
//                             shown in a box here.
//   mornbrake_iterate()       one iteration: -1 while the program goes on,
//                             then its exit status (the demo: 1 after a key,
//                             0 after an error; the cut: 0 after a key, 1
//                             after an error). Nothing runs after that.
//   mornbrake_frames_drawn()  the frames drawn so far;
//   mornbrake_frame_steps()   the steps that had passed before each of them
//                             (the first frame_log_capacity), so that
//                             program_screen_after with that list gives the
//                             picture on the screen;
//   mornbrake_step()          step_counter.
#include <cstdint>
#include <cstdio>

#include "base/frame.h"
#include "platform/window.h"
#include "shell/demo.h"
#include "shell/frame_loop.h"
#include "shell/player.h"
#include "shell/program.h"
#include "song/song_read.h"

namespace {

constexpr int32_t program_demo = 0;
constexpr int32_t program_cut = 1;
constexpr int32_t frame_log_capacity = 1 << 16;

int32_t running_program = -1;
int32_t last_status = frame_loop_running;
int32_t frames_drawn;
uint32_t frame_steps[frame_log_capacity];

// A song the page was given: its bytes as they came, and as read.
constexpr int32_t song_buffer_capacity = 4 * 1024 * 1024;
uint8_t song_buffer[song_buffer_capacity];
SongFile page_song;
bool page_song_given;

}  // namespace

extern "C" {

uint8_t* mornbrake_song_buffer(int32_t size) {
  return size > 0 && size <= song_buffer_capacity ? song_buffer : nullptr;
}

int32_t mornbrake_use_song(int32_t size) {
  page_song_given = false;
  if (size <= 0 || size > song_buffer_capacity) return 0;
  if (!song_read_bytes(&page_song, song_buffer, static_cast<size_t>(size), "the song")) return 0;
  page_song_given = true;
  return 1;
}

const char* mornbrake_song_error() { return song_file_error; }

int32_t mornbrake_start(int32_t program) {
  if (running_program != -1) return last_status;  // one program per page
  running_program = program == program_cut ? program_cut : program_demo;
  if (running_program == program_demo) {
    last_status = demo_start(&title_program);
    return last_status;
  }
  // The session drops the setters' trace lines: they would only scroll by.
  PlayerSettings settings{};
  settings.scale = 1;
  last_status = player_start(settings, page_song_given ? &page_song : nullptr);
  if (last_status != frame_loop_running) {
    message_box(nullptr, player_message, "mornbrake", MB_ICONERROR);
  } else if (player_silent) {
    std::fprintf(stderr, "mornbrake: %s\n", player_message);
  }
  player_message[0] = '\0';  // what the start said has been said
  return last_status;
}

int32_t mornbrake_iterate() {
  if (running_program == -1 || last_status != frame_loop_running) return last_status;
  const uint64_t drawn = frame_loop.frames_drawn;
  last_status = running_program == program_demo ? demo_iterate() : player_iterate();
  if (running_program == program_cut && last_status == 1 && player_message[0] != '\0') {
    message_box(nullptr, player_message, "mornbrake", MB_ICONERROR);
  }
  if (frame_loop.frames_drawn != drawn) {
    if (frames_drawn < frame_log_capacity) frame_steps[frames_drawn] = frame_loop.frame_steps;
    frames_drawn += 1;
  }
  return last_status;
}

int32_t mornbrake_frames_drawn() { return frames_drawn; }

const uint32_t* mornbrake_frame_steps() { return frame_steps; }

uint32_t mornbrake_step() { return step_counter; }

}  // extern "C"
