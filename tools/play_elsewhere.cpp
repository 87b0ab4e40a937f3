// play's run for the executables without SDL: the command goes to
// mornbrake-tool-play (run_elsewhere.h).
#include "cmd_play.h"
#include "run_elsewhere.h"

void run_play(const CLI::App&, const CLI::Option*) { tool_run_elsewhere("play"); }
