// capture's run for the executables without FFmpeg: the command goes to
// mornbrake-tool-capture (run_elsewhere.h).
#include "cmd_capture.h"
#include "run_elsewhere.h"

void run_capture(const CLI::App&) { tool_run_elsewhere("capture"); }
