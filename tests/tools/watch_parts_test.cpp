// The parts play --watch runs beside the sound: standard error written
// without waiting (stderr_lines.h) and the watched song read on a thread of
// its own (song_reader.h).
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "song_reader.h"
#include "stderr_lines.h"

namespace {

// Standard error as the write end of a pipe the test reads, for the
// test's length.
class PipedStderr : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    ASSERT_EQ(pipe(ends_), 0);
    ASSERT_EQ(dup2(ends_[1], STDERR_FILENO), STDERR_FILENO);
    fcntl(ends_[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    close(ends_[0]);
    close(ends_[1]);
  }
  // Fills the pipe until it takes nothing more.
  void fill() {
    const int fd = open(("/proc/self/fd/" + std::to_string(ends_[1])).c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const std::string junk(512, 'x');
    while (write(fd, junk.data(), junk.size()) > 0) {
    }
    while (write(fd, "x", 1) > 0) {
    }
    close(fd);
  }
  std::string drain() {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = read(ends_[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    return got;
  }
  int saved_ = -1;
  int ends_[2] = {-1, -1};
};

TEST_F(PipedStderr, AFullPipeHoldsNoPutTextPastTheLimitIsDroppedAndCounted) {
  stderr_lines_open();
  // The shared description stays as it was, blocking, for everyone else on it.
  EXPECT_EQ(fcntl(STDERR_FILENO, F_GETFL) & O_NONBLOCK, 0);
  fill();
  const std::string line = std::string(99, 'a') + "\n";
  const int32_t lines = 300;
  for (int32_t i = 0; i < lines; ++i) stderr_lines_put(line);  // would hang here if a put waited
  const int64_t kept = static_cast<int64_t>(stderr_lines_keep / line.size());
  EXPECT_EQ(stderr_lines_dropped(), lines - kept);
  // Once the pipe is read, what was kept follows, whole lines in order.
  std::string got = drain();
  EXPECT_EQ(got.find('a'), std::string::npos);
  stderr_lines_flush();
  got = drain();
  stderr_lines_close(1000);
  got += drain();
  std::string expected;
  for (int64_t i = 0; i < kept; ++i) expected += line;
  EXPECT_EQ(got, expected);
}

TEST_F(PipedStderr, APipeThatTakesItGetsEveryTextAtOnce) {
  stderr_lines_open();
  stderr_lines_put("one\n");
  stderr_lines_put("two\n");
  EXPECT_EQ(drain(), "one\ntwo\n");
  stderr_lines_close(0);
  EXPECT_EQ(stderr_lines_dropped(), 0);
}

// Takes the reader's next read, waiting for it at most ten seconds.
bool next_read(SongReader* reader, SongRead* read) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (song_reader_take(reader, read)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST(SongReader, ReadsTheFileWhenAskedAndSaysWhyNotWithItsLine) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "song_reader_test";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "song.txt").string();
  std::ofstream(path) << "pattern 0:\n  0 note 55\nmaster:\n  0 start 0\n  end\n";
  SongReader* reader = song_reader_start(path);
  ASSERT_NE(reader, nullptr);
  SongRead read;
  EXPECT_FALSE(song_reader_take(reader, &read));  // nothing asked, nothing read
  song_reader_ask(reader);
  ASSERT_TRUE(next_read(reader, &read));
  ASSERT_NE(read.song, nullptr) << read.error;
  EXPECT_GT(read.song->size, 0);

  std::ofstream(path) << "pattern 0:\n  0 notee 55\nmaster:\n  0 start 0\n  end\n";
  song_reader_ask(reader);
  ASSERT_TRUE(next_read(reader, &read));
  EXPECT_EQ(read.song, nullptr);
  EXPECT_NE(read.error.find("song.txt:2:5: unknown event 'notee'"), std::string::npos) << read.error;
  EXPECT_FALSE(song_reader_take(reader, &read));  // each read is taken once
  song_reader_stop(reader);
  std::filesystem::remove_all(folder);
}

}  // namespace
