// The commands that need big libraries run in executables of their own, so
// that every other command starts without loading them: `play` in
// mornbrake-tool-play (SDL, for the window and the sound device), `capture`
// in mornbrake-tool-capture (FFmpeg). Each executable registers every
// command; a command whose run lives in another one hands the whole command
// line there once it has parsed, and that executable parses it again and
// runs it. The user only ever types `mornbrake-tool COMMAND`.
//
//   tool_keep_arguments(argc, argv);   // main, before the parse
//   tool_run_elsewhere("play");        // from the command's callback
//
// The executable of a command is looked for beside the running one (the
// build tree), then in the install's libexec folder for mornbrake
// (MB_TOOL_HELPER_DIR, relative to the running one's folder). On success
// the process becomes it and this call does not return; otherwise the
// command reports "mornbrake-tool COMMAND: cannot run PATH: REASON" and
// leaves exit status 1 in tool_status.
#pragma once

void tool_keep_arguments(int argc, char** argv);
void tool_run_elsewhere(const char* command);
