// live_reference: what the player sends to a sound device, rendered offline
// with the same parts (the music session in 5600-byte blocks, looping, and
// libsoxr's conversion block by block), for the live end-to-end run to hold
// the device's recording against.
//
//   live_reference RATE BLOCKS SONG [EVENT...] > converted.raw
//
// RATE is the device's rate (16-bit stereo); BLOCKS the blocks to render;
// SONG the song from its top (a text or a container). Each EVENT takes effect
// before block N, as the player's key or a save between two blocks would:
//   replace:N:FILE   the song in FILE replaces the one playing (the session's
//                    replace: from the next row boundary)
//   seek:N:STEP      the session seeks to master STEP and the conversion
//                    starts again, as the player's Left and Right do
//   loop:N:STEP      the session loops master STEP
// Exit status 0, or 2 with a line on stderr.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/waveout.h"
#include "session/session.h"
#include "song/song_read.h"
#include "sound_convert.h"

namespace {

struct Event {
  long block;
  std::string kind;
  std::string argument;
};

int fail(const std::string& text) {
  std::fprintf(stderr, "live_reference: %s\n", text.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: live_reference RATE BLOCKS SONG [EVENT...]");
  const long rate = std::strtol(argv[1], nullptr, 10);
  const long blocks = std::strtol(argv[2], nullptr, 10);
  auto first = std::make_unique<SongFile>();
  if (!song_read_file(first.get(), argv[3])) return fail(song_file_error);
  std::vector<Event> events;
  std::vector<std::unique_ptr<SongFile>> songs;
  for (int i = 4; i < argc; ++i) {
    const std::string word = argv[i];
    const size_t a = word.find(':');
    const size_t b = a == std::string::npos ? a : word.find(':', a + 1);
    if (b == std::string::npos) return fail("not an event: " + word);
    events.push_back({std::strtol(word.substr(a + 1, b - a - 1).c_str(), nullptr, 10), word.substr(0, a),
                      word.substr(b + 1)});
  }
  WaveFormat format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = static_cast<uint32_t>(rate);
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = static_cast<uint32_t>(rate * 4);
  if (!sound_convert_open(&format)) return fail("the conversion cannot be opened");
  SessionSettings settings;
  settings.looping = 1;
  Session* const reference_session = session_create();
  session_start(reference_session, settings, first.get());
  int16_t block[session_block_frames * 2];
  std::vector<uint8_t> out(65536);
  for (long k = 0; k < blocks; ++k) {
    for (const Event& e : events) {
      if (e.block != k) continue;
      if (e.kind == "replace") {
        songs.push_back(std::make_unique<SongFile>());
        if (!song_read_file(songs.back().get(), e.argument.c_str())) return fail(song_file_error);
        session_replace(reference_session, songs.back().get());
      } else if (e.kind == "seek") {
        session_seek(reference_session, std::atoi(e.argument.c_str()), 0);
        sound_convert_open(&format);
      } else if (e.kind == "loop") {
        session_loop(reference_session, std::atoi(e.argument.c_str()), std::atoi(e.argument.c_str()));
      } else {
        return fail("no such event: " + e.kind);
      }
    }
    session_render(reference_session, block, session_block_frames);
    const int32_t n = sound_convert(block, session_block_frames, out.data(), static_cast<int32_t>(out.size()));
    std::fwrite(out.data(), 1, static_cast<size_t>(n), stdout);
  }
  return 0;
}
