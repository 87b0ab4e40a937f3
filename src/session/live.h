// Live play: the synthesizer played by events that come at any frame, as an
// instrument in a host is played, with exactly the sound `audio` renders
// when the events fall where a song's rows fall.
//
//   live_start();                   // set up once, then the start state
//   live_render(out, frames);       // 16-bit stereo, up to the next event
//   live_event(event);              // one whole byte-code event, now
//   live_restart();                 // the start state, blocks start again
//
// The synthesizer renders 1400-frame blocks (5600 bytes, the session's
// blocks) and its sound depends on where a rendering call starts and ends
// (the voice is skipped for a whole call once its envelope has finished).
// So each block is rendered ahead in one call and handed out as the caller
// asks; an event that comes inside a block puts the synthesizer back where
// the call began (a snapshot), renders again up to the event's frame (the
// same samples already handed out), runs the event and renders the rest of
// the block from there: the split a row boundary inside a block makes.
//
// live_restart is what a song's start does: the synthesizer goes back to its
// start state and a new block starts at the current frame, so that the rows
// of a song played from there fall on block starts as they do in `audio`.
// The synthesizer is set up through the session (session_start) and plays
// no song of its own.
#pragma once

#include <cstdint>

void live_start();
void live_restart();
void live_render(int16_t* out, int32_t frames);
void live_event(const uint8_t* event);
