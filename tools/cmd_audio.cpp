// mornbrake-tool audio (not built yet).
#include "tool.h"

void add_audio_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand("audio", "(not available yet)");
  command->callback([command] { tool_usage_error(*command, "not available yet"); });
}
