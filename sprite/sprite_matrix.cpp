/*
 * Provides 4 x 4 float matrix helpers and turns a sprite's scale, shear, rotation and perspective
 * settings into one transform. Matrices are stored row by row and points are row vectors, so
 * translation sits in elements 12 to 14 and in a product the left matrix acts first.
 * QLibSpriteMatrix stores the settings; Build finds the screen size if needed, has BuildMatrix
 * multiply the steps in order, and hands the result to the sprite. Changed settings, pivot or
 * position need another Build.
 */
#include "sprite/sprite_matrix.h"

#include <cmath>
#include <cstring>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "shell/display.h"
#include "sprite/root_job.h"
#include "sprite/sprite.h"

void MulMatrix(float* out, const float* a, const float* b) {
    // The product is built in a temporary because callers pass the same array as out and as an
    // operand.
    float t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[r * 4 + c] = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] + a[r * 4 + 2] * b[2 * 4 + c] +
                           a[r * 4 + 3] * b[3 * 4 + c];
    std::memcpy(out, t, sizeof t);
}

// Divides by w, so perspective takes effect here. A w of 0 gives infinities or NaN, which
// IsFinitePoint detects. The results are stored last, so out may be p.
void TransformPoint(float* out, const float* m, const float* p) {
    const float x = p[0], y = p[1], z = p[2];
    const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
    const float ox = (x * m[0] + y * m[4] + z * m[8] + m[12]) / w;
    const float oy = (x * m[1] + y * m[5] + z * m[9] + m[13]) / w;
    const float oz = (x * m[2] + y * m[6] + z * m[10] + m[14]) / w;
    out[0] = ox;
    out[1] = oy;
    out[2] = oz;
}

void SetIdentityMatrix(float* m) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// The comparison is exact: a matrix that differs from the identity only by rounding, as after a
// full turn, does not count. Multiples of 5 are the diagonal elements 0, 5, 10 and 15.
bool IsIdentityMatrix(const float* m) {
    for (int i = 0; i < 16; ++i)
        if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
    return true;
}

void SetTranslationMatrix(float* m, float dx, float dy, float dz) {
    SetIdentityMatrix(m);
    m[12] = dx;
    m[13] = dy;
    m[14] = dz;
}

bool IsFinitePoint(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// fovY is in radians. Depth maps zNear to 0 and zFar to 1: for 1 and 101, q is 1.01, and z = 101
// gives (102.01 - 1.01) / 101 = 1. A depth range or half-angle sine under 0.01 is refused before
// out is touched.
HRESULT PerspectiveMatrix(float* out, float fovY, float xScale, float zNear, float zFar) {
    const float d = zFar - zNear;
    if (std::fabs(d) < 0.01f) return QLIB_E_INVALIDARG;
    const float h = fovY * 0.5f;
    const float s = std::sin(h);
    if (std::fabs(s) < 0.01f) return QLIB_E_INVALIDARG;
    std::memset(out, 0, 16 * sizeof(float));
    const float c = std::cos(h) / s;
    const float q = zFar / d;
    out[0] = c * xScale;
    out[5] = c;
    out[10] = q;
    out[11] = 1.0f;
    out[14] = -q * zNear;
    return QLIB_S_OK;
}

// Maps x and y from half the width and height to 1, and z from zNear..zFar to 0..1. It checks
// nothing, so the caller must pass a width and height other than 0 and two different depths.
HRESULT OrthoMatrix(float* out, float width, float height, float zNear, float zFar) {
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = 2.0f / width;
    out[5] = 2.0f / height;
    out[10] = 1.0f / (zFar - zNear);
    out[14] = zNear / (zNear - zFar);
    out[15] = 1.0f;
    return QLIB_S_OK;
}

// Factors the matrix, then solves once for each column of the identity. It has no failure result:
// a singular matrix yields huge or non-finite values. out may be m.
float* InvertMatrixLU(float* out, const float* m) {
    // Crout's decomposition of a copy with implicit partial pivoting.
    float a[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) a[r][c] = m[r * 4 + c];
    float scale[4];
    int index[4];
    for (int i = 0; i < 4; ++i) {
        float big = 0.0f;
        for (int j = 0; j < 4; ++j) big = std::fmax(big, std::fabs(a[i][j]));
        scale[i] = 1.0f / big;  // a row of zeros gives an infinite scale
    }
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < j; ++i) {
            float sum = a[i][j];
            for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        float big = 0.0f;
        int imax = j;
        for (int i = j; i < 4; ++i) {
            float sum = a[i][j];
            for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            // The pivot is judged relative to its row's largest element: 2 in a row with maximum
            // 1000 scores 0.002 and loses to 0.5 in a row with maximum 1.
            const float merit = scale[i] * std::fabs(sum);
            if (merit >= big) {  // ties go to the later row
                big = merit;
                imax = i;
            }
        }
        if (j != imax) {
            for (int k = 0; k < 4; ++k) std::swap(a[imax][k], a[j][k]);
            // Only this entry has to move, since row j is finished and its scale is not read
            // again.
            scale[imax] = scale[j];
        }
        index[j] = imax;
        // A zero pivot is replaced by a tiny value so that the divisions below do not divide by
        // zero.
        if (a[j][j] == 0.0f) a[j][j] = 1e-20f;
        if (j != 3) {
            const float inv = 1.0f / a[j][j];
            // The multipliers are kept below the diagonal, with the diagonal of ones implied, so
            // one array holds both factors.
            for (int i = j + 1; i < 4; ++i) a[i][j] *= inv;
        }
    }
    float result[16];
    for (int col = 0; col < 4; ++col) {
        float b[4] = {0, 0, 0, 0};
        b[col] = 1.0f;
        // ii marks the first non-zero element of the right side; the sums before it would only
        // subtract zeros.
        int ii = -1;
        for (int i = 0; i < 4; ++i) {
            // Replays the row exchanges of the factoring on the right side, in the same order.
            const int ip = index[i];
            float sum = b[ip];
            b[ip] = b[i];
            if (ii >= 0)
                for (int k = ii; k < i; ++k) sum -= a[i][k] * b[k];
            else if (sum != 0.0f)
                ii = i;
            b[i] = sum;
        }
        // Back substitution runs from the last row up, because each unknown needs those below it.
        for (int i = 3; i >= 0; --i) {
            float sum = b[i];
            for (int k = i + 1; k < 4; ++k) sum -= a[i][k] * b[k];
            b[i] = sum / a[i][i];
        }
        for (int r = 0; r < 4; ++r) result[r * 4 + col] = b[r];
    }
    std::memcpy(out, result, sizeof result);
    return out;
}

namespace {

void Scale(float* m, float sx, float sy) {
    SetIdentityMatrix(m);
    m[0] = sx;
    m[5] = sy;
}

// A positive angle about z turns the x axis towards the y axis. A letter other than x or y means
// z, so callers check letters with IsAxis first.
void Rotation(float* m, char axis, float a) {
    SetIdentityMatrix(m);
    const float c = std::cos(a), s = std::sin(a);
    switch (axis) {
        case 'x': m[5] = c, m[6] = s, m[9] = -s, m[10] = c; break;
        case 'y': m[0] = c, m[2] = -s, m[8] = s, m[10] = c; break;
        default: m[0] = c, m[1] = s, m[4] = -s, m[5] = c; break;
    }
}

// Makes w = 1 + f * z: with f = 0.001 a point at z = 1000 has w = 2 and is drawn at half size.
void Perspective(float* m, float f) {
    SetIdentityMatrix(m);
    m[11] = f;
}

bool IsAxis(char c) { return c == 'x' || c == 'y' || c == 'z'; }

// M = M x X, where M may still be the identity.
void Apply(float* m, bool* any, const float* x) {
    if (*any)
        MulMatrix(m, m, x);
    else
        std::memcpy(m, x, 16 * sizeof(float));
    *any = true;
}

}  // namespace

QLibSpriteMatrix::QLibSpriteMatrix() { SetIdentityMatrix(m_matrix); }

void QLibSpriteMatrix::SetScale(float x, float y) { scaleX = x, scaleY = y; }
void QLibSpriteMatrix::SetPostScale(float x, float y) { postScaleX = x, postScaleY = y; }
// Clearing the order selects the fixed sequence z, x, y.
void QLibSpriteMatrix::SetRotation(float z, float x, float y) {
    angle1 = x, angle2 = y, angle3 = z;
    axisOrder.clear();
}
// Angle n belongs to letter n. A null or empty order falls back to the sequence z, x, y, where a1
// turns about x, a2 about y and a3 about z.
void QLibSpriteMatrix::SetRotationOrder(const char* order, float a1, float a2, float a3) {
    angle1 = a1, angle2 = a2, angle3 = a3;
    axisOrder = order ? order : "";
}
void QLibSpriteMatrix::SetShear(float x, float y) { shearX = x, shearY = y; }

// The sizes are only checked for the message and not stored; the mode is set in either case, and
// Build looks up the screen size itself.
void QLibSpriteMatrix::perspective(int32_t mode, int32_t width, int32_t height) {
    if (mode == kPerspectiveScreen && (width == 0 || height == 0))
        QLibErrorChannel().Printf("QLibSpriteMatrix::perspective: gsmp_screen時のwidth,heightの値が異常です");
    perspectiveMode = mode;
}

void QLibSpriteMatrix::BuildMatrix(float* out, const float* pivot, const float* position, int32_t screenWidth,
                                   int32_t screenHeight) const {
    float m[16], x[16];
    SetIdentityMatrix(m);
    bool any = false;
    if (scaleX != 1.0f || scaleY != 1.0f) Scale(x, scaleX, scaleY), Apply(m, &any, x);
    if (shearX != 0.0f || shearY != 0.0f) {
        SetIdentityMatrix(x);
        // Shears x first, then y by the new x. With shearX 0.5 and shearY 0.2, the point (0, 10)
        // goes to x = 5 and y = 10 + 0.2 * 5 = 11, hence the product in element 5.
        x[1] = shearY;
        x[4] = shearX;
        x[5] = 1.0f + shearX * shearY;
        Apply(m, &any, x);
    }
    if (angle1 != 0.0f || angle2 != 0.0f || angle3 != 0.0f) {
        float r[16], t[16];
        if (axisOrder.empty()) {
            Rotation(r, 'z', angle3);
            Rotation(t, 'x', angle1), MulMatrix(r, r, t);
            Rotation(t, 'y', angle2), MulMatrix(r, r, t);
            Apply(m, &any, r);
        } else if (IsAxis(axisOrder[0])) {
            // An order that does not start with an axis letter rotates nothing.
            const float angles[3] = {angle1, angle2, angle3};
            Rotation(r, axisOrder[0], angles[0]);
            // Stops at the first character that is not an axis letter, so "xy" applies two turns
            // and ignores the third angle.
            for (size_t i = 1; i < 3 && i < axisOrder.size() && IsAxis(axisOrder[i]); ++i)
                Rotation(t, axisOrder[i], angles[i]), MulMatrix(r, r, t);
            Apply(m, &any, r);
        }
    }
    if (postScaleX != 1.0f || postScaleY != 1.0f) Scale(x, postScaleX, postScaleY), Apply(m, &any, x);
    if (perspectiveMode == kPerspectiveFixed) Perspective(x, 0.001f), Apply(m, &any, x);
    // Moves the pivot to the origin, applies m and moves back, so the pivot stays in place: with
    // pivot x 50 and scale 2, 50 stays 50 and 60 becomes 70. For an identity the two moves would
    // cancel out.
    if ((!IsIdentityMatrix(m) || perspectiveMode == kPerspectiveFixed) && pivot &&
        (pivot[0] != 0.0f || pivot[1] != 0.0f || pivot[2] != 0.0f)) {
        float t[16];
        SetTranslationMatrix(t, -pivot[0], -pivot[1], -pivot[2]);
        MulMatrix(m, t, m);
        SetTranslationMatrix(t, pivot[0], pivot[1], pivot[2]);
        MulMatrix(m, m, t);
    }
    if (perspectiveMode == kPerspectiveScreen && position) {
        // Perspective is taken about the screen's centre, then the shift is undone. On a 640 wide
        // screen a sprite at x = 400 has dx = 80; its local x = 0 at total depth 1000 becomes 80 /
        // 2 - 80 = -40, nearer the centre. This follows the pivot step so that the pivot does not
        // move the vanishing point.
        const float dx = position[0] - float(screenWidth / 2);
        const float dy = position[1] - float(screenHeight / 2);
        const float dz = position[2];
        float t[16];
        SetTranslationMatrix(t, dx, dy, dz), MulMatrix(m, m, t);
        Perspective(t, 0.001f), MulMatrix(m, m, t);
        SetTranslationMatrix(t, -dx, -dy, -dz), MulMatrix(m, m, t);
    }
    std::memcpy(out, m, sizeof m);
}

void QLibSpriteMatrix::Build(QLibSprite* sprite) {
    if (!sprite) return;
    int32_t w = 0, h = 0;
    if (perspectiveMode == kPerspectiveScreen) {
        // The application's screen: the display's logical size, else the root job's.
        if (IQDisplay* display = QLibIfSingleton<IQDisplay>::Get(IID_IQDisplay)) {
            display->GetLogicalSize(&w, &h, nullptr);
        } else if (auto* root = dynamic_cast<QLibRootJob*>(sprite->GetRoot())) {
            if (const SIZE* s = root->GetScreenSize()) w = s->cx, h = s->cy;
        }
    }
    // If no screen size was found, w and h are 0 and the vanishing point is the screen's top-left
    // corner.
    BuildMatrix(m_matrix, sprite->GetPivotPoint(), sprite->GetPosition(), w, h);
    sprite->SetTransform(m_matrix);
}
