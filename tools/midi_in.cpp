/*
 * Opens MIDI input through RtMidi and passes the bytes of incoming messages to one callback. The
 * open call tries ALSA, then JACK, and keeps the first backend on which the virtual port and all
 * requested connections succeed. Every port shares the same heap-allocated MidiInput as its
 * callback context, so that object must keep its address until the ports are gone. The caller owns
 * the returned pointer and ends the input with the close call.
 */
#include "midi_in.h"

#include <fcntl.h>
#include <unistd.h>

#include <RtMidi.h>

#include <memory>

struct MidiInput {
  std::vector<std::unique_ptr<RtMidiIn>> ports;  // the virtual port first
  std::vector<std::string> connected;
  MidiDeliver deliver;
};

namespace {

constexpr const char* client_name = "mornbrake";
constexpr const char* port_name = "midi_in";

void midi_input_arrived(double, std::vector<unsigned char>* message, void* context) {
  if (message == nullptr || message->empty()) return;
  static_cast<MidiInput*>(context)->deliver(message->data(), message->size());
}

// Standard error sent nowhere while it lives: the MIDI libraries say on it
// what they try and fail, which is not the program's to show.
class QuietStandardError {
 public:
  // Works on the descriptor itself, so output from C code is silenced as well as std::cerr.
  QuietStandardError() : kept_(dup(STDERR_FILENO)) {
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nothing >= 0) {
      dup2(nothing, STDERR_FILENO);
      close(nothing);
    }
  }
  ~QuietStandardError() {
    if (kept_ < 0) return;
    dup2(kept_, STDERR_FILENO);
    close(kept_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int kept_;
};

std::unique_ptr<RtMidiIn> midi_input_port(RtMidi::Api api, MidiInput* input) {
  auto port = std::make_unique<RtMidiIn>(api, client_name, 1024);
  port->ignoreTypes(false, true, true);
  // Set before the port is opened, so the first message already reaches the callback.
  port->setCallback(midi_input_arrived, input);
  return port;
}

}  // namespace

MidiInput* midi_input_open(const std::string& connect_to, MidiDeliver deliver, std::string* said) {
  auto input = std::make_unique<MidiInput>();
  input->deliver = deliver;
  std::string why;
  for (const RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
    const QuietStandardError quiet;
    try {
      std::unique_ptr<RtMidiIn> own = midi_input_port(api, input.get());
      own->openVirtualPort(port_name);
      input->ports.push_back(std::move(own));
      if (!connect_to.empty()) {
        // Each output port that matches gets an input of its own.
        RtMidiIn lister(api, client_name);
        for (unsigned int i = 0; i < lister.getPortCount(); ++i) {
          const std::string name = lister.getPortName(i);
          // Names containing "mornbrake" are skipped even if they match, which keeps the input
          // from connecting to a port of its own client.
          if (name.find(connect_to) == std::string::npos || name.find(client_name) != std::string::npos) continue;
          std::unique_ptr<RtMidiIn> from = midi_input_port(api, input.get());
          from->openPort(i, port_name);
          input->ports.push_back(std::move(from));
          input->connected.push_back(name);
        }
      }
      return input.release();
    } catch (const RtMidiError& error) {
      // A failed connection also rejects this backend: ports already opened are dropped before the
      // next is tried. Only the first error text is kept.
      input->ports.clear();
      input->connected.clear();
      if (why.empty()) why = error.getMessage();
    }
  }
  *said = "no MIDI system to open an input in (neither the ALSA sequencer nor a JACK server): " + why;
  return nullptr;
}

void midi_input_close(MidiInput* input) { delete input; }

std::vector<std::string> midi_input_connected(const MidiInput* input) { return input->connected; }
