// mornbrake-tool frames (not built yet).
#include "tool.h"

void add_frames_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand("frames", "(not available yet)");
  command->callback([command] { tool_usage_error(*command, "not available yet"); });
}
