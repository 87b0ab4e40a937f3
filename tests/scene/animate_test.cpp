/*
 * Runs scene_animate on the built sphere mesh and checks the global scene state it leaves behind.
 * A test sets step_counter where the step matters, calls scene_animate, then compares
 * scene_mesh.positions with rest_positions and the matrices with products of spin_matrix. The two
 * results behave differently: positions are recomputed from the rest copy for the current step,
 * while object_matrix gains one more spin per call. Expected floats repeat the same order of
 * roundings, since many checks are exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "base/frame.h"
#include "scene/animate.h"
#include "scene/mesh.h"

namespace {

class AnimateTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(build_sphere_mesh(), 1); }

  // Ratio of the vertex's current distance from the origin to its rest distance. The divisor
  // cannot be zero on the built sphere, whose vertices lie about 100 from the origin.
  static double scale_of(uint32_t v) {
    const Vector3& p = scene_mesh.positions[v];
    const Vector3& r = rest_positions[v];
    return std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z) /
           std::sqrt(double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z);
  }
  static void expect_positions_equal_rest() {
    for (uint32_t v = 0; v < 242; ++v) {
      EXPECT_EQ(scene_mesh.positions[v].x, rest_positions[v].x) << v;
      EXPECT_EQ(scene_mesh.positions[v].y, rest_positions[v].y) << v;
      EXPECT_EQ(scene_mesh.positions[v].z, rest_positions[v].z) << v;
    }
  }
  static void expect_matrix_eq(const Matrix4& a, const Matrix4& b) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(a.m[r][c], b.m[r][c]) << r << "," << c;
  }
};

TEST(SceneTime, AmplitudePeaksAtSteps30And90) {
  EXPECT_EQ(scene_amplitude(0), 0.0f);
  EXPECT_EQ(scene_phase(0), 0.0f);
  EXPECT_EQ(scene_amplitude(30), 0.5f);
  EXPECT_EQ(scene_amplitude(90), -0.5f);
  EXPECT_NEAR(scene_amplitude(120), 0.0, 1e-6);
  EXPECT_NEAR(scene_phase(12000), 2 * 3.141592653589793, 1e-5);
  // EXPECT_EQ of a value with itself still fails for NaN, which is what this line rules out at the
  // largest step.
  EXPECT_EQ(scene_amplitude(4294967295u), scene_amplitude(4294967295u));  // any step is defined
}

// The amplitude is 0 at step 0, so the scale is exactly 1 and exact comparison is right.
TEST_F(AnimateTest, StepZeroLeavesTheRestPositions) {
  step_counter = 0;
  scene_animate();
  expect_positions_equal_rest();
}

TEST_F(AnimateTest, FirstCallTurnsBySpinMatrix) {
  scene_animate();
  EXPECT_EQ(scene_view_ready, 1);
  expect_matrix_eq(object_matrix, spin_matrix);
  Matrix4 view = spin_matrix;
  view.m[3][0] = 0.0f;
  view.m[3][1] = 0.0f;
  view.m[3][2] = -512.0f;
  view.m[3][3] = 1.0f;
  expect_matrix_eq(view_matrix, view);
  // The expected direction is column 2 of the spin: (0, 0, 1) turned by the transposed, that is
  // inverse, rotation, which takes it into the turned object's own space.
  const Vector3* dirs[] = {&scene_mesh.light_dir, &scene_mesh.eye_dir};
  for (const Vector3* d : dirs) {
    EXPECT_EQ(d->x, spin_matrix.m[0][2]);
    EXPECT_EQ(d->y, spin_matrix.m[1][2]);
    EXPECT_EQ(d->z, spin_matrix.m[2][2]);
  }
}

// Step 30 has amplitude 0.5, so a deformation that built on the previous positions instead of the
// rest copy would show up in the second call.
TEST_F(AnimateTest, TwoCallsAtOneStepTurnTwiceButDeformOnce) {
  step_counter = 30;
  scene_animate();
  Vector3 once[242];
  for (uint32_t v = 0; v < 242; ++v) once[v] = scene_mesh.positions[v];
  scene_animate();
  for (uint32_t v = 0; v < 242; ++v) {
    EXPECT_EQ(scene_mesh.positions[v].x, once[v].x);
    EXPECT_EQ(scene_mesh.positions[v].y, once[v].y);
    EXPECT_EQ(scene_mesh.positions[v].z, once[v].z);
  }
  Matrix4 twice = spin_matrix;
  matrix_multiply(twice, spin_matrix);
  expect_matrix_eq(object_matrix, twice);
}

struct PulseCase {
  uint32_t step;
  double low, high;  // range of the ring vertices' scales
};

// Readable, stable test names: "step 30" rather than the bytes of the record.
void PrintTo(const PulseCase& c, std::ostream* out) { *out << "step " << c.step; }

class AnimatePulseTest : public AnimateTest, public ::testing::WithParamInterface<PulseCase> {};

// With amplitude 0.5 at step 30 the scale is 1 + 0.5 x |sin|, so it runs from 1 to 1.5; at step 90
// the sign flips and it runs from 0.5 to 1. The bounds are strict to 1e-6, but the extremes need
// only come within 0.02, as the sampled angles may miss the exact peak or zero.
TEST_P(AnimatePulseTest, RingScalesSpanTheirRangeAndPolesStay) {
  const PulseCase c = GetParam();
  step_counter = c.step;
  scene_animate();
  double lowest = 10, highest = 0;
  for (uint32_t v = 1; v <= 240; ++v) {
    const double s = scale_of(v);
    lowest = std::min(lowest, s);
    highest = std::max(highest, s);
  }
  EXPECT_GE(lowest, c.low - 1e-6);
  EXPECT_LE(highest, c.high + 1e-6);
  EXPECT_NEAR(lowest, c.low, 0.02);
  EXPECT_NEAR(highest, c.high, 0.02);
  for (uint32_t v : {0u, 241u}) {
    EXPECT_EQ(scene_mesh.positions[v].x, rest_positions[v].x);
    EXPECT_EQ(scene_mesh.positions[v].y, rest_positions[v].y);
    EXPECT_EQ(scene_mesh.positions[v].z, rest_positions[v].z);
  }
}

INSTANTIATE_TEST_SUITE_P(Peaks, AnimatePulseTest,
                         ::testing::Values(PulseCase{30, 1.0, 1.5}, PulseCase{90, 0.5, 1.0}));

TEST_F(AnimateTest, EveryRingVertexFollowsItsOwnRingAndSegment) {
  // All 240 ring vertices, ring by ring with the angles accumulated as in the
  // build: the wave belongs to the ring, the bump to the segment.
  for (uint32_t step : {30u, 90u, 1234u, 4000000000u}) {
    step_counter = step;
    scene_animate();
    const float phase = scene_phase(step), amplitude = scene_amplitude(step);
    float theta = static_cast<float>(0.19634954084936207);
    for (uint32_t k = 1; k <= 15; ++k) {
      // The wave, the scale and both angles are narrowed to float at these exact points; keeping
      // any of them in double could change the last bit and fail the comparisons below.
      const float wave = static_cast<float>(std::sin(double(theta) + phase));
      float phi = 0.0f;
      for (uint32_t j = 0; j < 16; ++j) {
        const float scale = static_cast<float>(1.0 + amplitude * std::fabs(std::sin(double(phi) + wave)));
        const uint32_t v = 1 + 16 * (k - 1) + j;
        EXPECT_EQ(scene_mesh.positions[v].x, static_cast<float>(double(scale) * rest_positions[v].x)) << step << " " << v;
        EXPECT_EQ(scene_mesh.positions[v].y, static_cast<float>(double(scale) * rest_positions[v].y)) << step << " " << v;
        EXPECT_EQ(scene_mesh.positions[v].z, static_cast<float>(double(scale) * rest_positions[v].z)) << step << " " << v;
        phi = static_cast<float>(phi + 0.39269908169872414);
      }
      theta = static_cast<float>(theta + 0.19634954084936207);
    }
  }
}

// Rounding errors of 20000 successive products may stretch the rows by at most 1e-3, and the view
// distance must not build up with them.
TEST_F(AnimateTest, ManyCallsKeepTheRotationNearlyOrthonormal) {
  for (int i = 0; i < 20000; ++i) scene_animate();
  for (int r = 0; r < 3; ++r) {
    double len = 0;
    for (int c = 0; c < 3; ++c) len += double(object_matrix.m[r][c]) * object_matrix.m[r][c];
    EXPECT_NEAR(len, 1.0, 1e-3);
  }
  EXPECT_EQ(view_matrix.m[3][2], -512.0f);
}

// Needs the scene globals still at zero, so no mesh may have been built earlier in the same
// process.
TEST(AnimateWithoutMesh, DoesNothing) {
  scene_animate();
  EXPECT_EQ(scene_view_ready, 0);
  EXPECT_EQ(object_matrix.m[0][0], 0.0f);
  EXPECT_EQ(view_matrix.m[3][3], 0.0f);
}

}  // namespace
