// mornbrake-tool song (not built yet).
#include "tool.h"

void add_song_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand("song", "(not available yet)");
  command->callback([command] { tool_usage_error(*command, "not available yet"); });
}
