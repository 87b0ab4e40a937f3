// mornbrake-tool scene (not built yet).
#include "tool.h"

void add_scene_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand("scene", "(not available yet)");
  command->callback([command] { tool_usage_error(*command, "not available yet"); });
}
