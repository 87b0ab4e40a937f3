// Live play: a synthesizer of its own played by events that come at any
// frame, as an instrument in a host is played, with exactly the sound
// `audio` renders when the events fall where a song's rows fall. A Live is a
// value: any number may play at once, each with its own synthesizer.
//
//   Live live{};
//   live_start(&live);                  // set up, then the start state
//   live_render(&live, out, frames);    // 16-bit stereo, up to the next event
//   live_event(&live, event);           // one whole byte-code event, now
//   live_restart(&live);                // the start state, blocks start again
//   live_release(&live);                // its synthesizer's buffers back
//   live_take_voice(&live, synth);      // another synth's voice settings
//
// The synthesizer renders 1400-frame blocks (5600 bytes, the session's
// blocks), and a block is one rendering call from its start, or from an
// event inside it, up to the next event or the block's end: the split a row
// boundary inside a block makes. The one thing in the sound that depends on
// where a call starts is whether the voice runs in it (it is skipped for a
// whole call once its envelope has finished), so that choice is taken once
// when a call starts and carried to every part of it: live_render renders
// just the frames asked for, as parts of the current call, and an event
// simply ends the call there. Events on the same frame make one split.
// However the caller cuts its render calls, the samples are those of the
// whole calls.
//
// live_restart is what a song's start does: the synthesizer goes back to its
// start state and a new block starts at the current frame, so that the rows
// of a song played from there fall on block starts as they do in `audio`.
// live_silence puts the voice at rest as a release that has ended: nothing
// sounds until a note starts it (a synthesizer's start state instead holds
// its voice open, and sounds the moment a level is set). The synthesizer
// plays no song of its own and writes no trace lines.
#pragma once

#include <cstdint>

#include "song/song_timing.h"
#include "synth/synth.h"

struct Live {
  Synth synth;
  float mix[2 * session_block_frames];
  int32_t next;   // frames of the block handed out
  int32_t begun;  // 1 once the current rendering call has taken `voice`
  int32_t voice;  // 1 when the voice runs in the current rendering call
  int32_t ready;  // 1 once the synthesizer is set up
};

void live_start(Live* live);
void live_restart(Live* live);
void live_silence(Live* live);
void live_render(Live* live, int16_t* out, int32_t frames);
void live_event(Live* live, const uint8_t* event);
void live_release(Live* live);

// Gives the live voice the settings of another synthesizer's voice as they
// stand (its wavetable, both envelopes' times and levels, both filters'
// cutoff, resonance and mode, the mix levels), leaving what is sounding (the
// phase, the envelopes' stage and value, the filters' and the reverb's
// state) as it is: a note started next sounds as that synthesizer's voice
// would. A live voice played beside a song takes the song's this way.
void live_take_voice(Live* live, const Synth* from);
