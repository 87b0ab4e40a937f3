// Fuzzes the MIDI file reader and `song import` on it: any bytes as a MIDI
// file, held in memory of exactly their size (so that a read past them is
// caught).
//
// Checked:
// - refused: the message is "fuzz.mid: ..." on one printable line, and the
//   record holds no tracks;
// - read: every event lies inside its track's chunk, the ticks of a track
//   never decrease, each status byte is one a file may hold with the number
//   of data bytes it takes, End of Track only last; the merged list holds
//   every event once, in time order, a lower track first at one tick; and
//   the record written out again as a file (every status byte given) reads
//   back as the same events;
// - imported (every input, in the file's time and, for one input in two, on
//   a grid of rows a beat from its last byte): refused with one line naming
//   the file, or a song that checks as a container, whose rows exported as
//   a MIDI file and imported again are the same audible rows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "midi/midi_export.h"
#include "midi/midi_file.h"
#include "midi/midi_import.h"
#include "midi/song_rows.h"
#include "song/song_file.h"
#include "song/song_read.h"

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "midi_file_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

void check_message(const std::string& error, const char* who) {
  if (error.rfind("fuzz.mid: ", 0) != 0) fault(who, "the message does not name the file: " + error);
  for (char c : error) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) fault(who, "the message is not one printable line: " + error);
  }
}

void put_be(Bytes& out, uint32_t value, int32_t bytes) {
  for (int32_t i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The record as a file again: every event with its status byte.
Bytes written_again(const uint8_t* data, const MidiFile& file) {
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  put_be(out, static_cast<uint32_t>(file.format), 2);
  put_be(out, static_cast<uint32_t>(file.tracks.size()), 2);
  put_be(out, static_cast<uint32_t>(file.ticks_per_quarter), 2);
  for (const MidiFileTrack& track : file.tracks) {
    Bytes body;
    int64_t tick = 0;
    for (const MidiFileEvent& e : track.events) {
      int64_t delta = e.tick - tick;
      // A delta past four bytes' reach goes as empty meta events in between.
      while (delta > 0x0FFFFFFF) {
        body.insert(body.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00});
        delta -= 0x0FFFFFFF;
      }
      midi_put_quantity(body, static_cast<uint32_t>(delta));
      tick = e.tick;
      body.push_back(e.status);
      if (e.status == 0xFF) body.push_back(e.meta_type);
      if (e.status >= 0xF0) midi_put_quantity(body, e.size);
      body.insert(body.end(), data + e.data, data + e.data + e.size);
    }
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    put_be(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

struct Seen {
  int32_t track;
  int64_t tick;
  Bytes message;
  bool operator==(const Seen&) const = default;
};

// The events but the empty text events written_again puts in long gaps.
std::vector<Seen> seen_events(const uint8_t* data, const MidiFile& file) {
  std::vector<Seen> seen;
  Bytes message;
  for (const MidiFileEvent& e : midi_file_merged(file)) {
    midi_file_message(data, e, &message);
    if (e.status == 0xFF && e.meta_type == 0x01 && e.size == 0) continue;
    seen.push_back({e.track, e.tick, message});
  }
  return seen;
}

void check_record(const uint8_t* data, size_t size, const MidiFile& file) {
  if (file.format < 0 || file.format > 2 || file.ticks_per_quarter < 1 || file.ticks_per_quarter > 32767) {
    fault("reader", "format or division out of range");
  }
  size_t total = 0;
  for (size_t t = 0; t < file.tracks.size(); ++t) {
    const MidiFileTrack& track = file.tracks[t];
    if (static_cast<size_t>(track.chunk) + 8 > size) fault("reader", "a track's chunk outside the file");
    const size_t begin = track.chunk + 8;
    const size_t end = begin + (static_cast<size_t>(data[track.chunk + 4]) << 24 | data[track.chunk + 5] << 16 |
                                data[track.chunk + 6] << 8 | data[track.chunk + 7]);
    if (end > size) fault("reader", "a track's chunk past the file's end");
    int64_t tick = 0;
    for (size_t i = 0; i < track.events.size(); ++i) {
      const MidiFileEvent& e = track.events[i];
      if (e.track != static_cast<int32_t>(t)) fault("reader", "an event in the wrong track");
      if (e.data < begin || e.size > end - e.data) fault("reader", "an event outside its track's chunk");
      if (e.tick < tick) fault("reader", "ticks going back");
      tick = e.tick;
      const uint8_t s = e.status;
      const bool channel = s >= 0x80 && s < 0xF0;
      if (!channel && s != 0xF0 && s != 0xF7 && s != 0xFF) fault("reader", "a status byte a file cannot hold");
      if (channel && e.size != ((s & 0xE0) == 0xC0 ? 1u : 2u)) fault("reader", "a channel message of wrong length");
      if (channel) {
        for (uint32_t k = 0; k < e.size; ++k) {
          if (data[e.data + k] >= 0x80) fault("reader", "a data byte with its top bit set");
        }
      }
      if (s == 0xFF && e.meta_type == midi_meta_end_of_track && i + 1 != track.events.size()) {
        fault("reader", "an event after End of Track");
      }
    }
    total += track.events.size();
  }
  const std::vector<MidiFileEvent> merged = midi_file_merged(file);
  if (merged.size() != total) fault("reader", "the merged list lost or doubled events");
  std::vector<size_t> next(file.tracks.size(), 0);
  for (size_t i = 0; i < merged.size(); ++i) {
    const MidiFileEvent& e = merged[i];
    const size_t t = static_cast<size_t>(e.track);
    if (t >= file.tracks.size() || next[t] >= file.tracks[t].events.size() ||
        file.tracks[t].events[next[t]].data != e.data) {
      fault("reader", "the merged list out of its tracks' order");
    }
    next[t] += 1;
    if (i > 0) {
      const MidiFileEvent& before = merged[i - 1];
      if (before.tick > e.tick || (before.tick == e.tick && before.track > e.track)) {
        fault("reader", "the merged list out of time order");
      }
    }
  }
  int64_t end_tick = 0;
  for (const MidiFileEvent& e : merged) end_tick = e.tick > end_tick ? e.tick : end_tick;
  if (midi_file_end_tick(file) != end_tick) fault("reader", "the end tick is not the last event's");

  const Bytes again = written_again(data, file);
  MidiFile reread;
  if (!midi_file_read(again.data(), again.size(), "fuzz.mid", &reread)) {
    fault("reader", "the record written again is refused: " + reread.error);
  }
  if (seen_events(data, file) != seen_events(again.data(), reread)) {
    fault("reader", "the record written again reads as other events");
  }
}

void check_import(const uint8_t* data, size_t size, int32_t rows_per_beat) {
  MidiImportOptions options;
  options.rows_per_beat = rows_per_beat;
  MidiImportResult result;
  if (!midi_import(data, size, "fuzz.mid", options, &result)) {
    check_message(result.error, "import");
    return;
  }
  if (!(result.mean_error_ms >= 0.0 && result.mean_error_ms <= result.most_error_ms)) {
    if (result.timed_onsets > 0) fault("import", "a timing error whose mean is not within 0 and the largest");
  }
  auto song = std::make_unique<SongFile>();
  if (!song_text_to_file(result.song, song.get(), "fuzz.mid")) {
    fault("import", std::string("the imported song does not check: ") + song_file_error);
  }
  const SongRows rows = song_rows_of(song.get());
  const Bytes exported = midi_export(rows);
  MidiImportResult back;
  if (!midi_import(exported.data(), exported.size(), "fuzz.mid", MidiImportOptions{}, &back)) {
    fault("import", "the exported song is refused: " + back.error);
  }
  auto again = std::make_unique<SongFile>();
  if (!song_text_to_file(back.song, again.get(), "fuzz.mid")) fault("import", "the song imported again does not check");
  if (song_rows_audible(song_rows_of(again.get())).rows != song_rows_audible(rows).rows) {
    fault("import", "exported and imported again, the song plays other rows");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size: a read past it is one past the heap block.
  const std::unique_ptr<uint8_t[]> bytes(new uint8_t[size > 0 ? size : 1]);
  for (size_t i = 0; i < size; ++i) bytes[i] = data[i];
  MidiFile file;
  if (midi_file_read(bytes.get(), size, "fuzz.mid", &file)) {
    check_record(bytes.get(), size, file);
  } else {
    check_message(file.error, "reader");
    if (!file.tracks.empty()) fault("reader", "a refused file left tracks");
  }
  check_import(bytes.get(), size, 0);
  if (size > 0 && (data[size - 1] & 1)) check_import(bytes.get(), size, 1 + (data[size - 1] >> 1) % 8);
  if (size > 0 && (data[size - 1] & 2)) check_import(bytes.get(), size, midi_import_fitted_grid);
  return 0;
}
