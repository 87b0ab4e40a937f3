/*
 * Writes numbered frames as PNG files on worker threads, and after a failed or abandoned run
 * removes the frames past the first gap. Once started, each put copies a frame into a bounded
 * queue, waiting while it is full; workers take jobs in order and write them without holding the
 * lock. The queue, the outcomes and the failed and closing flags are shared under that one lock.
 * Finish or abandon has to come last, since they join the threads.
 */
#include "frame_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/frame.h"
#include "png_out.h"

namespace {

// Keeps the outcome of one frame. Called with the lock held.
void frame_writer_record(FrameWriter& writer, FrameJob& job, bool ok, std::string& error) {
  if (ok) {
    writer.written.emplace_back(job.index, std::move(job.path));
    return;
  }
  // Workers can fail out of order, so the lowest index wins: a failure of frame 4 and then of
  // frame 2 leaves 2.
  if (!writer.failed || job.index < writer.failed_index) {
    writer.failed_index = job.index;
    writer.failed_path = std::move(job.path);
    writer.error = std::move(error);
  }
  writer.failed = true;
}

void frame_writer_work(FrameWriter* writer) {
  std::unique_lock<std::mutex> held(writer->lock);
  for (;;) {
    writer->work_ready.wait(held, [writer] { return !writer->queue.empty() || writer->closing; });
    if (writer->queue.empty()) return;  // closing, and nothing left
    FrameJob job = std::move(writer->queue.front());
    writer->queue.pop_front();
    writer->room_ready.notify_one();
    // Jobs are still popped after a failure, which empties the queue so that closing can end the
    // thread.
    if (writer->failed) continue;  // the run has ended: frames not begun are not written

    held.unlock();
    std::string error;
    const bool ok = write_screen_png(job.path, job.pixels.data(), error);
    held.lock();
    frame_writer_record(*writer, job, ok, error);
    // Wakes a put that waits for room, which then sees failed and returns false.
    if (!ok) writer->room_ready.notify_all();
  }
}

// Removes the frames finished after the one that failed, so that the run
// leaves only the frames before it.
void frame_writer_remove_later(FrameWriter& writer) {
  for (const auto& [index, path] : writer.written) {
    if (index < writer.failed_index) continue;
    // ENOENT is accepted because frame_writer_abandon goes through this list twice.
    if (unlink(path.c_str()) != 0 && errno != ENOENT && writer.cleanup_error.empty()) {
      writer.cleanup_error = path + ": " + std::strerror(errno);
    }
  }
}

}  // namespace

int32_t frame_writer_threads() {
  // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1.
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int32_t>(std::clamp<unsigned>(cores, 1, frame_writer_most_threads));
}

void frame_writer_start(FrameWriter& writer, int32_t threads) {
  threads = std::clamp<int32_t>(threads, 0, frame_writer_most_threads);
  for (int32_t t = 0; t < threads; ++t) {
    try {
      writer.threads.emplace_back(frame_writer_work, &writer);
    } catch (const std::system_error&) {
      break;  // fewer threads, or none: put writes the frames itself
    }
  }
  writer.queue_limit = std::max<size_t>(1, writer.threads.size() * frame_writer_queue_per_thread);
}

bool frame_writer_put(FrameWriter& writer, const std::string& path, const uint8_t* frame) {
  FrameJob job;
  job.path = path;
  // A copy, so the caller may draw the next frame into its buffer as soon as put returns.
  job.pixels.assign(frame, frame + frame_bytes);

  std::unique_lock<std::mutex> held(writer.lock);
  job.index = writer.next_index++;
  if (writer.threads.empty()) {
    if (writer.failed) return false;
    held.unlock();
    std::string error;
    const bool ok = write_screen_png(job.path, job.pixels.data(), error);
    held.lock();
    frame_writer_record(writer, job, ok, error);
    return ok;
  }
  writer.room_ready.wait(held, [&writer] { return writer.queue.size() < writer.queue_limit || writer.failed; });
  if (writer.failed) return false;
  writer.queue.push_back(std::move(job));
  writer.work_ready.notify_one();
  return true;
}

bool frame_writer_finish(FrameWriter& writer) {
  {
    std::lock_guard<std::mutex> held(writer.lock);
    // Workers leave only once the queue is empty, so without a failure the frames already queued
    // are still written.
    writer.closing = true;
  }
  writer.work_ready.notify_all();
  for (std::thread& thread : writer.threads) thread.join();
  writer.threads.clear();
  if (!writer.failed) return true;
  frame_writer_remove_later(writer);
  return false;
}

void frame_writer_abandon(FrameWriter& writer) {
  {
    std::lock_guard<std::mutex> held(writer.lock);
    // No frame has this index yet, so the first cleanup, inside frame_writer_finish, removes
    // nothing unless a write really fails.
    if (!writer.failed) writer.failed_index = writer.next_index;
    writer.failed = true;  // the workers pass over the frames not begun
  }
  writer.room_ready.notify_all();
  frame_writer_finish(writer);
  // The first frame that was not finished, whether it failed or was never
  // written.
  std::vector<int64_t> finished;
  for (const auto& entry : writer.written) finished.push_back(entry.first);
  std::sort(finished.begin(), finished.end());
  int64_t first_missing = 0;
  for (int64_t index : finished) {
    if (index != first_missing) break;
    first_missing += 1;
  }
  // With frames 0, 1 and 2 finished out of 5 put, failed_index drops from 5 to 3.
  writer.failed_index = std::min(writer.failed_index, first_missing);
  frame_writer_remove_later(writer);
}
