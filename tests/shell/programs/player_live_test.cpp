// The player's live voice on the scripted backend, with a device in the
// synthesizer's own format: what the device plays is the song, exactly as it
// plays alone, plus the notes played in, exactly as an instrument of their
// own renders them from the frame they were taken at; the keyboard piano's
// keys give their notes (Z = C3, Q = C4, = an octave up), a key let go
// releases its note, Q and L are notes, Space still pauses and Escape ends
// the player; the live
// voice's events are kept with their place in the song.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/scripted.h"
#include "platform/window.h"
#include "session/live.h"
#include "session/session.h"
#include "shell/frame_loop.h"
#include "shell/player.h"
#include "shell/wave.h"
#include "song/song.h"
#include "song/song_midi.h"
#include "song/song_text.h"
#include "song/song_read.h"
#include "synth/sequencer.h"
#include "synth/setup.h"

namespace {

bool accepts_synth_format(const WaveFormat* f) {
  return f->nSamplesPerSec == 44100 && f->nChannels == 2 && f->wBitsPerSample == 16;
}

using Samples = std::vector<int16_t>;


class PlayerLive : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted_wave_accepts = accepts_synth_format;
    player_converter = PlayerConverter{nullptr, nullptr};
    settings_.controls = 1;
    settings_.live = 1;
    settings_.piano = 1;
    settings_.record = 1;
    voice_ = std::make_unique<SongFile>();
    ASSERT_TRUE(song_read_bytes(voice_.get(), builtin_text().data(), builtin_text().size(), "voice.txt"));
    settings_.voice = voice_.get();
  }

  static const std::vector<uint8_t>& builtin_text() {
    static std::vector<uint8_t> text;
    if (text.empty()) {
      SongText song;
      song.pattern_offsets.assign(song_pattern_offsets, song_pattern_offsets + song_pattern_count);
      song.master_offset = song_master_offset;
      song.track_data.assign(song_bytes, song_bytes + song_bytes_size);
      const std::string written = song_text_write(song);
      text.assign(written.begin(), written.end());
    }
    return text;
  }

  // The device plays one header after another, a round of the player after
  // each, until `frames` frames have been played.
  int32_t play_to(int64_t frames) {
    int32_t status = frame_loop_running;
    while (static_cast<int64_t>(played_.size()) / 2 < frames && status == frame_loop_running) {
      if (scripted_wave_queued() > 0) {
        const WaveHeader* h = scripted_wave_queued_at(0);
        const auto* values = reinterpret_cast<const int16_t*>(h->lpData);
        played_.insert(played_.end(), values, values + h->dwBufferLength / 2);
        scripted_wave_finish(1);
      }
      status = player_iterate();
    }
    return status;
  }

  // A key message, taken when the next frame is drawn; the player plays on
  // for `frames` more frames.
  int32_t key(uint32_t message, uintptr_t code, int64_t frames = 3000) {
    scripted_post_message(message, code, message == WM_KEYUP ? (1 | (intptr_t{3} << 30)) : 1);
    return play_to(static_cast<int64_t>(played_.size()) / 2 + frames);
  }

  // The song alone and the events the live voice kept (player_played: what
  // it played, at the frame it took each) alone, as the player mixes them.
  Samples expected(const SongFile* song, int64_t frames) {
    const std::unique_ptr<Session, void (*)(Session*)> alone(session_create(), session_destroy);
    SessionSettings music;
    music.looping = settings_.once ? 0 : 1;
    session_start(alone.get(), music, song);
    Samples mix(static_cast<size_t>(2 * frames));
    session_render(alone.get(), mix.data(), static_cast<int32_t>(frames));
    // The voice's set-up: what the built-in song's first row sets.
    Synth source{};
    synth_setup_without_raw_dump(&source);
    synth_trace_set_sink(&source, nullptr, nullptr);
    sequencer_row_boundary(&source);
    auto live = std::make_unique<Live>();
    live_start(live.get());
    live_silence(live.get());
    Samples voice(mix.size());
    int64_t at = 0;
    bool sounding = false;
    for (int32_t i = 0; i < player_played_count; ++i) {
      const PlayerPlayed& p = player_played[i];
      live_render(live.get(), voice.data() + 2 * at, static_cast<int32_t>(p.song_frame - at));
      at = p.song_frame;
      const bool note = p.event[1] == 0x00;
      const bool note_on = note && std::memcmp(p.event + 2, "\0\0\0\0", 4) != 0;
      if (note_on && !sounding) live_take_voice(live.get(), &source);
      live_event(live.get(), p.event);
      if (note) sounding = note_on;
    }
    live_render(live.get(), voice.data() + 2 * at, static_cast<int32_t>(frames - at));
    live_release(live.get());
    synth_release(&source);
    for (size_t i = 0; i < mix.size(); ++i) {
      const int32_t sum = mix[i] + voice[i];
      mix[i] = static_cast<int16_t>(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
    }
    return mix;
  }

  PlayerSettings settings_{0, 1, 0, 0.0};
  std::unique_ptr<SongFile> voice_;
  Samples played_;
};

// A song that plays nothing: a master track that starts no pattern.
std::unique_ptr<SongFile> empty_song() {
  auto song = std::make_unique<SongFile>();
  const std::string text = "pattern 0:\nend\nmaster:\nend\n";
  EXPECT_TRUE(song_read_bytes(song.get(), reinterpret_cast<const uint8_t*>(text.data()), text.size(), "empty.txt"))
      << song_file_error;
  return song;
}

// The event's note, MIDI-numbered (-1 for a release).
int32_t note_of(const PlayerPlayed& p) {
  float hz;
  std::memcpy(&hz, p.event + 2, 4);
  if (hz == 0.0f) return -1;
  for (int32_t n = 0; n < 128; ++n) {
    if (midi_note_frequency(n) == hz) return n;
  }
  return -2;
}

TEST_F(PlayerLive, PianoKeysPlayTheirNotesBesideTheSongAsItPlaysAlone) {
  ASSERT_EQ(player_start(settings_, nullptr), frame_loop_running);
  ASSERT_EQ(play_to(20000), frame_loop_running);
  ASSERT_EQ(key(WM_KEYDOWN, 'Z'), frame_loop_running);  // C3
  EXPECT_EQ(player_live_note, 48);
  // The octave up, then Q (a note in piano mode, not the end): C5; letting
  // go of Z while Q sounds changes nothing; letting go of Q releases.
  ASSERT_EQ(key(WM_KEYDOWN, VK_OEM_PLUS), frame_loop_running);
  ASSERT_EQ(key(WM_KEYDOWN, 'Q'), frame_loop_running);
  EXPECT_EQ(player_live_note, 72);
  ASSERT_EQ(key(WM_KEYUP, 'Z'), frame_loop_running);
  EXPECT_EQ(player_live_note, 72);
  ASSERT_EQ(key(WM_KEYUP, 'Q', 20000), frame_loop_running);
  EXPECT_EQ(player_live_note, -1);
  ASSERT_EQ(player_played_count, 3);
  EXPECT_EQ(note_of(player_played[0]), 48);
  EXPECT_EQ(note_of(player_played[1]), 72);
  EXPECT_EQ(note_of(player_played[2]), -1);
  // Each is taken within a frame drawn (60 ms) of its key, and heard from
  // there, with the song as it plays alone.
  EXPECT_GT(player_played[0].song_frame, 20000 - 4000);
  EXPECT_TRUE(played_ == expected(nullptr, static_cast<int64_t>(played_.size()) / 2));
  // Few short headers are queued ahead of a note: at most 45 ms.
  EXPECT_LE(player_queued_ms(), 45.0);
  // Escape ends the player.
  EXPECT_EQ(key(WM_KEYDOWN, VK_ESCAPE), 0);
}

TEST_F(PlayerLive, MidiMessagesPlayTheVoiceAndDrumsAtTheNextFrame) {
  const auto song = empty_song();
  settings_.once = 1;  // the empty song played out, its rows counted on
  ASSERT_EQ(player_start(settings_, song.get()), frame_loop_running);
  ASSERT_EQ(play_to(10000), frame_loop_running);
  const uint8_t on[3] = {0x90, 57, 100};
  ASSERT_TRUE(player_live_message(on, sizeof on));
  ASSERT_EQ(play_to(30000), frame_loop_running);
  ASSERT_EQ(player_played_count, 1);
  const int64_t at = player_played[0].song_frame;
  // Taken at the first frame rendered after it, behind the headers queued.
  EXPECT_GE(at, 10000);
  EXPECT_LE(at, 10000 + 4 * 1400);
  EXPECT_TRUE(played_ == expected(song.get(), static_cast<int64_t>(played_.size()) / 2));
  // Before the note, silence: the live voice does not sound until played.
  for (int64_t f = 0; f < 2 * at; ++f) ASSERT_EQ(played_[static_cast<size_t>(f)], 0) << f;
  EXPECT_NE(played_[static_cast<size_t>(2 * at + 2000)], 0);
  // Channel 10 strikes a drum, which is kept too.
  const uint8_t drum[3] = {0x99, 36, 100};
  ASSERT_TRUE(player_live_message(drum, sizeof drum));
  ASSERT_EQ(play_to(40000), frame_loop_running);
  ASSERT_EQ(player_played_count, 2);
  EXPECT_TRUE(song_event_is_drum(player_played[1].event[1]));
  EXPECT_TRUE(played_ == expected(song.get(), static_cast<int64_t>(played_.size()) / 2));
}

TEST_F(PlayerLive, InPianoModeLIsANoteAndSpaceStillPauses) {
  ASSERT_EQ(player_start(settings_, nullptr), frame_loop_running);
  ASSERT_EQ(play_to(5000), frame_loop_running);
  ASSERT_EQ(key(WM_KEYDOWN, 'L'), frame_loop_running);
  EXPECT_EQ(player_live_note, 61);  // C#4, the bottom row going on past M
  EXPECT_EQ(session_position(player_session).looping_steps, 0);
  scripted_post_message(WM_KEYDOWN, VK_SPACE, 1);
  for (int32_t i = 0; i < 20 && player_paused == 0; ++i) {
    if (scripted_wave_queued() > 0) scripted_wave_finish(1);
    ASSERT_EQ(player_iterate(), frame_loop_running);
  }
  EXPECT_EQ(player_paused, 1);
}

TEST_F(PlayerLive, WithoutThePianoLettersAreTheControlsAgain) {
  settings_.piano = 0;
  ASSERT_EQ(player_start(settings_, nullptr), frame_loop_running);
  ASSERT_EQ(play_to(5000), frame_loop_running);
  ASSERT_EQ(key(WM_KEYDOWN, 'Z'), frame_loop_running);
  EXPECT_EQ(player_live_note, -1);
  EXPECT_EQ(key(WM_KEYDOWN, 'Q'), 0);  // Q ends the player, as without a live voice
}

}  // namespace
