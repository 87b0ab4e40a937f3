/*
 * Checks how a song container is written, read back and played. The helpers build containers byte
 * by byte, so the expected layout does not depend on the writer: the mark "MBSG", a pattern count
 * in one byte, a 32-bit offset for each pattern, the master's offset, then track data. Faulty and
 * limit cases go through song_file_parse from memory and then through song_file_load from a file,
 * and both must agree. The playing tests hand the loaded song to the synth's sequencer, which
 * points into the song's own track data.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/wav_header.h"
#include "synth/song_test_support.h"
#include "synth/reverb.h"
#include "song/song.h"
#include "session/session.h"
#include "song/song_file.h"
#include "../synth/the_synth.h"

namespace {

// Shared by the tests and overwritten by each parse or load, so a test must read its own song
// before checking fields. Static storage also keeps the bytes alive while the_synth's sequencer
// points into them after a test has ended.
SongFile song;

// The tests use bare relative names, and x.mbsg is written by one test but must be absent in
// another, so each needs a directory of its own.
class SongFileTest : public InScratchDir {};

void put_u32(std::vector<uint8_t>& bytes, uint32_t value) {
  bytes.resize(bytes.size() + 4);
  // The address is taken after the resize, which may move the buffer.
  put_u32_le(bytes.data() + bytes.size() - 4, value);
}

// A container with the given offsets and track_bytes bytes of track data.
std::vector<uint8_t> container(const std::vector<uint32_t>& patterns, uint32_t master, size_t track_bytes) {
  // The count is one byte, so 255 patterns are the most this can describe; 256 would wrap to 0.
  std::vector<uint8_t> bytes = {'M', 'B', 'S', 'G', static_cast<uint8_t>(patterns.size())};
  for (uint32_t offset : patterns) put_u32(bytes, offset);
  put_u32(bytes, master);
  bytes.resize(bytes.size() + track_bytes, 0x11);
  return bytes;
}

// ASSERT_NE needs a function returning void, and its failure leaves only this helper: the calling
// test goes on.
void write_file(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path, "wb");
  ASSERT_NE(file, nullptr);
  // An empty vector may have a null data(); the file is still created, with length 0, as the
  // "empty file" case needs.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

}  // namespace

TEST_F(SongFileTest, BuiltInSongIsExportedAsTheContainer) {
  ASSERT_TRUE(song_file_save_builtin("builtin.mbsg")) << song_file_error;
  // Zero track bytes gives the header alone, 4 + 1 + 4 * 4 + 4 = 25 bytes, to which the real track
  // data is appended.
  std::vector<uint8_t> expected = container({0, 32, 56, 80}, 110, 0);
  expected.insert(expected.end(), song_bytes, song_bytes + song_bytes_size);
  EXPECT_EQ(read_file("builtin.mbsg"), expected);

  ASSERT_TRUE(song_file_load(&song, "builtin.mbsg")) << song_file_error;
  EXPECT_EQ(song.pattern_count, 4);
  EXPECT_EQ(song.master_offset, 110);
  EXPECT_EQ(song.track_bytes, song_bytes_size);
  EXPECT_EQ(std::memcmp(song.track_data, song_bytes, song_bytes_size), 0);
  // The loaded patterns are addresses within the track data, no longer offsets.
  for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(song.patterns[p], song.track_data + song_pattern_offsets[p]);
}

TEST_F(SongFileTest, ExportedSongPlaysLikeTheBuiltInOne) {
  synth_setup(&the_synth);
  const std::vector<int16_t> builtin = render_blocks(250, 5600);
  ASSERT_TRUE(song_file_save_builtin("builtin.mbsg"));
  ASSERT_TRUE(song_file_load(&song, "builtin.mbsg"));
  // Both renders must begin from the same state, so the synth is restarted and the song put in
  // before the first block is rendered.
  synth_restart(&the_synth);
  sequencer_use_song_file(&the_synth.sequencer, &song);
  EXPECT_EQ(the_synth.sequencer.track_data_end, song.track_data + song_bytes_size);
  EXPECT_EQ(render_blocks(250, 5600), builtin);
}

TEST_F(SongFileTest, LimitsAreAccepted) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"one byte of track data", container({}, 0, 1)},
      {"no patterns", container({}, 5, 6)},
      {"255 patterns", container(std::vector<uint32_t>(255, 9), 0, 10)},
      {"largest track data", container({1048575}, 1048575, 1048576)},
      {"largest container", container(std::vector<uint32_t>(255, 1048575), 0, 1048576)},
  };
  // The order of the cases matters: the checks after the loop look at the song left by the last
  // one, the largest container.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(song_file_parse(&song, c.bytes.data(), c.bytes.size(), "x.mbsg")) << song_file_error;
    write_file("x.mbsg", c.bytes);
    EXPECT_TRUE(song_file_load(&song, "x.mbsg")) << song_file_error;
  }
  // That is 4 + 1 + 255 * 4 + 4 + 1048576 = 1049605 bytes.
  EXPECT_EQ(song.size, song_file_max_bytes - song_file_tempo_bytes);  // the largest without a tempo
  EXPECT_EQ(song.track_bytes, 1048576);
  EXPECT_EQ(song.patterns[254], song.track_data + 1048575);
}

TEST_F(SongFileTest, FaultyFilesAreRejectedWithTheirFault) {
  std::vector<uint8_t> wrong_magic = container({0}, 0, 4);
  wrong_magic[3] = 'X';
  const std::vector<uint8_t> full_header = container({0, 0, 0}, 0, 0);
  // Three patterns make a header of 21 bytes; 19 leave the master's offset with two of its four
  // bytes.
  const std::vector<uint8_t> cut_header(full_header.begin(), full_header.begin() + 19);
  std::vector<uint8_t> too_long = container({}, 0, 1048577);
  // Two faults at once: the mark must be reported, not the length.
  std::vector<uint8_t> too_long_wrong_magic = too_long;
  too_long_wrong_magic[0] = 'm';
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // A part of the message, looked for anywhere after the file name. Offsets must be below the
    // track size: with 6 bytes, 5 is the last one allowed and 6 is refused.
    const char* fault;
  } cases[] = {
      {"empty file", {}, "too short"},
      {"part of the mark", {'M', 'B', 'S'}, "too short"},
      {"mark only", {'M', 'B', 'S', 'G'}, "too short"},
      {"wrong mark", wrong_magic, "does not start with \"MBSG\""},
      {"header cut short", cut_header, "too short"},
      {"no track data", container({0}, 0, 0), "no track data"},
      {"pattern offset at the end", container({0, 6}, 0, 6), "offset 6 of pattern 1 lies outside the 6 bytes"},
      {"pattern offset far outside", container({0xFFFFFFFF}, 0, 6), "of pattern 0 lies outside"},
      {"master offset outside", container({0}, 213, 213), "offset 213 of the master track lies outside"},
      {"too much track data", too_long, "more than 1048576 bytes of track data"},
      {"too long and no mark", too_long_wrong_magic, "does not start with \"MBSG\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(song_file_parse(&song, c.bytes.data(), c.bytes.size(), "bad.mbsg"));
    EXPECT_EQ(std::string(song_file_error).rfind("bad.mbsg: ", 0), 0u) << song_file_error;
    EXPECT_NE(std::string(song_file_error).find(c.fault), std::string::npos) << song_file_error;
    // Read from a file, the same fault is found.
    write_file("bad.mbsg", c.bytes);
    EXPECT_FALSE(song_file_load(&song, "bad.mbsg"));
    EXPECT_NE(std::string(song_file_error).find(c.fault), std::string::npos) << song_file_error;
  }
}

TEST_F(SongFileTest, FileMuchLongerThanAnyContainerIsRejected) {
  std::vector<uint8_t> huge = container({}, 0, 3 * 1048576);
  write_file("huge.mbsg", huge);
  EXPECT_FALSE(song_file_load(&song, "huge.mbsg"));
  EXPECT_NE(std::string(song_file_error).find("more than 1048576 bytes"), std::string::npos);
  EXPECT_FALSE(song_file_parse(&song, huge.data(), huge.size(), "huge.mbsg"));
}

TEST_F(SongFileTest, SongThatTheReaderWouldRefuseIsNotWritten) {
  const uint8_t data[4] = {0, 0x92, 0, 0x92};
  // Offset 4 is one past the 4 data bytes, so a count of 2 is refused, while a count of 1 leaves
  // it unread.
  const int32_t offsets[2] = {0, 4};
  EXPECT_FALSE(song_file_save("x.mbsg", 2, offsets, 0, data, 4));
  EXPECT_NE(std::string(song_file_error).find("outside the track data"), std::string::npos);
  EXPECT_FALSE(song_file_save("x.mbsg", 1, offsets, -1, data, 4));
  EXPECT_FALSE(song_file_save("x.mbsg", 1, offsets, 0, data, 0));
  // Checked before the good save below, which creates this very file.
  EXPECT_FALSE(std::filesystem::exists("x.mbsg"));
  EXPECT_TRUE(song_file_save("x.mbsg", 1, offsets, 2, data, 4)) << song_file_error;
  ASSERT_TRUE(song_file_load(&song, "x.mbsg")) << song_file_error;
  EXPECT_EQ(song.master_offset, 2);
}

TEST_F(SongFileTest, MissingOrUnwritableFilesAreReported) {
  ASSERT_TRUE(song_file_save_builtin("builtin.mbsg"));
  // A good song is loaded first, so that the fields checked below show the failed load clearing
  // them.
  ASSERT_TRUE(song_file_load(&song, "builtin.mbsg"));
  EXPECT_FALSE(song_file_load(&song, "absent.mbsg"));
  EXPECT_EQ(std::string(song_file_error).rfind("absent.mbsg: cannot open it", 0), 0u) << song_file_error;
  // The song read before is gone with the failed load.
  EXPECT_EQ(song.pattern_count, 0);
  EXPECT_EQ(song.track_bytes, 0);
  EXPECT_EQ(song.track_data, nullptr);
  EXPECT_FALSE(song_file_save_builtin("no-such-folder/song.mbsg"));
  EXPECT_EQ(std::string(song_file_error).rfind("no-such-folder/song.mbsg: cannot create it", 0), 0u)
      << song_file_error;
}

// A track that runs into the end of the track data stops there: the last
// event is cut short and does not run.
TEST_F(SongFileTest, TracksAreBoundedByTheEndOfTheTrackData) {
  // The master (offset 0) starts pattern 0 (offset 4): row 0 sets the dry
  // level, row 1 a wet level whose float is cut off by the end of the data.
  std::vector<uint8_t> bytes = container({4}, 0, 0);
  // Bytes 0 to 3 are the master's. The event at 4 holds the float 00 00 00 3F, low byte first,
  // which is 0.5, and ends at 10. The event at 10 waits one row and needs 6 bytes, but only 4
  // remain before the end at 14.
  const uint8_t tracks[] = {0, 0xF0, 0, 0xFF, 0, 0x30, 0x00, 0x00, 0x00, 0x3F, 1, 0x31, 0x00, 0x00};
  bytes.insert(bytes.end(), tracks, tracks + sizeof tracks);
  ASSERT_TRUE(song_file_parse(&song, bytes.data(), bytes.size(), "cut.mbsg")) << song_file_error;
  synth_setup(&the_synth);
  sequencer_use_song_file(&the_synth.sequencer, &song);
  sequencer_row_boundary(&the_synth);  // master step 0 and row 0 of pattern 0
  EXPECT_EQ(the_synth.dry_level, 0.5f);
  EXPECT_EQ(the_synth.sequencer.active_tracks[0], song.track_data + 10);
  for (int32_t row = 1; row < 16; ++row) sequencer_row_boundary(&the_synth);
  EXPECT_EQ(the_synth.wet_level, 0.0f);
  // After 16 rows the track still stands at the start of the cut event, not past it.
  EXPECT_EQ(the_synth.sequencer.active_tracks[0], song.track_data + 10);
}
