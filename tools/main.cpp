// mornbrake-tool: shows and exports what the demo's components make. Here
// are only the table of its commands and the parse; what the commands share
// is tool.cpp's. The same main makes every executable of the tool; which
// commands run in which one is run_elsewhere.h's.
#include <csignal>
#include <iostream>

#include "run_elsewhere.h"
#include "tool.h"

int main(int argc, char** argv) {
  // A write past the file size limit (ulimit -f) then fails with EFBIG, "File
  // too large", which every writer reports and cleans up after, instead of
  // killing the process with the temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  tool_keep_arguments(argc, argv);
  CLI::App app{"mornbrake-tool: plays and exports the title frames, the sphere and the music of mornbrake"};
  app.name("mornbrake-tool");
  app.require_subcommand(1, 1);
  add_frames_command(app);
  add_scene_command(app);
  add_audio_command(app);
  add_song_command(app);
  add_play_command(app);
  add_capture_command(app);
  // After the commands, which would otherwise take the tool's footer as their own.
  app.footer(tool_exit_statuses("a command fails while working") + " Each command's --help says more.");
  add_common_parts(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // help() shows the help of the sub-command that was named, if any; the
    // tool's own is wrapped to the terminal.
    if (app.get_subcommands().empty()) {
      std::cout << wrap_help(app.help(), help_columns());
    } else {
      std::cout << app.help();
    }
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion& version) {
    std::cout << version.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    if (!report_unknown_word(app)) tool_usage_line(parsed_command_path(app), e.what());
    return 2;
  }
  return tool_status;
}
