/*
 * Turns the checks of a song into lines of text. The SongText goes through song_check for its
 * warnings, and the SongFile through one measuring render that looks for both a runaway voice
 * filter and clipped samples. The lines keep that order, and the clipping line points back to the
 * filter line when both apply.
 */
#include "song_warnings.h"

#include <cstdio>

#include "session/session.h"
#include "song/song_check.h"
#include "song/song_timing.h"

std::string tool_clipped_words(int64_t clipped_samples, int64_t first_clipped_frame) {
  if (clipped_samples == 0) return {};
  char words[96];
  std::snprintf(words, sizeof words, "%lld sample%s clipped (the first at %.2f s)",
                static_cast<long long>(clipped_samples), clipped_samples == 1 ? "" : "s",
                static_cast<double>(first_clipped_frame) / sample_rate);
  return words;
}

namespace {

// "cutoff 160 (line 36)", "resonance 0.5 (track byte 12)", "filter-peak 0 (not set)".
std::string tool_filter_setting_words(const SongText& text, const std::string& name,
                                      const SessionFilterRunaway& runaway, int32_t which) {
  // The order must match the indexes of runaway.value and runaway.offset, which share which with
  // this table.
  static const char* const names[3] = {"cutoff", "resonance", "filter-peak"};
  char value[32];
  std::snprintf(value, sizeof value, "%g", static_cast<double>(runaway.value[which]));
  std::string words = std::string(names[which]) + " " + value;
  // A negative offset marks a value that no track byte set, so there is no place to name.
  if (runaway.offset[which] < 0) return words + " (not set)";
  // Called with an empty message just to learn the line; when it finds none, the track byte is
  // given instead.
  const SongWarning place = song_check_warning(text, name, runaway.offset[which], {});
  if (place.line > 0) return words + " (line " + std::to_string(place.line) + ")";
  return words + " (track byte " + std::to_string(runaway.offset[which]) + ")";
}

}  // namespace

std::vector<std::string> tool_song_warnings(const SongText& text, const SongFile& song, const std::string& name) {
  std::vector<std::string> lines;
  for (const SongWarning& warning : song_check(text, name)) lines.push_back(warning.text);
  SessionFilterRunaway runaway;
  // The 2 * sample_rate frames are the 2 s tail after the pass, and the same render fills runaway.
  const SessionClipping clipping = session_measure_clipping(&song, 2 * sample_rate, session_block_bytes, &runaway);
  if (runaway.frame >= 0) {
    // Placed at the last of the three to be set, which completed them.
    char when[32];
    std::snprintf(when, sizeof when, "%.2f", static_cast<double>(runaway.frame) / sample_rate);
    const std::string message = std::string("the voice filter runs away by ") + when + " s: " +
                                tool_filter_setting_words(text, name, runaway, 0) + ", " +
                                tool_filter_setting_words(text, name, runaway, 1) + " and " +
                                tool_filter_setting_words(text, name, runaway, 2) +
                                " make it unstable, and its sound grows to full scale; raise resonance or "
                                "lower cutoff or filter-peak";
    // Without a track offset for the last setting there is no line to point at, so the message
    // then carries just the file's name.
    if (runaway.last >= 0 && runaway.offset[runaway.last] >= 0) {
      lines.push_back(song_check_warning(text, name, runaway.offset[runaway.last], message).text);
    } else {
      lines.push_back(name + ": " + message);
    }
  }
  if (clipping.clipped_samples > 0) {
    // Where in the song the first clipped sample lies: its master step and row.
    std::string words = tool_clipped_words(clipping.clipped_samples, clipping.first_clipped_frame);
    // Goes in before the closing parenthesis: "(the first at 1.25 s)" becomes "(the first at 1.25
    // s, at step 2 row 5)". The count is above zero here, so words is not empty and size() - 1
    // cannot wrap.
    words.insert(words.size() - 1, ", at step " + std::to_string(clipping.first_clipped_step) + " row " +
                                       std::to_string(clipping.first_clipped_row));
    lines.push_back(name + ": the mix reaches full scale: " + words + " of " + std::to_string(clipping.frames) +
                    " frames (one pass and 2 s); " +
                    (runaway.frame >= 0 ? "the voice filter runs away (its settings above)"
                                        : "lower amp-peak, dry or wet"));
  }
  return lines;
}
