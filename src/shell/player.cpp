#include "shell/player.h"

#include <cstdio>
#include <cstring>

#include "base/frame.h"
#include "effects/assets.h"
#include "effects/title.h"
#include "platform/counter.h"
#include "shell/demo.h"
#include "shell/display.h"
#include "shell/frame_loop.h"
#include "shell/program.h"
#include "shell/wave.h"
#include "synth/sequencer.h"
#include "synth/setup.h"

PlayerConverter player_converter;
PlayerSettings player_settings;
char player_message[256];
int32_t player_silent;
uint64_t player_played_bytes;
double player_largest_offset_ms;

namespace {

constexpr char app_name[] = "mornbrake";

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

void say(const char* text) { std::snprintf(player_message, sizeof player_message, "%s", text); }

intptr_t player_window_proc(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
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

// Renders the next block of the song and appends it, converted, to the fifo.
void render_next_block() {
  // The song starts again where a row boundary would find it played out.
  if (!player_settings.once) sequencer_loop_song(player_block_bytes);
  render_audio_block(block, player_block_bytes);
  if (fifo_start > 0) {
    std::memmove(fifo, fifo + fifo_start, static_cast<size_t>(fifo_size));
    fifo_start = 0;
  }
  uint8_t* end = fifo + fifo_size;
  const int32_t room = fifo_capacity - fifo_size;
  if (player_converter.open == nullptr) {
    const int32_t n = player_block_bytes < room ? player_block_bytes : room;
    std::memcpy(end, block, static_cast<size_t>(n));
    fifo_size += n;
  } else {
    fifo_size += player_converter.convert(block, player_block_bytes / 4, end, room);
  }
}

void fill_buffer(int32_t k) {
  while (fifo_size < static_cast<int32_t>(wave_buffer_size)) {
    const int32_t before = fifo_size;
    render_next_block();
    if (fifo_size == before && fifo_size == 0) break;  // a converter that gives nothing
  }
  const int32_t n = fifo_size < static_cast<int32_t>(wave_buffer_size)
                        ? fifo_size
                        : static_cast<int32_t>(wave_buffer_size);
  std::memcpy(wave_ring_buffers[k], fifo + fifo_start, static_cast<size_t>(n));
  // Should the converter ever fall short, the rest is silence, never old sound.
  std::memset(wave_ring_buffers[k] + n, wave_format.wBitsPerSample == 8 ? 0x80 : 0,
              wave_buffer_size - static_cast<uint32_t>(n));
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
    player_played_bytes += static_cast<uint64_t>(filled) * wave_buffer_size;
    uint64_t reading = 0;
    if (query_performance_counter(&reading)) finish_reading = reading;
  }
  ring_filled_once = true;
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
        static_cast<uint64_t>(static_cast<unsigned __int128>(wave_buffer_size) * frequency / rate);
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

}  // namespace

int32_t player_start(const PlayerSettings& settings, const SongFile* song) {
  player_settings = settings;
  player_message[0] = '\0';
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
                             640 * scale, 480 * scale, nullptr, nullptr, nullptr, nullptr)
          : create_window_ex(0, app_name, app_name, WS_POPUP, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                             nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) {
    if (player_message[0] == '\0') say("unable to open window");
    return 1;
  }

  synth_setup_with_capture(nullptr);
  if (song != nullptr) song_file_start(song);

  player_silent = 0;
  if (wave_device == nullptr) {
    player_silent = 1;
    say("no sound device opens: playing without sound");
  } else if (player_converter.open != nullptr && !player_converter.open(&wave_format)) {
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
  if (!player_silent) feed_ring();
  return frame_loop_running;
}

// How far the picture's time is from the sound the device has played, at a
// frame just drawn: the frame's step start against the bytes finished.
void measure_offset() {
  if (player_silent || wave_format.nAvgBytesPerSec == 0) return;
  const double step_ms = 60.0;
  const double picture_ms = (static_cast<double>(step_counter) - title_first_step) * step_ms;
  const double sound_ms = static_cast<double>(player_played_bytes) * 1000.0 / wave_format.nAvgBytesPerSec;
  const double offset = picture_ms > sound_ms ? picture_ms - sound_ms : sound_ms - picture_ms;
  if (offset > player_largest_offset_ms) player_largest_offset_ms = offset;
}

int32_t player_iterate() {
  if (!player_silent) feed_ring();
  const uint64_t drawn = frame_loop.frames_drawn;
  const int32_t status = frame_loop_iterate(player_clock);
  if (status == frame_loop_running && frame_loop.frames_drawn != drawn) {
    // The first frames show the title before the song has reached the device.
    if (step_counter > title_first_step) measure_offset();
  }
  if (status == 0 && !quit_flag) {
    // The clock failed: unlike the demo, which returns at once, the player
    // gives the display and the sound device back before it ends.
    destroy_window(frame_loop.window);
  }
  if (status != frame_loop_running && window_display_lost()) {
    say("the display was lost (its X server went away)");
    return 1;
  }
  if (status != frame_loop_running) return status == 1 ? 0 : 1;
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
  if (ms > 30) ms = 30;
  wait_message(frame_loop.window, static_cast<uint32_t>(ms));
  return frame_loop_running;
}
