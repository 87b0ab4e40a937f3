// Fuzzes the song container reader and the sequencer that plays what it
// accepts: any input is checked by song_file_parse; an accepted song is played
// from a restarted synthesizer for 20 patterns' worth of row boundaries, with
// a short stretch of the signal path rendered after each, so every byte of its
// tracks can be reached.
#include <cstddef>
#include <cstdint>

#include "synth/reverb.h"
#include "synth/sequencer.h"
#include "synth/setup.h"
#include "synth/song_file.h"
#include "synth/trace.h"

namespace {

SongFile song;
StereoFrame mix[32];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No capture file, and the setters' trace lines are dropped.
  synth_trace_set_sink(nullptr, nullptr);
  synth_setup_with_capture(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!song_file_parse(&song, data, size, "input")) return 0;
  synth_restart();
  song_file_start(&song);
  for (int32_t boundary = 0; boundary < 20 * rows_per_pattern; ++boundary) {
    sequencer_row_boundary();
    for (StereoFrame& frame : mix) frame = StereoFrame{0.0f, 0.0f};
    synth_process(mix, 2 * 32);
  }
  return 0;
}
