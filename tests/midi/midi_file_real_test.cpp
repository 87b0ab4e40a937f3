// The MIDI file reader on every real MIDI file of Debian's openttd-openmsx,
// against libsmf, another reader, which reads these files right: the same
// events (each one's bytes and tick) in the same order.
#include <glib.h>  // before smf.h, which includes it inside extern "C"
#include <gtest/gtest.h>
#include <smf.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "midi/midi_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path real_files = "/usr/share/games/openttd/baseset/openmsx";

using Bytes = std::vector<uint8_t>;

// An event as libsmf gives it: a meta event keeps its length's bytes.
Bytes as_libsmf_gives_it(const Bytes& file, const MidiFileEvent& e) {
  Bytes message;
  midi_file_message(file.data(), e, &message);
  if (e.status != 0xFF) return message;
  Bytes groups;
  uint32_t length = e.size;
  do {
    groups.push_back(static_cast<uint8_t>(length & 0x7F));
    length >>= 7;
  } while (length != 0);
  Bytes out = {message[0], message[1]};
  for (size_t i = groups.size(); i-- > 0;) out.push_back(static_cast<uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
  out.insert(out.end(), message.begin() + 2, message.end());
  return out;
}

TEST(MidiFileRealFiles, ReadsEveryEventAsLibsmfDoes) {
  if (!fs::is_directory(real_files)) GTEST_SKIP() << "install openttd-openmsx for its MIDI files";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(real_files)) {
    if (entry.path().extension() == ".mid") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 30u);
  for (const fs::path& path : files) {
    const std::string name = path.filename().string();
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MidiFile file;
    ASSERT_TRUE(midi_file_read(bytes.data(), bytes.size(), name, &file)) << file.error;
    const std::vector<MidiFileEvent> events = midi_file_merged(file);

    smf_t* smf = smf_load(path.c_str());
    ASSERT_NE(smf, nullptr) << name;
    EXPECT_EQ(file.ticks_per_quarter, smf->ppqn) << name;
    EXPECT_EQ(file.format, smf->format) << name;
    EXPECT_EQ(static_cast<int32_t>(file.tracks.size()), smf->number_of_tracks) << name;
    size_t i = 0;
    for (smf_event_t* e; (e = smf_get_next_event(smf)) != nullptr; ++i) {
      ASSERT_LT(i, events.size()) << name << ": libsmf reads more events";
      const Bytes theirs(e->midi_buffer, e->midi_buffer + e->midi_buffer_length);
      ASSERT_EQ(as_libsmf_gives_it(bytes, events[i]), theirs) << name << ": event " << i;
      ASSERT_EQ(events[i].tick, e->time_pulses) << name << ": event " << i;
      ASSERT_EQ(events[i].track + 1, e->track_number) << name << ": event " << i;
    }
    EXPECT_EQ(i, events.size()) << name;
    EXPECT_EQ(midi_file_end_tick(file), smf_get_length_pulses(smf)) << name;
    smf_delete(smf);
  }
}

}  // namespace
