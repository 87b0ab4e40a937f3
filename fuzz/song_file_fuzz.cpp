// Fuzzes the song container reader and the block renderer that plays what it
// reads.
//
// An input is a few control bytes and then a song container:
//
//   byte 0        flags: bit 0 captures the blocks into memory, else there
//                 is no capture file
//   byte 1        the number of steps that follow (at most max_steps)
//   3 per step    what the player does next (see run_step)
//   the rest      the container, read as the tool reads it: song_file_parse
//                 from memory and song_file_load from a file, which must agree
//                 (one input in sixty-four is made longer than any container
//                 with zeros)
//
// A container the reader refuses leaves the built-in song to play. The steps
// render blocks through render_audio_block of any size the step gives,
// negative, odd, above one part of max_block_bytes; they shorten the wait for
// the next row boundary, as rendering that many values would, so that the
// rows of a song are reached without rendering all of it; and they start the
// song again once it has played out, as the player does. What is rendered in
// all is bounded, so that a process runs thousands of inputs a second: most
// inputs render less than half a part of max_block_bytes, and blocks of up to
// three parts are left whole in one input in sixteen. One input in eight is
// played a second time, from a restarted synthesizer, with the plain forms of
// the hot loops, and every block and every captured byte must come out the
// same. Which inputs these are is decided by a hash of the input's bytes, so
// that the mutations of a corpus kept for its long blocks still mostly run
// short, and an input always runs the same way.
//
// Every block is checked: the bytes it does not own keep their value, the
// renderer returns the bytes captured, the capture holds the block, the next
// row boundary stays within one row, and while every boundary has fallen on a
// whole frame both channels of every frame are equal.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "synth/form.h"
#include "synth/sequencer.h"
#include "synth/setup.h"
#include "song/song.h"
#include "session/session.h"
#include "song/song_file.h"
#include "synth/trace.h"
#include "synth/synth.h"

namespace {

// The synthesizer this program drives.
Synth the_synth{};

}  // namespace

namespace {

constexpr int32_t max_steps = 200;
constexpr int32_t step_bytes = 3;
constexpr int32_t control_bytes = 2;
// Bytes rendered per input before blocks are cut down to at most 31 bytes:
// a few short blocks, or with long blocks three whole parts.
constexpr int32_t short_budget = 8000;
constexpr int32_t long_budget = 3 * max_block_bytes + 256;
constexpr int32_t small_block_bytes = 32;
constexpr int32_t most_bytes_per_pass = long_budget + max_steps * small_block_bytes;
// The largest block a step asks for: three parts and a little more.
constexpr int32_t largest_block = 3 * max_block_bytes + 128;
// Bytes behind a block that the renderer must leave alone.
constexpr int32_t guard_bytes = 64;
constexpr uint8_t canary = 0xA5;

SongFile parsed;
SongFile loaded;
int song_fd = -1;
char song_path[64];

// The caller's buffer: a block, then its guard.
int16_t out[(largest_block + guard_bytes) / 2 + 1];
uint8_t capture_memory[most_bytes_per_pass + 4096];
FILE* memory_capture;

// What the first pass rendered, for the second pass to match.
uint8_t first_pass[most_bytes_per_pass];
size_t first_results[max_steps];

struct Steps {
  const uint8_t* bytes;
  int32_t count;
};

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "song_file_fuzz: %s\n", what);
  std::abort();
}

// Where the fault text starts behind "name: ".
const char* fault_text(const char* error) {
  const char* colon = std::strstr(error, ": ");
  return colon != nullptr ? colon + 2 : error;
}

// The same bytes through the file reader: it must accept and refuse what the
// memory reader does, and read the same song.
void check_file_reader(const uint8_t* data, size_t size, bool accepted, const char* parse_error) {
  if (ftruncate(song_fd, 0) != 0) fault("cannot empty the song file");
  size_t written = 0;
  while (written < size) {
    const ssize_t part = pwrite(song_fd, data + written, size - written, static_cast<off_t>(written));
    if (part <= 0) fault("cannot write the song file");
    written += static_cast<size_t>(part);
  }
  const bool file_accepted = song_file_load(&loaded, song_path);
  if (file_accepted != accepted) fault("the file reader and the memory reader disagree on a song");
  if (!accepted) {
    if (std::strcmp(fault_text(song_file_error), parse_error) != 0) {
      std::fprintf(stderr, "memory: %s\nfile:   %s\n", parse_error, fault_text(song_file_error));
      fault("the two readers give different faults");
    }
    return;
  }
  if (loaded.size != parsed.size || loaded.pattern_count != parsed.pattern_count ||
      loaded.master_offset != parsed.master_offset || loaded.track_bytes != parsed.track_bytes ||
      std::memcmp(loaded.pattern_offsets, parsed.pattern_offsets,
                  sizeof(int32_t) * static_cast<size_t>(parsed.pattern_count)) != 0 ||
      std::memcmp(loaded.bytes.data(), parsed.bytes.data(), static_cast<size_t>(parsed.size)) != 0) {
    fault("the file reader read another song than the memory reader");
  }
}

void play_builtin_song() {
  sequencer_use_song(&the_synth.sequencer, pattern_table, song_pattern_count, master_track, song_bytes + song_bytes_size);
}

struct Pass {
  int32_t budget;
  bool capture;
  bool second;           // compare with the first pass
  int32_t rendered;      // bytes rendered so far
  size_t out_position;   // where this pass's blocks go in first_pass
  bool whole_frames;     // every boundary so far fell on a whole frame
};

// One block of len bytes, checked.
void render_block(Pass* pass, int32_t step, int32_t len) {
  const size_t span = len > 0 ? static_cast<size_t>(len) : 0;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
  std::memset(bytes, canary, span + guard_bytes);
  const long before = pass->capture ? std::ftell(the_synth.raw_dump_file) : 0;
  const int32_t countdown_before = the_synth.sequencer.row_countdown;

  const size_t result = render_audio_block(&the_synth, out, len);

  const size_t expected = pass->capture ? span : 0;
  if (result != expected) fault("render_audio_block did not return the bytes it captured");
  // A block of an odd number of bytes leaves its last byte as it was.
  const size_t written = span & ~size_t{1};
  for (size_t i = written; i < span + guard_bytes; ++i) {
    if (bytes[i] != canary) fault("render_audio_block wrote outside its block");
  }
  if (len < 0 && the_synth.sequencer.row_countdown != countdown_before) fault("a negative block moved the song on");
  if (the_synth.sequencer.row_countdown < 0 || the_synth.sequencer.row_countdown > the_synth.sequencer.row_values) fault("the next row boundary is out of reach");
  if (pass->capture) {
    const long after = std::ftell(the_synth.raw_dump_file);
    if (after - before != static_cast<long>(span) ||
        std::memcmp(capture_memory + before, bytes, span) != 0) {
      fault("the capture does not hold the block");
    }
  }
  if (pass->whole_frames) {
    for (size_t v = 0; v + 1 < written / 2; v += 2) {
      if (out[v] != out[v + 1]) fault("the two channels of a frame differ");
    }
  }
  // A boundary an odd number of values into a block splits a frame.
  if (the_synth.sequencer.row_countdown % 2 != 0) pass->whole_frames = false;
  if (pass->second) {
    if (first_results[step] != result ||
        std::memcmp(first_pass + pass->out_position, bytes, span) != 0) {
      fault("the plain forms rendered another block than the fast forms");
    }
  } else {
    std::memcpy(first_pass + pass->out_position, bytes, span);
    first_results[step] = result;
  }
  pass->out_position += span;
}

// A step is a kind byte and a 16-bit value:
//   kind % 4 == 0  a block of value bytes (taken as signed 16 bits)
//   kind % 4 == 1  a block of 1 to 3 whole parts (kind / 4 % 3 + 1), plus
//                  the low byte of value taken as signed
//   kind % 4 == 2  the next row boundary comes within value & 0x3fff values
//   kind % 4 == 3  the song starts again if it has played out
// Once the render budget is spent, blocks keep their sign but lose all but
// their last five bits.
void run_step(Pass* pass, int32_t step, const uint8_t* bytes) {
  const uint8_t kind = bytes[0];
  const uint16_t value = static_cast<uint16_t>(bytes[1] | (bytes[2] << 8));
  int32_t len = 0;
  switch (kind % 4) {
    case 0:
      len = static_cast<int16_t>(value);
      break;
    case 1:
      len = max_block_bytes * (kind / 4 % 3 + 1) + static_cast<int8_t>(bytes[1]);
      break;
    case 2: {
      const int32_t within = value & 0x3FFF;
      if (within < the_synth.sequencer.row_countdown) the_synth.sequencer.row_countdown = within;
      if (the_synth.sequencer.row_countdown % 2 != 0) pass->whole_frames = false;
      return;
    }
    default:
      if (sequencer_song_ended(&the_synth.sequencer)) sequencer_restart_song(&the_synth.sequencer);
      return;
  }
  const int32_t size = len < 0 ? -len : len;
  if (pass->rendered + size > pass->budget) len %= small_block_bytes;
  pass->rendered += len < 0 ? -len : len;
  render_block(pass, step, len);
}

void run_pass(Pass* pass, const SongFile* song, Steps steps) {
  if (song != nullptr) {
    sequencer_use_song_file(&the_synth.sequencer, song);
  } else {
    play_builtin_song();
  }
  // From the top of the song, with an empty capture.
  the_synth.raw_dump_file = pass->capture ? memory_capture : nullptr;
  synth_restart(&the_synth);
  for (int32_t i = 0; i < steps.count; ++i) run_step(pass, i, steps.bytes + step_bytes * i);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No capture file on disk, and the setters' trace lines are dropped.
  synth_trace_set_sink(&the_synth, nullptr, nullptr);
  synth_setup_without_raw_dump(&the_synth);
  memory_capture = fmemopen(capture_memory, sizeof capture_memory, "w");
  if (memory_capture == nullptr) fault("cannot open the capture in memory");
  std::setvbuf(memory_capture, nullptr, _IONBF, 0);
  // The song file lives in memory too, and is read through its name.
  song_fd = memfd_create("song_file_fuzz.mbsg", MFD_CLOEXEC);
  if (song_fd < 0) fault("cannot make the song file");
  std::snprintf(song_path, sizeof song_path, "/proc/self/fd/%d", song_fd);
  return 0;
}

// FNV-1a, 32 bits.
uint32_t input_hash(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t hash = input_hash(data, size);
  const uint8_t flags = size > 0 ? data[0] : 0;
  int32_t step_count = size > 1 ? data[1] : 0;
  if (step_count > max_steps) step_count = max_steps;
  const size_t room = size > control_bytes ? size - control_bytes : 0;
  if (static_cast<size_t>(step_count) * step_bytes > room) {
    step_count = static_cast<int32_t>(room / step_bytes);
  }
  const Steps steps{data + control_bytes, step_count};
  const size_t song_start = control_bytes + static_cast<size_t>(step_count) * step_bytes;
  const uint8_t* song_data = size > song_start ? data + song_start : data + size;
  size_t song_size = size > song_start ? size - song_start : 0;
  // One input in sixty-four has zeros behind it, up to one byte more than the
  // largest container: both readers must refuse it the same way.
  if (((hash >> 7) & 63) == 0) {
    static uint8_t longer[song_file_max_bytes + 1];
    std::memcpy(longer, song_data, song_size);
    std::memset(longer + song_size, 0, sizeof longer - song_size);
    song_data = longer;
    song_size = sizeof longer;
  }

  // The song record holds exactly the bytes of the song read, on the heap, so
  // a read past its track data is caught like one past the end of the input.
  const bool accepted = song_file_parse(&parsed, song_data, song_size, "input");
  static char parse_error[sizeof song_file_error];
  std::snprintf(parse_error, sizeof parse_error, "%s", fault_text(song_file_error));
  check_file_reader(song_data, song_size, accepted, parse_error);

  const SongFile* song = accepted ? &parsed : nullptr;
  const int32_t budget = (hash & 15) == 0 ? long_budget : short_budget;
  const bool capture = (flags & 1) != 0;
  Pass first{budget, capture, false, 0, 0, true};
  run_pass(&first, song, steps);
#if MB_SYNTH_HAS_SSE2
  if (((hash >> 4) & 7) == 0) {
    synth_form = synth_form_plain;
    Pass second{budget, capture, true, 0, 0, true};
    run_pass(&second, song, steps);
    synth_form = synth_form_sse2;
  }
#endif
  return 0;
}
