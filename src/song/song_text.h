// Songs as text: the track data of a song container written out one event per
// line, and read back into the same bytes.
//
// The text is a listing of the track data in stored order. A label line
// (`pattern N:` or `master:`) marks the offset where a track begins; several
// labels may mark the same offset. Every other line is one stretch of bytes:
//
//   ROW EVENT ARGUMENTS   an event: row byte, status byte and payload
//   end                   the single byte 0xFF that closes a track
//   tempo BPM             once, before the first label or byte: the song's
//                         tempo (song_timing.h); without it rows last 7000 frames
//   bytes 0x12 0x34 ...   raw bytes, for byte code that is no whole event
//
// `#` starts a comment that runs to the end of the line. Floats are written
// so that they read back to the same bits (shortest round-trip decimal; NaN as
// 0x and the eight hex digits of its bits). A note's frequency may also be
// written as a note name (note_names.h: C4, A#3, Bb2); the writer keeps the
// hertz and adds the nearest name as a comment where the frequency lies within
// a cent of one. An unknown event's fault names the nearest known one.
//
// song_text_write turns a song into text; song_text_read turns text into a
// song, or gives back where a fault is and what was expected there, as a
// SongTextFault or as "NAME:LINE:COLUMN: what was expected". For
// any song the reader accepts, reading what song_text_write wrote gives the
// same bytes and offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where a line of a text put its bytes: the first byte's offset in the track
// data, and the line and column of the line's first word.
struct SongTextPlace {
  int32_t offset;
  int32_t line;
  int32_t column;
};

// A song as the container holds it: the track data and where each track
// begins in it; read from a text, also where each line's bytes came from.
struct SongText {
  std::vector<int32_t> pattern_offsets;  // one per pattern, in pattern order
  int32_t master_offset = 0;
  std::vector<uint8_t> track_data;
  float tempo = 0.0f;                    // beats a minute; 0: the song has none
  std::vector<SongTextPlace> places;     // in offset order; empty when not read from a text
};

// One kind of event as the text writes it, for a list of them all.
struct SongTextEventHelp {
  const char* name;
  const char* argument;
  const char* what;
};

// The song as text, ending in a newline.
std::string song_text_write(const SongText& song);

// The longest text song_text_write gives for any song the container holds
// (every byte of the largest track data on a line of its own with a note),
// with room to spare for comments; song_text_load refuses longer files.
constexpr size_t song_text_max_bytes = 96u << 20;

// Reads the file at path whole into text, as song_file_load reads a
// container: only a regular file (a folder, a named pipe or a device is
// refused without being read), at most song_text_max_bytes. False, with the
// message ("PATH: ...") in error, when it cannot.
bool song_text_load(const std::string& path, std::string* text, std::string* error);
// The rest of a file the caller opened with song_file_open_regular (and
// closes), whose first head_bytes bytes it has read into head already, read
// into text (head first) as song_text_load reads a file.
bool song_text_load_rest(int file, const std::string& path, const uint8_t* head, size_t head_bytes,
                         std::string* text, std::string* error);

// A fault in a text: where it is (1-based) and what was expected there.
struct SongTextFault {
  int32_t line = 0;
  int32_t column = 0;
  std::string message;  // without the name and the place
};

// Reads text into song. A UTF-8 byte-order mark at its start is passed
// over; words quoted in messages are cut short and their control bytes and
// bytes that are no UTF-8 escaped (base/printable.h). False on a fault, with
// the first one in fault, or in error as song_text_fault_message formats it
// with the text's name; song is then left in an unspecified state.
bool song_text_read(const std::string& text, SongText* song, SongTextFault* fault);
bool song_text_read(const std::string& text, const std::string& name, SongText* song, std::string* error);

// "NAME:LINE:COLUMN: message".
std::string song_text_fault_message(const std::string& name, const SongTextFault& fault);

// The float written so that song_text_read gives back the same bits.
std::string song_text_float(float value);

// Every event the text knows, with its argument and what it does.
std::vector<SongTextEventHelp> song_text_event_list();
