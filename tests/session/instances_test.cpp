// Many sessions and instruments at once: each renders exactly what it renders
// alone, whether they take turns block by block on one thread or run on
// threads of their own, in every form of the signal path, and whatever the
// others are told to do meanwhile (replace, seek, loop, pause).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "session/live.h"
#include "session/session.h"
#include "session/transport.h"
#include "session_support.h"
#include "synth/form.h"

namespace {

// A song and how a session plays it.
struct Part {
  std::shared_ptr<SongFile> song;  // null: the built-in song
  int32_t looping;
  int32_t block_bytes;
};

std::vector<Part> parts() {
  std::vector<Part> list;
  list.push_back({nullptr, 1, session_block_bytes});
  auto second = std::make_shared<SongFile>();
  const std::string path = std::string(MB_SOURCE_DIR) + "/docs/songs/second.txt";
  EXPECT_TRUE(song_read_file(second.get(), path.c_str())) << song_file_error;
  list.push_back({second, 0, session_block_bytes});
  std::mt19937 random(11);
  for (int32_t block_bytes : {700, 5600, 27996}) {
    auto song = std::make_shared<SongFile>();
    EXPECT_TRUE(random_song(random, 5, song.get()));
    list.push_back({song, 1, block_bytes});
  }
  return list;
}

SessionSettings settings_of(const Part& part) {
  SessionSettings settings;
  settings.looping = part.looping;
  settings.block_bytes = part.block_bytes;
  return settings;
}

using SessionHold = std::unique_ptr<Session, void (*)(Session*)>;

SessionHold new_session() { return SessionHold(session_create(), session_destroy); }

// `frames` frames of a part played by a session of its own, in pieces of 1400.
Samples alone(const Part& part, int64_t frames) {
  SessionHold session = new_session();
  session_start(session.get(), settings_of(part), part.song.get());
  Samples out(static_cast<size_t>(2 * frames));
  for (int64_t at = 0; at < frames; at += 1400) {
    const int64_t n = frames - at < 1400 ? frames - at : 1400;
    session_render(session.get(), out.data() + 2 * at, static_cast<int32_t>(n));
  }
  return out;
}

class ManySessions : public ::testing::TestWithParam<SynthForm> {
 protected:
  void SetUp() override {
#if !MB_SYNTH_HAS_SSE2
    if (GetParam() == synth_form_sse2) GTEST_SKIP() << "this build has the plain forms only";
#endif
    synth_form = GetParam();
  }
};

constexpr int64_t played_frames = 40 * session_row_frames;

TEST_P(ManySessions, TakingTurnsOnOneThreadEachPlaysAsAlone) {
  const std::vector<Part> list = parts();
  std::vector<SessionHold> sessions;
  std::vector<Samples> outs;
  for (const Part& part : list) {
    sessions.push_back(new_session());
    ASSERT_NE(sessions.back(), nullptr);
    session_start(sessions.back().get(), settings_of(part), part.song.get());
    outs.emplace_back(static_cast<size_t>(2 * played_frames));
  }
  // Pieces of different sizes for each, so the block boundaries of one fall
  // anywhere in the others'.
  const int32_t pieces[] = {1, 333, 1400, 4096, 77};
  std::vector<int64_t> done(list.size(), 0);
  for (bool more = true; more;) {
    more = false;
    for (size_t i = 0; i < list.size(); ++i) {
      int64_t n = pieces[(done[i] + static_cast<int64_t>(i)) % 5];
      if (n > played_frames - done[i]) n = played_frames - done[i];
      if (n == 0) continue;
      session_render(sessions[i].get(), outs[i].data() + 2 * done[i], static_cast<int32_t>(n));
      done[i] += n;
      more = true;
    }
  }
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_TRUE(outs[i] == alone(list[i], played_frames)) << "part " << i;
    // And what playing alone gives is the block renderer's own render.
    if (list[i].block_bytes == session_block_bytes) {
      EXPECT_TRUE(outs[i] == plain_render(list[i].song.get(), list[i].looping != 0, played_frames)) << "part " << i;
    }
  }
}

TEST_P(ManySessions, OnThreadsOfTheirOwnEachPlaysAsAlone) {
  const std::vector<Part> list = parts();
  std::vector<Samples> references;
  for (const Part& part : list) references.push_back(alone(part, played_frames));
  std::vector<Samples> outs(list.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < list.size(); ++i) {
    threads.emplace_back([&list, &outs, i] { outs[i] = alone(list[i], played_frames); });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < list.size(); ++i) EXPECT_TRUE(outs[i] == references[i]) << "part " << i;
}

// One session is moved about by the transport while another plays through:
// the other is untouched, and the one moved plays as it does alone with the
// same commands.
TEST_P(ManySessions, TheTransportOfOneLeavesTheOthersAlone) {
  const std::vector<Part> list = parts();
  auto commanded = [&list](Session* steady) {
    SessionHold moved = new_session();
    session_start(moved.get(), settings_of(list[0]), nullptr);
    Samples out(static_cast<size_t>(2 * played_frames));
    Samples steady_out(steady != nullptr ? out.size() : 0);
    for (int64_t at = 0, piece = 0; at < played_frames; at += 1400, ++piece) {
      TransportCommand command{};
      command.kind = transport_pause;
      switch (piece) {
        case 10: command.kind = transport_replace; command.song = list[1].song.get(); break;
        case 30: command.kind = transport_step_on; break;
        case 45: command.kind = transport_loop_step; break;
        case 60: command.kind = transport_seek; command.step = 0; command.row = 9; break;
        case 80: command.kind = transport_play_pause; break;
        case 90: command.kind = transport_play_pause; break;
        case 100: command.kind = transport_to_top; break;
        default: break;
      }
      if (command.kind != transport_pause) transport_apply(moved.get(), command);
      session_render(moved.get(), out.data() + 2 * at, 1400);
      if (steady != nullptr) session_render(steady, steady_out.data() + 2 * at, 1400);
    }
    return std::make_pair(out, steady_out);
  };
  const Samples moved_alone = commanded(nullptr).first;
  SessionHold steady = new_session();
  session_start(steady.get(), settings_of(list[2]), list[2].song.get());
  const auto both = commanded(steady.get());
  EXPECT_TRUE(both.first == moved_alone);
  EXPECT_TRUE(both.second == alone(list[2], played_frames));
}

INSTANTIATE_TEST_SUITE_P(Forms, ManySessions, ::testing::Values(synth_form_plain, synth_form_sse2),
                         [](const ::testing::TestParamInfo<SynthForm>& info) {
                           return info.param == synth_form_plain ? std::string("Plain") : std::string("Sse2");
                         });

// Two instruments played with different notes at different frames, in turns
// and on two threads, each equal to itself played alone.
TEST(ManyInstruments, EachPlaysItsOwnNotesAsAlone) {
  const uint8_t setup[][6] = {{0, 0x02, 1}, {0, 0x01, 0x9A, 0x99, 0x99, 0x3E}, {0, 0x0A, 0, 0, 0xE0, 0x40},
                              {0, 0x09, 0, 0, 0x7A, 0x44}, {0, 0x30, 0, 0, 0x80, 0x3F}, {0, 0x31, 0x9A, 0x99, 0x19, 0x3F}};
  auto play = [&setup](Live* live, uint32_t seed, int64_t frames, Samples* out) {
    std::mt19937 random(seed);
    live_start(live);
    for (const uint8_t* event : setup) live_event(live, event);
    out->assign(static_cast<size_t>(2 * frames), 0);
    for (int64_t at = 0; at < frames;) {
      const int64_t n = 1 + static_cast<int64_t>(random() % 2000);
      const int64_t take = n < frames - at ? n : frames - at;
      live_render(live, out->data() + 2 * at, static_cast<int32_t>(take));
      at += take;
      const float hz = static_cast<float>(random() % 2 == 0 ? 0 : 50 + random() % 600);
      uint8_t note[6] = {0, 0x00};
      __builtin_memcpy(note + 2, &hz, 4);
      live_event(live, note);
      const uint8_t drum[2] = {0, static_cast<uint8_t>(0x90 | (random() % 3))};
      if (random() % 4 == 0) live_event(live, drum);
    }
  };
  constexpr int64_t frames = 5 * 44100;
  auto first = std::make_unique<Live>();
  auto second = std::make_unique<Live>();
  Samples first_alone;
  Samples second_alone;
  play(first.get(), 1, frames, &first_alone);
  play(second.get(), 2, frames, &second_alone);
  EXPECT_FALSE(first_alone == second_alone);
  Samples first_out;
  Samples second_out;
  std::thread a([&] { play(first.get(), 1, frames, &first_out); });
  std::thread b([&] { play(second.get(), 2, frames, &second_out); });
  a.join();
  b.join();
  EXPECT_TRUE(first_out == first_alone);
  EXPECT_TRUE(second_out == second_alone);
  live_release(first.get());
  live_release(second.get());
}

}  // namespace
