// mornbrake-tool: shows and exports what the demo's components make.
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "tool.h"

int tool_status;

void tool_usage_error(const CLI::App& command, const std::string& message) {
  std::cerr << "mornbrake-tool " << command.get_name() << ": " << message << "\n\n"
            << command.help();
  tool_status = 2;
}

bool tool_parse_number(const std::string& text, int64_t low, int64_t high, int64_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end != text.c_str() + text.size() || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

int main(int argc, char** argv) {
  CLI::App app{"mornbrake-tool: plays and exports the title frames, the sphere and the music of mornbrake"};
  app.name("mornbrake-tool");
  app.set_version_flag("--version", "mornbrake-tool " MB_VERSION, "Print the version and exit");
  app.require_subcommand(1, 1);
  add_frames_command(app);
  add_scene_command(app);
  add_audio_command(app);
  add_song_command(app);
  add_play_command(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // help() shows the help of the sub-command that was named, if any.
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "mornbrake-tool: " << e.what() << "\n\n" << app.help();
    return 2;
  }
  return tool_status;
}
