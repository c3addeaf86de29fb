// Circles through three points and waypoint paths.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <new>

#include "robot_math/math_testing.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZARN_PATHS_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZARN_PATHS_TEST_SANITIZED 1
#endif
#endif

#ifndef ZARN_PATHS_TEST_SANITIZED
// Every allocation of the test program counted, to show what a sampler builds (a sanitizer
// brings its own operator new, so these counts exist only without one).
namespace {
std::atomic<std::size_t> gAllocations{0}, gAllocatedBytes{0};
}  // namespace

void* operator new(std::size_t size) {
  ++gAllocations;
  gAllocatedBytes += size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Not inlined: a compiler that sees free() at a delete of what new returned warns.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

// A circle in a tilted plane, parametrised independently of the library:
// P(t) = C + r (cos t e1 + sin t e2), running counter-clockwise about n.
struct TiltedCircle {
  Vector3d C{0.3, -0.2, 0.5};
  double r = 0.4;
  Vector3d n = Vector3d(1, -2, 2).normalized();
  Vector3d e1 = Vector3d(2, 1, 0).normalized();
  Vector3d e2 = n.cross(e1);
  Vector3d at(double t) const { return C + r * (std::cos(t) * e1 + std::sin(t) * e2); }
  Vec pose(double t, const Vec& rpy) const { return poseOf(at(t), rpy); }
};

Matrix3d turnAbout(const Vector3d& axis, double angle, const Matrix3d& R) {
  return Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix() * R;
}

Matrix3d slerpRef(const Vec& a, const Vec& b, double t) {
  const Eigen::Quaterniond qa(rotOf(a)), qb(rotOf(b));
  return qa.slerp(t, qb).toRotationMatrix();
}

std::vector<double> xs(const rm::VectorList& path) {
  std::vector<double> out;
  for (const auto& p : path) out.push_back(p[0]);
  return out;
}

TEST(CircleCenter, Table) {
  const TiltedCircle tc;
  const Vector3d a = tc.at(0.3), b = tc.at(2.0), c = tc.at(4.0);
  struct Case { const char* name; Vec p1, p2, p3; bool ok; Vec centre; double radius; };
  const Case cases[] = {
      {"quarter points", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true, {0.5, 0.5, 0}, std::sqrt(0.5)},
      {"tilted circle", {a.x(), a.y(), a.z()}, {b.x(), b.y(), b.z()}, {c.x(), c.y(), c.z()}, true,
       {tc.C.x(), tc.C.y(), tc.C.z()}, tc.r},
      {"only 3 elements read", {0, 0, 0, 9}, {2, 0, 0, 9}, {1, 1, 0}, true, {1, 0, 0}, 1},
      {"in one line", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, false, {}, 0},
      {"p1 equals p2", {1, 1, 1}, {1, 1, 1}, {0, 1, 0}, false, {}, 0},
      {"p1 equals p3", {1, 1, 1}, {0, 1, 0}, {1, 1, 1}, false, {}, 0},
      {"p2 equals p3", {1, 1, 1}, {0, 1, 0}, {0, 1, 0}, false, {}, 0},
      {"short point", {0, 0}, {1, 0, 0}, {0, 1, 0}, false, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vec centre{7, 7, 7, 7, 7};
    double radius = 9;
    EXPECT_EQ(rm::circleCenter(c.p1, c.p2, c.p3, centre, radius), c.ok);
    if (c.ok) {
      EXPECT_TRUE(VecNear(centre, c.centre, 1e-12));
      EXPECT_NEAR(radius, c.radius, 1e-12);
    } else {
      EXPECT_EQ(centre, Vec(5, 7.0));
      EXPECT_EQ(radius, 9);
    }
  }
}

TEST(CircleFourthPoint, MiddleOfTheRestAndOrientationModes) {
  // Unit circle, points at 0, pi/2, pi: the fourth lies at 3 pi/2.
  const Vec p1{1, 0, 0, 0, 0, 0}, p2{0, 1, 0, 0, 0, 0}, p3{-1, 0, 0, 0, 0, 0.8};
  Vec out{5};
  ASSERT_TRUE(rm::circleFourthPoint(p1, p2, p3, 1, out));
  ASSERT_EQ(out.size(), 7u);
  EXPECT_TRUE(VecNear(Vec(out.begin() + 1, out.begin() + 4), {0, -1, 0}, 1e-12));
  EXPECT_TRUE(VecNear(Vec(out.begin() + 4, out.end()), {0, 0, 0.4}, 1e-12));

  // Mode 0 on a tilted circle with a general p1 orientation: p1's orientation
  // turned about the circle's axis by the swept angle.
  const TiltedCircle tc;
  const Vec q1 = tc.pose(0, {0.3, -0.5, 1.1}), q2 = tc.pose(1.0, {0, 0, 0}), q3 = tc.pose(2.2, {1, 1, 1});
  Vec got;
  ASSERT_TRUE(rm::circleFourthPoint(q1, q2, q3, 0, got));
  ASSERT_EQ(got.size(), 6u);
  const double phi = 1.1 + kPi;
  EXPECT_TRUE(PoseNear(got, poseOf(tc.at(phi), rm::RotationToEuler(turnAbout(tc.n, phi, rotOf(q1)))), 1e-12));

  Vec untouched{1, 2};
  EXPECT_FALSE(rm::circleFourthPoint(q1, q2, {0, 0, 0, 0, 0}, 0, untouched));
  EXPECT_FALSE(rm::circleFourthPoint({0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}, 0, untouched));
  EXPECT_EQ(untouched, (Vec{1, 2}));
  EXPECT_FALSE(rm::circleFourthPoint(q1, q2, q3, 2, untouched));
}

TEST(CalculateArcPoint, ViaAndEndPoses) {
  const Vec p1{1, 0, 0, 0, 0, 0.2}, p2{0, 1, 0, 0.1, 0, 0}, p3{-1, 0, 0, 0, 0.3, 0};
  rm::VectorList list{{42}};
  for (double bad : {1.2, -0.1}) {
    EXPECT_FALSE(rm::calculateArcPoint(p1, p2, p3, 0, bad, list));
    EXPECT_EQ(list, (rm::VectorList{{42}}));
  }
  EXPECT_FALSE(rm::calculateArcPoint(p1, p2, {-1, 0, 0}, 0, 0.5, list));
  EXPECT_EQ(list.size(), 1u);

  // Half the circle on quarter-spaced points: [p1, p2, the pose at pi].
  ASSERT_TRUE(rm::calculateArcPoint(p1, p2, p3, 1, 0.5, list));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], p1);
  EXPECT_EQ(list[1], p2);
  EXPECT_TRUE(PoseNear(list[2], p3, 1e-12));  // ends exactly at p3: p3's orientation

  // The full circle closes on p1, position and orientation.
  ASSERT_TRUE(rm::calculateArcPoint(p1, p2, p3, 1, 1.0, list));
  EXPECT_TRUE(PoseNear(list[2], p1, 1e-12));
  ASSERT_TRUE(rm::calculateArcPoint(p1, p2, p3, 0, 1.0, list));
  EXPECT_TRUE(PoseNear(list[2], p1, 1e-12));

  // An arc shorter than p2's angle: via at half the arc, slerped to p2 (mode 1).
  ASSERT_TRUE(rm::calculateArcPoint(p1, p2, p3, 1, 0.125, list));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(VecNear(Vec(list[1].begin(), list[1].begin() + 3), {std::cos(kPi / 8), std::sin(kPi / 8), 0}, 1e-12));
  EXPECT_TRUE(MatNear(rotOf(list[1]), slerpRef(p1, p2, 0.25), 1e-12));  // (pi/8) / (pi/2)
  EXPECT_TRUE(MatNear(rotOf(list[2]), slerpRef(p1, p3, 0.25), 1e-12));  // (pi/4) / pi

  EXPECT_FALSE(rm::calculateArcPoint(p1, p2, p3, 2, 0.125, list));
  EXPECT_EQ(list, (rm::VectorList{p1}));
}

TEST(CalculateArcPoint, CircleFollowingOnATiltedCircle) {
  const TiltedCircle tc;
  const Vec q1 = tc.pose(0, {0.3, -0.5, 1.1}), q2 = tc.pose(1.0, {0, 0, 0}), q3 = tc.pose(2.2, {1, 1, 1});
  const Matrix3d R1 = rotOf(q1);
  struct Case { double fraction, via, end; };
  const Case cases[] = {{0.3, 1.0, 0.6 * kPi}, {0.1, 0.1 * kPi, 0.2 * kPi}, {0.9, 1.0, 1.8 * kPi}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraction);
    rm::VectorList list;
    ASSERT_TRUE(rm::calculateArcPoint(q1, q2, q3, 0, c.fraction, list));
    ASSERT_EQ(list.size(), 3u);
    if (c.via == 1.0) {
      EXPECT_EQ(list[1], q2);
    } else {
      EXPECT_TRUE(PoseNear(list[1], poseOf(tc.at(c.via), rm::RotationToEuler(turnAbout(tc.n, c.via, R1))), 1e-12));
    }
    EXPECT_TRUE(PoseNear(list[2], poseOf(tc.at(c.end), rm::RotationToEuler(turnAbout(tc.n, c.end, R1))), 1e-12));
  }
}

TEST(PathMovel, Sampling) {
  const Vec zero(6, 0.0), x1{1, 0, 0, 0, 0, 0};
  struct Case { const char* name; double s0, s1, step; std::vector<double> xs; };
  const Case cases[] = {
      {"step 0.3", 0, 0, 0.3, {0, 0.3, 0.6, 0.9, 1.0}},
      {"step 0.5, end not doubled", 0, 0, 0.5, {0, 0.5, 1.0}},
      {"distances at both ends", 0.2, 0.2, 0.3, {0.2, 0.5, 0.8}},
      {"no room: one pose at L - s1", 0.6, 0.5, 0.1, {0.5}},
      {"no room, step 0: that one pose", 0.6, 0.5, 0, {0.5}},
      {"step 0 would never end", 0, 0, 0, {}},
      {"negative step would never end", 0, 0, -0.1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = rm::pathMovel(zero, c.s0, x1, c.s1, c.step);
    EXPECT_TRUE(VecNear(xs(path), c.xs, 1e-12));
    for (const auto& p : path) EXPECT_TRUE(VecNear(Vec(p.begin() + 1, p.end()), Vec(5, 0.0), 1e-15));
  }
  // Orientation slerped along the way.
  const auto turning = rm::pathMovel(zero, 0, {1, 0, 0, 0, 0, 1.0}, 0, 0.25);
  ASSERT_EQ(turning.size(), 5u);
  for (const auto& p : turning) EXPECT_NEAR(p[5], p[0], 1e-12);
  // A pure re-orientation keeps one pose with the end orientation.
  const auto turnOnly = rm::pathMovel({1, 2, 3, 0, 0, 0}, 0, {1, 2, 3, 0.1, 0.2, 0.3}, 0, 0.1);
  ASSERT_EQ(turnOnly.size(), 1u);
  EXPECT_TRUE(VecNear(turnOnly[0], {1, 2, 3, 0.1, 0.2, 0.3}, 1e-12));
  EXPECT_TRUE(rm::pathMovel({0, 0, 0, 0, 0}, 0, x1, 0, 0.1).empty());
}

TEST(PathMovec, ArcAndFallbacks) {
  const Vec start{0, 0, 0, 0, 0, 0}, via{1, 1, 0, 0, 0, 0}, end{2, 0, 0, 0, 0, 1.0};
  const auto arc = rm::pathMovec(start, 0, via, end, 0, 0.5);
  ASSERT_EQ(arc.size(), 7u);  // 0, 0.5, ..., 3.0; theta = pi, the end itself not included
  for (std::size_t k = 0; k < arc.size(); ++k) {
    const double phi = 0.5 * static_cast<double>(k);
    EXPECT_TRUE(VecNear(arc[k], {1 - std::cos(phi), std::sin(phi), 0, 0, 0, phi / kPi}, 1e-12)) << k;
  }
  const Vec onLine{1, 0, 0, 0, 0, 0};
  EXPECT_EQ(rm::pathMovec(start, 0.1, start, end, 0.2, 0.3), rm::pathMovel(start, 0.1, end, 0.2, 0.3));
  EXPECT_EQ(rm::pathMovec(start, 0.1, onLine, end, 0.2, 0.3), rm::pathMovel(start, 0.1, end, 0.2, 0.3));
  EXPECT_EQ(rm::pathMovec(start, 0, via, start, 0, 0.3), rm::pathMovel(start, 0, start, 0, 0.3));
  EXPECT_TRUE(rm::pathMovec(start, 0, start, start, 0, 0.3).empty());
  EXPECT_TRUE(rm::pathMovec(start, 0, via, end, 0, 0).empty());
  EXPECT_TRUE(rm::pathMovec(start, 0, via, {2, 0, 0}, 0, 0.5).empty());
}

TEST(PathMoveSpiral, Table) {
  const Vec centre(6, 0.0);
  // The spiral turns about the normal of the start radius and the plane's diagonal.
  struct Case {
    const char* name; Vec start; int plane; double angle, spiral, helix, step;
    std::size_t count; Vector3d axis;
  };
  const Case cases[] = {
      {"flat circle in XY", {1, 0, 0, 0, 0, 0}, 0, 2 * kPi, 0, 0, 0.5, 14, {0, 0, 1}},
      {"growing helix", {1, 0, 0, 0, 0, 0}, 0, 2 * kPi, 0.1, 0.05, kPi / 2, 5, {0, 0, 1}},
      {"YZ plane", {0, 1, 0, 0, 0, 0}, 1, kPi, 0, 0, 0.3, 12, {1, 0, 0}},
      {"start along the diagonal", {1, 1, 0, 0, 0, 0}, 0, kPi, 0, 0, 0.4, 9, {0, 0, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = rm::pathMoveSpiral(c.start, centre, c.plane, c.angle, c.spiral, c.helix, c.step);
    ASSERT_EQ(path.size(), c.count);
    EXPECT_TRUE(VecNear(path.front(), {c.start[0], c.start[1], c.start[2]}, 1e-12));
    const double r0 = posOf(c.start).norm();
    for (std::size_t k = 0; k < path.size(); ++k) {
      const double a = k + 1 < path.size() ? c.step * static_cast<double>(k) : c.angle;
      const Vector3d p = posOf(path[k]);
      const double height = p.dot(c.axis);
      EXPECT_NEAR(height, c.helix / (2 * kPi) * a, 1e-12) << k;
      EXPECT_NEAR((p - height * c.axis).norm(), r0 + c.spiral / (2 * kPi) * a, 1e-12) << k;
      // Turned counter-clockwise about the axis by a from the start.
      const Vector3d flat = p - height * c.axis;
      const double turned = std::atan2(posOf(c.start).cross(flat).dot(c.axis), posOf(c.start).dot(flat));
      EXPECT_NEAR(std::remainder(turned - a, 2 * kPi), 0, 1e-12) << k;
    }
  }
  // A full turn of the growing helix ends r0 + spiral out and helix up.
  const auto helix = rm::pathMoveSpiral({1, 0, 0, 0, 0, 0}, centre, 0, 2 * kPi, 0.1, 0.05, kPi / 2);
  EXPECT_TRUE(VecNear(helix.back(), {1.1, 0, 0.05}, 1e-12));
  EXPECT_TRUE(VecNear(helix[1], {0, 1.025, 0.0125}, 1e-12));

  const Vec start{1, 2, 3, 0, 0, 0};
  EXPECT_TRUE(rm::pathMoveSpiral(start, centre, 3, 1, 0, 0, 0.1).empty());
  EXPECT_TRUE(rm::pathMoveSpiral(start, centre, -1, 1, 0, 0, 0.1).empty());
  EXPECT_TRUE(rm::pathMoveSpiral({1, 2, 3}, centre, 0, 1, 0, 0, 0.1).empty());
  EXPECT_TRUE(rm::pathMoveSpiral(centre, centre, 0, 1, 0, 0, 0.1).empty());
  EXPECT_TRUE(rm::pathMoveSpiral(start, centre, 0, 1, 0, 0, 0).empty());
  const auto single = rm::pathMoveSpiral(start, centre, 0, 0, 0.3, 0.3, 0);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_TRUE(VecNear(single[0], {1, 2, 3}, 1e-12));
}

// ---------------------------------------------------------------------------
// Bounded sampling

struct SamplerCall {
  const char* name;
  std::function<rm::VectorList()> call;
};

// Runs every call in a child process whose address space may grow by 64 MiB
// (not under a sanitizer, which reserves far more up front) and which an alarm
// ends after 60 s. Returns the wait status; the child exits with 0 when every
// call returned an empty list, 2 when one threw (std::bad_alloc at the cap), else
// with 10 + the index of the first that returned poses.
int runRefusedInChild(const std::vector<SamplerCall>& calls) {
  const pid_t pid = fork();
  if (pid == 0) {
#ifndef ZARN_PATHS_TEST_SANITIZED
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
    const rlimit cap{limit, limit};
    setrlimit(RLIMIT_AS, &cap);
#endif
    alarm(60);
    // The child never returns into the test program, whatever a call throws.
    try {
      for (std::size_t i = 0; i < calls.size(); ++i)
        if (!calls[i].call().empty()) _exit(static_cast<int>(10 + i));
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  int status = -1;
  if (pid > 0) waitpid(pid, &status, 0);
  return status;
}

TEST(PathSamplers, InfiniteHugeOrTinyGiveAnEmptyListAtOnce) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const Vec a(6, 0.0), b{1, 0, 0, 0, 0, 0.5}, via{1, 1, 0, 0, 0, 0}, end{2, 0, 0, 0, 0, 1};
  const Vec start{1, 0, 0, 0, 0, 0}, centre(6, 0.0);
  const std::vector<SamplerCall> calls = {
      {"movel start distance -inf", [&] { return rm::pathMovel(a, -inf, b, 0, 0.1); }},
      {"movel start distance +inf", [&] { return rm::pathMovel(a, inf, b, 0, 0.1); }},
      {"movel end distance -inf", [&] { return rm::pathMovel(a, 0, b, -inf, 0.1); }},
      {"movel start distance NaN", [&] { return rm::pathMovel(a, nan, b, 0, 0.1); }},
      {"movel start distance -1e12", [&] { return rm::pathMovel(a, -1e12, b, 0, 0.1); }},
      {"movel end distance -1e12", [&] { return rm::pathMovel(a, 0, b, -1e12, 0.1); }},
      {"movel step 1e-9 over 1 m", [&] { return rm::pathMovel(a, 0, b, 0, 1e-9); }},
      {"movel step +inf", [&] { return rm::pathMovel(a, 0, b, 0, inf); }},
      {"movel step NaN", [&] { return rm::pathMovel(a, 0, b, 0, nan); }},
      {"movel pose NaN", [&] { return rm::pathMovel({0, nan, 0, 0, 0, 0}, 0, b, 0, 0.1); }},
      {"movec step 1e-9", [&] { return rm::pathMovec(a, 0, via, end, 0, 1e-9); }},
      {"movec step +inf", [&] { return rm::pathMovec(a, 0, via, end, 0, inf); }},
      {"movec distance -inf", [&] { return rm::pathMovec(a, -inf, via, end, 0, 0.1); }},
      {"movec line, distance -1e12", [&] { return rm::pathMovec(a, -1e12, a, end, 0, 0.1); }},
      {"spiral angle +inf", [&] { return rm::pathMoveSpiral(start, centre, 0, inf, 0, 0, 0.1); }},
      {"spiral angle 1e12", [&] { return rm::pathMoveSpiral(start, centre, 0, 1e12, 0, 0, 0.1); }},
      {"spiral angle -inf", [&] { return rm::pathMoveSpiral(start, centre, 0, -inf, 0, 0, 0.1); }},
      {"spiral angle NaN", [&] { return rm::pathMoveSpiral(start, centre, 0, nan, 0, 0, 0.1); }},
      {"spiral step 1e-9", [&] { return rm::pathMoveSpiral(start, centre, 0, 10, 0, 0, 1e-9); }},
      {"spiral step +inf", [&] { return rm::pathMoveSpiral(start, centre, 0, 10, 0, 0, inf); }},
      {"spiral growth +inf", [&] { return rm::pathMoveSpiral(start, centre, 0, 10, inf, 0, 0.1); }},
      {"spiral helix NaN", [&] { return rm::pathMoveSpiral(start, centre, 0, 10, 0, nan, 0.1); }},
  };
  const int status = runRefusedInChild(calls);
  ASSERT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "not ended");
  const int code = WEXITSTATUS(status);
  EXPECT_EQ(code, 0) << (code >= 10 && code - 10 < static_cast<int>(calls.size()) ? calls[code - 10].name : "");
}

TEST(PathSamplers, LimitIsExact) {
  const double limit = static_cast<double>(rm::kMaxPathSamples);
  const Vec a(6, 0.0), b{1, 0, 0, 0, 0, 0}, via{1, 1, 0, 0, 0, 0}, end{2, 0, 0, 0, 0, 0};
  const Vec start{1, 0, 0, 0, 0, 0};
  // Steps that make the sample counts limit and limit + 1, with half a sample to spare for rounding.
  struct Case { const char* name; std::function<rm::VectorList(double)> call; double span, extra; };
  const Case cases[] = {
      {"movel", [&](double step) { return rm::pathMovel(a, 0, b, 0, step); }, 1.0, 1},
      {"movec", [&](double step) { return rm::pathMovec(a, 0, via, end, 0, step); }, kPi, 0},
      {"spiral", [&](double step) { return rm::pathMoveSpiral(start, a, 0, 1.0, 0, 0, step); }, 1.0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto full = c.call(c.span / (limit - c.extra - 0.5));
    EXPECT_EQ(full.size(), rm::kMaxPathSamples);
    EXPECT_TRUE(c.call(c.span / (limit - c.extra + 0.5)).empty());
  }
}

// A path one sample over the limit is refused before any of it is built: the call allocates
// next to nothing, where building it would allocate once per pose. Shown by the allocations
// counted above (not by time).
TEST(PathSamplers, OneSampleOverTheLimitBuildsNothing) {
#ifdef ZARN_PATHS_TEST_SANITIZED
  GTEST_SKIP() << "the allocations are counted only without a sanitizer";
#else
  const double limit = static_cast<double>(rm::kMaxPathSamples);
  const Vec a(6, 0.0), b{1, 0, 0, 0, 0, 0}, via{1, 1, 0, 0, 0, 0}, end{2, 0, 0, 0, 0, 0};
  const Vec start{1, 0, 0, 0, 0, 0};
  struct Case { const char* name; std::function<rm::VectorList()> call; std::size_t samples; };
  const Case cases[] = {
      // 1,000,001 samples at 0, 1e-6, ..., 0.999999 and 1.
      {"movel 1 m every 1e-6 m", [&] { return rm::pathMovel(a, 0, b, 0, 1e-6); }, 0},
      {"movec half circle", [&] { return rm::pathMovec(a, 0, via, end, 0, kPi / (limit + 0.5)); }, 0},
      {"spiral", [&] { return rm::pathMoveSpiral(start, a, 0, 1.0, 0, 0, 1.0 / (limit - 0.5)); }, 0},
      // The counting sees a built path: one allocation per pose at least.
      {"movel of 1001 samples", [&] { return rm::pathMovel(a, 0, b, 0, 1e-3); }, 1001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t count = gAllocations, bytes = gAllocatedBytes;
    const std::size_t size = c.call().size();
    const std::size_t allocations = gAllocations - count, allocated = gAllocatedBytes - bytes;
    EXPECT_EQ(size, c.samples);
    if (c.samples == 0) {
      EXPECT_LT(allocations, 100u);
      EXPECT_LT(allocated, 16384u);
    } else {
      EXPECT_GE(allocations, c.samples);
    }
  }
#endif
}

}  // namespace
