#include "tool.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "base/printable.h"
#include "output_file.h"

int tool_status;

std::string tool_command_path(const CLI::App& command) {
  std::string path = command.get_name();
  for (const CLI::App* parent = command.get_parent(); parent != nullptr && parent->get_parent() != nullptr;
       parent = parent->get_parent()) {
    path = parent->get_name() + " " + path;
  }
  return path;
}

namespace {

// A usage message may quote a value at its end, or CLI11's message quote one
// anywhere: the whole line is kept short and printable.
constexpr size_t usage_line_most = 400;

}  // namespace

void tool_usage_line(const std::string& command_path, const std::string& message) {
  const std::string prefix = command_path.empty() ? "mornbrake-tool" : "mornbrake-tool " + command_path;
  std::cerr << prefix << ": " << printable_text(message, usage_line_most) << "; see '" << prefix << " --help'\n";
}

void tool_usage_error(const CLI::App& command, const std::string& message) {
  tool_usage_line(tool_command_path(command), message);
  tool_status = 2;
}

namespace {

constexpr const char* standard_output_name = "-";

// Whether a file that exists is standard output's file, which may hold a
// product (a sound, a container, a song's text) while other files are read
// and written.
bool is_standard_output(const std::string& name) {
  struct stat file {};
  struct stat standard {};
  if (name == standard_output_name) return true;
  return stat(name.c_str(), &file) == 0 && fstat(STDOUT_FILENO, &standard) == 0 &&
         file.st_dev == standard.st_dev && file.st_ino == standard.st_ino && !S_ISCHR(file.st_mode);
}

bool is_character_device(const std::string& name) {
  struct stat file {};
  if (name == standard_output_name) return fstat(STDOUT_FILENO, &file) == 0 && S_ISCHR(file.st_mode);
  return stat(name.c_str(), &file) == 0 && S_ISCHR(file.st_mode);
}

bool names_same_file(const std::string& a, const std::string& b) {
  if (is_character_device(a) || is_character_device(b)) return false;
  if (a == standard_output_name) return is_standard_output(b);
  if (b == standard_output_name) return is_standard_output(a);
  return output_same_file(a, b);
}

std::string shown_name(const std::string& name) {
  return name == standard_output_name ? std::string("standard output") : printable_text(name);
}

}  // namespace

bool tool_refuse_same_files(const CLI::App& command, const std::vector<ToolFile>& files) {
  for (size_t i = 0; i < files.size(); ++i) {
    for (size_t k = i + 1; k < files.size(); ++k) {
      const ToolFile& a = files[i];
      const ToolFile& b = files[k];
      if ((!a.written && !b.written) || a.name.empty() || b.name.empty() || !names_same_file(a.name, b.name)) {
        continue;
      }
      const std::string why = a.written && b.written ? "each needs a file of its own"
                              : a.written                ? "writing " + a.role + " would destroy " + b.role
                                                         : "writing " + b.role + " would destroy " + a.role;
      tool_usage_error(command, a.role + " and " + b.role + " name the same file (" + shown_name(a.name) +
                                    (a.name == b.name ? "" : " and " + shown_name(b.name)) + "): " + why +
                                    ", so nothing is written");
      return true;
    }
  }
  return false;
}

CLI::Validator tool_number_range(double low, double high) {
  char range[96];
  std::snprintf(range, sizeof range, "%g to %g", low, high);
  const std::string description = std::string("a number from ") + range;
  return CLI::Validator(
      [low, high, description](std::string& text) -> std::string {
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(text.c_str(), &end);
        // nan and infinities are no length of anything: they would pass a
        // comparison with the limits (nan) or overflow what is made of them.
        if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || value < low ||
            value > high) {
          return "must be " + description + ", not '" + printable_text(text) + "'";
        }
        return std::string();
      },
      "", "number range");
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
      std::cerr << "mornbrake-tool: " << what << " '" << printable_text(word) << "'; see '" << command_path
                << " --help'\n";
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

// The deepest command that the words named, as tool_command_path gives it
// ("" for the tool itself).
std::string parsed_command_path(CLI::App& app) {
  std::string path;
  CLI::App* command = &app;
  for (;;) {
    const std::vector<CLI::App*> named = command->get_subcommands();
    if (named.empty()) return path;
    command = named.front();
    path += (path.empty() ? "" : " ") + command->get_name();
  }
}
