// A run of numbered frames written into a folder, as the frames and scene
// --frames commands write theirs: the frames an earlier run left there are
// removed first (frame_folder.h), then frames 0 .. count - 1 are drawn in
// order on this thread and written by a FrameWriter (frame_writer.h).
//
//   if (!frame_run_write("frames", folder, "title-", count, quiet, [](int64_t k) {
//         draw frame k into frame_buffer;
//         return its file name within the folder;
//       })) tool_status = 1;
//
// One run at a time per folder: the run holds an advisory lock on the
// folder while it works, and a second run waits for the first to end (after
// a line that says so) before it clears and writes. SIGINT, SIGTERM, SIGHUP
// or SIGQUIT stops the run between frames: the frames under way are
// finished, those after the first that was not are removed, and the process
// then ends by the signal. The folder must exist. What is removed, and any failure, is said on
// standard error under "mornbrake-tool COMMAND:"; the summary of a run that
// went well is the caller's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

bool frame_run_write(const char* command, const std::string& folder, const std::string& prefix,
                     int64_t count, bool quiet, const std::function<std::string(int64_t)>& draw_frame);
