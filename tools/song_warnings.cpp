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

std::vector<std::string> tool_song_warnings(const SongText& text, const SongFile& song, const std::string& name) {
  std::vector<std::string> lines;
  for (const SongWarning& warning : song_check(text, name)) lines.push_back(warning.text);
  const SessionClipping clipping = session_measure_clipping(&song, 2 * sample_rate);
  if (clipping.clipped_samples > 0) {
    // Where in the song the first clipped sample lies: its master step and row.
    std::string words = tool_clipped_words(clipping.clipped_samples, clipping.first_clipped_frame);
    words.insert(words.size() - 1, ", at step " + std::to_string(clipping.first_clipped_step) + " row " +
                                       std::to_string(clipping.first_clipped_row));
    lines.push_back(name + ": the mix reaches full scale: " + words + " of " +
                    std::to_string(clipping.frames) +
                    " frames (one pass and 2 s); lower amp-peak, dry or wet");
  }
  return lines;
}
