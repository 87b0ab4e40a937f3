// MIDI input for `play --midi-in`: a port named "mornbrake" (client) /
// "midi_in" (port) that people find in `aconnect -l` and `jack_lsp`, through
// RtMidi and the first of its backends that works here (the ALSA sequencer,
// then JACK). Every message that arrives is handed to `deliver` on RtMidi's
// own thread (SysEx included, timing and active sensing left out).
//
//   MidiInput* in = midi_input_open(connect_to, deliver, &said);
//   ...
//   midi_input_close(in);
//
// With a non-empty connect_to the input is also connected to every output
// port already there whose name contains it (each through an input of its
// own). Null when there is no MIDI system to open a port in; `said` then
// holds one line saying why. The backends' own chatter on standard error
// while a port is tried is kept out of the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MidiInput;

using MidiDeliver = void (*)(const uint8_t* message, size_t size);

MidiInput* midi_input_open(const std::string& connect_to, MidiDeliver deliver, std::string* said);
void midi_input_close(MidiInput* input);

// The names of the output ports the input was connected to.
std::vector<std::string> midi_input_connected(const MidiInput* input);
