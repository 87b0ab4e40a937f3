// Writes a run of numbered frames as PNG files (png_out.h) on a small pool of
// encoder threads, while the caller draws the next frame on its own thread.
// The drawing stays with the caller, in order (each frame follows from the
// one before); only the encoding and writing of finished frames, which do not
// depend on each other, run side by side.
//
//   FrameWriter writer;
//   frame_writer_start(writer, frame_writer_threads());
//   for each frame k = 0, 1, ...:
//     draw it into frame_buffer;
//     if (!frame_writer_put(writer, path_of_k, frame_buffer)) break;
//   if (!frame_writer_finish(writer)) ... writer.failed_path, writer.error
//
// frame_writer_put copies the frame and hands it to the pool; it waits while
// the pool already holds frame_writer_queue_per_thread frames per thread, so
// the caller draws only a little ahead of the encoders. It returns false
// once a frame has failed: the first error ends the run.
//
// frame_writer_finish waits for every frame handed over and stops the
// threads. After a failure the frames not yet begun are never written, and
// any frame after the failed one that was finished meanwhile is removed
// again, so that the run leaves exactly the frames before the first that
// failed, each complete, and nothing of the others (every file goes through
// output_file.h, so a frame is either whole under its name or absent).
// failed_path and error then name that first failed frame (the lowest in the
// run) and the reason; cleanup_error names a later frame that could not be
// removed, if any.
//
// frame_writer_abandon ends a run that was interrupted: the frames not yet
// begun are never written, the ones under way are finished, and then every
// frame after the first that was not finished is removed, so that the run
// leaves a whole prefix of its frames with no gap.
//
// With no threads (frame_writer_start given 0, or none could be started)
// each frame is written by frame_writer_put itself before it returns.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

constexpr int32_t frame_writer_most_threads = 6;  // each holds one output file at a time
constexpr int32_t frame_writer_queue_per_thread = 2;

struct FrameJob {
  int64_t index = 0;
  std::string path;
  std::vector<uint8_t> pixels;  // one frame_buffer
};

struct FrameWriter {
  std::mutex lock;
  std::condition_variable work_ready;  // a job was queued, or the run is closing
  std::condition_variable room_ready;  // a job was taken, or a frame failed
  std::deque<FrameJob> queue;
  std::vector<std::thread> threads;
  size_t queue_limit = 1;
  bool closing = false;
  int64_t next_index = 0;
  std::vector<std::pair<int64_t, std::string>> written;  // index and path of each finished frame

  bool failed = false;
  int64_t failed_index = -1;
  std::string failed_path;
  std::string error;
  std::string cleanup_error;
};

// The encoder threads worth starting here: the machine's cores, at most
// frame_writer_most_threads.
int32_t frame_writer_threads();

void frame_writer_start(FrameWriter& writer, int32_t threads);
bool frame_writer_put(FrameWriter& writer, const std::string& path, const uint8_t* frame);
bool frame_writer_finish(FrameWriter& writer);
void frame_writer_abandon(FrameWriter& writer);
