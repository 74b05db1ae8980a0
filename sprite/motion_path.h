// Motion paths: a list of integer points and a time turned into a position.
//
//   QLibMovePointLiner     straight from point to point; the total time is cut into
//                          one segment per point, and the last segment rests on the
//                          last point
//   QLibMovePointBSpline   a uniform cubic B-spline with the points as control points
//                          and the end points repeated, so it starts on the first point
//                          and ends on the last (the linear path below three points)
//   QLibMovePointSpline    a natural cubic spline through the points
//
// GetPoint(out, total, t) is the position at time t of a path that lasts total;
// GetLoopPoint(out, total, t, loopFrom) is the same for a path that, once at its end,
// goes on from the point it had at time loopFrom, endlessly. A time before 0 gives the
// first point. Positions are computed in double precision and truncated toward zero.
//
// A path without points, or a total that is not positive, is refused: the operations
// return 0x80004005 and leave *out alone. A loop start outside 0 .. total (and a loop
// start equal to total) loops the whole path. Main thread only (the spline keeps the
// coefficients of its last query).
#pragma once
#include <cstdint>
#include <vector>

#include "core/object.h"
#include "core/result.h"
#include "image/geometry.h"

class QLibMovePointLiner : public QLibObject {
public:
    QLibMovePointLiner() = default;
    explicit QLibMovePointLiner(const std::vector<POINT>& points) : m_points(points) {}
    QLibMovePointLiner(const POINT* points, int32_t count);

    virtual HRESULT GetPoint(POINT* out, int32_t total, int32_t t);
    virtual HRESULT GetLoopPoint(POINT* out, int32_t total, int32_t t, int32_t loopFrom);

    const std::vector<POINT>& GetPoints() const { return m_points; }

protected:
    // True when the path can answer for this total.
    bool CanAnswer(const POINT* out, int32_t total) const { return out && total > 0 && !m_points.empty(); }
    // The index of the loop's first point for loopFrom, in 0 .. n - 1.
    int32_t LoopStartIndex(int32_t total, int32_t loopFrom) const;

    std::vector<POINT> m_points;
};

class QLibMovePointBSpline : public QLibMovePointLiner {
public:
    using QLibMovePointLiner::QLibMovePointLiner;

    HRESULT GetPoint(POINT* out, int32_t total, int32_t t) override;
    HRESULT GetLoopPoint(POINT* out, int32_t total, int32_t t, int32_t loopFrom) override;

private:
    // The curve at time t: control point j is controlPoint(j).
    template <class ControlPoint>
    POINT Evaluate(int32_t total, int32_t t, ControlPoint controlPoint) const;
};

class QLibMovePointSpline : public QLibMovePointLiner {
public:
    using QLibMovePointLiner::QLibMovePointLiner;

    HRESULT GetPoint(POINT* out, int32_t total, int32_t t) override;
    HRESULT GetLoopPoint(POINT* out, int32_t total, int32_t t, int32_t loopFrom) override;

    // How often the knots and coefficients were built (for tests of the caching).
    int32_t GetBuildCount() const { return m_buildCount; }

private:
    // The knots (the points, extended three times from the loop start when looping,
    // plus one) and their second-derivative coefficients.
    void Build(bool looping, int32_t loopStart);
    POINT Evaluate(int64_t segment, double u) const;

    std::vector<POINT> m_knots;
    std::vector<double> m_zx, m_zy;
    bool m_built = false;
    bool m_looping = false;
    int32_t m_loopStart = 0;
    int32_t m_windowFirst = 0, m_windowEnd = 0;
    int32_t m_buildCount = 0;
};
