/*
 * Parses a MIDI file held in memory into per-track lists of events with absolute ticks.
 * midi_file_read checks the header, then locates every declared track chunk, and only then decodes
 * events, so decoding works within ranges known to lie in the file. Events keep offsets into the
 * caller's bytes, not copies, so the same bytes must be at hand when midi_file_message rebuilds a
 * message. A fault found in a track travels through its TrackReader into file->error. The merge
 * and the end tick rely on ticks that never decrease within a track.
 */
#include "midi/midi_file.h"

#include <cstring>
#include <queue>

#include "base/printable.h"

namespace {

uint32_t file_be(const uint8_t* at, int32_t bytes) {
  uint32_t value = 0;
  for (int32_t i = 0; i < bytes; ++i) value = value << 8 | at[i];
  return value;
}

std::string file_offset(size_t at) { return "byte offset " + std::to_string(at); }

std::string file_hex(uint8_t byte) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[byte >> 4] + digits[byte & 15];
}

// Returns false so that a caller can return the result directly. Clearing the tracks keeps events
// decoded before the fault from passing for a whole file.
bool file_fail(MidiFile* file, const std::string& name, const std::string& fault) {
  file->error = name + ": " + fault;
  file->tracks.clear();
  return false;
}

// One track's chunk being read: its bytes [at, end) of the file.
struct TrackReader {
  // Start of the whole file, not of the chunk, so at and end double as the offsets named in faults
  // and kept in events.
  const uint8_t* data;
  size_t at;
  size_t end;
  std::string fault;  // what is wrong, with its byte offset, when a read fails
};

// A variable-length quantity of at most four bytes.
bool read_quantity(TrackReader* r, uint32_t* value) {
  const size_t start = r->at;
  uint32_t v = 0;
  // Four bytes give at most 28 bits, so v cannot overflow. Bytes 0x81 0x48 give 1, then 1 x 128 +
  // 72 = 200, and the clear top bit of 0x48 ends the loop.
  for (int32_t i = 0; i < 4; ++i) {
    if (r->at >= r->end) {
      r->fault = "at " + file_offset(start) + ", a variable-length quantity runs past the track's end (" +
                 file_offset(r->end) + ")";
      return false;
    }
    const uint8_t byte = r->data[r->at++];
    v = v << 7 | (byte & 0x7F);
    if (byte < 0x80) {
      *value = v;
      return true;
    }
  }
  r->fault = "at " + file_offset(start) + ", a variable-length quantity longer than four bytes";
  return false;
}

// `count` bytes of the track from r->at on, there or not.
bool read_span(TrackReader* r, size_t event_at, uint32_t count) {
  // at never passes end, so the subtraction cannot wrap, and a huge count is refused without being
  // added to at.
  if (count > r->end - r->at) {
    r->fault = "at " + file_offset(event_at) + ", an event of " + std::to_string(count) +
               " bytes of data runs past the track's end (" + file_offset(r->end) + ")";
    return false;
  }
  r->at += count;
  return true;
}

// Each turn reads a delta time and one event, until an end-of-track event or the chunk's last
// byte. An empty chunk succeeds with no events.
bool read_track(TrackReader* r, int32_t track, std::vector<MidiFileEvent>* events) {
  int64_t tick = 0;
  uint8_t running = 0;        // the status byte that runs on, 0 for none
  bool cancelled_by_sysex = false;
  while (r->at < r->end) {
    uint32_t delta = 0;
    if (!read_quantity(r, &delta)) return false;
    tick += delta;
    if (r->at >= r->end) {
      r->fault = "at " + file_offset(r->at) + ", the track ends after a delta time, with no event";
      return false;
    }
    const size_t event_at = r->at;
    MidiFileEvent event{};
    event.tick = tick;
    event.track = track;
    uint8_t status = r->data[r->at];
    // A byte below 0x80 is not consumed, as it is already the first data byte of a message reusing
    // the last channel status. After 90 3C 64, the bytes 00 3E 64 are a delta of 0 and another
    // 0x90 event with data 3E 64.
    if (status < 0x80) {
      if (running == 0) {
        r->fault = "at " + file_offset(event_at) + ", a data byte (" + file_hex(status) +
                   ") where a status byte is needed: " +
                   (cancelled_by_sysex ? "the SysEx event before it ends running status"
                                       : "no status byte before it in this track runs on");
        return false;
      }
      status = running;
    } else {
      r->at += 1;
    }
    event.status = status;
    if (status < 0xF0) {
      // The mask keeps the top three bits, so 0xC0 to 0xDF match.
      const uint32_t count = (status & 0xE0) == 0xC0 ? 1 : 2;  // program change and channel pressure: one
      event.data = static_cast<uint32_t>(r->at);
      event.size = count;
      if (!read_span(r, event_at, count)) return false;
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t byte = r->data[event.data + i];
        // Without this test, a message short of a data byte would swallow the start of what
        // follows and put the rest of the track out of step.
        if (byte >= 0x80) {
          r->fault = "at " + file_offset(event.data + i) + ", " + file_hex(byte) +
                     " where a data byte of a channel message (" + file_hex(status) + ") is needed";
          return false;
        }
      }
      running = status;
      cancelled_by_sysex = false;
    } else if (status == 0xFF) {
      if (r->at >= r->end) {
        r->fault = "at " + file_offset(event_at) + ", a meta event runs past the track's end (" +
                   file_offset(r->end) + ")";
        return false;
      }
      event.meta_type = r->data[r->at++];
      uint32_t length = 0;
      if (!read_quantity(r, &length)) return false;
      event.data = static_cast<uint32_t>(r->at);
      event.size = length;
      if (!read_span(r, event_at, length)) return false;
      events->push_back(event);
      if (event.meta_type == midi_meta_end_of_track) return true;  // whatever follows in the chunk is not read
      // running is left as it is, so a channel message after a meta event may still omit its
      // status.
      continue;
    } else if (status == 0xF0 || status == 0xF7) {
      uint32_t length = 0;
      if (!read_quantity(r, &length)) return false;
      event.data = static_cast<uint32_t>(r->at);
      event.size = length;
      if (!read_span(r, event_at, length)) return false;
      running = 0;
      cancelled_by_sysex = true;
    } else {
      r->fault = "at " + file_offset(event_at) + ", status byte " + file_hex(status) +
                 ", a system message that a MIDI file holds only inside an escape (F7) event";
      return false;
    }
    events->push_back(event);
  }
  return true;
}

}  // namespace

bool midi_file_read(const uint8_t* data, size_t size, const std::string& name, MidiFile* file) {
  *file = MidiFile{};
  if (size < 4 || std::memcmp(data, "MThd", 4) != 0) {
    return file_fail(file, name, "not a MIDI file (no \"MThd\" header)");
  }
  // Events and tracks keep their file offsets as uint32_t, which could not reach past this size.
  if (size > UINT32_MAX) return file_fail(file, name, "longer than any MIDI file this reads");
  if (size < 14 || file_be(data + 4, 4) < 6) return file_fail(file, name, "cut short in its header");
  const uint32_t format = file_be(data + 8, 2);
  const uint32_t tracks = file_be(data + 10, 2);
  const uint32_t division = file_be(data + 12, 2);
  if (format > 2) return file_fail(file, name, "format " + std::to_string(format) + ", not 0, 1 or 2");
  if (tracks == 0) return file_fail(file, name, "no tracks");
  if (division & 0x8000) return file_fail(file, name, "a time division in SMPTE frames, which this does not read");
  if (division == 0) return file_fail(file, name, "a time division of 0 ticks a quarter note");
  file->format = static_cast<int32_t>(format);
  file->ticks_per_quarter = static_cast<int32_t>(division);

  // The chunks first, all of them whole, then the tracks' events.
  const std::string of = " of " + std::to_string(tracks);
  std::vector<size_t> starts;
  // The header's own length sets where the first chunk starts, so a longer header is stepped over;
  // a length of 6 gives 14.
  size_t at = 8 + static_cast<size_t>(file_be(data + 4, 4));
  while (starts.size() < tracks) {
    const std::string which = "track " + std::to_string(starts.size() + 1) + of;
    // An oversized header length can put at past size, where size - at would wrap, so that is
    // tested first.
    if (at > size || size - at < 8) {
      return file_fail(file, name, "cut short: " + which + " is missing (the file ends at " + file_offset(size) + ")");
    }
    const uint32_t length = file_be(data + at + 4, 4);
    const bool track = std::memcmp(data + at, "MTrk", 4) == 0;
    // Passing this keeps at within the file for the next turn, and lets the track readers below
    // take the chunk's length as it stands.
    if (length > size - at - 8) {
      const std::string chunk =
          track ? which : "the \"" + printable_text(std::string(data + at, data + at + 4)) + "\" chunk before " + which;
      return file_fail(file, name, "cut short: " + chunk + " ends after the file (its chunk at " + file_offset(at) +
                                       " claims " + std::to_string(length) + " bytes, " +
                                       std::to_string(size - at - 8) + " follow)");
    }
    if (track) starts.push_back(at);  // chunks of other types are passed over, as the format asks
    at += 8 + static_cast<size_t>(length);
  }
  file->tracks.resize(tracks);
  for (uint32_t t = 0; t < tracks; ++t) {
    MidiFileTrack& track = file->tracks[t];
    track.chunk = static_cast<uint32_t>(starts[t]);
    TrackReader reader{data, starts[t] + 8, starts[t] + 8 + file_be(data + starts[t] + 4, 4), ""};
    if (!read_track(&reader, static_cast<int32_t>(t), &track.events)) {
      return file_fail(file, name,
                       "not a readable MIDI file: track " + std::to_string(t + 1) + of + ": " + reader.fault);
    }
  }
  return true;
}

// Keeps one entry per unfinished track in the heap. Ticks 0, 96 in track 0 and 0, 48 in track 1
// come out as 0 (track 0), 0 (track 1), 48, 96. On a shared tick, all of the lower track's events
// come before the higher track's, since its next one goes back in under the same low number.
std::vector<MidiFileEvent> midi_file_merged(const MidiFile& file) {
  if (file.tracks.size() == 1) return file.tracks[0].events;
  size_t total = 0;
  for (const MidiFileTrack& track : file.tracks) total += track.events.size();
  std::vector<MidiFileEvent> merged;
  merged.reserve(total);
  // The tracks' next events in a heap, the earliest (then the lowest track) on top.
  struct Next {
    int64_t tick;
    int32_t track;
    size_t index;
  };
  // priority_queue keeps its greatest element on top, so the comparison is reversed to bring the
  // earliest there.
  auto later = [](const Next& a, const Next& b) { return a.tick != b.tick ? a.tick > b.tick : a.track > b.track; };
  std::priority_queue<Next, std::vector<Next>, decltype(later)> next(later);
  for (size_t t = 0; t < file.tracks.size(); ++t) {
    if (!file.tracks[t].events.empty()) next.push({file.tracks[t].events[0].tick, static_cast<int32_t>(t), 0});
  }
  while (!next.empty()) {
    // Copied, because pop destroys the element that top refers to.
    const Next n = next.top();
    next.pop();
    const std::vector<MidiFileEvent>& events = file.tracks[static_cast<size_t>(n.track)].events;
    merged.push_back(events[n.index]);
    if (n.index + 1 < events.size()) next.push({events[n.index + 1].tick, n.track, n.index + 1});
  }
  return merged;
}

// A track's last event is its latest, so only those are compared. The result is 0 when no track
// has events.
int64_t midi_file_end_tick(const MidiFile& file) {
  int64_t end = 0;
  for (const MidiFileTrack& track : file.tracks) {
    if (!track.events.empty() && track.events.back().tick > end) end = track.events.back().tick;
  }
  return end;
}

// A status left out by running status is put back, so an event stored as 3E 64 becomes 90 3E 64.
// The length field of a meta or SysEx event is not included.
void midi_file_message(const uint8_t* data, const MidiFileEvent& event, std::vector<uint8_t>* message) {
  message->clear();
  message->push_back(event.status);
  if (event.status == 0xFF) message->push_back(event.meta_type);
  message->insert(message->end(), data + event.data, data + event.data + event.size);
}
