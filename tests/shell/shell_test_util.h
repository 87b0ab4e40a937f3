// Reading the scripted backend's call log in the shell's tests.
#pragma once

#include <string>
#include <vector>

#include "platform/scripted.h"

// Every logged line.
inline std::vector<std::string> log_lines() {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < scripted_log_size(); ++i) lines.emplace_back(scripted_log_line(i));
  return lines;
}

// The lines whose call name is one of names, in order.
inline std::vector<std::string> log_lines_of(const std::vector<std::string>& names) {
  std::vector<std::string> lines;
  for (const std::string& line : log_lines()) {
    const std::string name = line.substr(0, line.find('('));
    for (const std::string& wanted : names) {
      if (name == wanted) lines.push_back(line);
    }
  }
  return lines;
}

// The call names only, in order.
inline std::vector<std::string> log_names() {
  std::vector<std::string> names;
  for (const std::string& line : log_lines()) names.push_back(line.substr(0, line.find('(')));
  return names;
}

// The texts of the error boxes, checking that each has no owner, the
// caption "mornbrake" and the error icon.
inline std::vector<std::string> error_boxes() {
  std::vector<std::string> texts;
  const std::string head = "message_box(owner=null, text=\"";
  const std::string tail = "\", caption=\"mornbrake\", type=0x10)";
  for (const std::string& line : log_lines_of({"message_box"})) {
    if (line.rfind(head, 0) == 0 && line.size() > head.size() + tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
      texts.push_back(line.substr(head.size(), line.size() - head.size() - tail.size()));
    } else {
      texts.push_back("malformed box: " + line);
    }
  }
  return texts;
}

inline std::string pointer_text(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}
