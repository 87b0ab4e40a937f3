// mornbrake-tool: shows and exports what the demo's components make.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "tool.h"


int tool_status;

void tool_usage_error(const CLI::App& command, const std::string& message) {
  std::cerr << "mornbrake-tool " << command.get_name() << ": " << message << "\n\n"
            << command.help();
  tool_status = 2;
}

std::string tool_exit_statuses(const std::string& failures) {
  return "Exit status: 0 when all went well, 1 when " + failures +
         ", 2 for bad usage (an unknown or bad argument, or an input the command cannot use).";
}

int tool_input_failure(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 1;
  std::ifstream file(path, std::ios::binary);
  char part[65536];
  while (file.read(part, sizeof part)) {
  }
  return file.bad() || !file.eof() ? 1 : 2;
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

namespace {

// --version on the tool and on each of its commands, and the exit statuses
// in the help of every command that does not state its own.
void add_common_parts(CLI::App& command) {
  command.set_version_flag("--version", "mornbrake-tool " MB_VERSION,
                           "Print mornbrake-tool's version and exit");
  if (command.get_footer().empty()) command.footer(tool_exit_statuses("a file cannot be read or written"));
  for (CLI::App* sub : command.get_subcommands([](CLI::App*) { return true; })) add_common_parts(*sub);
}

// After a failed parse: the first word that no command took, as one line
// that names it and the help of the command it was given to. False when every
// word was taken (the fault is another: a missing or bad value).
bool report_unknown_word(CLI::App& app) {
  std::string command_path = "mornbrake-tool";
  CLI::App* command = &app;
  while (command != nullptr) {
    const std::vector<std::string> left = command->remaining();
    const std::vector<CLI::App*> named = command->get_subcommands();
    if (!left.empty()) {
      std::string word = left.front();
      const bool takes_commands = !command->get_subcommands([](CLI::App*) { return true; }).empty();
      const char* what = "unexpected argument";
      if (word.size() > 1 && word[0] == '-') {
        what = "unknown option";
        const size_t equals = word.find('=');
        if (word.compare(0, 2, "--") == 0 && equals != std::string::npos) word.resize(equals);
      } else if (takes_commands && named.empty()) {
        what = "unknown command";
      }
      std::cerr << "mornbrake-tool: " << what << " '" << word << "'; see '" << command_path << " --help'\n";
      return true;
    }
    command = named.empty() ? nullptr : named.front();
    if (command != nullptr) command_path += " " + command->get_name();
  }
  return false;
}

// The columns of the terminal on standard output, 80 when it is none.
size_t help_columns() {
  struct winsize size {};
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) {
    return size.ws_col;
  }
  return 80;
}

// The help with every line longer than columns wrapped at spaces. An item
// ("  NAME   description") goes on under its description's first column, any
// other line under its own first column.
std::string wrap_help(const std::string& help, size_t columns) {
  std::istringstream lines(help);
  std::string out;
  std::string line;
  while (std::getline(lines, line)) {
    size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) indent = 0;
    const size_t gap = line.find("  ", indent);
    if (indent > 0 && gap != std::string::npos) {
      const size_t text = line.find_first_not_of(' ', gap);
      if (text != std::string::npos) indent = text;
    }
    while (line.size() > columns) {
      size_t cut = line.rfind(' ', columns);
      if (cut == std::string::npos || cut <= indent) cut = line.find(' ', columns);
      if (cut == std::string::npos) break;
      out += line.substr(0, cut) + "\n";
      const size_t next = line.find_first_not_of(' ', cut);
      if (next == std::string::npos) {
        line.clear();
        break;
      }
      line = std::string(indent, ' ') + line.substr(next);
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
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
    if (!report_unknown_word(app)) std::cerr << "mornbrake-tool: " << e.what() << "\n\n" << app.help();
    return 2;
  }
  return tool_status;
}
