// mornbrake-tool capture: the player's cut as a video file (capture_run.cpp
// says how it is made). This file registers the command and holds its
// options (cmd_capture.h).
#include "cmd_capture.h"

#include "tool.h"
#include "video_out.h"

CaptureOptions capture_options;

// Preset veryfast at crf 15: on the cut's own pictures (shaking noise, then
// the sphere) libx264 encodes them more than twice as fast as at preset
// medium and crf 17, at a higher luma PSNR against the lossless capture of
// the same frames, for about a tenth more bytes.
Mp4Encoding mp4_encoding = {"veryfast", 15};

void add_capture_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "capture",
      "Writes the player's cut (the title with its music, then the sphere) as a video file, every step drawn "
      "on a virtual clock and none dropped: one frame per 60 ms step (50/3 frames per second), the sound "
      "from the first frame to the end of the last. FILE.mp4: H.264 and AAC, for browsers and players; "
      "libx264 at preset veryfast and crf 15 unless --preset and --crf say otherwise: on these pictures "
      "it encodes them about twice as fast as preset medium at crf 17 with a higher luma PSNR, for about "
      "a tenth more bytes. "
      "FILE.mkv: lossless FFV1 in RGB and FLAC, every pixel and sample exact. The file is written beside "
      "FILE under a hidden name and takes FILE's name only when complete.");
  command->footer(tool_exit_statuses("the song cannot be read or the video cannot be written") +
                  " A song file that is no song is bad usage. An interrupted run (Ctrl-C, SIGTERM, SIGHUP, "
                  "SIGQUIT) leaves FILE as it was and ends the way its signal ends any program (130 after "
                  "Ctrl-C in a shell).");
  command->add_option("-o,--out", capture_options.out, "The video file to write: a .mp4 or a .mkv")
      ->required()
      ->type_name("FILE");
  command
      ->add_option("--seconds", capture_options.seconds,
                   "Length, 0.06..3600: S x 50/3 frames rounded up (default: the title, one pass of the "
                   "song and 2 s)")
      ->check(tool_number_range(capture_least_seconds, capture_most_seconds))
      ->type_name("S");
  command->add_option("--song", capture_options.song,
                      "Play this song instead of the built-in one: a container (.mbsg) or a song text")
      ->type_name("FILE");
  command->add_flag("--once", capture_options.once,
                    "Play the song once; after it the voice holds, as the synthesizer does");
  command->add_option("--scale", capture_options.scale, "Repeat every pixel K times across and down, 1..4")
      ->check(CLI::Range(1, 4))
      ->type_name("K")
      ->capture_default_str();
  command
      ->add_option("--preset", mp4_encoding.preset,
                   "For a .mp4: libx264's preset, ultrafast..placebo; slower ones make smaller files at the "
                   "same crf")
      ->check(CLI::IsMember({"ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower",
                             "veryslow", "placebo"}))
      ->type_name("NAME")
      ->capture_default_str();
  command
      ->add_option("--crf", mp4_encoding.crf,
                   "For a .mp4: libx264's constant rate factor, 0..51; lower keeps more of the pictures in "
                   "more bytes")
      ->check(CLI::Range(0, 51))
      ->type_name("N")
      ->capture_default_str();
  command->add_flag("-q,--quiet", capture_options.quiet, "Print neither the progress line nor the summary");
  command->callback([command] { run_capture(*command); });
}
