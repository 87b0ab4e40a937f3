#include "song_reader.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "song/song_read.h"

struct SongReader {
  std::string path;
  std::mutex lock;
  std::condition_variable asked;
  bool wanted = false;   // a read asked for and not yet begun
  bool stopping = false;
  bool done = false;     // `result` holds a read not yet taken
  SongRead result;
  std::thread thread;
};

namespace {

void read_when_asked(SongReader* reader) {
  std::unique_lock<std::mutex> hold(reader->lock);
  for (;;) {
    reader->asked.wait(hold, [reader] { return reader->wanted || reader->stopping; });
    if (reader->stopping) return;
    reader->wanted = false;
    hold.unlock();
    SongRead read;
    read.song = std::make_unique<SongFile>();
    // song_file_error is the reading thread's own.
    if (!song_read_file(read.song.get(), reader->path.c_str())) {
      read.song.reset();
      read.error = song_file_error;
    }
    hold.lock();
    reader->result = std::move(read);
    reader->done = true;
  }
}

}  // namespace

SongReader* song_reader_start(const std::string& path) {
  auto reader = std::make_unique<SongReader>();
  reader->path = path;
  try {
    reader->thread = std::thread(read_when_asked, reader.get());
  } catch (const std::system_error&) {
    return nullptr;
  }
  return reader.release();
}

void song_reader_ask(SongReader* reader) {
  {
    const std::lock_guard<std::mutex> hold(reader->lock);
    reader->wanted = true;
  }
  reader->asked.notify_one();
}

bool song_reader_take(SongReader* reader, SongRead* read) {
  // The loop never waits for the reader: a read that is finishing is taken
  // at the next round.
  std::unique_lock<std::mutex> hold(reader->lock, std::try_to_lock);
  if (!hold.owns_lock() || !reader->done) return false;
  *read = std::move(reader->result);
  reader->result = SongRead{};
  reader->done = false;
  return true;
}

void song_reader_stop(SongReader* reader) {
  if (reader == nullptr) return;
  {
    const std::lock_guard<std::mutex> hold(reader->lock);
    reader->stopping = true;
  }
  reader->asked.notify_one();
  reader->thread.join();
  delete reader;
}
