#include "sprite/motion_path.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

const std::vector<POINT> kCorner = {{0, 0}, {100, 0}, {100, 100}};

struct Case {
    int32_t t;
    POINT expected;
};

void ExpectPoints(QLibMovePointLiner& path, int32_t total, const std::vector<Case>& cases, int32_t loopFrom = -1) {
    for (const Case& c : cases) {
        POINT p{-7, -7};
        const HRESULT r = loopFrom < 0 ? path.GetPoint(&p, total, c.t) : path.GetLoopPoint(&p, total, c.t, loopFrom);
        EXPECT_EQ(r, QLIB_S_OK) << "t=" << c.t;
        EXPECT_EQ(p.x, c.expected.x) << "t=" << c.t << " loopFrom=" << loopFrom;
        EXPECT_EQ(p.y, c.expected.y) << "t=" << c.t << " loopFrom=" << loopFrom;
    }
}

TEST(MotionPath, LinearPathMovesPointToPointAndRestsOnTheLastPoint) {
    QLibMovePointLiner path(kCorner);
    // Three points over 300: segments of 100; the third segment has no successor.
    ExpectPoints(path, 300,
                 {{-1, {0, 0}},
                  {0, {0, 0}},
                  {50, {50, 0}},
                  {100, {100, 0}},
                  {150, {100, 50}},
                  {200, {100, 100}},
                  {250, {100, 100}},
                  {299, {100, 100}},
                  {300, {100, 100}},
                  {INT32_MAX, {100, 100}}});
}

TEST(MotionPath, LinearLoopLeadsBackToTheLoopStart) {
    QLibMovePointLiner path(kCorner);
    // Loop from 100 (point 1): after the last point the path goes back to (100, 0).
    ExpectPoints(path, 300,
                 {{-5, {0, 0}},
                  {50, {50, 0}},
                  {150, {100, 50}},
                  {250, {100, 50}},
                  {300, {100, 0}},
                  {350, {100, 50}},
                  {450, {100, 50}},
                  {500, {100, 0}},
                  {100000, {100, 100}},
                  {100100, {100, 0}}},
                 100);
    // A loop start equal to the total loops the whole path from its first point.
    ExpectPoints(path, 300, {{250, {50, 50}}, {300, {0, 0}}, {350, {50, 0}}}, 300);
    ExpectPoints(path, 300, {{250, {50, 50}}, {300, {0, 0}}}, 0);
}

TEST(MotionPath, LoopStartsOutsideThePathLoopTheWholePath) {
    QLibMovePointLiner line(kCorner);
    QLibMovePointBSpline bspline(kCorner);
    QLibMovePointSpline spline(kCorner);
    for (QLibMovePointLiner* path : std::vector<QLibMovePointLiner*>{&line, &bspline, &spline}) {
        for (int32_t loopFrom : {-50, 300, 301, INT32_MAX}) {
            POINT whole, odd;
            for (int32_t t : {0, 120, 299, 300, 777, 5000, INT32_MAX}) {
                ASSERT_EQ(path->GetLoopPoint(&whole, 300, t, 0), QLIB_S_OK);
                ASSERT_EQ(path->GetLoopPoint(&odd, 300, t, loopFrom), QLIB_S_OK);
                EXPECT_EQ(odd.x, whole.x) << t << " " << loopFrom;
                EXPECT_EQ(odd.y, whole.y) << t << " " << loopFrom;
            }
        }
    }
}

TEST(MotionPath, PathsWithoutPointsOrTimeAreRefused) {
    QLibMovePointLiner empty;
    QLibMovePointBSpline emptyB;
    QLibMovePointSpline emptyS(nullptr, 4);
    QLibMovePointLiner line(kCorner);
    QLibMovePointBSpline bspline(kCorner);
    QLibMovePointSpline spline(kCorner);
    for (QLibMovePointLiner* path : std::vector<QLibMovePointLiner*>{&empty, &emptyB, &emptyS}) {
        POINT p{7, 8};
        EXPECT_EQ(path->GetPoint(&p, 300, 10), QLIB_E_FAIL);
        EXPECT_EQ(path->GetLoopPoint(&p, 300, 10, 0), QLIB_E_FAIL);
        EXPECT_EQ(p.x, 7);
        EXPECT_EQ(p.y, 8);
    }
    for (QLibMovePointLiner* path : std::vector<QLibMovePointLiner*>{&line, &bspline, &spline}) {
        for (int32_t total : {0, -300}) {
            POINT p{7, 8};
            EXPECT_EQ(path->GetPoint(&p, total, 10), QLIB_E_FAIL);
            EXPECT_EQ(path->GetLoopPoint(&p, total, 10, 0), QLIB_E_FAIL);
            EXPECT_EQ(p.x, 7);
        }
        EXPECT_EQ(path->GetPoint(nullptr, 300, 10), QLIB_E_FAIL);
    }
}

TEST(MotionPath, SinglePointPathsStayOnTheirPoint) {
    const POINT one{5, -9};
    QLibMovePointLiner line(&one, 1);
    QLibMovePointBSpline bspline(&one, 1);
    QLibMovePointSpline spline(&one, 1);
    for (QLibMovePointLiner* path : std::vector<QLibMovePointLiner*>{&line, &bspline, &spline}) {
        for (int32_t t : {-1, 0, 50, 100, 1000}) {
            POINT p, q;
            ASSERT_EQ(path->GetPoint(&p, 100, t), QLIB_S_OK);
            ASSERT_EQ(path->GetLoopPoint(&q, 100, t, 30), QLIB_S_OK);
            EXPECT_EQ(p.x, 5);
            EXPECT_EQ(p.y, -9);
            EXPECT_EQ(q.x, 5);
            EXPECT_EQ(q.y, -9);
        }
    }
}

TEST(MotionPath, BSplineStartsAndEndsExactlyOnTheEndPoints) {
    QLibMovePointBSpline path(std::vector<POINT>{{100, 100}, {300, -50}, {700, 400}, {-20, 900}});
    ExpectPoints(path, 1000, {{-3, {100, 100}}, {0, {100, 100}}, {1000, {-20, 900}}, {5000, {-20, 900}}});
    // Midway the curve is a weighted average of its control points: within their box.
    POINT p;
    for (int32_t t = 0; t <= 1000; t += 10) {
        ASSERT_EQ(path.GetPoint(&p, 1000, t), QLIB_S_OK);
        EXPECT_GE(p.x, -20);
        EXPECT_LE(p.x, 700);
        EXPECT_GE(p.y, -50);
        EXPECT_LE(p.y, 900);
    }
    // u = 0.5 * 5 - 1 = 1.5: weights 1/48, 23/48, 23/48, 1/48 over points 0..3.
    ASSERT_EQ(path.GetPoint(&p, 1000, 500), QLIB_S_OK);
    EXPECT_EQ(p.x, int32_t((100.0 + 23 * 300.0 + 23 * 700.0 - 20.0) / 48.0));
    EXPECT_EQ(p.y, int32_t((100.0 - 23 * 50.0 + 23 * 400.0 + 900.0) / 48.0));
}

TEST(MotionPath, BSplineWithTwoPointsIsAStraightLine) {
    QLibMovePointBSpline path(std::vector<POINT>{{0, 0}, {100, 200}});
    ExpectPoints(path, 200, {{0, {0, 0}}, {50, {50, 100}}, {99, {99, 198}}, {150, {100, 200}}, {200, {100, 200}}});
}

TEST(MotionPath, BSplineLoopRepeatsAfterTheLoopStart) {
    const std::vector<POINT> points = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    QLibMovePointBSpline path(points);
    // n = 4, loop from point 1: control indices from 1 on cycle with period 3; u grows
    // by 5 per total, so the curve repeats every 3 / 5 of the total.
    POINT a, b;
    for (int32_t t : {2000, 2345, 3100, 9999}) {
        ASSERT_EQ(path.GetLoopPoint(&a, 1000, t, 250), QLIB_S_OK);
        ASSERT_EQ(path.GetLoopPoint(&b, 1000, t + 600, 250), QLIB_S_OK);
        EXPECT_NEAR(a.x, b.x, 1) << t;
        EXPECT_NEAR(a.y, b.y, 1) << t;
    }
    // Before the loop matters it follows the plain curve.
    ASSERT_EQ(path.GetLoopPoint(&a, 1000, 0, 250), QLIB_S_OK);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
}

TEST(MotionPath, NaturalSplinePassesThroughItsPoints) {
    QLibMovePointSpline path(kCorner);
    ExpectPoints(path, 200, {{-1, {0, 0}}, {0, {0, 0}}, {100, {100, 0}}, {200, {100, 100}}, {900, {100, 100}}});
    // Natural ends: z = 0 at both ends, z[1] = (0 - 0 + ...) / 4. Midway of the first
    // segment the curve is k0 + 0.5 (k1 - k0 - z1) + 0.125 z1 per axis.
    POINT mid;
    ASSERT_EQ(path.GetPoint(&mid, 200, 50), QLIB_S_OK);
    const double zx1 = (100.0 - 200.0 + 0.0) / 4.0, zy1 = (100.0 - 0.0 + 0.0) / 4.0;
    EXPECT_EQ(mid.x, int32_t(0.5 * (100.0 - zx1) + 0.125 * zx1));
    EXPECT_EQ(mid.y, int32_t(0.5 * (0.0 - zy1) + 0.125 * zy1));
}

TEST(MotionPath, NaturalSplineRebuildsOnlyWhenItsFormChanges) {
    QLibMovePointSpline path(kCorner);
    POINT p;
    ASSERT_EQ(path.GetPoint(&p, 200, 10), QLIB_S_OK);
    ASSERT_EQ(path.GetPoint(&p, 200, 20), QLIB_S_OK);
    EXPECT_EQ(path.GetBuildCount(), 1);
    ASSERT_EQ(path.GetLoopPoint(&p, 200, 20, 100), QLIB_S_OK);
    ASSERT_EQ(path.GetLoopPoint(&p, 200, 30, 100), QLIB_S_OK);
    EXPECT_EQ(path.GetBuildCount(), 2);
    ASSERT_EQ(path.GetLoopPoint(&p, 200, 30, 0), QLIB_S_OK);  // another loop start
    EXPECT_EQ(path.GetBuildCount(), 3);
    ASSERT_EQ(path.GetPoint(&p, 200, 100), QLIB_S_OK);  // back to the plain form
    EXPECT_EQ(path.GetBuildCount(), 4);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 0);
}

TEST(MotionPath, NaturalSplineLoopRepeatsItsWindow) {
    QLibMovePointSpline path(std::vector<POINT>{{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    // n = 4 over 300: segments of 100. Loop from 150: start index 4 * 150 / 300 = 2,
    // two points in the loop, so the window repeats every 200.
    POINT a, b;
    for (int32_t t : {800, 950, 1234, 5000, INT32_MAX - 200}) {
        ASSERT_EQ(path.GetLoopPoint(&a, 300, t, 150), QLIB_S_OK);
        ASSERT_EQ(path.GetLoopPoint(&b, 300, t + 200, 150), QLIB_S_OK);
        EXPECT_EQ(a.x, b.x) << t;
        EXPECT_EQ(a.y, b.y) << t;
    }
    // Segment starts within the loop land on the loop's points.
    ASSERT_EQ(path.GetLoopPoint(&a, 300, 1000, 150), QLIB_S_OK);
    EXPECT_TRUE((a.x == 100 && a.y == 100) || (a.x == 0 && a.y == 100));
}

TEST(MotionPath, SplineOvershootFarOutsideTheRangeIsHeld) {
    // Extreme points make the curve overshoot past the range of a coordinate.
    QLibMovePointSpline path(std::vector<POINT>{
        {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}});
    POINT p;
    for (int32_t t = 0; t <= 300; t += 7) EXPECT_EQ(path.GetPoint(&p, 300, t), QLIB_S_OK);
}

}  // namespace
