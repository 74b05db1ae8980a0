// The transform builder: order of the elementary matrices, the pivot conjugation and
// the two perspective modes.
#include <gtest/gtest.h>

#include <cmath>

#include "sprite/sprite.h"
#include "sprite/sprite_matrix.h"

namespace {

// Entries are compared within an absolute tolerance because the expected matrices are built from
// rounded sines, cosines and chained products.
void Expect(const float* a, const float* b, float tol = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tol) << "entry " << i;
}

// Points are row vectors, so the top row is where the x axis lands: (1, 0, 0) goes to (cos a, sin
// a, 0). That is why +sin sits at entry 1 and -sin at entry 4.
void Rz(float* m, float a) {
    SetIdentityMatrix(m);
    m[0] = std::cos(a), m[1] = std::sin(a), m[4] = -std::sin(a), m[5] = std::cos(a);
}
void Rx(float* m, float a) {
    SetIdentityMatrix(m);
    m[5] = std::cos(a), m[6] = std::sin(a), m[9] = -std::sin(a), m[10] = std::cos(a);
}
// The sines are swapped compared with Rx and Rz: z turns towards x, so (0, 0, 1) goes to (sin a,
// 0, cos a).
void Ry(float* m, float a) {
    SetIdentityMatrix(m);
    m[0] = std::cos(a), m[2] = -std::sin(a), m[8] = std::sin(a), m[10] = std::cos(a);
}

}  // namespace

// The left factor acts first. Translate then scale gives (1 + 10) * 2 = 22, while scale then
// translate gives 1 * 2 + 10 = 12.
TEST(SpriteMatrix, MulMatrixActsLeftFirstAndAllowsAliasing) {
    float t[16], s[16], ts[16], st[16];
    SetTranslationMatrix(t, 10, 0, 0);
    SetIdentityMatrix(s);
    s[0] = 2;
    MulMatrix(ts, t, s);  // translate, then scale
    MulMatrix(st, s, t);  // scale, then translate
    const float p[3] = {1, 0, 0};
    float a[3], b[3];
    TransformPoint(a, ts, p);
    TransformPoint(b, st, p);
    EXPECT_EQ(a[0], 22.0f);
    EXPECT_EQ(b[0], 12.0f);
    // The output is also the left operand. The chains of the form MulMatrix(e, e, x) below depend
    // on this giving the same result as a separate output array.
    MulMatrix(t, t, s);
    Expect(t, ts);
}

// With no parameters set, the shift to the pivot and the shift back cancel. Build still stores a
// matrix, so the sprite's transform goes from null to an identity.
TEST(SpriteMatrix, DefaultBuildIsTheIdentityWhateverThePivot) {
    ref_ptr<QLibSprite> sprite(new QLibSprite);
    sprite->SetSize(100, 50);
    QLibSpriteMatrix b;
    b.Build(sprite.Get());
    ASSERT_NE(sprite->GetTransform(), nullptr);
    EXPECT_TRUE(IsIdentityMatrix(sprite->GetTransform()));
}

TEST(SpriteMatrix, RotationAboutThePivotKeepsThePivotFixed) {
    ref_ptr<QLibSprite> sprite(new QLibSprite);
    sprite->SetSize(100, 50);  // pivot (50, 25)
    QLibSpriteMatrix b;
    const float a = 0.7f;
    b.SetRotation(a, 0, 0);
    b.Build(sprite.Get());
    // Moving to the pivot and back leaves the rotation entries as they are and puts the difference
    // in the translation row. Here entry 12 must be 50 - 50 cos a + 25 sin a, about 27.86, for x =
    // 50 to map to itself.
    const float* m = sprite->GetTransform();
    EXPECT_NEAR(m[0], std::cos(a), 1e-6);
    EXPECT_NEAR(m[1], std::sin(a), 1e-6);
    EXPECT_NEAR(m[4], -std::sin(a), 1e-6);
    EXPECT_NEAR(m[5], std::cos(a), 1e-6);
    const float pivot[3] = {50, 25, 0};
    float out[3];
    TransformPoint(out, m, pivot);
    EXPECT_NEAR(out[0], 50, 1e-4);
    EXPECT_NEAR(out[1], 25, 1e-4);
}

TEST(SpriteMatrix, FixedOrderAndCustomOrder) {
    QLibSpriteMatrix b;
    b.SetRotation(0.3f, 0.2f, 0.1f);  // z, x, y
    float m[16], expected[16], r[16];
    b.BuildMatrix(m, nullptr, nullptr, 0, 0);
    Rz(expected, 0.3f);
    Rx(r, 0.2f), MulMatrix(expected, expected, r);
    Ry(r, 0.1f), MulMatrix(expected, expected, r);
    Expect(m, expected);

    // Angles are used up by letter position, not by axis: y takes 0.4, z takes 0.5, and the third
    // angle goes unused because the string has two letters.
    b.SetRotationOrder("yz", 0.4f, 0.5f, 0.6f);
    b.BuildMatrix(m, nullptr, nullptr, 0, 0);
    Ry(expected, 0.4f);
    Rz(r, 0.5f), MulMatrix(expected, expected, r);
    Expect(m, expected);

    b.SetRotationOrder("xq", 0.4f, 0.5f, 0.6f);  // stops at the first non-axis letter
    b.BuildMatrix(m, nullptr, nullptr, 0, 0);
    Rx(expected, 0.4f);
    Expect(m, expected);

    b.SetRotationOrder("?zy", 0.4f, 0.5f, 0.6f);  // no axis first: no rotation
    b.BuildMatrix(m, nullptr, nullptr, 0, 0);
    EXPECT_TRUE(IsIdentityMatrix(m));

    b.SetRotation(0.3f, 0, 0);  // empties the order again
    EXPECT_TRUE(b.axisOrder.empty());
}

TEST(SpriteMatrix, ScaleShearRotatePostScaleInThatOrder) {
    QLibSpriteMatrix b;
    b.SetScale(2, 3);
    b.SetShear(0.5f, 0.25f);
    b.SetRotation(0.3f, 0, 0);
    b.SetPostScale(1.5f, 0.5f);
    float m[16], e[16], x[16];
    b.BuildMatrix(m, nullptr, nullptr, 0, 0);
    SetIdentityMatrix(e);
    e[0] = 2, e[5] = 3;
    SetIdentityMatrix(x);
    // This is two shears in one matrix: x gains 0.5 y first, then y gains 0.25 of the already
    // sheared x. That makes entry 5 equal to 1 + 0.5 * 0.25 = 1.125 instead of 1.
    x[1] = 0.25f, x[4] = 0.5f, x[5] = 1 + 0.5f * 0.25f;
    MulMatrix(e, e, x);
    Rz(x, 0.3f), MulMatrix(e, e, x);
    SetIdentityMatrix(x);
    // The second scale comes after the rotation, so it stretches along the fixed axes and cannot
    // be merged with the first one.
    x[0] = 1.5f, x[5] = 0.5f;
    MulMatrix(e, e, x);
    Expect(m, e);
}

TEST(SpriteMatrix, PerspectiveModes) {
    QLibSpriteMatrix b;
    b.perspective(QLibSpriteMatrix::kPerspectiveFixed, 0, 0);
    const float pivot[3] = {10, 20, 0};
    float m[16], e[16], x[16];
    b.BuildMatrix(m, pivot, nullptr, 0, 0);
    SetTranslationMatrix(e, -10, -20, 0);
    SetIdentityMatrix(x);
    // Entry 11 adds z / 1000 to w, so w is 1 at z = 0 and 2 at z = 1000.
    x[11] = 0.001f;
    MulMatrix(e, e, x);
    SetTranslationMatrix(x, 10, 20, 0);
    MulMatrix(e, e, x);
    Expect(m, e);
    const float far[3] = {10, 20, 1000};  // half size at z = 1000
    float out[3];
    // Relative to the pivot the point is at x = 20. With w = 2 the shift back adds 10 * 2, giving
    // 40, and the division by w yields 20.
    const float corner[3] = {30, 20, 1000};
    TransformPoint(out, m, corner);
    EXPECT_NEAR(out[0], 20, 1e-4);
    (void)far;

    // Mode 2 with the sprite at the screen centre: M x P(0.001).
    QLibSpriteMatrix c;
    c.perspective(QLibSpriteMatrix::kPerspectiveScreen, 800, 600);
    const float centre[3] = {400, 300, 0};
    c.BuildMatrix(m, nullptr, centre, 800, 600);
    SetIdentityMatrix(e);
    e[11] = 0.001f;
    Expect(m, e);
    // Elsewhere the vanishing point stays at the centre of the screen.
    const float off[3] = {100, 300, 0};
    // The width of 801 is odd, yet the expected centre is the whole pixel 400, not 400.5.
    c.BuildMatrix(m, nullptr, off, 801, 600);
    SetTranslationMatrix(e, 100 - 400, 0, 0);
    SetIdentityMatrix(x);
    x[11] = 0.001f;
    MulMatrix(e, e, x);
    // The shift back is 400 - 100 = 300, not 400, because the sprite's own position is applied
    // later, when its draw state is computed.
    SetTranslationMatrix(x, 300, 0, 0);
    MulMatrix(e, e, x);
    Expect(m, e);
}

TEST(SpriteMatrix, CopyKeepsParametersAndMatrix) {
    QLibSpriteMatrix a;
    a.SetRotationOrder("zx", 1, 2, 3);
    a.SetScale(4, 5);
    QLibSpriteMatrix b;
    b = a;
    EXPECT_EQ(b.axisOrder, "zx");
    EXPECT_EQ(b.scaleY, 5.0f);
    const QLibSpriteMatrix& self = b;
    // An assignment that cleared the order string before reading its source would leave it empty
    // here.
    b = self;  // an assignment to itself
    EXPECT_EQ(b.axisOrder, "zx");
}
