// A song read in either form, told by its content: the container as its
// reader reads it, a text as `song build` makes it, and the faults of each
// named with the file.
#include "song/song_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "song/song.h"

namespace {

namespace fs = std::filesystem;

class SongRead : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mb-song-read-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  fs::path dir_;
  std::unique_ptr<SongFile> song_ = std::make_unique<SongFile>();
  std::unique_ptr<SongFile> other_ = std::make_unique<SongFile>();
};

TEST_F(SongRead, TextAndContainerOfOneSongReadAlike) {
  ASSERT_TRUE(song_read_file(song_.get(), write("one.txt", "pattern 0:\n  0 drum 2\n  end\nmaster:\n  0 start 0\n  end\n").c_str()))
      << song_file_error;
  EXPECT_EQ(song_->pattern_count, 1);
  const std::string container(reinterpret_cast<const char*>(song_->bytes.data()), static_cast<size_t>(song_->size));
  ASSERT_TRUE(song_read_file(other_.get(), write("one.mbsg", container).c_str())) << song_file_error;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(other_->bytes.data()), static_cast<size_t>(other_->size)), container);
  // The same text from memory.
  const std::string text = "pattern 0:\n  0 drum 2\n  end\nmaster:\n  0 start 0\n  end\n";
  ASSERT_TRUE(song_read_bytes(other_.get(), reinterpret_cast<const uint8_t*>(text.data()), text.size(), "mem"));
  EXPECT_EQ(other_->size, song_->size);
  // The text form of a container reads back to it.
  const std::string again = song_text_write(song_file_to_text(*song_));
  ASSERT_TRUE(song_read_bytes(other_.get(), reinterpret_cast<const uint8_t*>(again.data()), again.size(), "again"));
  EXPECT_EQ(0, std::memcmp(other_->bytes.data(), song_->bytes.data(), static_cast<size_t>(song_->size)));
}

TEST_F(SongRead, GivesBackTheSongAsReadWithTheLinesOfAText) {
  const std::string text_path =
      write("lines.txt", "# a song\npattern 0:\n  0 drum 2\n  end\nmaster:\n  0 start 0\n  end\n");
  SongText read;
  ASSERT_TRUE(song_read_file(song_.get(), text_path.c_str(), &read)) << song_file_error;
  ASSERT_EQ(read.places.size(), 4u);
  EXPECT_EQ(read.places[0].line, 3);
  EXPECT_EQ(read.places[3].line, 7);
  EXPECT_EQ(std::vector<uint8_t>(song_->track_data, song_->track_data + song_->track_bytes), read.track_data);
  const std::string container(reinterpret_cast<const char*>(song_->bytes.data()), static_cast<size_t>(song_->size));
  ASSERT_TRUE(song_read_file(other_.get(), write("lines.mbsg", container).c_str(), &read)) << song_file_error;
  EXPECT_TRUE(read.places.empty());
  EXPECT_EQ(std::vector<uint8_t>(other_->track_data, other_->track_data + other_->track_bytes), read.track_data);
  EXPECT_EQ(read.pattern_offsets, std::vector<int32_t>{0});
}

TEST_F(SongRead, FaultsNameTheFileAndWhatIsWrong) {
  fs::create_directories(dir_ / "folder");
  struct Case {
    std::string path;
    std::string message;  // after the path
  } cases[] = {
      {write("typo.txt", "pattern 0:\n  0 notee 3\n"), ":2:5: "},
      {write("wrong.mbsg", "RIFF and more"), ": not a song file"},
      {write("binary", std::string("\x01\x02\x03\x04 bytes", 10)), ": not a song file"},
      {write("short", "MBSG"), ": too short"},
      {(dir_ / "folder").string(), ": cannot read it"},
      {(dir_ / "absent.txt").string(), ": cannot open it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(song_read_file(song_.get(), c.path.c_str()));
    EXPECT_EQ(std::string(song_file_error).rfind(c.path + c.message, 0), 0u) << song_file_error;
  }
}

TEST_F(SongRead, NamedPipeIsRefusedWithoutBeingRead) {
  // Opening a pipe with no writer would block; being refused unread, it is
  // never opened.
  const std::string pipe = (dir_ / "pipe").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(song_read_file(song_.get(), pipe.c_str()));
  EXPECT_EQ(std::string(song_file_error), pipe + ": cannot read it: it is a named pipe (FIFO), not a regular file");
}

TEST_F(SongRead, ANameRenamedOverWhileReadReadsOneWholeFile) {
  // A song saved by renaming a new file over the old name (as editors do)
  // while it is read: the bytes that tell the form must be of the file read,
  // so every read gives one of the two songs whole, never the text's bytes
  // read as a container.
  const std::string text = "pattern 0:\n  0 drum 2\n  end\nmaster:\n  0 start 0\n  end\n";
  ASSERT_TRUE(song_read_bytes(other_.get(), reinterpret_cast<const uint8_t*>(text.data()), text.size(), "mem"));
  const std::string container(reinterpret_cast<const char*>(other_->bytes.data()), static_cast<size_t>(other_->size));
  const std::string as_text = write("as-text", text);
  const std::string as_container = write("as-container", container);
  const std::string song = (dir_ / "song").string();
  const std::string next = (dir_ / "next").string();
  ASSERT_EQ(link(as_text.c_str(), song.c_str()), 0);
  std::atomic<bool> stop{false};
  std::thread saver([&] {
    for (int32_t i = 0; !stop.load(); ++i) {
      if (link((i % 2 == 0 ? as_container : as_text).c_str(), next.c_str()) != 0) break;
      if (std::rename(next.c_str(), song.c_str()) != 0) break;
    }
  });
  int32_t faults = 0;
  std::string first_fault;
  for (int32_t i = 0; i < 4000; ++i) {
    if (song_read_file(song_.get(), song.c_str()) && song_->size == other_->size &&
        std::memcmp(song_->bytes.data(), other_->bytes.data(), static_cast<size_t>(other_->size)) == 0) {
      continue;
    }
    if (faults++ == 0) first_fault = song_file_error;
  }
  stop = true;
  saver.join();
  EXPECT_EQ(faults, 0) << first_fault;
}

}  // namespace
