/*
 * Gives the position on a path of points at time t out of total, by straight lines, a B-spline or
 * a natural cubic spline. A query first settles times outside the path, then turns t into a
 * segment and a fraction (or a curve parameter) and blends the nearby points. The loop variants
 * let t run past total and wrap the index back into the part that starts at LoopStartIndex. The
 * natural spline solves its coefficients on demand and keeps them between calls, so a query can
 * change the object.
 */
#include "sprite/motion_path.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncates toward zero into a coordinate; values beyond the range of a coordinate
// (a spline may overshoot far between extreme points) are held at its ends.
int32_t ToCoordinate(double v) {
    // NaN is the one value unequal to itself. It and the out-of-range values must be caught before
    // the cast, whose result would be undefined for them.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

POINT Mix(const POINT& a, const POINT& b, double f) {
    return POINT{ToCoordinate(a.x * (1.0 - f) + b.x * f), ToCoordinate(a.y * (1.0 - f) + b.y * f)};
}

// Time t on a path of total cut into `segments` equal segments: the segment index and
// the fraction of it that has passed. Exact in integers, so that a time on a segment
// boundary lands on the point itself.
struct SegmentTime {
    int64_t index;
    double fraction;
};
// Needs total above 0 and t not negative. The product is 64-bit because t times segments can
// exceed 32 bits. Total 100, t 50 and 3 segments give 150: index 1, fraction 0.5.
SegmentTime Locate(int32_t total, int32_t t, int64_t segments) {
    const int64_t scaled = int64_t(t) * segments;
    return SegmentTime{scaled / total, double(scaled % total) / double(total)};
}

}  // namespace

QLibMovePointLiner::QLibMovePointLiner(const POINT* points, int32_t count) {
    if (!points || count <= 0) return;
    m_points.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) m_points.push_back(points[i]);
}

// Gives the index of the point where the loop begins. With 4 points, total 400 and loopFrom 250 it
// is 1000 / 400 = 2. A loopFrom outside the path loops all of it. The result stays below n, so the
// loop holds at least one point.
int32_t QLibMovePointLiner::LoopStartIndex(int32_t total, int32_t loopFrom) const {
    if (loopFrom < 0 || loopFrom >= total) return 0;
    const int64_t n = int64_t(m_points.size());
    return int32_t(std::clamp<int64_t>(n * loopFrom / total, 0, n - 1));
}

HRESULT QLibMovePointLiner::GetPoint(POINT* out, int32_t total, int32_t t) {
    if (!CanAnswer(out, total)) return QLIB_E_FAIL;
    const int64_t n = int64_t(m_points.size());
    if (t < 0) {
        *out = m_points.front();
        return QLIB_S_OK;
    }
    if (t >= total) {
        *out = m_points.back();
        return QLIB_S_OK;
    }
    // There are as many segments as points: with 3 points and total 300, times 0 to 99 lead to the
    // second point, 100 to 199 to the third, and the rest stay there.
    const SegmentTime at = Locate(total, t, n);
    // The last segment has no successor: the path rests on its last point there.
    const POINT& to = at.index + 1 < n ? m_points[size_t(at.index + 1)] : m_points.back();
    *out = Mix(m_points[size_t(at.index)], to, at.fraction);
    return QLIB_S_OK;
}

HRESULT QLibMovePointLiner::GetLoopPoint(POINT* out, int32_t total, int32_t t, int32_t loopFrom) {
    if (!CanAnswer(out, total)) return QLIB_E_FAIL;
    if (t < 0) {
        *out = m_points.front();
        return QLIB_S_OK;
    }
    const int64_t n = int64_t(m_points.size());
    const int64_t loopStart = LoopStartIndex(total, loopFrom);
    const int64_t loopLength = n - loopStart;  // at least 1
    const SegmentTime at = Locate(total, t, n);
    int64_t from, to;
    if (at.index < loopStart) {
        from = at.index;
        to = at.index + 1;
    } else {
        // The last point leads back to the loop start instead of resting. With 4 points and
        // loopStart 2, index 3 runs from point 3 to point 2, and index 4 from point 2 to point 3.
        from = loopStart + (at.index - loopStart) % loopLength;
        to = loopStart + (at.index - loopStart + 1) % loopLength;
    }
    *out = Mix(m_points[size_t(from)], m_points[size_t(to)], at.fraction);
    return QLIB_S_OK;
}

// B-spline weight at distance d from a control point, times 6 (exact integers at
// whole distances, so the ends land exactly on the end points).
namespace {
// At a whole distance the weights are 4, 1 and 0, so a control point counts four times as much as
// either neighbour, and the curve generally passes near inner points, not through them.
double BSplineWeight6(double d) {
    if (d < 1.0) return 3.0 * d * d * d - 6.0 * d * d + 4.0;
    if (d < 2.0) {
        const double e = 2.0 - d;
        return e * e * e;
    }
    return 0.0;
}
}  // namespace

template <class ControlPoint>
POINT QLibMovePointBSpline::Evaluate(int32_t total, int32_t t, ControlPoint controlPoint) const {
    const double n = double(m_points.size());
    // u runs from -1 at t = 0 to n at t = total. The extra step at either end lets the repeated
    // end point take all the weight. With 4 points and t halfway, u is 1.5: points 0 to 3 weigh
    // 0.125, 2.875, 2.875 and 0.125, which sum to 6.
    const double u = (double(t) / double(total)) * (n + 1.0) - 1.0;
    const int64_t k = int64_t(std::floor(u));
    double x = 0.0, y = 0.0;
    for (int64_t j = k - 2; j <= k + 2; ++j) {
        const double w = BSplineWeight6(std::fabs(u - double(j)));
        if (w == 0.0) continue;
        const POINT& p = controlPoint(j);
        x += w * p.x;
        y += w * p.y;
    }
    return POINT{ToCoordinate(x / 6.0), ToCoordinate(y / 6.0)};
}

HRESULT QLibMovePointBSpline::GetPoint(POINT* out, int32_t total, int32_t t) {
    if (m_points.size() < 3) return QLibMovePointLiner::GetPoint(out, total, t);
    if (!CanAnswer(out, total)) return QLIB_E_FAIL;
    if (t < 0) {
        *out = m_points.front();
        return QLIB_S_OK;
    }
    if (t >= total) {
        *out = m_points.back();
        return QLIB_S_OK;
    }
    const int64_t last = int64_t(m_points.size()) - 1;
    *out = Evaluate(total, t,
                    [&](int64_t j) -> const POINT& { return m_points[size_t(std::clamp<int64_t>(j, 0, last))]; });
    return QLIB_S_OK;
}

HRESULT QLibMovePointBSpline::GetLoopPoint(POINT* out, int32_t total, int32_t t, int32_t loopFrom) {
    if (m_points.size() < 3) return QLibMovePointLiner::GetPoint(out, total, t);
    if (!CanAnswer(out, total)) return QLIB_E_FAIL;
    if (t < 0) {
        *out = m_points.front();
        return QLIB_S_OK;
    }
    const int64_t n = int64_t(m_points.size());
    const int64_t loopStart = LoopStartIndex(total, loopFrom);
    *out = Evaluate(total, t, [&](int64_t j) -> const POINT& {
        if (j < 0) return m_points.front();
        if (j < loopStart) return m_points[size_t(j)];
        // Indices past the end go round the loop: with 5 points and loopStart 2, j = 5 gives point
        // 2 and j = 6 gives point 3.
        return m_points[size_t(loopStart + (j - loopStart) % (n - loopStart))];
    });
    return QLIB_S_OK;
}

// Prepares the knots and solves one coefficient per knot and axis. A natural spline cannot close
// on itself, so a loop is laid out as repeated copies and read from a middle copy, where the
// influence of the free ends has faded.
void QLibMovePointSpline::Build(bool looping, int32_t loopStart) {
    m_knots = m_points;
    if (looping) {
        const int32_t n = int32_t(m_points.size());
        const int32_t m = n - loopStart;
        for (int32_t copy = 0; copy < 3; ++copy)
            for (int32_t i = loopStart; i < n; ++i) m_knots.push_back(m_points[size_t(i)]);
        // The closing knot repeats the loop's first point. With 4 points and loopStart 1, m is 3
        // and there are 14 knots; the window covers segments 7 to 9, one whole round.
        m_knots.push_back(m_knots[size_t(loopStart + 3 * m)]);
        m_windowFirst = loopStart + 2 * m;
        m_windowEnd = loopStart + 3 * m;
    }
    // Natural spline: z[0] = z[N-1] = 0 and z[i-1] + 4 z[i] + z[i+1] = k[i+1] - 2 k[i] + k[i-1],
    // by forward elimination and back substitution.
    const size_t count = m_knots.size();
    m_zx.assign(count, 0.0);
    m_zy.assign(count, 0.0);
    // With fewer than three knots there is nothing to solve: the zero coefficients give a straight
    // line, and count - 2 below must not wrap.
    if (count >= 3) {
        std::vector<double> w(count, 0.0), rx(count, 0.0), ry(count, 0.0);
        for (size_t i = 1; i + 1 < count; ++i) {
            rx[i] = double(m_knots[i + 1].x) - 2.0 * m_knots[i].x + m_knots[i - 1].x;
            ry[i] = double(m_knots[i + 1].y) - 2.0 * m_knots[i].y + m_knots[i - 1].y;
        }
        w[1] = 4.0;
        for (size_t i = 2; i + 1 < count; ++i) {
            // The pivots start at 4 and stay above 3, so the divisions need no check for zero.
            w[i] = 4.0 - 1.0 / w[i - 1];
            rx[i] -= rx[i - 1] / w[i - 1];
            ry[i] -= ry[i - 1] / w[i - 1];
        }
        for (size_t i = count - 2; i >= 1; --i) {
            m_zx[i] = (rx[i] - m_zx[i + 1]) / w[i];
            m_zy[i] = (ry[i] - m_zy[i + 1]) / w[i];
        }
    }
    m_built = true;
    m_looping = looping;
    m_loopStart = loopStart;
    ++m_buildCount;
}

// Cubic between knots i and i + 1, with u from 0 to 1: u = 0 gives the first knot and u = 1 the
// second. The coefficients are a sixth of the second derivative, which makes slope and curvature
// continuous across knots.
POINT QLibMovePointSpline::Evaluate(int64_t i, double u) const {
    const size_t a = size_t(i), b = size_t(i + 1);
    auto axis = [&](double k0, double k1, double z0, double z1) {
        return k0 + u * ((k1 - k0) - (2.0 * z0 + z1)) + u * u * 3.0 * z0 + u * u * u * (z1 - z0);
    };
    return POINT{ToCoordinate(axis(m_knots[a].x, m_knots[b].x, m_zx[a], m_zx[b])),
                 ToCoordinate(axis(m_knots[a].y, m_knots[b].y, m_zy[a], m_zy[b]))};
}

HRESULT QLibMovePointSpline::GetPoint(POINT* out, int32_t total, int32_t t) {
    if (!CanAnswer(out, total)) return QLIB_E_FAIL;
    const int64_t n = int64_t(m_points.size());
    if (t < 0 || n == 1) {
        *out = m_points.front();
        return QLIB_S_OK;
    }
    // Knots built for a loop hold extra copies and other coefficients, so switching between the
    // two queries solves again.
    if (!m_built || m_looping) Build(false, 0);
    if (t >= total) {
        *out = m_knots.back();
        return QLIB_S_OK;
    }
    // One segment fewer than points: the curve meets every point and arrives at the last exactly
    // at total. A single point would leave no segment and was answered above.
    const SegmentTime at = Locate(total, t, n - 1);
    *out = Evaluate(at.index, at.fraction);
    return QLIB_S_OK;
}

HRESULT QLibMovePointSpline::GetLoopPoint(POINT* out, int32_t total, int32_t t, int32_t loopFrom) {
    if (!CanAnswer(out, total)) return QLIB_E_FAIL;
    const int64_t n = int64_t(m_points.size());
    if (t < 0 || n == 1) {
        *out = m_points.front();
        return QLIB_S_OK;
    }
    const int32_t loopStart = LoopStartIndex(total, loopFrom);
    if (!m_built || !m_looping || loopStart != m_loopStart) Build(true, loopStart);
    SegmentTime at = Locate(total, t, n - 1);
    // The first pass runs through the lead-in up to the window; later indices wrap inside it. With
    // a window of 7 to 10, index 12 becomes 7 + 5 % 3 = 9.
    if (at.index > m_windowFirst) at.index = m_windowFirst + (at.index - m_windowFirst) % (m_windowEnd - m_windowFirst);
    *out = Evaluate(at.index, at.fraction);
    return QLIB_S_OK;
}
