// The MIDI file reader on small files made here: every form a valid file
// takes (long meta and SysEx lengths, running status, formats 0, 1 and 2,
// chunks of other types, escapes) read into the events it holds, and files
// that are cut short or malformed refused with one line naming the file, the
// byte offset and the fault. Then the import on such files: notes after a
// long meta event on their row, and the same song from one track or several.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/midi_file.h"
#include "midi/midi_import.h"
#include "midi/song_rows.h"
#include "song/song_file.h"
#include "song/song_read.h"
#include "song/song_text.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes a number as a MIDI variable-length quantity: groups of seven bits, highest first, with
// the top bit set on each byte but the last. The loop collects the groups lowest first: 300 gives
// 0x2C then 0x02, which go out as 0x82 0x2C. Testing after the first pass lets 0 give the single
// byte 0x00. Values above 0x0FFFFFFF would take five bytes, more than the format allows.
Bytes quantity(uint32_t value) {
  Bytes groups;
  do {
    groups.push_back(static_cast<uint8_t>(value & 0x7F));
    value >>= 7;
  } while (value != 0);
  Bytes out;
  // Stops before group 0, which the next line adds without the top bit to mark the end of the
  // quantity.
  for (size_t i = groups.size(); i-- > 1;) out.push_back(static_cast<uint8_t>(groups[i] | 0x80));
  out.push_back(groups[0]);
  return out;
}

// Each inner brace list becomes a vector of exactly those bytes, so {0x60, 0x90} adds two bytes,
// while Bytes(10, 'x') in round brackets adds ten copies of one.
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Most significant byte first, as chunk lengths are stored: 256 gives 0, 0, 1, 0.
Bytes be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

// The type must have at least four characters; its terminator is not copied. The length is taken
// from the body, so a case that needs a false length writes the chunk's bytes out by hand or cuts
// the finished file.
Bytes chunk(const char* type, const Bytes& body) {
  return join({Bytes(type, type + 4), be32(static_cast<uint32_t>(body.size())), body});
}

// Gives 14 bytes: type, length and six bytes of data. The first track's chunk therefore starts at
// offset 14 and its events at offset 22 when no other chunk comes between, and the offsets in the
// expected messages count from there. The track count is written as given, whether or not that
// many tracks follow.
Bytes header(uint16_t format, uint16_t tracks, uint16_t division = 96) {
  return chunk("MThd", {0, static_cast<uint8_t>(format), static_cast<uint8_t>(tracks >> 8),
                        static_cast<uint8_t>(tracks), static_cast<uint8_t>(division >> 8),
                        static_cast<uint8_t>(division)});
}

// Starts with its own delta time of 0, so it can follow a complete event directly and does not
// lengthen the track.
const Bytes end_of_track = {0x00, 0xFF, 0x2F, 0x00};

// A meta event of `length` data bytes (a text event: type 1).
Bytes text_event(uint32_t length, uint8_t type = 0x01) {
  // Has no delta time in front; the caller puts one there, as in {0x00}.
  return join({{0xFF, type}, quantity(length), Bytes(length, 'x')});
}

// A format 0 file of one track holding these bytes and an End of Track.
Bytes one_track(const Bytes& events) { return join({header(0, 1), chunk("MTrk", join({events, end_of_track}))}); }

// The track counts from 0 and the tick from the start of the track, not from the event before. A
// meta event's message is 0xFF, its type and its data, without the length bytes that stand in the
// file.
struct Seen {
  int32_t track;
  int64_t tick;
  Bytes message;
  bool operator==(const Seen&) const = default;
};

// Renders events for a failure message, with bytes in decimal: a note at tick 96 in the first
// track shows as "[0 @96: 144 60 100]". Past eight bytes it gives the total size instead, so the
// case of 16384 data bytes stays readable.
std::string shown(const std::vector<Seen>& events) {
  std::string text;
  for (const Seen& e : events) {
    text += '[';
    text += std::to_string(e.track);
    text += " @";
    text += std::to_string(e.tick);
    text += ':';
    for (size_t i = 0; i < e.message.size() && i < 8; ++i) {
      text += ' ';
      text += std::to_string(e.message[i]);
    }
    if (e.message.size() > 8) {
      text += " ... (";
      text += std::to_string(e.message.size());
      text += " bytes)";
    }
    text += ']';
  }
  return text;
}

// Every event but the Ends of Track, merged, as (track, tick, message).
std::vector<Seen> events_of(const Bytes& bytes, const MidiFile& file) {
  std::vector<Seen> seen;
  // One buffer serves all events, and push_back below copies it into the Seen. The expected lists
  // hold only if midi_file_message replaces what the buffer held before.
  Bytes message;
  for (const MidiFileEvent& e : midi_file_merged(file)) {
    // Left out because most cases get an End of Track from a helper and their expected lists don't
    // name it. Another test checks that the reader keeps it.
    if (e.status == 0xFF && e.meta_type == midi_meta_end_of_track) continue;
    midi_file_message(bytes.data(), e, &message);
    seen.push_back({e.track, e.tick, message});
  }
  return seen;
}

// The message expected for text_event: the same type and data, but no length bytes.
Bytes meta_message(uint8_t type, uint32_t length) {
  Bytes m = {0xFF, type};
  m.insert(m.end(), length, 'x');
  return m;
}

TEST(MidiFile, ReadsEveryFormOfAValidFile) {
  struct Case {
    std::string what;
    Bytes bytes;
    std::vector<Seen> events;
    int32_t format = 0;
  };
  std::vector<Case> cases;
  // The lengths sit at the edges of the encoding: 127 is the last to fit one byte, 128 the first
  // to need two (0x81 0x00) and 16384 the first to need three (0x81 0x80 0x00). A length misread
  // by even one byte would spoil the note that follows.
  for (uint32_t length : {0u, 127u, 128u, 129u, 300u, 16384u}) {
    // The length takes one, two or three bytes; the note after it keeps its time.
    cases.push_back({"a meta event of " + std::to_string(length) + " bytes",
                     one_track(join({{0x00}, text_event(length), {0x60, 0x90, 60, 100}})),
                     {{0, 0, meta_message(0x01, length)}, {0, 96, {0x90, 60, 100}}}});
  }
  // The length of 200 counts the 199 data bytes and the closing 0xF7, but not the leading 0xF0.
  // The note after it states 0x90 itself, since a SysEx event ends running status.
  cases.push_back({"a SysEx event of 200 bytes, then running status cancelled and given again",
                   one_track(join({{0x00, 0xF0}, quantity(200), Bytes(199, 0x11), {0xF7},
                                   {0x10, 0x90, 62, 90}})),
                   {{0, 0, join({{0xF0}, Bytes(199, 0x11), {0xF7}})}, {0, 16, {0x90, 62, 90}}}});
  // After the meta event, 62 and 100 still run on 0x90. 0xC3 takes one data byte, so the last 7 is
  // a whole event under running status. The deltas 0x18 and 0x01 put the final events at ticks 24
  // and 25.
  cases.push_back({"running status across a meta event",
                   one_track({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x18, 62, 100, 0x00, 0xC3, 5,
                              0x01, 7}),
                   {{0, 0, {0x90, 60, 100}},
                    {0, 0, {0xFF, 0x01, 'h', 'i'}},
                    {0, 24, {0x90, 62, 100}},
                    {0, 24, {0xC3, 5}},
                    {0, 25, {0xC3, 7}}}});
  cases.push_back({"a delta time of four bytes, the largest there is",
                   one_track({0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 61, 0}),
                   {{0, 0x0FFFFFFF, {0x80, 60, 0}}, {0, 2 * int64_t{0x0FFFFFFF}, {0x80, 61, 0}}}});
  // Deltas add up within each track: the second track's two of 0x30 reach ticks 48 and 96. Both
  // tracks then have an event at 96, and the first track's must come first.
  cases.push_back({"format 1: tracks merged by time, a lower track first at one tick",
                   join({header(1, 2), chunk("MTrk", join({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x60, 0x90,
                                                            60, 1},
                                                           end_of_track})),
                         chunk("MTrk", join({{0x30, 0x91, 64, 2, 0x30, 0x91, 65, 3}, end_of_track}))}),
                   {{0, 0, {0xFF, 0x51, 0x07, 0xA1, 0x20}},
                    {1, 48, {0x91, 64, 2}},
                    {0, 96, {0x90, 60, 1}},
                    {1, 96, {0x91, 65, 3}}},
                   1});
  // The tracks are not laid end to end: the second track's note at tick 8 comes before the first
  // track's at 16.
  cases.push_back({"format 2: each track from its own tick 0",
                   join({header(2, 2), chunk("MTrk", join({{0x10, 0x90, 60, 1}, end_of_track})),
                         chunk("MTrk", join({{0x08, 0x90, 61, 1}, end_of_track}))}),
                   {{1, 8, {0x90, 61, 1}}, {0, 16, {0x90, 60, 1}}},
                   2});
  // The header promises two tracks, and the empty MTrk counts as the second, with no events. The
  // third MTrk is beyond that count, so its note 61 must not appear.
  cases.push_back({"chunks of other types before and between the tracks are passed over",
                   join({header(1, 2), chunk("XFIH", {1, 2, 3}),
                         chunk("MTrk", join({{0x00, 0x90, 60, 1}, end_of_track})),
                         chunk("MTrk", Bytes{}), chunk("MTrk", join({{0x01, 0x90, 61, 1}, end_of_track}))}),
                   {{0, 0, {0x90, 60, 1}}},
                   1});
  // Each packet stays an event of its own, led by its status byte. The SysEx and its continuation
  // are not joined, and the continuation lands at its own tick 5.
  cases.push_back({"an escape and a SysEx sent in packets",
                   one_track({0x00, 0xF7, 0x01, 0xF8, 0x00, 0xF0, 0x02, 0x7D, 0x01, 0x05, 0xF7, 0x02, 0x02, 0xF7}),
                   {{0, 0, {0xF7, 0xF8}}, {0, 0, {0xF0, 0x7D, 0x01}}, {0, 5, {0xF7, 0x02, 0xF7}}}});
  cases.push_back({"a track without End of Track ends at its chunk's end",
                   join({header(0, 1), chunk("MTrk", {0x00, 0x90, 60, 1, 0x05, 60, 0})}),
                   {{0, 0, {0x90, 60, 1}}, {0, 5, {0x90, 60, 0}}}});
  // The bytes after End of Track would be a fault if read: 0x3C could run on 0x90, but 0xFF cannot
  // be its second data byte.
  cases.push_back({"what follows End of Track in its chunk is not read",
                   join({header(0, 1), chunk("MTrk", join({{0x00, 0x90, 60, 1}, end_of_track, {0x00, 0x3C, 0xFF}}))}),
                   {{0, 0, {0x90, 60, 1}}}});
  for (const Case& c : cases) {
    MidiFile file;
    ASSERT_TRUE(midi_file_read(c.bytes.data(), c.bytes.size(), "x.mid", &file)) << c.what << ": " << file.error;
    EXPECT_EQ(file.format, c.format) << c.what;
    EXPECT_EQ(file.ticks_per_quarter, 96) << c.what;
    const std::vector<Seen> seen = events_of(c.bytes, file);
    EXPECT_TRUE(seen == c.events) << c.what << ":\n  read " << shown(seen) << "\n  not  " << shown(c.events);
  }
}

// The first track's End of Track comes 0x70 ticks after its note at 0x10, so it sets the end at
// 0x80, past the second track's last event at 0x20. It counts among the track's events, and the
// chunk field holds the offset where the chunk's type begins.
TEST(MidiFile, EndOfTrackIsKeptAndGivesTheTrackItsLength) {
  const Bytes bytes = join({header(1, 2), chunk("MTrk", join({{0x10, 0x90, 60, 1}, {0x70, 0xFF, 0x2F, 0x00}})),
                            chunk("MTrk", join({{0x20, 0x90, 61, 1}}))});
  MidiFile file;
  ASSERT_TRUE(midi_file_read(bytes.data(), bytes.size(), "x.mid", &file)) << file.error;
  ASSERT_EQ(file.tracks.size(), 2u);
  ASSERT_EQ(file.tracks[0].events.size(), 2u);
  EXPECT_EQ(file.tracks[0].events[1].meta_type, midi_meta_end_of_track);
  EXPECT_EQ(file.tracks[0].chunk, 14u);
  EXPECT_EQ(midi_file_end_tick(file), 0x80);
}

TEST(MidiFile, RefusesFilesCutShortOrMalformedNamingTheByte) {
  struct Case {
    std::string what;
    Bytes bytes;
    std::string fault;
  };
  const Bytes note = {0x00, 0x90, 60, 100};
  const Bytes good = one_track(note);
  // Each fault is a part of the expected message. Offsets count from the file's start, with the
  // first track's events at 22: in {0x00, 0x90, 60, 0x80} the delta is at 22, the status at 23 and
  // the bad byte at 25. An event that runs past its track is named by its status byte's offset,
  // and the End of Track that one_track adds counts towards the track's end: 22 + 15 + 4 = 41 for
  // the meta event of 300 bytes.
  std::vector<Case> cases = {
      {"no header", {'M', 'T', 'r', 'k'}, "not a MIDI file (no \"MThd\" header)"},
      {"a short header", Bytes(good.begin(), good.begin() + 12), "cut short in its header"},
      {"format 3", join({header(3, 1), chunk("MTrk", end_of_track)}), "format 3, not 0, 1 or 2"},
      {"no tracks", header(1, 0), "no tracks"},
      {"SMPTE frames", join({header(0, 1, 0xE728), chunk("MTrk", end_of_track)}),
       "a time division in SMPTE frames, which this does not read"},
      {"a division of 0", join({header(0, 1, 0), chunk("MTrk", end_of_track)}), "a time division of 0"},
      {"a missing track", join({header(1, 2), chunk("MTrk", end_of_track)}),
       "cut short: track 2 of 2 is missing (the file ends at byte offset 26)"},
      {"a track chunk cut short", Bytes(good.begin(), good.end() - 1),
       "cut short: track 1 of 1 ends after the file (its chunk at byte offset 14 claims 8 bytes, 7 follow)"},
      {"another chunk cut short", join({header(0, 1), {'X', 'F', 'I', 'H', 0, 0, 1, 0, 1}}),
       "cut short: the \"XFIH\" chunk before track 1 of 1 ends after the file"},
      {"a delta time of five bytes", one_track({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1}),
       "not a readable MIDI file: track 1 of 1: at byte offset 22, a variable-length quantity longer than four bytes"},
      {"a meta length of five bytes", one_track({0x00, 0xFF, 0x01, 0x80, 0x80, 0x80, 0x80, 0x01}),
       "at byte offset 25, a variable-length quantity longer than four bytes"},
      {"a meta event longer than its track", one_track(join({{0x00, 0xFF, 0x01}, quantity(300), Bytes(10, 'x')})),
       "at byte offset 23, an event of 300 bytes of data runs past the track's end (byte offset 41)"},
      {"a SysEx length cut by the track's end", join({header(0, 1), chunk("MTrk", {0x00, 0xF0, 0x81})}),
       "at byte offset 24, a variable-length quantity runs past the track's end (byte offset 25)"},
      {"a note cut by the track's end", join({header(0, 1), chunk("MTrk", {0x00, 0x90, 60})}),
       "at byte offset 23, an event of 2 bytes of data runs past the track's end (byte offset 25)"},
      {"a delta time with no event", join({header(0, 1), chunk("MTrk", {0x00, 0x90, 60, 1, 0x05})}),
       "at byte offset 27, the track ends after a delta time, with no event"},
      {"running status at a track's start", one_track({0x00, 60, 100}),
       "at byte offset 23, a data byte (0x3C) where a status byte is needed: no status byte before it in this "
       "track runs on"},
      {"running status after a SysEx event", one_track({0x00, 0x90, 60, 1, 0x00, 0xF0, 0x01, 0xF7, 0x00, 61, 1}),
       "at byte offset 31, a data byte (0x3D) where a status byte is needed: the SysEx event before it ends "
       "running status"},
      {"running status does not pass into the next track",
       join({header(1, 2), chunk("MTrk", join({note, end_of_track})), chunk("MTrk", {0x00, 61, 1})}),
       "track 2 of 2: at byte offset 39, a data byte (0x3D)"},
      {"a data byte with its top bit set", one_track({0x00, 0x90, 60, 0x80}),
       "at byte offset 25, 0x80 where a data byte of a channel message (0x90) is needed"},
      {"an unescaped system message", one_track({0x00, 0xF8}),
       "at byte offset 23, status byte 0xF8, a system message that a MIDI file holds only inside an escape (F7) "
       "event"},
  };
  for (const Case& c : cases) {
    MidiFile file;
    EXPECT_FALSE(midi_file_read(c.bytes.data(), c.bytes.size(), "bad.mid", &file)) << c.what;
    // rfind from position 0 can match only at the start, so this checks that the message begins
    // with the file's name.
    EXPECT_EQ(file.error.rfind("bad.mid: ", 0), 0u) << c.what << ": " << file.error;
    EXPECT_NE(file.error.find(c.fault), std::string::npos) << c.what << ": " << file.error;
    EXPECT_EQ(file.error.find('\n'), std::string::npos) << c.what << ": " << file.error;
    // A refused file leaves no tracks behind, even where the first track was sound and the fault
    // lies in the second.
    EXPECT_TRUE(file.tracks.empty()) << c.what;
  }
}

// The import, on the files above.

struct Imported {
  // The song is to be used only when ok is true, which takes both the import and the reading back
  // of its text.
  MidiImportResult result;
  std::unique_ptr<SongFile> song = std::make_unique<SongFile>();
  bool ok = false;
};

Imported import(const Bytes& bytes, MidiImportOptions options = {}) {
  Imported imported;
  // The text is parsed only if the import succeeded, so the tests compare songs as they read back
  // from the text the import made.
  imported.ok = midi_import(bytes.data(), bytes.size(), "in.mid", options, &imported.result) &&
                song_text_to_file(imported.result.song, imported.song.get(), "in.mid");
  return imported;
}

// Call it only on an import that is ok. Tests compare these rows rather than the song's text.
std::vector<Bytes> audible_rows(const Imported& imported) {
  return song_rows_audible(song_rows_of(imported.song.get())).rows;
}

// A tune of a format 0 file: at 120 beats a minute, notes at 0, 0.5 s and
// 1.5 s (rows 0, 3 and 9 of 7000 frames), drums between them.
Bytes tune(const Bytes& before_notes) {
  // The bytes put in front must be whole events with their delta times, adding up to 0 ticks, or
  // the notes would move. The note-ons fall at ticks 0, 96 and 288 (0x81 0x40 is 192) and the drum
  // at 48. At 96 ticks to a quarter of 500000 microseconds, 96 ticks are half a second.
  return one_track(join({before_notes, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 57, 100, 0x30, 0x99,
                                        36, 100, 0x30, 0x80, 57, 0, 0x00, 0x90, 60, 100, 0x81, 0x40, 0x80, 60, 0,
                                        0x00, 0x90, 64, 100, 0x60, 0x80, 64, 0}}));
}

TEST(MidiImportReading, NotesAfterALongMetaEventKeepTheirRows) {
  const Imported plain = import(tune({}));
  ASSERT_TRUE(plain.ok) << plain.result.error;
  ASSERT_EQ(plain.result.counts.kept_notes, 3);
  EXPECT_EQ(plain.result.counts.kept_drums, 1);
  // These lengths take one, two and three bytes to encode. With each, the tune must give the same
  // rows as with no meta event before it.
  for (uint32_t length : {127u, 128u, 129u, 170u, 300u, 20000u}) {
    for (uint8_t type : {0x01, 0x03, 0x7F}) {
      const Imported after = import(tune(join({{0x00}, text_event(length, type)})));
      ASSERT_TRUE(after.ok) << length << ": " << after.result.error;
      EXPECT_EQ(audible_rows(after), audible_rows(plain)) << "a meta event of " << length << " bytes";
      EXPECT_EQ(after.result.counts.kept_notes, 3) << length;
    }
  }
}

TEST(MidiImportReading, OneTrackOrSeveralGiveTheSameSong) {
  const Imported plain = import(tune({}));
  ASSERT_TRUE(plain.ok) << plain.result.error;
  // The tempo in a track of its own, the voice in another, the drum in a
  // third behind a chunk of another type; a meta event between two notes
  // that share a status byte.
  const Bytes tempo = chunk("MTrk", join({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, end_of_track}));
  // The same notes at the same ticks as in tune(), but one 0x90 serves them all: a velocity of 0
  // ends a note, and the status runs on across the marker.
  const Bytes voice = chunk("MTrk", join({{0x00, 0x90, 57, 100, 0x60, 57, 0, 0x00, 0xFF, 0x06, 0x01, 'm', 0x00, 60,
                                          100, 0x81, 0x40, 60, 0, 0x00, 64, 100, 0x60, 64, 0},
                                         end_of_track}));
  const Bytes drums = chunk("MTrk", join({{0x30, 0x99, 36, 100}, end_of_track}));
  // The header's three tracks are the MTrk chunks; the XFIH chunk does not count. Format 2 must
  // line the tracks up from a common tick 0, just as format 1 does.
  for (uint16_t format : {1, 2}) {
    const Imported split = import(join({header(format, 3), tempo, voice, chunk("XFIH", {0}), drums}));
    ASSERT_TRUE(split.ok) << split.result.error;
    EXPECT_EQ(audible_rows(split), audible_rows(plain)) << "format " << format;
  }
}

// A note at tick 0, then one ten deltas of 2^28 - 1 ticks later.
Bytes far_note() {
  Bytes events = {0x00, 0x90, 60, 100};
  // A delta time holds at most 2^28 - 1, so the distance is built from ten, each followed by an
  // empty text event because a delta needs an event after it. The sum, 2684354550, does not fit a
  // signed 32-bit integer.
  for (int32_t i = 0; i < 10; ++i) events = join({events, quantity(0x0FFFFFFF), {0xFF, 0x01, 0x00}});
  return one_track(join({events, {0x00, 0x90, 62, 100}}));
}

TEST(MidiImportReading, ReadsWhatOtherReadersReadAndRefusesTheRestOnOneLine) {
  // Legal or harmless: read, the notes kept.
  const Bytes readable[] = {
      tune({0x00, 0xF7, 0x01, 0xF8}),                          // an escape
      tune({0x00, 0xF0, 0x02, 0x7D, 0x01, 0x00, 0xF7, 0x01, 0xF7}),  // a SysEx in two packets
      join({header(0, 1), chunk("MTrk", {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0})}),  // no End of Track
      // deltas summing past 2^31 ticks: the last note far after the song's end
      far_note(),
  };
  for (const Bytes& bytes : readable) {
    for (int32_t rows_per_beat : {0, 4}) {
      MidiImportOptions options;
      options.rows_per_beat = rows_per_beat;
      const Imported imported = import(bytes, options);
      ASSERT_TRUE(imported.ok) << imported.result.error;
      EXPECT_GE(imported.result.counts.kept_notes, 1);
      EXPECT_LE(imported.result.steps, 256);
    }
  }
  // Index 3 is far_note(), so the order of the array matters here. Its second note lies nearly 28
  // million quarter notes in: it is counted as late, and the song stops at 256 steps instead of
  // growing to reach it.
  const Imported far = import(readable[3]);
  EXPECT_EQ(far.result.counts.late_notes, 1);
  EXPECT_EQ(far.result.steps, 256);

  struct Case {
    Bytes bytes;
    std::string fault;
  };
  // The tempo of 0 is reported at offset 26, where its three data bytes begin, after the delta,
  // 0xFF, the type and the length at 22 to 25.
  const Case refused[] = {
      {one_track({0x00, 60, 100}), "in.mid: not a readable MIDI file: track 1 of 1: at byte offset 23, a data byte"},
      {one_track({0x00, 0xF0, 0x01, 0xF7, 0x00, 60, 100}), "the SysEx event before it ends running status"},
      {one_track({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}),
       "in.mid: a tempo of 0 microseconds a quarter note in track 1 at byte offset 26"},
      {one_track({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}), "in.mid: a tempo event of 2 bytes, not 3, in track 1"},
  };
  for (const Case& c : refused) {
    MidiImportResult result;
    // Calls midi_import directly, not through import(), so that a false result can't come from
    // reading the song's text.
    EXPECT_FALSE(midi_import(c.bytes.data(), c.bytes.size(), "in.mid", MidiImportOptions{}, &result)) << c.fault;
    EXPECT_NE(result.error.find(c.fault), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
  }
}

}  // namespace
