// mornbrake-tool capture: the player's cut as a video file. The frame loop's
// drawing runs on a virtual clock, one step per frame and none dropped, and
// the music is rendered beside it as the player renders it, so the file holds
// exactly what the cut shows and plays, every frame.
//
//   Frame k is drawn by program_frame(&cut_program, k == 0 ? 0 : 1): the title
//   steps 600..719 for k < 120, then sphere frame k - 120, on the 640 x 480
//   screen (the band in rows 60..419, colour 0 above and below), each pixel
//   repeated --scale times across and down. Frame k lasts 60 ms (2646 sound
//   frames) from k x 60 ms: the sound starts with frame 0 and ends with the
//   last frame.
//   The sound is the music session's, in blocks of 5600 bytes; unless --once,
//   the song starts again where it has played out, as in the player.
//
// The file is written through output_file.h, under a hidden temporary name
// beside the target that FFmpeg opens by its path, and renamed over the
// target only when it is complete, so a failure or an interruption (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT) leaves an earlier file of that name as it was.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "output_file.h"
#include "song_warnings.h"
#include "stop_signals.h"

#include "base/frame.h"
#include "base/palette.h"
#include "base/screen.h"
#include "effects/assets.h"
#include "shell/program.h"
#include "song/song_timing.h"
#include "session/session.h"
#include "song/song_read.h"
#include "output_file.h"
#include "song_warnings.h"
#include "cmd_capture.h"
#include "tool.h"
#include "video_out.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t title_frames = 120;             // steps 600..719
constexpr int32_t step_sound_frames = 2646;       // 60 ms at 44100 Hz
constexpr int32_t tail_sound_frames = 2 * sample_rate;  // 2 s after one pass of the song
constexpr int64_t most_frames = 60000;            // 3600 s
// Seconds a hair above a whole number of frames (0.06 or 7.2 as doubles
// times 50/3) count as that number.
constexpr double frame_count_slack = 1e-6;
constexpr double progress_delay_seconds = 0.5;    // short captures show no progress
constexpr double progress_interval_seconds = 0.2;


SongFile capture_song;
Session* capture_session;

// One frame's share of the music (the session keeps the rest of its block).
int16_t pending_sound[2 * step_sound_frames];

bool name_ends_with(const std::string& name, const char* tail) {
  const size_t n = std::strlen(tail);
  if (name.size() <= n) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = name[name.size() - n + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != tail[i]) return false;
  }
  return true;
}

// The frames that cover S seconds: S x 50/3 rounded up.
int64_t frames_for_seconds(double seconds) {
  return static_cast<int64_t>(std::ceil(seconds * video_step_denominator / video_step_numerator - frame_count_slack));
}

// Renders one frame's share of sound through the session.
void render_frame_sound() {
  session_render(capture_session, pending_sound, step_sound_frames);
}


// The palette as FFmpeg's bgr0 pixels: blue, green, red, 0 in memory.
void build_pixel_colours(uint32_t* colours) {
  PaletteEntry palette[palette_size];
  display_build_palette(palette);
  screen_palette_words(palette, 0, colours);
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The number of frames: the title, one pass of the song in use and 2 s,
// unless --seconds gives the length. Runs after the song has been started.
int64_t capture_frame_count(const CaptureOptions& o) {
  int64_t frames;
  if (o.seconds > 0) {
    frames = frames_for_seconds(o.seconds);
  } else {
    const int64_t row_frames = song_file_row_frames(session_song(capture_session));
    const int64_t rows = session_song_rows(capture_session, most_frames * step_sound_frames / row_frames + 1);
    const int64_t after_title = rows * row_frames + tail_sound_frames;
    frames = title_frames + (after_title + step_sound_frames - 1) / step_sound_frames;
  }
  return frames < most_frames ? frames : most_frames;
}

// One capture under way: its size and length, the time it spends, and
// whether a progress line is on the terminal.
struct CaptureRun {
  int64_t frames;
  double seconds;
  int32_t scale;
  int32_t width;
  int32_t height;
  bool once;
  bool show_progress;
  bool progress_shown;
  double drawing_seconds;   // the cut's frames, the screen's pixels and the music
  double encoding_seconds;  // converting, encoding and writing
};

enum CaptureEnd { capture_written, capture_failed, capture_interrupted };

void clear_progress(CaptureRun* run) {
  if (run->progress_shown) std::cerr << "\r\033[K" << std::flush;
  run->progress_shown = false;
}

// Draws, renders and encodes every frame into the open video file, then
// finishes it.
CaptureEnd capture_frames(CaptureRun* run, std::string& error) {
  uint32_t colours[palette_size];
  build_pixel_colours(colours);
  std::vector<uint32_t> picture(static_cast<size_t>(run->width) * run->height, colours[0]);

  const Clock::time_point start = Clock::now();
  Clock::time_point last_progress = start;
  for (int64_t k = 0; k < run->frames; ++k) {
    if (stop_signal != 0) return capture_interrupted;
    const Clock::time_point before_drawing = Clock::now();
    program_frame(&cut_program, k == 0 ? 0 : 1);
    screen_to_words(frame_buffer, frame_width, screen_band_rows, colours, run->scale,
                    picture.data() + static_cast<ptrdiff_t>(screen_band_top) * run->scale * run->width, run->width);
    render_frame_sound();
    const Clock::time_point before_encoding = Clock::now();
    if (!video_out_write_picture(picture.data(), run->width, error) ||
        !video_out_write_sound(pending_sound, step_sound_frames, error)) {
      return capture_failed;
    }
    const Clock::time_point after = Clock::now();
    run->drawing_seconds += seconds_between(before_drawing, before_encoding);
    run->encoding_seconds += seconds_between(before_encoding, after);

    if (run->show_progress && seconds_between(start, after) >= progress_delay_seconds &&
        seconds_between(last_progress, after) >= progress_interval_seconds) {
      char line[128];
      std::snprintf(line, sizeof line, "\rmornbrake-tool capture: %.2f s of %.2f s (%d%%)",
                    static_cast<double>(k + 1) * video_step_numerator / video_step_denominator, run->seconds,
                    static_cast<int>((k + 1) * 100 / run->frames));
      std::cerr << line << std::flush;
      run->progress_shown = true;
      last_progress = after;
    }
  }
  clear_progress(run);
  const Clock::time_point before_finish = Clock::now();
  if (!video_out_finish(error)) return capture_failed;
  run->encoding_seconds += seconds_between(before_finish, Clock::now());
  return stop_signal != 0 ? capture_interrupted : capture_written;
}

const char* signal_name(int number) {
  return number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM" : number == SIGQUIT ? "SIGQUIT" : "SIGHUP";
}

}  // namespace

void run_capture(const CLI::App& command) {
  const CaptureOptions& o = capture_options;
  const fs::path target = o.out;
  VideoKind kind;
  if (name_ends_with(target.filename().string(), ".mp4")) {
    kind = video_kind_mp4;
  } else if (name_ends_with(target.filename().string(), ".mkv")) {
    kind = video_kind_mkv;
  } else {
    tool_usage_error(command, "--out must name a .mp4 file (H.264 and AAC) or a .mkv file (lossless FFV1 and "
                              "FLAC), not '" + o.out + "'");
    return;
  }
  if (kind == video_kind_mkv && (command.count("--preset") > 0 || command.count("--crf") > 0)) {
    tool_usage_error(command, "--preset and --crf set the H.264 encoder of a .mp4; a .mkv is lossless");
    return;
  }
  if (tool_refuse_same_files(command, {{"--out", o.out, true}, {"--song", o.song, false}})) return;
  std::error_code code;
  if (fs::is_directory(target, code)) {
    std::cerr << "mornbrake-tool capture: cannot write " << o.out << ": it is a folder\n";
    tool_status = 1;
    return;
  }
  if (!o.song.empty() && !song_read_file(&capture_song, o.song.c_str())) {
    std::cerr << "mornbrake-tool capture: " << song_file_error << "\n";
    tool_status = tool_input_failure(o.song);
    return;
  }

  stop_signals_catch();
  if (prepare_assets() == 0) {
    std::cerr << "mornbrake-tool capture: out of memory\n";
    tool_status = 1;
    return;
  }
  const std::unique_ptr<Session, void (*)(Session*)> held(session_create(), session_destroy);
  capture_session = held.get();
  if (capture_session == nullptr) {
    std::cerr << "mornbrake-tool capture: out of memory\n";
    tool_status = 1;
    return;
  }
  SessionSettings music{};
  music.looping = o.once ? 0 : 1;
  session_start(capture_session, music, o.song.empty() ? nullptr : &capture_song);
  SessionClipping clipping{0, -1, 0};
  session_add_tap(capture_session, session_clipping_tap, &clipping);

  CaptureRun run{};
  run.frames = capture_frame_count(o);
  run.seconds = static_cast<double>(run.frames) * video_step_numerator / video_step_denominator;
  run.scale = o.scale;
  run.width = screen_width * o.scale;
  run.height = screen_height * o.scale;
  run.once = o.once;
  run.show_progress = !o.quiet && isatty(STDERR_FILENO) != 0;

  // The encoder writes the output file's temporary file by its path; the
  // output file keeps it locked and takes it to the target's name.
  std::string error;
  // FFmpeg opens the file by its path: the temporary file output_open made.
  OutputFile file;
  if (!output_open(file, o.out)) {
    const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
    std::cerr << "mornbrake-tool capture: cannot write " << o.out << ": cannot create a file in the folder "
              << folder << ": " << std::strerror(file.fault) << "\n";
    tool_status = 1;
    return;
  }
  const Clock::time_point start = Clock::now();
  CaptureEnd end = capture_failed;
  if (video_out_open(file.write_path.c_str(), kind, run.width, run.height, error)) end = capture_frames(&run, error);
  if (end == capture_written && !output_commit(file)) {
    error = std::strerror(file.fault);
    end = capture_failed;
  }
  if (end != capture_written) {
    video_out_discard();
    output_discard(file);
    clear_progress(&run);
    if (end == capture_interrupted) {
      std::cerr << "mornbrake-tool capture: interrupted by " << signal_name(stop_signal) << "; " << o.out
                << (fs::exists(target, code) ? " is left as it was" : " was not written") << "\n";
    } else {
      std::cerr << "mornbrake-tool capture: cannot write " << o.out << ": " << error << "\n";
    }
    tool_status = 1;
    return;
  }

  const double working = run.drawing_seconds + run.encoding_seconds;
  const double elapsed = seconds_between(start, Clock::now());
  char summary[320];
  std::snprintf(summary, sizeof summary,
                "wrote %s: %lld frame%s (%.2f s) of %d x %d, %s, in %.2f s (%.1fx real time; drawing and "
                "synthesis %.0f%%, encoding %.0f%%)",
                o.out.c_str(), static_cast<long long>(run.frames), run.frames == 1 ? "" : "s", run.seconds, static_cast<int>(run.width),
                static_cast<int>(run.height), video_kind_codecs(kind), elapsed,
                elapsed > 0 ? run.seconds / elapsed : 0.0, working > 0 ? 100.0 * run.drawing_seconds / working : 0.0,
                working > 0 ? 100.0 * run.encoding_seconds / working : 0.0);
  const std::string clipped = tool_clipped_words(clipping.clipped_samples, clipping.first_clipped_frame);
  if (!o.quiet) std::cerr << "mornbrake-tool capture: " << summary << (clipped.empty() ? "" : "; ") << clipped << "\n";
  tool_status = 0;
}
