/*
 * Checks how sampler_trigger and sampler_render play drum samples through the global the_synth.
 * The fixture points three slots at numbered buffers and idles the rest; tests then trigger slots,
 * render, and compare the frames with the buffers. A slot's position links the calls: it is the
 * index of the next entry to play, or -1 when the slot is idle. Because this state is global,
 * fixture tests rely on SetUp to undo what an earlier one left behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "synth/common.h"
#include "synth/sampler.h"
#include "the_synth.h"

namespace {

// Three drums with the built-in lengths; entry i of slot s holds
// (s + 1) * 10000 + i + 1, never 0, so each frame shows what reached it.
float slot0[7000];
float slot1[579];
float slot2[5226];

class SamplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    float* buffers[3] = {slot0, slot1, slot2};
    const int32_t lengths[3] = {7000, 579, 5226};
    for (int32_t s = 0; s < 3; ++s) {
      for (int32_t i = 0; i < lengths[s]; ++i) buffers[s][i] = static_cast<float>((s + 1) * 10000 + i + 1);
      drum_samples[s] = buffers[s];
      the_synth.sampler.length[s] = lengths[s];
    }
    // All slots are idled, not just the three with buffers, because the_synth outlives a test and
    // may still hold positions from the previous one.
    for (int32_t s = 0; s < sampler_slots; ++s) the_synth.sampler.position[s] = -1;
  }

  static std::vector<StereoFrame> render(int frames) {
    std::vector<StereoFrame> buffer(frames, StereoFrame{0.0f, 0.0f});
    // The count is in floats, two per frame. Rendering adds to the buffer, so it has to start at
    // zero for the result to be the sampler's output alone.
    sampler_render(&the_synth.sampler, buffer.data(), 2 * frames);
    return buffer;
  }
};

}  // namespace

TEST_F(SamplerTest, SlotPlaysItsLengthOnceThenIdles) {
  sampler_trigger(&the_synth.sampler, 0);
  std::vector<StereoFrame> out = render(8000);
  for (int i = 0; i < 8000; ++i) {
    const float expected = i < 7000 ? slot0[i] : 0.0f;
    ASSERT_EQ(out[i].left, expected) << i;
    ASSERT_EQ(out[i].right, expected) << i;
  }
  EXPECT_EQ(the_synth.sampler.position[0], -1);
}

TEST_F(SamplerTest, SampleContinuesAcrossCalls) {
  sampler_trigger(&the_synth.sampler, 2);
  int played = 0;
  // 6001 frames in total: the last call starts at entry 4001, plays the remaining 1225 and leaves
  // its other 775 frames silent.
  for (int frames : {1000, 1, 3000, 2000}) {
    std::vector<StereoFrame> out = render(frames);
    for (int i = 0; i < frames; ++i) {
      const float expected = played < 5226 ? slot2[played] : 0.0f;
      ASSERT_EQ(out[i].left, expected) << played;
      if (played < 5226) ++played;
    }
  }
  EXPECT_EQ(played, 5226);
  EXPECT_EQ(the_synth.sampler.position[2], -1);
}

TEST_F(SamplerTest, TriggerRestartsAtFirstEntry) {
  sampler_trigger(&the_synth.sampler, 0);
  render(100);
  EXPECT_EQ(the_synth.sampler.position[0], 100);
  sampler_trigger(&the_synth.sampler, 0);
  sampler_trigger(&the_synth.sampler, 0);  // twice before a render is the same as once
  std::vector<StereoFrame> out = render(3);
  EXPECT_EQ(out[0].left, slot0[0]);
  EXPECT_EQ(out[2].left, slot0[2]);
  EXPECT_EQ(the_synth.sampler.position[0], 3);
}

TEST_F(SamplerTest, SlotOnePlaysAtHalfAndSlotsMix) {
  sampler_trigger(&the_synth.sampler, 1);
  sampler_trigger(&the_synth.sampler, 2);
  std::vector<StereoFrame> out = render(600);
  for (int i = 0; i < 600; ++i) {
    const float half = i < 579 ? slot1[i] * 0.5f : 0.0f;
    // Exact comparison works because these values, even the halves, fit a float exactly: frame 0
    // is 20001 * 0.5 + 30001 = 40001.5.
    ASSERT_EQ(out[i].left, half + slot2[i]) << i;
    ASSERT_EQ(out[i].right, half + slot2[i]) << i;
  }
  EXPECT_EQ(the_synth.sampler.position[1], -1);
  EXPECT_EQ(the_synth.sampler.position[2], 600);
}

TEST_F(SamplerTest, AddsIntoBufferAndOddCountRoundsUp) {
  sampler_trigger(&the_synth.sampler, 0);
  StereoFrame buffer[3] = {{1.0f, 2.0f}, {1.0f, 2.0f}, {1.0f, 2.0f}};
  // Three floats count as two frames, so the third frame stays as it was and the position ends at
  // 2.
  sampler_render(&the_synth.sampler, buffer, 3);
  EXPECT_EQ(buffer[0].left, 1.0f + slot0[0]);
  EXPECT_EQ(buffer[1].right, 2.0f + slot0[1]);
  EXPECT_EQ(buffer[2].left, 1.0f);
  EXPECT_EQ(the_synth.sampler.position[0], 2);
}

TEST_F(SamplerTest, IdleSlotsLeaveBufferUnchanged) {
  StereoFrame buffer[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  sampler_render(&the_synth.sampler, buffer, 8);
  const StereoFrame expected[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(buffer[i].left, expected[i].left);
    EXPECT_EQ(buffer[i].right, expected[i].right);
  }
}

TEST_F(SamplerTest, TriggerOfSlotWithoutSampleIsIgnored) {
  for (int32_t slot : {3, 15, 16, -1, 1000}) {
    SCOPED_TRACE(slot);
    sampler_trigger(&the_synth.sampler, slot);
  }
  for (int32_t s = 0; s < sampler_slots; ++s) EXPECT_EQ(the_synth.sampler.position[s], -1) << s;
  // A slot with a buffer but no length is just as empty.
  the_synth.sampler.length[2] = 0;
  sampler_trigger(&the_synth.sampler, 2);
  EXPECT_EQ(the_synth.sampler.position[2], -1);
  std::vector<StereoFrame> out = render(10);
  for (const StereoFrame& f : out) EXPECT_EQ(f.left, 0.0f);
}

// No fixture here, so SetUp installs no buffers before this test. After the render, a slot at
// position 0 without a buffer must be idle at -1.
TEST(SamplerZeroed, PositionWithoutBufferPlaysNothing) {
  // A zeroed sampler has every position at 0 but no buffers: nothing is read.
  StereoFrame buffer[8] = {};
  sampler_render(&the_synth.sampler, buffer, 16);
  for (const StereoFrame& f : buffer) EXPECT_EQ(f.left, 0.0f);
  for (int32_t s = 0; s < sampler_slots; ++s) EXPECT_EQ(the_synth.sampler.position[s], -1) << s;
}
