// mornbrake-tool audio: plays the song as the block renderer would be driven
// by a caller: synth_setup (which creates vrok.pcm in the working directory),
// then N blocks of B bytes, written as a 16-bit stereo 44100 Hz WAV (or FLAC).
// The synthesizer's trace lines go to standard output as it prints them; the
// tool's own messages go to standard error.
#include <sndfile.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "synth/common.h"
#include "synth/sequencer.h"
#include "synth/setup.h"
#include "synth/song_file.h"
#include "tool.h"

namespace {

constexpr int64_t default_blocks = 315;         // 10 s in blocks of 5600 bytes
constexpr int64_t default_block_bytes = 5600;   // 1400 frames; five blocks make a row
constexpr int64_t most_sound_bytes = 2147483647;  // keeps a WAV well within its 4 GiB

struct AudioOptions {
  std::string out;
  std::string song;
  // Read as typed, so that a bad value is quoted as it was given.
  std::string blocks = std::to_string(default_blocks);
  std::string block_bytes = std::to_string(default_block_bytes);
};

AudioOptions audio_options;
SongFile audio_song;
int16_t audio_block[max_block_bytes / 2];

bool ends_with_flac(const std::string& name) {
  if (name.size() < 5) return false;
  std::string tail = name.substr(name.size() - 5);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".flac";
}

void run_audio(const CLI::App& command) {
  const AudioOptions& o = audio_options;
  int64_t block_bytes = 0;
  if (!tool_parse_number(o.block_bytes, 4, max_block_bytes, block_bytes) || block_bytes % 4 != 0) {
    tool_usage_error(command, "--block-bytes must be a multiple of 4 (whole stereo frames) from 4 to " +
                                  std::to_string(max_block_bytes) + ", not " + o.block_bytes);
    return;
  }
  const int64_t most_blocks = most_sound_bytes / block_bytes;
  int64_t blocks = 0;
  if (!tool_parse_number(o.blocks, 1, most_blocks, blocks)) {
    tool_usage_error(command, "--blocks must be from 1 to " + std::to_string(most_blocks) + " for blocks of " +
                                  std::to_string(block_bytes) + " bytes, not " + o.blocks);
    return;
  }

  // The song file is checked before anything is written, so a bad file leaves
  // an earlier vrok.pcm as it was.
  if (!o.song.empty() && !song_file_load(&audio_song, o.song.c_str())) {
    std::cerr << "mornbrake-tool audio: " << song_file_error << "\n";
    tool_status = 2;
    return;
  }

  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 2;
  info.format = (ends_with_flac(o.out) ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
  SNDFILE* sound = sf_open(o.out.c_str(), SFM_WRITE, &info);
  if (sound == nullptr) {
    std::cerr << "mornbrake-tool audio: cannot write " << o.out << ": " << sf_strerror(nullptr) << "\n";
    tool_status = 1;
    return;
  }

  bool capture_ok = synth_setup() != nullptr;
  if (!capture_ok) {
    std::cerr << "mornbrake-tool audio: cannot create " << capture_file_name
              << " in the working directory; the sound goes to " << o.out << " only\n";
  }
  if (!o.song.empty()) song_file_start(&audio_song);

  const int32_t bytes = static_cast<int32_t>(block_bytes);
  for (int64_t b = 0; b < blocks; ++b) {
    const size_t captured = render_audio_block(audio_block, bytes);
    if (capture_ok && captured != static_cast<size_t>(bytes)) {
      std::cerr << "mornbrake-tool audio: cannot write " << capture_file_name << "\n";
      capture_ok = false;
    }
    if (sf_write_short(sound, audio_block, bytes / 2) != bytes / 2) {
      std::cerr << "mornbrake-tool audio: cannot write " << o.out << ": " << sf_strerror(sound) << "\n";
      sf_close(sound);
      tool_status = 1;
      return;
    }
  }
  if (sf_close(sound) != 0) {
    std::cerr << "mornbrake-tool audio: cannot write " << o.out << "\n";
    tool_status = 1;
    return;
  }
  std::fflush(stdout);
  if (capture_file != nullptr && std::fflush(capture_file) != 0 && capture_ok) {
    std::cerr << "mornbrake-tool audio: cannot write " << capture_file_name << "\n";
    capture_ok = false;
  }

  const double seconds = static_cast<double>(blocks) * block_bytes / 4.0 / sample_rate;
  char length[32];
  std::snprintf(length, sizeof length, "%.2f", seconds);
  std::cerr << "mornbrake-tool audio: wrote " << blocks << " block" << (blocks == 1 ? "" : "s") << " of "
            << block_bytes << " bytes (" << length << " s) to " << o.out
            << (capture_ok ? std::string(" and ") + capture_file_name : std::string()) << "\n";
  tool_status = capture_ok ? 0 : 1;
}

}  // namespace

void add_audio_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "audio",
      "Renders the music block by block, as a caller of the block renderer would, and writes it as "
      "a 16-bit stereo 44100 Hz WAV (FLAC when FILE ends in .flac). Like the demo's synthesizer, "
      "it also writes the raw capture vrok.pcm into the working directory; the synthesizer's "
      "trace lines go to standard output.");
  command->add_option("--out", audio_options.out, "The sound file to write")->required()->type_name("FILE");
  command->add_option("--song", audio_options.song, "Play this song container instead of the built-in song")
      ->type_name("FILE.mbsg");
  command->add_option("--blocks", audio_options.blocks, "Number of blocks to render")
      ->type_name("N")
      ->capture_default_str();
  command->add_option("--block-bytes", audio_options.block_bytes,
                      "Bytes per block: a multiple of 4 from 4 to 28000 (5600 puts a row boundary at the "
                      "start of every fifth block)")
      ->type_name("B")
      ->capture_default_str();
  command->callback([command] { run_audio(*command); });
}
