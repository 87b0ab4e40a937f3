// mornbrake-tool play: the cut live on the screen and the speakers: the title
// with its song, then the sphere, with a media player's keys (the player's
// controls), until Q or Escape, the window's closing or the end of
// --seconds. It sleeps between steps instead of spinning, and its picture
// follows the sound the device has played. With --watch the song file is
// read again whenever it is saved and replaces the song at the next row.
// With --piano or --midi-in a live voice plays beside the song (the player's
// live voice, shell/player.h), and --record writes what it played into the
// song at the end (session/record.h).
//
// This file registers the command; play_run.cpp runs it (cmd_play.h).
#include "cmd_play.h"

#include "tool.h"

PlayOptions play_options;

void add_play_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "play",
      "Plays the cut live: the title with the song from its first step, then the sphere, centred, "
      "spinning and pulsing, with the song starting again when it has ended. Full screen as the demo "
      "(the picture scaled to fit), or in a window. Keys in the window: Space pauses and resumes, Left "
      "and Right go to the previous or next master step, Home to the top, L loops the step playing until "
      "pressed again, Q or Escape ends (as closing the window does); other keys do nothing. It also ends "
      "after --seconds. At most about 190 ms of sound is queued with the device, so a key or a saved song "
      "is heard that much later (the summary says how much it was). On a terminal one status line shows "
      "the master step and row, a pause, a loop, the watched file's state (where its last save took over, "
      "its error, or that it is gone) and, with a live voice, its octave, the note playing and whether it "
      "records (without a terminal the window's title shows it); "
      "the summary goes to standard error. With --piano or --midi-in notes played in sound at once through "
      "a live voice of their own beside the song, about 24 ms of sound queued.");
  command->add_flag("--window", play_options.window, "A window of 640 x 480 (times --scale) instead of the whole screen");
  CLI::Option* scale = command->add_option("--scale", play_options.scale,
                                           "A window of K times 640 x 480, 1..4 (--window is implied)")
                           ->check(CLI::Range(1, 4))
                           ->type_name("K");
  command->add_flag("--once", play_options.once, "Play the song once; after it the voice holds, as the synthesizer does");
  command->add_option("--seconds", play_options.seconds, "End after S seconds of the cut, 0.06..86400 (for scripts)")
      ->check(tool_number_range(0.06, 86400.0))
      ->type_name("S");
  command->add_option("--song", play_options.song,
                      "Play this song instead of the built-in one: a container (.mbsg) or a song text")
      ->type_name("FILE");
  command->add_flag("--watch", play_options.watch,
                    "Read the --song file again whenever it is saved (in place or by renaming another file over "
                    "it), beside the sound, which plays on while it is read: a song that reads takes over from the "
                    "next row boundary while the voice, the drums and the reverb play on, and where it took over "
                    "(step and row) is said once; one that does not is reported as FILE:LINE:COLUMN, and a deleted "
                    "file as gone, and the song playing goes on. The status shows the file's state too");
  command->add_flag("--piano", play_options.piano,
                    "The computer keyboard as a two-octave piano for a live voice beside the song: Z S X D C V G B "
                    "H N J M are C to B from C3, Q 2 W 3 E R 5 T 6 Y 7 U the octave above, - and = move both an "
                    "octave down and up; letting go of a key releases its note. L and Q are notes then; Escape "
                    "ends, and Space, the arrows and Home keep their meaning");
  CLI::Option* midi_in = command->add_option("--midi-in", play_options.midi_from,
                                             "A MIDI input for the live voice: a port named mornbrake (midi_in) in "
                                             "the ALSA sequencer or JACK; with NAME, also connected to every "
                                             "output port whose name holds NAME. Notes as the LV2 plugin takes "
                                             "them: the last held wins, channel 10 strikes the drums")
                             ->expected(0, 1)
                             ->type_name("[NAME]");
  command->add_option("--voice", play_options.voice,
                      "The live voice's set-up: the settings this song (a text or a container) makes at its first "
                      "row; without it each phrase takes the song's voice as it stands")
      ->type_name("FILE");
  command->add_option("--record", play_options.record,
                      "When play ends, write the song that played with every live note added on its nearest row "
                      "(new patterns started on the master steps where they were played) as a song text; nothing "
                      "played leaves FILE as it was")
      ->type_name("FILE");
  command->add_flag("-q,--quiet", play_options.quiet, "Print no summary");
  command->footer(tool_exit_statuses("the song cannot be read or the window or the screen cannot be used") +
                  " A song file that is no song is bad usage.");
  command->callback([command, scale, midi_in] {
    play_options.midi_in = midi_in->count() > 0;
    run_play(*command, scale);
  });
}
