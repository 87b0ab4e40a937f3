/*
 * Steps envelopes tick by tick and compares them with values worked out by hand. A test fills a
 * record, sets its stage (0 attack, 1 decay, 2 sustain, 3 release) and calls env_enter_stage,
 * which sets up the value, the increment and the steps left; env_next then advances one tick per
 * call. Setting the stage has to come before entering it, since the entry acts on the stage it
 * finds. Most expectations are exact float comparisons, so the order of rounding matters as much
 * as the formula.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "synth/envelope.h"
#include "the_synth.h"

namespace {

// Everything not given here starts at zero, and no stage is entered yet. A stage lasts its time
// times 44100 ticks, truncated, and a tick covers 16 frames, which is why tests divide seconds by
// 16: 0.3 / 16 * 44100 = 826.875 gives 826 ticks. The sustain is a fraction of the peak, not a
// level of its own.
Envelope make_envelope(float attack, float decay, float sustain, float release, float peak) {
  Envelope e{};
  e.attack_time = attack;
  e.decay_time = decay;
  e.sustain_level = sustain;
  e.release_time = release;
  e.peak_level = peak;
  return e;
}

void note_on(Envelope* e) {
  e->stage = 0;
  env_enter_stage(e);
}

// The value is left alone, because the release falls from wherever the envelope stands.
void note_off(Envelope* e) {
  e->stage = 3;
  env_enter_stage(e);
}

}  // namespace

TEST(Envelope, ZeroAttackJumpsToDecayAtPeak) {
  Envelope e = make_envelope(0.0f, 0.5f / 16, 0.4f, 0.3f / 16, 0.2f);
  note_on(&e);
  EXPECT_EQ(e.stage, 1);
  EXPECT_EQ(e.value, 0.2f);
  // 0.5 / 16 * 44100 = 1378.125, truncated.
  EXPECT_EQ(e.steps_left, 1378);
  EXPECT_EQ(e.finished, 0);
  // The fall from 0.2 to 0.2 * 0.4 = 0.08 is spread over 1378 ticks. It is computed in double and
  // rounded to float once; rounding earlier could miss the exact comparison.
  EXPECT_EQ(e.increment, static_cast<float>(-(0.2f - 0.4f * static_cast<double>(0.2f)) / 1378.0));
}

TEST(Envelope, ZeroAttackAndDecayLandInSustain) {
  Envelope e = make_envelope(0.0f, 0.0f, 0.4f, 0.3f / 16, 0.2f);
  note_on(&e);
  // 0.2f * 0.4f, formed in double and stored as a float: 0.08 to within one
  // float spacing (0.0800000057).
  const float sustain = static_cast<float>(static_cast<double>(0.2f) * static_cast<double>(0.4f));
  // One note_on passes through both empty stages, without a call of env_next.
  EXPECT_EQ(e.stage, 2);
  EXPECT_EQ(e.value, sustain);
  EXPECT_FLOAT_EQ(e.value, 0.08f);
  EXPECT_EQ(e.steps_left, 0);
  EXPECT_EQ(e.increment, 0.0f);
  EXPECT_EQ(env_next(&e), sustain);
}

TEST(Envelope, ReleaseOfThreeTenthsLasts826Ticks) {
  Envelope e = make_envelope(0.0f, 0.0f, 0.5f, 0.01875f, 1.0f);
  note_on(&e);
  note_off(&e);
  EXPECT_EQ(e.steps_left, 826);
  EXPECT_EQ(e.value, 0.5f);
  int ticks = 0;
  while (e.finished == 0) {
    env_next(&e);
    ++ticks;
    // Bounds the loop, so an envelope that never finishes fails the test instead of hanging it.
    ASSERT_LE(ticks, 1000);
  }
  EXPECT_EQ(ticks, 826);
  // 13216 frames fall just short of 0.3 seconds, which is 13230, because of the truncated tick.
  EXPECT_EQ(ticks * 16, 13216);
  EXPECT_EQ(env_next(&e), 0.0f);
  EXPECT_EQ(e.stage, 3);
}

TEST(Envelope, FullContourReturnsNextStageValueOnTheEndingTick) {
  // Attack of 4 ticks, decay of 2 ticks (4 / 44100 and 2 / 44100, a little
  // above so the truncation keeps the whole tick).
  Envelope e = make_envelope(4.5f / 44100, 2.5f / 44100, 0.25f, 1.5f / 44100, 1.0f);
  note_on(&e);
  EXPECT_EQ(e.stage, 0);
  EXPECT_EQ(e.value, 0.0f);
  EXPECT_EQ(e.steps_left, 4);
  // One over four ticks. The steps here are exact in binary, so the sums below can be compared
  // without tolerance.
  EXPECT_EQ(e.increment, 0.25f);
  EXPECT_EQ(env_next(&e), 0.25f);
  EXPECT_EQ(env_next(&e), 0.5f);
  EXPECT_EQ(env_next(&e), 0.75f);
  // The fourth tick ends the attack: the decay's starting value, the peak.
  EXPECT_EQ(env_next(&e), 1.0f);
  EXPECT_EQ(e.stage, 1);
  EXPECT_EQ(e.steps_left, 2);
  EXPECT_EQ(e.increment, -0.375f);
  EXPECT_EQ(env_next(&e), 0.625f);
  // The tick that ends the decay returns the sustain value.
  EXPECT_EQ(env_next(&e), 0.25f);
  EXPECT_EQ(e.stage, 2);
  // Sustain holds without touching value or steps_left.
  e.value = 123.0f;
  // The returned 0.25 cannot come from the value field, which holds 123.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(env_next(&e), 0.25f);
  EXPECT_EQ(e.value, 123.0f);
  EXPECT_EQ(e.steps_left, 0);
  // The release would start from the planted 123 otherwise.
  e.value = 0.25f;
  note_off(&e);
  EXPECT_EQ(e.steps_left, 1);
  EXPECT_EQ(env_next(&e), 0.0f);
  EXPECT_EQ(e.finished, 1);
}

TEST(Envelope, EndOfAttackWithZeroDecayReturnsSustain) {
  Envelope e = make_envelope(2.5f / 44100, 0.0f, 0.5f, 0.01875f, 0.8f);
  note_on(&e);
  // Half of the peak 0.8 after one of two attack ticks. The next tick also gives 0.4, but as the
  // sustain, the empty decay being skipped.
  EXPECT_EQ(env_next(&e), 0.4f);
  EXPECT_EQ(env_next(&e), 0.4f);  // sustain = 0.8 * 0.5
  EXPECT_EQ(e.stage, 2);
}

TEST(Envelope, NoteOffDuringAttackFallsFromWhereItStands) {
  Envelope e = make_envelope(100.5f / 44100, 0.0f, 0.5f, 10.5f / 44100, 1.0f);
  note_on(&e);
  for (int i = 0; i < 30; ++i) env_next(&e);
  float partial = e.value;
  // Thirty of a hundred attack ticks give about 0.3; the window leaves room for the rounding of
  // thirty additions.
  EXPECT_GT(partial, 0.29f);
  EXPECT_LT(partial, 0.31f);
  note_off(&e);
  EXPECT_EQ(e.stage, 3);
  EXPECT_EQ(e.value, partial);
  EXPECT_EQ(e.steps_left, 10);  // the full release time
  EXPECT_EQ(e.increment, static_cast<float>(-static_cast<double>(partial) / 10.0));
  float previous = partial;
  for (int i = 0; i < 10; ++i) {
    float v = env_next(&e);
    EXPECT_LT(v, previous);
    previous = v;
  }
  EXPECT_EQ(e.finished, 1);
  EXPECT_NEAR(previous, 0.0f, 1e-6f);
}

TEST(Envelope, ReenteringRestartsTheCurrentStage) {
  Envelope e = make_envelope(10.5f / 44100, 10.5f / 44100, 0.5f, 10.5f / 44100, 1.0f);
  note_on(&e);
  for (int i = 0; i < 5; ++i) env_next(&e);
  env_enter_stage(&e);  // attack again from 0
  EXPECT_EQ(e.value, 0.0f);
  EXPECT_EQ(e.steps_left, 10);
  // Ten ticks end the attack and three more go into the decay, so entering it again has something
  // to undo.
  for (int i = 0; i < 13; ++i) env_next(&e);
  ASSERT_EQ(e.stage, 1);
  env_enter_stage(&e);  // decay again from the peak
  EXPECT_EQ(e.value, 1.0f);
  EXPECT_EQ(e.steps_left, 10);
  e.stage = 2;
  env_enter_stage(&e);
  e.sustain_level = 0.75f;
  env_enter_stage(&e);  // sustain takes the new level at once
  EXPECT_EQ(e.value, 0.75f);
  EXPECT_EQ(env_next(&e), 0.75f);
  note_off(&e);
  while (e.finished == 0) env_next(&e);
  // Rounding may leave a tiny remainder instead of 0, so the restart is compared with what was
  // really left.
  float stopped_at = e.value;
  env_enter_stage(&e);  // a finished release runs again from where it stopped
  EXPECT_EQ(e.finished, 0);
  EXPECT_EQ(e.value, stopped_at);
  EXPECT_EQ(e.steps_left, 10);
}

TEST(Envelope, ZeroedNeverEnteredEnvelopeReturnsZero) {
  Envelope e{};
  // The count goes from 0 to -1 on the first tick and on downward, so the attack never reaches its
  // end.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(env_next(&e), 0.0f);
  EXPECT_EQ(e.stage, 0);
  EXPECT_EQ(e.finished, 0);
  EXPECT_EQ(e.steps_left, -1000);
}

TEST(Envelope, ZeroedGlobalsStartInStageZero) {
  // Reads the shared global, so it holds only while nothing earlier in the process has entered
  // these envelopes.
  EXPECT_EQ(the_synth.amp_envelope.stage, 0);
  EXPECT_EQ(env_next(&the_synth.amp_envelope), 0.0f);
  EXPECT_EQ(env_next(&the_synth.filter_envelope), 0.0f);
}

TEST(Envelope, StageOutsideRangeLeavesRecordUnchanged) {
  Envelope e = make_envelope(1.0f, 1.0f, 0.5f, 1.0f, 1.0f);
  e.stage = 4;
  e.value = 0.3f;
  Envelope before = e;
  env_enter_stage(&e);
  EXPECT_EQ(std::memcmp(&before, &e, sizeof e), 0);
}

// Stages too short for one tick (and a zero release) last exactly one tick
// instead of dividing by zero.
TEST(Envelope, StageBelowOneTickLastsOneTick) {
  // Only an attack of exactly 0 is skipped. Half a tick or a negative time still enters the stage
  // with its count raised to 1, so the increment is the whole peak, 2 / 1.
  struct Case {
    const char* name;
    float attack, decay, release;
  } cases[] = {
      {"attack below a tick", 0.5f / 44100, 0.0f, 0.01875f},
      {"negative attack", -1.0f, 0.0f, 0.01875f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Envelope e = make_envelope(c.attack, c.decay, 0.5f, c.release, 2.0f);
    note_on(&e);
    EXPECT_EQ(e.stage, 0);
    EXPECT_EQ(e.steps_left, 1);
    EXPECT_EQ(e.increment, 2.0f);
    EXPECT_EQ(env_next(&e), 1.0f);  // attack over at once: sustain 2 * 0.5
    EXPECT_EQ(e.stage, 2);
  }

  Envelope d = make_envelope(0.0f, 0.1f / 44100, 0.5f, 0.01875f, 2.0f);
  note_on(&d);
  EXPECT_EQ(d.stage, 1);
  EXPECT_EQ(d.steps_left, 1);
  EXPECT_EQ(env_next(&d), 1.0f);
  EXPECT_EQ(d.stage, 2);

  // A release of 0 is not skipped as a zero attack or decay is: it takes one tick, falling from
  // the sustain 2 * 0.5 = 1 by 1.
  Envelope r = make_envelope(0.0f, 0.0f, 0.5f, 0.0f, 2.0f);
  note_on(&r);
  note_off(&r);
  EXPECT_EQ(r.steps_left, 1);
  EXPECT_EQ(r.increment, -1.0f);
  EXPECT_EQ(env_next(&r), 0.0f);
  EXPECT_EQ(r.finished, 1);
}
