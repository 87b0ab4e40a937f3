/*
 * Turns songs between a line-based text and the byte-code track data held in a SongText, and loads
 * such texts from files. Writing walks the track data from offset 0, puts labels where tracks
 * begin and prints one event a line, with raw `bytes` lines for what is no whole event. Reading
 * runs the other way: each line loses its comment, is split into words and appends its bytes
 * through SongTextReader, which stops at the first fault and checks the labels once the text has
 * ended. Both directions share the event table and the waveform and filter mode names. Loading
 * bounds the text's size while it reads.
 */
#include "song/song_text.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>

#include "base/printable.h"
#include "song/float_text.h"
#include "song/note_names.h"
#include "song/song.h"
#include "song/song_file.h"

namespace {

// What the argument of a named event is.
enum SongTextArgument : int32_t {
  song_text_float_argument,  // a float payload
  song_text_table_argument,  // a wavetable number: sine, saw, square or a byte
  song_text_mode_argument,   // a filter mode: lowpass, highpass, bandpass or a byte
};

// One row ties a status byte to its word and to the kind of argument behind it. The writer looks
// rows up by status and the reader by name, so one new row serves both ways as long as its
// argument is one of the three kinds.
struct SongTextEvent {
  uint8_t status;
  const char* name;
  SongTextArgument argument;
};

// The events with a name of their own. Drums, pattern starts and the events
// without effect are written as `drum`, `start` and `nop`.
constexpr SongTextEvent song_text_events[] = {
    {0x00, "note", song_text_float_argument},
    {0x01, "amp-peak", song_text_float_argument},
    {0x02, "table", song_text_table_argument},
    {0x04, "filter-peak", song_text_float_argument},
    {0x05, "amp-attack", song_text_float_argument},
    {0x06, "amp-decay", song_text_float_argument},
    {0x07, "amp-sustain", song_text_float_argument},
    {0x08, "amp-release", song_text_float_argument},
    {0x09, "cutoff", song_text_float_argument},
    {0x0A, "resonance", song_text_float_argument},
    {0x0B, "mode", song_text_mode_argument},
    {0x0C, "filter-attack", song_text_float_argument},
    {0x0D, "filter-decay", song_text_float_argument},
    {0x0E, "filter-sustain", song_text_float_argument},
    {0x0F, "filter-release", song_text_float_argument},
    {0x30, "dry", song_text_float_argument},
    {0x31, "wet", song_text_float_argument},
    {0x79, "aux-cutoff", song_text_float_argument},
    {0x7A, "aux-resonance", song_text_float_argument},
    {0x7B, "aux-mode", song_text_mode_argument},
};

// The index of a name here is the payload byte: "saw" is 1. The writer's `event[2] < 3` and the
// reader's loop over three names both hold the length of these arrays as a number, so a longer
// list needs both changed.
const char* const song_text_tables[] = {"sine", "saw", "square"};
const char* const song_text_modes[] = {"lowpass", "highpass", "bandpass"};

// Null means the status has no word of its own. song_text_event_line rules out drums and pattern
// starts first, so for it null leads to a `nop` line.
const SongTextEvent* song_text_find_status(uint8_t status) {
  for (const SongTextEvent& event : song_text_events) {
    if (event.status == status) return &event;
  }
  return nullptr;
}

// The match is exact and case-sensitive: "Note" is not found. `drum`, `start` and `nop` are not in
// the table either, which is why read_event tests for them before it calls this.
const SongTextEvent* song_text_find_name(const std::string& name) {
  for (const SongTextEvent& event : song_text_events) {
    if (name == event.name) return &event;
  }
  return nullptr;
}

// A status byte of two bytes' length that changes nothing.
bool song_text_is_nop(uint8_t status) {
  return song_event_payload(status) == song_payload_none && !song_event_is_drum(status);
}

// `digits` is the least number of hex digits, filled up with zeros: 5 with 2 digits gives "0x05".
// The longest result, 0x and eight digits, fits the buffer with its end byte.
std::string song_text_hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

// The number of single-letter edits between two words.
size_t song_text_distance(const std::string& a, const std::string& b) {
  // One row of the edit-distance table is enough: before step i, row[j] is the cost of turning the
  // first i - 1 letters of `a` into the first j of `b`. The start row is the cost of inserting j
  // letters into an empty word.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // `diagonal` keeps the previous row's value one column to the left, which the loop has already
    // overwritten by the time it is needed.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // The three choices are dropping a letter of `a`, inserting one of `b`, and replacing one by
      // the other, free when they are equal. "cutof" against "cutoff" ends at 1, for the missing
      // f.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The known event nearest to an unknown word, when one is near enough to be
// what was meant; empty otherwise.
// Musicians' words for what an event does, and the event that does it.
struct SongTextMusicianWord {
  const char* word;
  const char* event;
};
// These words come before the search by spelling because spelling would miss them: "decay" is four
// letters short of "amp-decay", past the two edits that search allows. An entry may carry an
// argument, as "drum 0" does, since it is only quoted in a message and never looked up.
constexpr SongTextMusicianWord song_text_musician_words[] = {
    {"attack", "amp-attack"},   {"decay", "amp-decay"}, {"sustain", "amp-sustain"}, {"release", "amp-release"},
    {"reverb", "wet"},          {"volume", "dry"},      {"wave", "table"},          {"waveform", "table"},
    {"kick", "drum 0"},         {"snare", "drum 1"},    {"hihat", "drum 2"},        {"hi-hat", "drum 2"},
};

// Declared ahead because the hint below falls back on it when no fixed word matches.
std::string song_text_nearest_event(const std::string& word);

// What an unknown event's message adds: the event a musician's word means,
// or the nearest event name, or that songs have no tempo.
std::string song_text_unknown_event_hint(const std::string& word) {
  // "tempo" gets here only when it stands behind a row number, as in `0 tempo 120`; at the start
  // of a line read_line takes it as the tempo line.
  if (word == "tempo") return "; the tempo is no event: it is a line 'tempo BPM' of its own before the first pattern";
  if (word == "bpm") return "; did you mean 'tempo' (a line 'tempo BPM' before the first pattern)?";
  for (const SongTextMusicianWord& musician : song_text_musician_words) {
    if (word == musician.word) return std::string("; did you mean '") + musician.event + "'?";
  }
  const std::string nearest = song_text_nearest_event(word);
  return nearest.empty() ? std::string() : "; did you mean '" + nearest + "'?";
}

// Gives the event or line word with the fewest edits, or an empty string when none is within two.
// The strict comparison keeps the first of equally near names, so the order of the table decides
// ties.
std::string song_text_nearest_event(const std::string& word) {
  std::string best;
  size_t best_distance = 3;  // at most two edits away
  auto consider = [&](const std::string& name) {
    const size_t d = song_text_distance(word, name);
    if (d < best_distance) {
      best_distance = d;
      best = name;
    }
  };
  for (const SongTextEvent& event : song_text_events) consider(event.name);
  // The words that are not in the event table but may still be what was meant, including those
  // that begin a line instead of following a row.
  for (const char* other : {"drum", "start", "nop", "end", "bytes", "tempo"}) consider(other);
  return best;
}

// ---------------------------------------------------------------- writing

// One whole event (length bytes from event[0]) as "ROW NAME ARGUMENTS", a
// note with its name as a comment unless the line is itself inside one.
std::string song_text_event_line(const uint8_t* event, bool name_notes = true) {
  // Byte 0 is the row and byte 1 the status; the payload starts at byte 2. Nothing here checks a
  // length, so the caller must have made sure that the whole event is there, as song_text_write
  // does with song_event_length.
  const uint8_t status = event[1];
  std::string line = std::to_string(event[0]) + " ";
  if (song_event_is_drum(status)) return line + "drum " + std::to_string(song_drum_slot(status));
  if (song_event_is_pattern_start(status)) {
    line += "start " + std::to_string(event[2]);
    // The low four bits of the status are written only when they are set, and the reader takes a
    // missing code as 0: the bytes F2 03 become "start 3 code 2", and F0 03 just "start 3".
    if ((status & 0x0F) != 0) line += " code " + std::to_string(status & 0x0F);
    return line;
  }
  const SongTextEvent* named = song_text_find_status(status);
  if (named == nullptr) return line + "nop " + song_text_hex(status, 2);
  line += named->name;
  line += " ";
  switch (named->argument) {
    case song_text_float_argument: {
      const float value = song_read_float(event + 2);
      line += song_text_float(value);
      std::string name;
      // The name is only a help to the eye: the number before it is what the reader takes. A
      // frequency for which note_name_of finds no name is written without one.
      if (name_notes && status == 0x00 && note_name_of(value, &name)) line += "  # " + name;
      return line;
    }
    case song_text_table_argument:
      // Bytes without a name are written as plain numbers 0..255, never as negative ones, though
      // the reader accepts -128..-1 too.
      return line + (event[2] < 3 ? std::string(song_text_tables[event[2]]) : std::to_string(event[2]));
    case song_text_mode_argument:
      return line + (event[2] < 3 ? std::string(song_text_modes[event[2]]) : std::to_string(event[2]));
  }
  return line;
}

// The form for bytes that make no whole event. The reader appends them one by one without looking
// at their meaning.
std::string song_text_bytes_line(const uint8_t* bytes, int32_t count) {
  std::string line = "bytes";
  for (int32_t i = 0; i < count; ++i) {
    line += ' ';
    line += song_text_hex(bytes[i], 2);
  }
  return line;
}

// A place in the track data where a label line has to be written. Several labels may share one
// offset, when tracks begin at the same byte.
struct SongTextLabel {
  int32_t offset;
  int32_t pattern;  // -1 for the master track
};

// The labels in the order of their offsets; at one offset the patterns in
// their order, then the master track.
std::vector<SongTextLabel> song_text_labels(const SongText& song) {
  std::vector<SongTextLabel> labels;
  for (size_t p = 0; p < song.pattern_offsets.size(); ++p) {
    labels.push_back({song.pattern_offsets[p], static_cast<int32_t>(p)});
  }
  labels.push_back({song.master_offset, -1});
  std::stable_sort(labels.begin(), labels.end(), [](const SongTextLabel& a, const SongTextLabel& b) {
    if (a.offset != b.offset) return a.offset < b.offset;
    // The master track's -1 counts as 256 here, so that it sorts behind the patterns at the same
    // offset instead of before them.
    return (a.pattern < 0 ? 256 : a.pattern) < (b.pattern < 0 ? 256 : b.pattern);
  });
  return labels;
}

// ---------------------------------------------------------------- reading

struct SongTextToken {
  // The column counts bytes, not characters: a letter of two UTF-8 bytes moves the words behind it
  // by two.
  std::string text;
  int32_t column;  // 1-based
};

// Splits a line, comment removed, into words; a colon is a word of its own.
std::vector<SongTextToken> song_text_tokens(const std::string& line) {
  std::vector<SongTextToken> tokens;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    // A carriage return counts as a blank, so lines that end in CR LF read the same as those that
    // end in LF alone.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == ':') {
      // With the colon apart, "pattern 0:" and "pattern 0 :" give the same three words, and the
      // label readers need to know only one form.
      tokens.push_back({":", static_cast<int32_t>(i + 1)});
      ++i;
    } else {
      const size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != ':') ++i;
      tokens.push_back({line.substr(start, i - start), static_cast<int32_t>(start + 1)});
    }
  }
  return tokens;
}

// Where a line's comment begins (its length when it has none): at the first
// '#', except the sharp of a note name, which follows a word's single letter
// A..G ("A#3").
size_t song_text_comment_start(const std::string& line) {
  // In "0 note A#3  # lead" the first '#' follows the lone letter A and is passed over; the second
  // follows a blank and begins the comment. In "0 table saw# x" the letter before the '#' is no
  // A..G, so the comment begins right there.
  for (size_t i = line.find('#'); i != std::string::npos; i = line.find('#', i + 1)) {
    // Asks whether the character before the '#' stands alone, with the line's start, a blank or a
    // colon before it. The test for i == 1 comes first so that line[i - 2] is not read from before
    // the line.
    const bool word_of_one_letter = i >= 1 && (i == 1 || line[i - 2] == ' ' || line[i - 2] == '\t' || line[i - 2] == ':');
    const char letter = i >= 1 ? line[i - 1] : ' ';
    const bool note_letter = (letter >= 'A' && letter <= 'G') || (letter >= 'a' && letter <= 'g');
    if (!(word_of_one_letter && note_letter)) return i;
  }
  return line.size();
}

// A number that is too big is kept apart from a word that is no number, so that a caller can say
// "out of range" for row 300 and "expected a row number" for "abc". `value` is set only with
// song_text_number.
enum SongTextNumber : int32_t { song_text_not_number, song_text_out_of_range, song_text_number };

// An unsigned whole number, decimal or 0x hexadecimal, from 0 to most.
SongTextNumber song_text_whole(const std::string& text, uint32_t most, uint32_t* value) {
  const char* first = text.data();
  const char* last = first + text.size();
  int base = 10;
  // from_chars takes no 0x prefix, so it is skipped here. A bare "0x" is too short for this test
  // and is then read as decimal, where the x left over makes it no number.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    first += 2;
    base = 16;
  }
  // Refuses an empty word, and one that begins with a sign, before from_chars sees it. A letter
  // such as f passes this test even in base 10; from_chars then turns it down.
  if (first == last || !std::isxdigit(static_cast<unsigned char>(*first))) return song_text_not_number;
  uint64_t parsed = 0;
  const auto [end, fault] = std::from_chars(first, last, parsed, base);
  // The digits overflow even 64 bits. The limit `most` is checked separately below, after the test
  // that the whole word was used.
  if (fault == std::errc::result_out_of_range) return song_text_out_of_range;
  if (fault != std::errc() || end != last) return song_text_not_number;
  if (parsed > most) return song_text_out_of_range;
  *value = static_cast<uint32_t>(parsed);
  return song_text_number;
}

// Reads one text. Faults stop it; the first one is kept in `fault`.
struct SongTextReader {
  // Both pointers belong to the caller and must outlive the reader. The song is filled as the
  // lines come, so after a fault it holds whatever was read before it. The read methods return
  // false once something has failed, and the caller then stops.
  SongText* song;
  SongTextFault* fault;
  int32_t line_number = 0;
  // read_line sets this for each line that has words, and fail_missing points to it: for "0 note"
  // it is 7, where the missing argument would begin to be looked for.
  int32_t line_end_column = 1;  // the column just behind the line's last word
  bool failed = false;
  // Where each label was written, to report a label twice or one with no
  // bytes behind it.
  std::vector<int32_t> pattern_lines = std::vector<int32_t>(song_file_max_patterns, 0);
  // Indexed by pattern number like pattern_lines. A line of 0 there means that no label was read,
  // as lines count from 1.
  std::vector<int32_t> pattern_columns = std::vector<int32_t>(song_file_max_patterns, 0);
  int32_t master_line = 0;
  int32_t master_column = 0;
  // 0 until a tempo line has been read; it also gives the line named when a second one turns up.
  int32_t tempo_line = 0;

  // Returns false whatever happens, so that a method can report and leave in one statement. A
  // later fault does not replace the first.
  bool fail(int32_t line, int32_t column, const std::string& message) {
    if (!failed) *fault = SongTextFault{line, column, message};
    failed = true;
    return false;
  }
  bool fail_at(const SongTextToken& token, const std::string& message) {
    return fail(line_number, token.column, message);
  }
  // A word was expected where the line ends.
  bool fail_missing(const std::string& message) { return fail(line_number, line_end_column, message); }

  // Every byte of the song goes through here, so this one test keeps the track data within what a
  // song may hold. Callers join calls with && so that nothing is appended after a refusal.
  bool append(uint8_t byte) {
    if (song->track_data.size() >= static_cast<size_t>(song_file_max_track_bytes)) {
      return fail(line_number, 1,
                  "the track data grows past " + std::to_string(song_file_max_track_bytes) +
                      " bytes, the most a song holds");
    }
    song->track_data.push_back(byte);
    return true;
  }

  // `next` is the index of the first word that the line has no use for. Words left over are a
  // fault instead of being ignored, so a mistyped line is not half accepted.
  bool no_more(const std::vector<SongTextToken>& tokens, size_t next, const char* after) {
    if (next < tokens.size()) return fail_at(tokens[next], "unexpected '" + printable_text(tokens[next].text) + "' after " + after);
    return true;
  }

  bool read_line(const std::string& line) {
    const std::vector<SongTextToken> tokens = song_text_tokens(line);
    if (tokens.empty()) return true;
    // The column is where the last word starts plus its length; the comment is already gone, so it
    // does not count.
    line_end_column = tokens.back().column + static_cast<int32_t>(tokens.back().text.size());
    const std::string& first = tokens[0].text;
    if (first == "tempo") return read_tempo(tokens);
    if (first == "pattern") return read_pattern_label(tokens);
    if (first == "master") return read_master_label(tokens);
    // Noted before the line's bytes are appended, so the offset is that of its first byte. Tempo
    // and label lines return above and get no place, as they add no bytes; a `bytes` line gets one
    // place for all of its bytes.
    song->places.push_back({static_cast<int32_t>(song->track_data.size()), line_number, tokens[0].column});
    if (first == "end") {
      if (!no_more(tokens, 1, "'end'")) return false;
      return append(song_track_end);
    }
    if (first == "bytes") return read_bytes(tokens);
    // Any other line must begin with its row. The row byte is not appended until read_event has
    // looked at the event.
    uint32_t row = 0;
    switch (song_text_whole(first, 255, &row)) {
      case song_text_number:
        return read_event(tokens, static_cast<uint8_t>(row));
      case song_text_out_of_range:
        return fail_at(tokens[0], "row " + printable_text(first) + " is out of range: expected 0..255");
      case song_text_not_number:
        break;
    }
    return fail_at(tokens[0], "expected a row number 0..255, 'end', 'bytes' or a label ('pattern N:', "
                              "'master:'), not '" + printable_text(first) + "'");
  }

  // `tempo BPM`: once, before the first label or byte of the song.
  bool read_tempo(const std::vector<SongTextToken>& tokens) {
    if (tempo_line != 0) {
      return fail_at(tokens[0], "the tempo is set twice (first on line " + std::to_string(tempo_line) + ")");
    }
    // Any label or byte so far makes the tempo too late. The track data is tested as well because
    // events may stand before the first label.
    if (master_line != 0 || !song->pattern_offsets.empty() || !song->track_data.empty()) {
      return fail_at(tokens[0], "the tempo goes before the first pattern, on a line of its own");
    }
    const std::string range = song_text_float(static_cast<float>(song_tempo_lowest)) + ".." +
                              song_text_float(static_cast<float>(song_tempo_highest));
    if (tokens.size() < 2) return fail_missing("expected the beats a minute (" + range + ") after 'tempo'");
    float bpm = 0.0f;
    const FloatText read = float_text_read(tokens[1].text.data(), tokens[1].text.data() + tokens[1].text.size(), &bpm);
    // One message covers a word that is no number and a number that song_tempo_valid turns down,
    // since it names the range in both cases.
    if (read != float_text_number || !song_tempo_valid(bpm)) {
      return fail_at(tokens[1], "expected the beats a minute (" + range + ", four rows a beat), not '" +
                                    printable_text(tokens[1].text) + "'");
    }
    if (!no_more(tokens, 2, "the tempo")) return false;
    tempo_line = line_number;
    song->tempo = bpm;
    return true;
  }

  bool read_pattern_label(const std::vector<SongTextToken>& tokens) {
    if (tokens.size() < 2) return fail_missing("expected a pattern number 0..254 after 'pattern'");
    uint32_t number = 0;
    const SongTextNumber kind = song_text_whole(tokens[1].text, song_file_max_patterns - 1, &number);
    if (kind == song_text_not_number) {
      return fail_at(tokens[1], "expected a pattern number 0..254 after 'pattern', not '" + printable_text(tokens[1].text) + "'");
    }
    if (kind == song_text_out_of_range) {
      return fail_at(tokens[1], "pattern " + printable_text(tokens[1].text) + " is out of range: expected 0..254");
    }
    if (tokens.size() < 3) return fail_missing("expected ':' after 'pattern " + printable_text(tokens[1].text) + "'");
    if (tokens[2].text != ":") return fail_at(tokens[2], "expected ':' after 'pattern " + printable_text(tokens[1].text) + "'");
    if (!no_more(tokens, 3, "the label")) return false;
    if (pattern_lines[number] != 0) {
      return fail_at(tokens[0], "pattern " + std::to_string(number) + " is labelled twice (first on line " +
                                    std::to_string(pattern_lines[number]) + ")");
    }
    pattern_lines[number] = line_number;
    pattern_columns[number] = tokens[0].column;
    // Labels may come in any order, so the numbers skipped are filled with -1: `pattern 2:` as the
    // first label gives -1, -1 and its own offset. Later labels fill the gaps, and finish reports
    // those that stay.
    if (song->pattern_offsets.size() <= number) song->pattern_offsets.resize(number + 1, -1);
    // A label stands for the offset of the next byte to be appended. Labels on successive lines
    // therefore get the same offset and share one track.
    song->pattern_offsets[number] = static_cast<int32_t>(song->track_data.size());
    return true;
  }

  bool read_master_label(const std::vector<SongTextToken>& tokens) {
    if (tokens.size() < 2) return fail_missing("expected ':' after 'master'");
    if (tokens[1].text != ":") return fail_at(tokens[1], "expected ':' after 'master'");
    if (!no_more(tokens, 2, "the label")) return false;
    if (master_line != 0) {
      return fail_at(tokens[0], "the master track is labelled twice (first on line " +
                                    std::to_string(master_line) + ")");
    }
    master_line = line_number;
    master_column = tokens[0].column;
    // The master track need not come last: pattern labels may follow it, as each label only notes
    // an offset.
    song->master_offset = static_cast<int32_t>(song->track_data.size());
    return true;
  }

  bool read_bytes(const std::vector<SongTextToken>& tokens) {
    if (tokens.size() < 2) return fail_missing("expected at least one byte (0..255 or 0x00..0xff) after 'bytes'");
    // Stops at the first word that is no byte; the bytes before it on the line have been appended
    // by then, but the read as a whole fails.
    for (size_t i = 1; i < tokens.size(); ++i) {
      uint32_t value = 0;
      if (song_text_whole(tokens[i].text, 255, &value) != song_text_number) {
        return fail_at(tokens[i], "expected a byte (0..255 or 0x00..0xff), not '" + printable_text(tokens[i].text) + "'");
      }
      if (!append(static_cast<uint8_t>(value))) return false;
    }
    return true;
  }

  // A byte argument: one of the names (their index is the byte), a number
  // 0..255, or -128..-1 for the bytes that the setters take as negative.
  bool read_byte_argument(const SongTextToken& token, const char* const* names, const char* expected,
                          uint8_t* value) {
    // A name gives its index as the byte, the same arrays the writer uses. Names are tried first,
    // then numbers.
    for (int32_t i = 0; i < 3; ++i) {
      if (token.text == names[i]) {
        *value = static_cast<uint8_t>(i);
        return true;
      }
    }
    // A negative number is stored as its two's complement byte: -1 gives 256 - 1 = 255, and -128
    // gives 128. The sign is cut off before the number is read, and the limit is 128 instead of
    // 255.
    const bool negative = token.text.size() > 1 && token.text[0] == '-';
    uint32_t number = 0;
    if (song_text_whole(negative ? token.text.substr(1) : token.text, negative ? 128 : 255, &number) ==
        song_text_number) {
      *value = static_cast<uint8_t>(negative ? 256 - number : number);
      return true;
    }
    return fail_at(token, std::string("expected ") + expected + ", not '" + printable_text(token.text) + "'");
  }

  bool read_float_argument(const SongTextToken& token, float* value) {
    const std::string& text = token.text;
    // The hex form gives the float's bits directly and so can hold a NaN with its exact bits. All
    // eight digits are required, 10 characters with the prefix, so that a short word such as 0x10
    // is not taken for the number 16.
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      uint32_t bits = 0;
      if (text.size() != 10 || song_text_whole(text, 0xFFFFFFFFu, &bits) != song_text_number) {
        return fail_at(token, "expected 0x and the 8 hex digits of a float's bits, not '" + printable_text(text) + "'");
      }
      *value = std::bit_cast<float>(bits);
      return true;
    }
    const FloatText read = float_text_read(text.data(), text.data() + text.size(), value);
    if (read == float_text_out_of_range) {
      return fail_at(token, "'" + printable_text(text) + "' is outside the range of a 32-bit float");
    }
    if (read != float_text_number) {
      return fail_at(token, "expected a number (or 0x and the 8 hex digits of a float's bits), not '" + printable_text(text) + "'");
    }
    return true;
  }

  bool read_event(const std::vector<SongTextToken>& tokens, uint8_t row) {
    // The words for drums, pattern starts and events without effect are tested first, as the event
    // table does not hold them. Those three check the whole line before they append a byte.
    if (tokens.size() < 2) return fail_missing("expected an event after the row");
    const SongTextToken& event = tokens[1];
    const bool has_argument = tokens.size() >= 3;
    if (event.text == "drum") {
      if (!has_argument) return fail_missing("expected a drum slot 0..15 after 'drum'");
      uint32_t slot = 0;
      if (song_text_whole(tokens[2].text, 15, &slot) != song_text_number) {
        return fail_at(tokens[2], "expected a drum slot 0..15, not '" + printable_text(tokens[2].text) + "'");
      }
      if (!no_more(tokens, 3, "the drum slot")) return false;
      // The slot goes into the low four bits of the status, so a drum event is two bytes: `4 drum
      // 1` gives 04 91.
      return append(row) && append(static_cast<uint8_t>(0x90 | slot));
    }
    if (event.text == "start") {
      if (!has_argument) return fail_missing("expected a pattern number 0..255 after 'start'");
      uint32_t pattern = 0;
      if (song_text_whole(tokens[2].text, 255, &pattern) != song_text_number) {
        return fail_at(tokens[2], "expected a pattern number 0..255, not '" + printable_text(tokens[2].text) + "'");
      }
      // The optional `code` moves `next` past its two words, so that the check for words left over
      // begins behind it.
      uint32_t code = 0;
      size_t next = 3;
      if (next < tokens.size() && tokens[next].text == "code") {
        if (next + 1 >= tokens.size()) return fail_missing("expected a code 0..15 after 'code'");
        if (song_text_whole(tokens[next + 1].text, 15, &code) != song_text_number) {
          return fail_at(tokens[next + 1], "expected a code 0..15, not '" + printable_text(tokens[next + 1].text) + "'");
        }
        next += 2;
      }
      if (!no_more(tokens, next, "the pattern start")) return false;
      return append(row) && append(static_cast<uint8_t>(0xF0 | code)) && append(static_cast<uint8_t>(pattern));
    }
    if (event.text == "nop") {
      if (!has_argument) return fail_missing("expected a status byte after 'nop'");
      uint32_t status = 0;
      if (song_text_whole(tokens[2].text, 255, &status) != song_text_number ||
          !song_text_is_nop(static_cast<uint8_t>(status))) {
        return fail_at(tokens[2], "expected a status byte without effect (0x03, 0x32..0x3f, 0x70..0x78, "
                                  "0x7c..0x7f), not '" + printable_text(tokens[2].text) + "'");
      }
      if (!no_more(tokens, 3, "the status byte")) return false;
      return append(row) && append(static_cast<uint8_t>(status));
    }
    const SongTextEvent* named = song_text_find_name(event.text);
    if (named == nullptr) {
      return fail_at(event, "unknown event '" + printable_text(event.text) + "'" +
                                song_text_unknown_event_hint(event.text));
    }
    const char* expected = named->argument == song_text_float_argument   ? "a number"
                           : named->argument == song_text_table_argument ? "a table"
                                                                         : "a filter mode";
    if (!has_argument) return fail_missing(std::string("expected ") + expected + " after '" + printable_text(event.text) + "'");
    // The row and status go in ahead of the argument. When the argument turns out bad they stay in
    // the track data, but the read then fails as a whole.
    if (!append(row) || !append(named->status)) return false;
    if (named->argument == song_text_float_argument) {
      float value = 0.0f;
      const std::string& word = tokens[2].text;
      const bool hex = word.size() > 1 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
      float number = 0.0f;
      // A number outside the float range counts as decimal here, so read_float_argument reports
      // the range and the word is not tried as a note name.
      const bool decimal = float_text_read(word.data(), word.data() + word.size(), &number) != float_text_not_number;
      if (named->status == 0x00 && !hex && !decimal) {
        // A note takes a name as well as hertz.
        if (!note_name_read(word, &value)) {
          return fail_at(tokens[2], "expected a frequency in Hz or a note name C-1..G9 (such as C4, A#3 or Bb2), "
                                    "not '" + printable_text(word) + "'");
        }
      } else if (!read_float_argument(tokens[2], &value)) {
        return false;
      }
      // The payload is the float's bits, lowest byte first: 440 Hz is 0x43DC0000 and is appended
      // as 00 00 DC 43. The shifts make that order the same on any machine.
      const uint32_t bits = std::bit_cast<uint32_t>(value);
      for (int32_t i = 0; i < 4; ++i) {
        if (!append(static_cast<uint8_t>(bits >> (8 * i)))) return false;
      }
    } else {
      uint8_t byte = 0;
      const bool table = named->argument == song_text_table_argument;
      if (!read_byte_argument(tokens[2], table ? song_text_tables : song_text_modes,
                              table ? "a table (sine, saw, square or a number -128..255)"
                                    : "a filter mode (lowpass, highpass, bandpass or a number -128..255)",
                              &byte)) {
        return false;
      }
      if (!append(byte)) return false;
    }
    return no_more(tokens, 3, "the event");
  }

  // The checks that need the whole text: every label has a byte behind it,
  // there is a master track, and the patterns are numbered without gaps.
  bool finish(int32_t end_line) {
    // "Nothing follows" can be judged only now, since a label with other labels right behind it is
    // fine as long as a byte comes after them. Such a label's offset is below the final size.
    const int32_t size = static_cast<int32_t>(song->track_data.size());
    for (size_t p = 0; p < song->pattern_offsets.size(); ++p) {
      if (pattern_lines[p] != 0 && song->pattern_offsets[p] >= size) {
        return fail(pattern_lines[p], pattern_columns[p],
                    "nothing follows 'pattern " + std::to_string(p) + ":': a track needs at least one byte");
      }
    }
    if (master_line == 0) return fail(end_line, 1, "no 'master:' label: a song needs a master track");
    if (song->master_offset >= size) {
      return fail(master_line, master_column, "nothing follows 'master:': a track needs at least one byte");
    }
    // Runs last and finds the lowest missing number. The fault is reported at the next label above
    // the gap, as the missing pattern has no line of its own: with patterns 0 and 3, it says that
    // 1 is missing and points to 3.
    for (size_t p = 0; p < song->pattern_offsets.size(); ++p) {
      if (pattern_lines[p] != 0) continue;
      size_t above = p + 1;
      while (pattern_lines[above] == 0) ++above;  // the highest pattern has a label
      return fail(pattern_lines[above], pattern_columns[above],
                  "pattern " + std::to_string(p) + " has no label, but pattern " + std::to_string(above) +
                      " has: patterns are numbered from 0 without gaps");
    }
    return true;
  }
};

}  // namespace

// A NaN is the only value unequal to itself. It is written as its bits, as is a value for which
// float_text_shortest gives no text; the eight digits are what read_float_argument demands.
std::string song_text_float(float value) {
  if (value != value) return song_text_hex(std::bit_cast<uint32_t>(value), 8);
  const std::string text = float_text_shortest(value);
  if (text.empty()) return song_text_hex(std::bit_cast<uint32_t>(value), 8);
  return text;
}

// The opening line and the notes behind events begin with '#', so the reader drops them. The
// labels are sorted by offset, so while the walk goes forward only the next one has to be looked
// at.
std::string song_text_write(const SongText& song) {
  const std::vector<uint8_t>& data = song.track_data;
  const int32_t size = static_cast<int32_t>(data.size());
  std::string text = "# mornbrake song: " + std::to_string(song.pattern_offsets.size()) + " pattern" +
                     (song.pattern_offsets.size() == 1 ? "" : "s") + ", " + std::to_string(size) +
                     " bytes of track data\n";
  // A tempo of 0 means that none is set, and no line is written for it. The line has to come
  // before the labels, as the reader refuses it later.
  if (song.tempo != 0.0f) {
    text += "tempo " + song_text_float(song.tempo) + "  # rows of " +
            std::to_string(song_tempo_row_frames(song.tempo)) + " frames\n";
  }
  const std::vector<SongTextLabel> labels = song_text_labels(song);
  size_t next_label = 0;
  int32_t p = 0;
  while (p < size) {
    // Writes each label that stands at this byte, which may be several when tracks share their
    // start.
    while (next_label < labels.size() && labels[next_label].offset == p) {
      const SongTextLabel& label = labels[next_label++];
      text += label.pattern < 0 ? std::string("master:\n") : "pattern " + std::to_string(label.pattern) + ":\n";
    }
    // Nothing is read across a label, so each track's listing starts at its
    // own first byte.
    const int32_t boundary = next_label < labels.size() ? labels[next_label].offset : size;
    // The bytes left before the next label or the end of the data. No event line takes more than
    // these.
    const int32_t room = boundary - p;
    const uint8_t* at = data.data() + p;
    int32_t raw = 0;  // bytes to write raw; 0 for a whole event
    std::string note;
    // One byte cannot hold a row and a status. A track's closing byte just before the next label
    // is the usual case, and it becomes `end` below.
    if (room < 2) {
      raw = 1;
      if (boundary == size && at[0] != song_track_end) note = "a row byte cut short by the end of the track data";
    } else if (song_event_payload(at[1]) == song_payload_row) {
      raw = 1;
      note = "a row byte alone: " + song_text_hex(at[1], 2) + " is no status, it is read as the next row byte";
    } else if (song_event_length(at[1]) > room) {
      // The event runs over the label: with a length of 6 and 4 bytes left, those 4 are written
      // raw and the other 2 appear below the label. The note shows the whole event when all of its
      // bytes exist, without a note name, as it already stands in a comment.
      raw = room;
      if (boundary == size) {
        note = "an event cut short by the end of the track data";
      } else if (p + song_event_length(at[1]) <= size) {
        note = "with the bytes below the next label: " + song_text_event_line(at, false);
      }
    }
    if (raw == 0) {
      text += "  " + song_text_event_line(at) + "\n";
      p += song_event_length(at[1]);
    } else if (at[0] == song_track_end) {
      text += "  end\n";
      p += 1;
    } else {
      text += "  " + song_text_bytes_line(at, raw) + (note.empty() ? "" : "  # " + note) + "\n";
      p += raw;
    }
  }
  return text;
}

std::string song_text_fault_message(const std::string& name, const SongTextFault& fault) {
  return name + ":" + std::to_string(fault.line) + ":" + std::to_string(fault.column) + ": " + fault.message;
}

// The same read with the fault put into one line headed by `name`. `error` is left alone when the
// read succeeds.
bool song_text_read(const std::string& text, const std::string& name, SongText* song, std::string* error) {
  SongTextFault fault;
  if (song_text_read(text, song, &fault)) return true;
  *error = song_text_fault_message(name, fault);
  return false;
}

bool song_text_read(const std::string& text, SongText* song, SongTextFault* fault) {
  *song = SongText{};
  *fault = SongTextFault{};
  // The song and the fault are emptied before this, so nothing of an earlier read stays in them.
  SongTextReader reader{song, fault};
  // Editors may begin a UTF-8 text with a byte-order mark; columns count from
  // behind it.
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < text.size()) {
    // The last line may lack its newline: it then ends with the text, and the next start lies past
    // the end, which ends the loop.
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    reader.line_number += 1;
    std::string line = text.substr(start, end - start);
    // The comment is cut before the line is split, so that words and colons inside it are never
    // read.
    line.resize(song_text_comment_start(line));
    if (!reader.read_line(line)) return false;
    start = end + 1;
  }
  // The text ends on the line after its last newline.
  const int32_t end_line =
      static_cast<int32_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  return reader.finish(end_line);
}

// Help texts kept by hand beside song_text_events, so an event added there needs its entry here.
// The tempo's figure comes from four rows a beat at 44100 frames a second: 44100 * 60 / 4 =
// 661500, so 105 beats a minute give rows of 6300 frames.
std::vector<SongTextEventHelp> song_text_event_list() {
  return {
      {"note", "Hz or a note name (C4, A#3, Bb2)", "0: release the note; else start a note at that pitch"},
      {"amp-peak", "level", "the amplitude envelope's peak (0.2 in the built-in song; 1 is full scale)"},
      {"amp-attack", "seconds", "the amplitude envelope's attack (0: skipped)"},
      {"amp-decay", "seconds", "its decay (0: skipped)"},
      {"amp-sustain", "fraction", "its sustain, a fraction of the peak"},
      {"amp-release", "seconds", "its release (at least one tick, 16/44100 s)"},
      {"table", "sine, saw or square", "the voice's waveform"},
      {"cutoff", "Hz", "the voice filter's cutoff"},
      {"resonance", "number", "the voice filter's resonance"},
      {"mode", "lowpass, highpass or bandpass", "the voice filter's kind"},
      {"filter-peak", "Hz", "how far the filter envelope lifts the cutoff at its peak"},
      {"filter-attack", "seconds", "the filter envelope's attack (0: skipped)"},
      {"filter-decay", "seconds", "its decay (0: skipped)"},
      {"filter-sustain", "fraction", "its sustain, a fraction of the peak"},
      {"filter-release", "seconds", "its release (at least one tick)"},
      {"dry", "level", "the direct signal in the mix"},
      {"wet", "level", "the reverb in the mix"},
      {"aux-cutoff", "Hz", "the auxiliary filter's cutoff (not in the signal path)"},
      {"aux-resonance", "number", "the auxiliary filter's resonance"},
      {"aux-mode", "lowpass, highpass or bandpass", "the auxiliary filter's kind"},
      {"drum", "slot 0..15", "strike a drum: 0 kick, 1 snare, 2 the 8-bit snare; others are silent"},
      {"start", "pattern 0..255 [code 0..15]", "start a pattern: it plays from this step's row 0"},
      {"nop", "status byte", "an event without effect, kept as it is"},
      {"tempo", "beats a minute, 30..300",
       "a line of its own before the first pattern, not an event: rows last 661500 / BPM frames (four a beat); "
       "without it 7000 frames, 94.5 beats a minute"},
  };
}

namespace {

std::string song_text_too_long(const std::string& path) {
  return path + ": too long: more than " + std::to_string(song_text_max_bytes) +
         " bytes, longer than the text of any song";
}

}  // namespace

// Opens the file, reads it as one with no bytes taken yet, and closes it whether or not the read
// succeeds.
bool song_text_load(const std::string& path, std::string* text, std::string* error) {
  text->clear();
  const int file = song_file_open_regular(path.c_str());
  if (file < 0) {
    *error = song_file_error;
    return false;
  }
  const bool read = song_text_load_rest(file, path, nullptr, 0, text, error);
  close(file);
  return read;
}

// `head` holds the bytes the caller has already read from the file, and reading goes on behind
// them, so they must be its first ones. The file stays open: closing it is left to the caller.
bool song_text_load_rest(int file, const std::string& path, const uint8_t* head, size_t head_bytes,
                         std::string* text, std::string* error) {
  text->clear();
  if (head_bytes != 0) text->assign(reinterpret_cast<const char*>(head), head_bytes);
  // A file that says it is longer is refused unread; one whose size says
  // nothing (a file of /proc) is read in parts up to one byte past the limit,
  // so that a longer file is noticed without reading all of it, and a short
  // one takes little memory.
  struct stat info {};
  // The size covers the whole file, the bytes in `head` included, so it is compared with the full
  // limit.
  if (fstat(file, &info) == 0 && info.st_size > static_cast<off_t>(song_text_max_bytes)) {
    text->clear();
    *error = song_text_too_long(path);
    return false;
  }
  constexpr size_t part = 1 << 16;
  ssize_t got = 0;
  do {
    const size_t had = text->size();
    // Makes room for 65536 bytes more, or for what is left up to one byte past the limit. The loop
    // goes on only while the text is within the limit, so there is always room for at least one.
    text->resize(had + std::min(part, song_text_max_bytes + 1 - had));
    got = song_file_read_up_to(file, reinterpret_cast<uint8_t*>(text->data()) + had, text->size() - had);
    // Cuts off the room that was not filled, so that no zero bytes stay behind the text. A short
    // read does not end the loop; only a read of nothing or a fault does, or a text past the
    // limit.
    text->resize(had + static_cast<size_t>(got < 0 ? 0 : got));
  } while (got > 0 && text->size() <= song_text_max_bytes);
  // Saved before the message is put together, as the string work may change errno. It has a
  // meaning only when the read failed.
  const int fault = errno;
  if (got < 0) {
    *error = path + ": cannot read it: " + std::strerror(fault);
    return false;
  }
  if (text->size() > song_text_max_bytes) {
    *error = song_text_too_long(path);
    text->clear();
    return false;
  }
  return true;
}
