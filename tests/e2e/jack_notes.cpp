// jack_notes: a JACK MIDI writer for the end-to-end test of play's MIDI
// input. It makes the client "writer" with the output port "out", waits
// until FILE (the sound device's recording, SDL's disk driver) has begun to
// grow, and then plays each NOTE for half a second with half a second
// between them. For each note it prints the recording's length in bytes at
// the moment the note-on went out, so that the test can tell how long the
// note took to be heard:
//
//   jack_notes FILE NOTE...   →   "note 57 sent at 123456"
#include <jack/jack.h>
#include <jack/midiport.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

jack_port_t* out_port;
std::atomic<int> pending_note{-1};  // a note-on to send, or -1
std::atomic<int> pending_off{-1};   // a note-off to send, or -1
std::atomic<long long> sent_bytes{-1};
const char* recording;

long long recording_size() {
  struct stat info;
  return stat(recording, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

int on_process(jack_nframes_t frames, void*) {
  void* buffer = jack_port_get_buffer(out_port, frames);
  jack_midi_clear_buffer(buffer);
  const int off = pending_off.exchange(-1);
  if (off >= 0) {
    jack_midi_data_t message[3] = {0x80, static_cast<jack_midi_data_t>(off), 0};
    jack_midi_event_write(buffer, 0, message, 3);
  }
  const int note = pending_note.exchange(-1);
  if (note >= 0) {
    jack_midi_data_t message[3] = {0x90, static_cast<jack_midi_data_t>(note), 100};
    jack_midi_event_write(buffer, 0, message, 3);
    sent_bytes = recording_size();  // as the event leaves in this cycle
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: jack_notes FILE NOTE...\n");
    return 2;
  }
  recording = argv[1];
  jack_client_t* client = jack_client_open("writer", JackNoStartServer, nullptr);
  if (client == nullptr) {
    std::fprintf(stderr, "jack_notes: no JACK server\n");
    return 1;
  }
  out_port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(client, on_process, nullptr);
  if (out_port == nullptr || jack_activate(client) != 0) {
    std::fprintf(stderr, "jack_notes: cannot start the client\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  // The recording grows once the player's device runs.
  for (int i = 0; i < 600 && recording_size() <= 0; ++i) usleep(50000);
  usleep(1500000);
  for (int a = 2; a < argc; ++a) {
    const int note = std::atoi(argv[a]);
    sent_bytes = -1;
    pending_note = note;
    for (int i = 0; i < 5000 && sent_bytes.load() < 0; ++i) usleep(1000);
    std::printf("note %d sent at %lld\n", note, sent_bytes.load());
    std::fflush(stdout);
    usleep(500000);
    pending_off = note;
    usleep(500000);
  }
  jack_client_close(client);
  return 0;
}
