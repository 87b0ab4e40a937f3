// mornbrake-tool audio: plays the song as the block renderer would be driven
// by a caller: set-up with the capture vrok.pcm in the working directory, then
// N blocks of B bytes, written as a 16-bit stereo 44100 Hz WAV (or FLAC). Both
// files are written through output_file.h: they take their names only when
// complete, and a failed or interrupted run leaves earlier files as they were.
// The synthesizer's trace lines go to standard output as it prints them; the
// tool's own messages go to standard error.
#include <sndfile.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "output_file.h"
#include "sound_out.h"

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

// The sound file, the song and the capture file must be three files: the
// sound or the capture written over the song would lose it, and the sound and
// the capture in one file would make neither. Refused before anything is
// written.
bool refuse_same_files(const AudioOptions& o) {
  const char* clash = nullptr;
  if (!o.song.empty() && output_same_file(o.out, o.song)) {
    clash = "--out and --song name the same file; the sound would be written over the song";
  } else if (output_same_file(o.out, capture_file_name)) {
    clash = "--out names the capture file vrok.pcm that the synthesizer writes into the working directory; "
            "give the sound another name";
  } else if (!o.song.empty() && output_same_file(o.song, capture_file_name)) {
    clash = "--song names the capture file vrok.pcm that the synthesizer writes into the working directory; "
            "play a copy of the song under another name";
  }
  if (clash == nullptr) return false;
  std::cerr << "mornbrake-tool audio: " << clash << " (--out " << o.out
            << (o.song.empty() ? std::string() : " --song " + o.song) << ")\n";
  tool_status = 2;
  return true;
}

// Sets up the synthesizer with its capture going into a temporary file beside
// vrok.pcm; false, with the synthesizer set up without a capture, when there
// can be none.
bool setup_with_capture(OutputFile& capture, const std::string& sound_name) {
  int fault = 0;
  if (output_open(capture, capture_file_name)) {
    FILE* stream = synth_setup_with_capture(capture.write_path.c_str());
    fault = errno;
    if (stream != nullptr && output_adopt(capture, stream)) return true;
    if (stream != nullptr) fault = capture.fault;
    capture_file = nullptr;  // closed by output_adopt, or never opened
    output_discard(capture);
  } else {
    fault = capture.fault;
    synth_setup_with_capture(nullptr);
  }
  std::cerr << "mornbrake-tool audio: cannot create " << capture_file_name << " in the working directory: "
            << std::strerror(fault != 0 ? fault : EIO) << "; the sound goes to " << sound_name << " only\n";
  return false;
}

// Gives up the capture: its temporary file goes, an earlier vrok.pcm stays.
void drop_capture(OutputFile& capture) {
  capture_file = nullptr;
  output_discard(capture);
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
  if (refuse_same_files(o)) return;

  // The song file is checked before anything is written, so a bad file leaves
  // an earlier vrok.pcm as it was.
  if (!o.song.empty() && !song_file_load(&audio_song, o.song.c_str())) {
    std::cerr << "mornbrake-tool audio: " << song_file_error << "\n";
    tool_status = 2;
    return;
  }

  OutputFile sound_file;
  if (!output_open(sound_file, o.out)) {
    std::cerr << "mornbrake-tool audio: cannot write " << o.out << ": " << std::strerror(sound_file.fault) << "\n";
    tool_status = 1;
    return;
  }
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 2;
  info.format = (ends_with_flac(o.out) ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
  SNDFILE* sound = sound_open(sound_file, &info);
  if (sound == nullptr) {
    std::cerr << "mornbrake-tool audio: cannot write " << o.out << ": " << sound_error(sound_file, nullptr) << "\n";
    output_discard(sound_file);
    tool_status = 1;
    return;
  }

  OutputFile capture;
  bool capture_ok = setup_with_capture(capture, o.out);
  if (!o.song.empty()) song_file_start(&audio_song);

  const int32_t bytes = static_cast<int32_t>(block_bytes);
  for (int64_t b = 0; b < blocks; ++b) {
    errno = 0;
    const size_t captured = render_audio_block(audio_block, bytes);
    if (capture_ok && captured != static_cast<size_t>(bytes)) {
      const int fault = errno != 0 ? errno : EIO;
      std::cerr << "mornbrake-tool audio: cannot write " << capture_file_name << ": " << std::strerror(fault) << "\n";
      drop_capture(capture);
      capture_ok = false;
    }
    if (sf_write_short(sound, audio_block, bytes / 2) != bytes / 2) {
      std::cerr << "mornbrake-tool audio: cannot write " << o.out << ": " << sound_error(sound_file, sound) << "\n";
      sf_close(sound);
      output_discard(sound_file);
      drop_capture(capture);
      tool_status = 1;
      return;
    }
  }
  std::string close_error;
  if (!sound_close(sound_file, sound, close_error) || !output_commit(sound_file)) {
    if (close_error.empty()) close_error = std::strerror(sound_file.fault);
    std::cerr << "mornbrake-tool audio: cannot write " << o.out << ": " << close_error << "\n";
    output_discard(sound_file);
    drop_capture(capture);
    tool_status = 1;
    return;
  }
  std::fflush(stdout);
  if (capture_ok) {
    capture_file = nullptr;  // the commit flushes and closes it
    if (!output_commit(capture)) {
      std::cerr << "mornbrake-tool audio: cannot write " << capture_file_name << ": " << std::strerror(capture.fault)
                << "\n";
      capture_ok = false;
    }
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
