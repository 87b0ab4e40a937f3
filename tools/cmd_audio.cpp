// mornbrake-tool audio: plays the song as the block renderer would be driven
// by a caller: set-up, then N blocks of B bytes, written as a 16-bit stereo
// 44100 Hz sound file: WAV, FLAC or Ogg Vorbis, from the name's ending or
// --format. The raw capture the synthesizer can write beside it is written
// only when --capture names it.
//
// Files go through output_file.h: they take their names only when complete,
// and a failed or interrupted run leaves earlier files as they were. "-o -"
// sends the sound to standard output, and any other target that cannot seek
// (a named pipe) is written the same way (sound_out.h): a WAV streams, its
// header carrying the final sizes since the length is known before the first
// sample; FLAC and Ogg are encoded into a temporary file and copied out at
// the end. Memory stays the same at any length. The synthesizer's trace lines
// are written only when --trace names where (a file, or - for standard
// error), in the order the synthesizer prints them. -q drops the summary.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "output_file.h"
#include "song_warnings.h"
#include "sound_out.h"

#include "session/session.h"
#include "song/song_read.h"
#include "song/song_timing.h"
#include "synth/trace.h"
#include "tool.h"

namespace {

constexpr int64_t default_blocks = 315;         // 10 s in blocks of 5600 bytes
constexpr int64_t default_block_bytes = session_block_bytes;  // 1400 frames; five blocks make a row
constexpr int64_t most_sound_bytes = 2147483647;  // keeps a WAV well within its 4 GiB
constexpr int64_t bytes_per_second = static_cast<int64_t>(sample_rate) * 4;  // 16-bit stereo
constexpr const char* standard_output_name = "-";

struct SoundFormat {
  const char* name;    // as --format takes it
  const char* ending;  // of a file name
  int sndfile_format;
};

const SoundFormat sound_formats[] = {
    {"wav", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"flac", ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"ogg", ".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
};

struct AudioOptions {
  std::string out;
  std::string song;
  std::string capture;
  std::string trace;
  std::string format;
  bool format_given = false;
  // Read as typed, so that a bad value is quoted as it was given.
  std::string blocks = std::to_string(default_blocks);
  std::string seconds;
  bool seconds_given = false;
  std::string block_bytes = std::to_string(default_block_bytes);
  bool quiet = false;
};

AudioOptions audio_options;
SongFile audio_song;
int16_t audio_block[max_block_bytes / 2];

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool ends_with(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The format --format names, or else the one the file's name ends with (in
// any case); WAV for standard output. Null, after a usage error, when there
// is none.
const SoundFormat* choose_format(const CLI::App& command, const AudioOptions& o) {
  if (o.format_given) {
    for (const SoundFormat& format : sound_formats) {
      if (lower_case(o.format) == format.name) return &format;
    }
    tool_usage_error(command, "--format must be wav, flac or ogg, not " + o.format);
    return nullptr;
  }
  if (o.out == standard_output_name) return &sound_formats[0];
  const std::string name = lower_case(o.out);
  for (const SoundFormat& format : sound_formats) {
    if (ends_with(name, format.ending)) return &format;
  }
  tool_usage_error(command, "cannot tell the format of " + o.out +
                                " from its name: the known endings are .wav, .flac and .ogg "
                                "(or give --format wav, flac or ogg)");
  return nullptr;
}

// S seconds as whole blocks of block_bytes, rounded up: read exactly as
// typed (digits, a point, up to 18 decimals), so that 10 is 315 blocks of
// 5600 bytes and not one more. False when the text is no such number or
// gives no block or more than most_blocks.
bool seconds_to_blocks(const std::string& text, int64_t block_bytes, int64_t most_blocks, int64_t& blocks) {
  constexpr unsigned __int128 whole_limit = static_cast<unsigned __int128>(1000000000000000000ULL) * 1000000000000ULL;
  unsigned __int128 whole = 0;
  unsigned __int128 scale = 1;
  bool point = false;
  int digits = 0;
  int decimals = 0;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    if (point && ++decimals > 18) return false;
    if (whole > whole_limit) return false;  // far longer than any sound file, and kept from overflowing
    whole = whole * 10 + static_cast<unsigned>(c - '0');
    if (point) scale *= 10;
    ++digits;
  }
  if (digits == 0) return false;
  // seconds = whole / scale; blocks = ceil(seconds * bytes_per_second / block_bytes)
  const unsigned __int128 bytes = whole * bytes_per_second;
  const unsigned __int128 per_block = scale * static_cast<unsigned __int128>(block_bytes);
  const unsigned __int128 count = (bytes + per_block - 1) / per_block;
  if (count < 1 || count > static_cast<unsigned __int128>(most_blocks)) return false;
  blocks = static_cast<int64_t>(count);
  return true;
}

// Where the sound goes and how: encoded by libsndfile straight into an
// output file that can seek; a WAV streamed, its header with the final sizes
// first, to standard output or an output file that cannot seek (a named
// pipe); FLAC or Ogg encoded into a spill file and copied there at the end.
enum class SoundPath { encoded, streamed_wav, spilled };

struct SoundTarget {
  std::string name;  // for messages
  bool to_stdout = false;
  SoundPath path = SoundPath::encoded;
  OutputFile file;
  SoundSpill spill;
  SNDFILE* sound = nullptr;
  int stdout_fault = 0;  // errno of a failed write to standard output
};

std::string target_error(const SoundTarget& target) {
  switch (target.path) {
    case SoundPath::encoded:
      return sound_error(target.file, target.sound);
    case SoundPath::spilled:
      return sound_spill_error(target.spill, target.sound);
    case SoundPath::streamed_wav:
      break;
  }
  const int fault = target.to_stdout ? target.stdout_fault : target.file.fault;
  return std::strerror(fault != 0 ? fault : EIO);
}

void target_discard(SoundTarget& target) {
  if (target.sound != nullptr) sf_close(target.sound);
  target.sound = nullptr;
  sound_spill_discard(target.spill);
  if (!target.to_stdout) output_discard(target.file);
}

// Bytes of the sound that go out as they are: to standard output or the
// output file.
bool target_put(SoundTarget& target, const void* data, size_t size) {
  if (!target.to_stdout) return output_write(target.file, data, size);
  if (target.stdout_fault != 0) return false;
  errno = 0;
  if (std::fwrite(data, 1, size, stdout) == size) return true;
  target.stdout_fault = errno != 0 ? errno : EIO;
  return false;
}

bool target_put_callback(const void* data, size_t size, void* context) {
  return target_put(*static_cast<SoundTarget*>(context), data, size);
}

bool target_open(SoundTarget& target, const AudioOptions& o, const SoundFormat& format, int64_t sound_bytes) {
  target.to_stdout = o.out == standard_output_name;
  target.name = target.to_stdout ? "standard output" : o.out;
  if (!target.to_stdout && !output_open(target.file, o.out)) {
    std::cerr << "mornbrake-tool audio: cannot write " << o.out << ": " << std::strerror(target.file.fault) << "\n";
    return false;
  }
  const bool can_seek = !target.to_stdout && sound_can_seek(target.file);
  const bool wav = format.sndfile_format == sound_formats[0].sndfile_format;
  target.path = can_seek ? SoundPath::encoded : wav ? SoundPath::streamed_wav : SoundPath::spilled;
  if (target.path == SoundPath::streamed_wav) {
    uint8_t header[sound_wav_header_bytes];
    sound_wav_header(header, static_cast<uint32_t>(sound_bytes), sample_rate);
    if (target_put(target, header, sizeof header)) return true;
    std::cerr << "mornbrake-tool audio: cannot write " << target.name << ": " << target_error(target) << "\n";
    target_discard(target);
    return false;
  }
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 2;
  info.format = format.sndfile_format;
  target.sound =
      target.path == SoundPath::spilled ? sound_open_spill(target.spill, &info) : sound_open(target.file, &info);
  if (target.sound == nullptr) {
    std::cerr << "mornbrake-tool audio: cannot write " << target.name << ": " << target_error(target) << "\n";
    target_discard(target);
    return false;
  }
  return true;
}

// One block of samples into the sound.
bool target_write(SoundTarget& target, const int16_t* samples, int32_t count) {
  if (target.path != SoundPath::streamed_wav) return sf_write_short(target.sound, samples, count) == count;
  static uint8_t bytes[sizeof audio_block];
  sound_wav_samples(samples, static_cast<size_t>(count), bytes);
  return target_put(target, bytes, 2 * static_cast<size_t>(count));
}

// Ends the encoding and puts the sound where it goes. False, with the
// message given and the target discarded, when it cannot.
bool target_finish(SoundTarget& target) {
  std::string error;
  SNDFILE* sound = target.sound;
  target.sound = nullptr;
  bool ok = true;
  if (target.path == SoundPath::encoded) {
    ok = sound_close(target.file, sound, error);
  } else if (target.path == SoundPath::spilled) {
    ok = sound_close_spill(target.spill, sound, error) &&
         sound_spill_copy(target.spill, target_put_callback, &target, error);
    sound_spill_discard(target.spill);
  }
  if (ok && target.to_stdout) {
    errno = 0;
    if (std::fflush(stdout) != 0 && target.stdout_fault == 0) target.stdout_fault = errno != 0 ? errno : EIO;
    if (target.stdout_fault != 0) {
      ok = false;
      error = std::strerror(target.stdout_fault);
    }
    if (ok) return true;
  }
  if (ok && !output_commit(target.file)) {
    ok = false;
    error = std::strerror(target.file.fault);
  }
  if (ok) return true;
  std::cerr << "mornbrake-tool audio: cannot write " << target.name << ": " << error << "\n";
  target_discard(target);
  return false;
}

// The raw dump's tap: each block into its output file, as it is rendered.
void raw_dump_tap(const int16_t* block, int32_t bytes, void* context) {
  output_write(*static_cast<OutputFile*>(context), block, static_cast<size_t>(bytes));
}

// Makes the raw dump's temporary file beside its name, or nothing when none
// was asked for. False, after the message, when it cannot be made.
bool open_raw_dump(OutputFile& raw, const std::string& name) {
  if (name.empty() || output_open(raw, name)) return true;
  std::cerr << "mornbrake-tool audio: cannot create the capture " << name << ": "
            << std::strerror(raw.fault != 0 ? raw.fault : EIO) << "\n";
  return false;
}

// The trace is a file of its own: written over the sound, the capture or the
// song, it would lose them. Refused before anything is written.
bool refuse_trace_clash(const CLI::App& command, const AudioOptions& o) {
  if (o.trace.empty() || o.trace == standard_output_name) return false;
  const std::string* other = nullptr;
  if (o.out != standard_output_name && output_same_file(o.trace, o.out)) {
    other = &o.out;
  } else if (!o.capture.empty() && output_same_file(o.trace, o.capture)) {
    other = &o.capture;
  } else if (!o.song.empty() && output_same_file(o.trace, o.song)) {
    other = &o.song;
  }
  if (other == nullptr) return false;
  tool_usage_error(command, "--trace names a file that is already named for another role (" + *other +
                                "); give the trace a file of its own");
  return true;
}

// Where --trace sends the trace lines: nowhere without it, standard error
// for "-", or a file written through the tool's safe output; the sink is
// given to the session. False, after the message, when the file cannot be
// made.
bool open_trace(OutputFile& trace, const std::string& name, SessionSettings* music) {
  music->trace = nullptr;
  music->trace_context = nullptr;
  if (name.empty()) {
    return true;
  } else if (name == standard_output_name) {
    music->trace = synth_trace_to_file;
    music->trace_context = stderr;
  } else if (output_open(trace, name)) {
    music->trace = synth_trace_to_file;
    music->trace_context = trace.stream;
  } else {
    std::cerr << "mornbrake-tool audio: cannot write " << name << ": " << std::strerror(trace.fault) << "\n";
    return false;
  }
  return true;
}


// The numbers of the options, or false after a usage error.
bool read_lengths(const CLI::App& command, const AudioOptions& o, int64_t& block_bytes, int64_t& blocks) {
  if (!tool_parse_number(o.block_bytes, 4, max_block_bytes, block_bytes) || block_bytes % 4 != 0) {
    tool_usage_error(command, "--block-bytes must be a multiple of 4 (whole stereo frames) from 4 to " +
                                  std::to_string(max_block_bytes) + ", not " + o.block_bytes);
    return false;
  }
  const int64_t most_blocks = most_sound_bytes / block_bytes;
  if (o.seconds_given) {
    if (!seconds_to_blocks(o.seconds, block_bytes, most_blocks, blocks)) {
      char longest[32];
      std::snprintf(longest, sizeof longest, "%lld.%02lld",
                    static_cast<long long>(most_blocks * block_bytes / bytes_per_second),
                    static_cast<long long>(most_blocks * block_bytes % bytes_per_second * 100 / bytes_per_second));
      tool_usage_error(command, "--seconds must be a number of seconds such as 10 or 2.5, more than 0 and at most " +
                                    std::string(longest) + " for blocks of " + std::to_string(block_bytes) +
                                    " bytes, not " + o.seconds);
      return false;
    }
    return true;
  }
  if (!tool_parse_number(o.blocks, 1, most_blocks, blocks)) {
    tool_usage_error(command, "--blocks must be from 1 to " + std::to_string(most_blocks) + " for blocks of " +
                                  std::to_string(block_bytes) + " bytes, not " + o.blocks);
    return false;
  }
  return true;
}

void run_audio(const CLI::App& command) {
  const AudioOptions& o = audio_options;
  int64_t block_bytes = 0;
  int64_t blocks = 0;
  if (!read_lengths(command, o, block_bytes, blocks)) return;
  if (o.out.empty()) {
    tool_usage_error(command, "--out needs the name of a file, or - for standard output");
    return;
  }
  // The sound, the song and the capture must be three files: the sound or
  // the capture written over the song would lose it, and the sound and the
  // capture in one file would make neither.
  if (tool_refuse_same_files(command, {{"--out", o.out, true}, {"--song", o.song, false}, {"--capture", o.capture, true}})) {
    return;
  }
  if (refuse_trace_clash(command, o)) return;
  const SoundFormat* format = choose_format(command, o);
  if (format == nullptr) return;
  if (o.out == standard_output_name && isatty(STDOUT_FILENO)) {
    tool_usage_error(command, "standard output is a terminal; send the sound into a pipe or a file "
                              "(mornbrake-tool audio -o - | sox -t wav - -n stat)");
    return;
  }

  // The song file is checked before anything is written, so a bad file leaves
  // every earlier file as it was.
  if (!o.song.empty() && !song_read_file(&audio_song, o.song.c_str())) {
    std::cerr << "mornbrake-tool audio: " << song_file_error << "\n";
    tool_status = tool_input_failure(o.song);
    return;
  }

  tool_status = 1;  // until the run has finished
  SoundTarget target;
  if (!target_open(target, o, *format, blocks * block_bytes)) return;
  OutputFile trace;
  SessionSettings music{};
  if (!open_trace(trace, o.trace, &music)) {
    target_discard(target);
    return;
  }

  OutputFile capture;
  if (!open_raw_dump(capture, o.capture)) {
    target_discard(target);
    output_discard(trace);
    return;
  }
  bool capture_ok = !o.capture.empty();
  const std::unique_ptr<Session, void (*)(Session*)> held(session_create(), session_destroy);
  Session* session = held.get();
  if (session == nullptr) {
    std::cerr << "mornbrake-tool audio: out of memory\n";
    target_discard(target);
    output_discard(capture);
    output_discard(trace);
    return;
  }
  // The trace lines go where --trace sent them.
  music.block_bytes = static_cast<int32_t>(block_bytes);
  session_start(session, music, o.song.empty() ? nullptr : &audio_song);
  SessionClipping clipping{0, -1, 0};
  session_add_tap(session, session_clipping_tap, &clipping);
  if (capture_ok) session_add_tap(session, raw_dump_tap, &capture);

  const int32_t bytes = static_cast<int32_t>(block_bytes);
  for (int64_t b = 0; b < blocks; ++b) {
    session_render(session, audio_block, bytes / 4);
    if (capture_ok && capture.fault != 0) {
      std::cerr << "mornbrake-tool audio: cannot write " << o.capture << ": " << std::strerror(capture.fault) << "\n";
      session_remove_tap(session, raw_dump_tap, &capture);
      output_discard(capture);
      capture_ok = false;
    }
    if (!target_write(target, audio_block, bytes / 2)) {
      std::cerr << "mornbrake-tool audio: cannot write " << target.name << ": " << target_error(target) << "\n";
      target_discard(target);
      output_discard(capture);
      output_discard(trace);
      return;
    }
  }
  if (!target_finish(target)) {
    output_discard(capture);
    output_discard(trace);
    return;
  }
  if (capture_ok) {
    if (!output_commit(capture)) {
      std::cerr << "mornbrake-tool audio: cannot write " << o.capture << ": " << std::strerror(capture.fault) << "\n";
      capture_ok = false;
    }
  }
  bool trace_ok = true;
  if (trace.stream != nullptr) {
    if (!output_commit(trace)) {
      std::cerr << "mornbrake-tool audio: cannot write " << o.trace << ": " << std::strerror(trace.fault) << "\n";
      trace_ok = false;
    }
  }
  const bool all_written = (capture_ok || o.capture.empty()) && trace_ok;

  if (!o.quiet) {
    const double seconds = static_cast<double>(blocks) * block_bytes / bytes_per_second;
    char length[32];
    std::snprintf(length, sizeof length, "%.2f", seconds);
    std::cerr << "mornbrake-tool audio: wrote " << blocks << " block" << (blocks == 1 ? "" : "s") << " of "
              << block_bytes << " bytes (" << length << " s) to " << target.name
              << (capture_ok ? " and " + o.capture : std::string())
              << (clipping.clipped_samples > 0
                      ? "; " + tool_clipped_words(clipping.clipped_samples, clipping.first_clipped_frame)
                      : std::string())
              << "\n";
  }
  tool_status = all_written ? 0 : 1;
}

}  // namespace

void add_audio_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "audio",
      "Renders the music block by block, as a caller of the block renderer would, and writes it as "
      "a 16-bit stereo 44100 Hz sound file: WAV, FLAC or Ogg Vorbis, from the ending of FILE "
      "(.wav, .flac, .ogg) or --format. -o - writes it to standard output (WAV unless --format "
      "says otherwise), streamed with its final sizes in the header (FLAC and Ogg are copied out "
      "at the end from a temporary file), so it works on a pipe: "
      "mornbrake-tool audio -o - | sox -t wav - -n stat. The synthesizer's trace lines (\"setter freq "
      "til 65.406387\", one per setter event) are written only with --trace; the summary goes to "
      "standard error.");
  command->add_option("-o,--out", audio_options.out, "The sound file to write, or - for standard output")
      ->required()
      ->type_name("FILE");
  CLI::Option* format =
      command->add_option("--format", audio_options.format, "wav, flac or ogg, whatever the name ends with")
          ->type_name("FORMAT");
  command->add_option("--song", audio_options.song,
                      "Play this song instead of the built-in one: a container (.mbsg) or a song text")
      ->type_name("FILE");
  command->add_option("--raw,--capture", audio_options.capture,
                      "Also write the raw dump (every block as rendered: 16-bit stereo little-endian "
                      "samples without a header, as the demo's synthesizer writes vrok.pcm) to this file")
      ->type_name("FILE");
  CLI::Option* blocks = command->add_option("--blocks", audio_options.blocks, "Number of blocks to render")
                            ->type_name("N")
                            ->capture_default_str();
  CLI::Option* seconds =
      command->add_option("--seconds", audio_options.seconds,
                          "Render S seconds instead (such as 60 or 2.5), as whole blocks: rounded up to "
                          "the next block, so the sound may run a little longer")
          ->type_name("S");
  seconds->excludes(blocks);
  command->add_option("--block-bytes", audio_options.block_bytes,
                      "Bytes per block: a multiple of 4 from 4 to 28000 (5600 puts a row boundary at the "
                      "start of every fifth block)")
      ->type_name("B")
      ->capture_default_str();
  command->add_option("--trace", audio_options.trace,
                      "Write the synthesizer's trace lines, one per setter event, to this file, or to "
                      "standard error with -")
      ->type_name("FILE");
  command->add_flag("-q,--quiet", audio_options.quiet, "Print no summary");
  command->footer(tool_exit_statuses("the song cannot be read or the sound, the capture or the trace cannot be "
                                     "written") +
                  " An unknown format, a song file that is no song or one file named for two roles is bad "
                  "usage.");
  command->callback([command, format, seconds] {
    audio_options.format_given = format->count() > 0;
    audio_options.seconds_given = seconds->count() > 0;
    run_audio(*command);
  });
}
