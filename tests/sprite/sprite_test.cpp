// The sprite's state computation, comparison, hit test, pivots and matrix helpers,
// with the worked numbers of a parent at (100, 50) and friends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sprite/sprite.h"
#include "sprite_fakes.h"

namespace {

// Sets the local position and nothing else. The draw state still holds its constructed values
// until the test calls UpdateDrawState.
ref_ptr<QLibSprite> MakeSprite(float x, float y, float z = 0) {
    ref_ptr<QLibSprite> s(new QLibSprite);
    const float p[3] = {x, y, z};
    s->SetPosition(p);
    return s;
}

void ExpectMatrixNear(const float* a, const float* b, float tol = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tol) << "entry " << i;
}

}  // namespace

TEST(SpriteDrawStateRecord, FreshRecord) {
    SpriteDrawState s;
    EXPECT_EQ(s.visible, 1);
    EXPECT_EQ(s.alpha, 255);
    EXPECT_EQ(s.valid, 0);
    EXPECT_EQ(s.pivotMode, 0x22u);
    EXPECT_EQ(s.uiFlags, 0u);
    EXPECT_EQ(s.clip, 0);
    EXPECT_EQ(s.transform, 0);
    EXPECT_EQ(s.width, 0);
}

TEST(Sprite, NewSpriteDefaults) {
    ref_ptr<QLibSprite> s(new QLibSprite);
    EXPECT_EQ(s->GetFlags(), JobFlags::Sprite);
    // All mask bits are set, so a new sprite inherits everything the mask governs.
    EXPECT_EQ(s->GetInheritMask(), -1);
    // Current and previous state both start valid, while the local state keeps the record's 0. The
    // first update therefore has something to compare with.
    EXPECT_EQ(s->GetDrawState()->valid, 1);
    EXPECT_EQ(s->GetPrevDrawState()->valid, 1);
    EXPECT_EQ(s->GetLocalState()->valid, 0);
    EXPECT_EQ(s->GetTransform(), nullptr);
    EXPECT_EQ(s->GetClipRect(), nullptr);
    EXPECT_EQ(s->IsVisible(), 1);
}

TEST(Sprite, ChildAddsUntransformedParentPositionButNotZ) {
    auto parent = MakeSprite(100, 50, 7);
    auto child = MakeSprite(10, 20, 3);
    // The parent has to be updated first: the child combines with the parent's computed draw
    // state, not with the values last passed to its setters.
    parent->UpdateDrawState(nullptr, nullptr);
    EXPECT_TRUE(child->UpdateDrawState(parent->GetDrawState(), nullptr));
    EXPECT_EQ(child->GetDrawState()->x, 110.0f);
    EXPECT_EQ(child->GetDrawState()->y, 70.0f);
    EXPECT_EQ(child->GetDrawState()->z, 3.0f);

    // With the mask at 0 the child keeps x = 10 and alpha 255, although the parent now offers 100
    // and 128.
    child->SetInheritMask(0);
    parent->SetAlpha(128);
    parent->UpdateDrawState(nullptr, nullptr);
    child->UpdateDrawState(parent->GetDrawState(), nullptr);
    EXPECT_EQ(child->GetDrawState()->x, 10.0f);
    EXPECT_EQ(child->GetDrawState()->alpha, 255);
}

// The product is divided by 255, not shifted by 8, so 255 is a true neutral element: 128 * 255 /
// 256 would drop to 127. For two halves, 128 * 128 / 255 = 64.25 becomes 64.
TEST(Sprite, AlphaProducts) {
    EXPECT_EQ(MulAlpha(255, 255), 255);
    EXPECT_EQ(MulAlpha(128, 255), 128);
    EXPECT_EQ(MulAlpha(255, 128), 128);
    EXPECT_EQ(MulAlpha(0, 255), 0);
    EXPECT_EQ(MulAlpha(128, 128), 64);
    auto parent = MakeSprite(0, 0);
    auto child = MakeSprite(0, 0);
    parent->SetAlpha(128);
    parent->UpdateDrawState(nullptr, nullptr);
    child->UpdateDrawState(parent->GetDrawState(), nullptr);
    EXPECT_EQ(child->GetDrawState()->alpha, 128);
}

// Visibility is combined separately from position and alpha: the hidden parent turns the child
// off, yet x still becomes 100 + 10 and alpha still becomes 128.
TEST(Sprite, InvisibleParentHidesButStillCombines) {
    auto parent = MakeSprite(100, 50);
    parent->SetVisible(0);
    parent->SetAlpha(128);
    parent->UpdateDrawState(nullptr, nullptr);
    auto child = MakeSprite(10, 20);
    child->UpdateDrawState(parent->GetDrawState(), nullptr);
    EXPECT_EQ(child->GetDrawState()->visible, 0);
    EXPECT_EQ(child->GetDrawState()->x, 110.0f);
    EXPECT_EQ(child->GetDrawState()->alpha, 128);

    // A sprite that is itself invisible takes nothing over.
    auto hidden = MakeSprite(10, 20);
    hidden->SetVisible(0);
    // The parent is shown again and updated, so the result below depends on the sprite's own flag
    // alone.
    parent->SetVisible(1);
    parent->UpdateDrawState(nullptr, nullptr);
    hidden->UpdateDrawState(parent->GetDrawState(), nullptr);
    EXPECT_EQ(hidden->GetDrawState()->x, 10.0f);
    EXPECT_EQ(hidden->GetDrawState()->alpha, 255);
}

TEST(Sprite, UIFlagsComeFromTheParentWhenOwnAreZero) {
    ref_ptr<QLibUISprite> parent(new QLibUISprite);
    ref_ptr<QLibUISprite> child(new QLibUISprite);
    parent->SetEnable(false);
    parent->UpdateDrawState(nullptr, nullptr);
    child->SetInheritMask(0);  // whatever the mask
    child->UpdateDrawState(parent->GetDrawState(), nullptr);
    EXPECT_EQ(child->GetDrawState()->uiFlags, uint32_t(UIFlags::Disabled));
    // IsEnabled answers from the sprite's own flags. The inherited Disabled bit exists in the draw
    // state alone.
    EXPECT_TRUE(child->IsEnabled());
    child->SetLock(true);
    child->UpdateDrawState(parent->GetDrawState(), nullptr);
    // Flags are replaced as a whole, not merged: once the child has a flag of its own, the
    // parent's Disabled bit is gone from the result.
    EXPECT_EQ(child->GetDrawState()->uiFlags, uint32_t(UIFlags::Locked));
}

TEST(Sprite, TransformedParentPlacesChildInItsCoordinates) {
    auto parent = MakeSprite(100, 50);
    float scale[16];
    SetIdentityMatrix(scale);
    scale[0] = 2.0f;
    scale[5] = 2.0f;
    parent->SetTransform(scale);
    parent->UpdateDrawState(nullptr, nullptr);
    // parent full transform = S x T(100, 50)
    EXPECT_EQ(parent->GetDrawState()->matrix[12], 100.0f);
    EXPECT_EQ(parent->GetDrawState()->matrix[0], 2.0f);

    auto child = MakeSprite(10, 20);
    child->SetSize(4, 4);
    child->UpdateDrawState(parent->GetDrawState(), nullptr);
    const SpriteDrawState* s = child->GetDrawState();
    ASSERT_EQ(s->transform, 1);
    // T(10, 20) x S x T(100, 50): the child's top-left at 100 + 2 * 10, 50 + 2 * 20.
    EXPECT_FLOAT_EQ(s->corners[0][0], 120.0f);
    EXPECT_FLOAT_EQ(s->corners[0][1], 90.0f);
    // Corner 3 is the bottom right one. The child's size is scaled along with its position: 100 +
    // 2 * (10 + 4) = 128 and 50 + 2 * (20 + 4) = 98.
    EXPECT_FLOAT_EQ(s->corners[3][0], 128.0f);
    EXPECT_FLOAT_EQ(s->corners[3][1], 98.0f);

    // Own matrix, then own position, then the parent's: local M x T(p) x parent.
    float rot[16];
    SetIdentityMatrix(rot);
    rot[0] = -1.0f;  // mirror in x
    child->SetTransform(rot);
    child->UpdateDrawState(parent->GetDrawState(), nullptr);
    float t[16], expected[16];
    SetTranslationMatrix(t, 10, 20, 0);
    MulMatrix(expected, rot, t);
    MulMatrix(expected, expected, parent->GetDrawState()->matrix);
    ExpectMatrixNear(child->GetDrawState()->matrix, expected);
}

// A parent without a matrix contributes a plain offset, added after the child's own matrix and
// position: 100 + 10 = 110 and 50 + 20 = 70.
TEST(Sprite, UntransformedParentTranslatesATransformedChild) {
    auto parent = MakeSprite(100, 50);
    parent->UpdateDrawState(nullptr, nullptr);
    auto child = MakeSprite(10, 20);
    float m[16];
    SetIdentityMatrix(m);
    child->SetTransform(m);
    child->SetSize(10, 10);
    child->UpdateDrawState(parent->GetDrawState(), nullptr);
    EXPECT_FLOAT_EQ(child->GetDrawState()->corners[0][0], 110.0f);
    EXPECT_FLOAT_EQ(child->GetDrawState()->corners[0][1], 70.0f);
    // Without position inheritance its own position still applies.
    child->SetInheritMask(0);
    child->UpdateDrawState(parent->GetDrawState(), nullptr);
    EXPECT_FLOAT_EQ(child->GetDrawState()->corners[0][0], 10.0f);
}

// UpdateDrawState returns whether the new state differs from the one before it. Each call makes
// its result the next basis for comparison, so repeating it with unchanged parameters returns
// false.
TEST(Sprite, ChangeDetection) {
    auto s = MakeSprite(5, 5);
    s->SetSize(10, 10);
    EXPECT_TRUE(s->UpdateDrawState(nullptr, nullptr));  // moved and sized
    EXPECT_FALSE(s->UpdateDrawState(nullptr, nullptr));
    const float z[3] = {5, 5, 99};
    s->SetPosition(z);  // z alone is not a change
    EXPECT_FALSE(s->UpdateDrawState(nullptr, nullptr));
    // A pivot matters when a matrix is built around it. Until a builder runs again, the sprite
    // looks the same and no change is reported.
    s->SetPivot(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(s->UpdateDrawState(nullptr, nullptr));
    // The request lasts for one update: the first call reports a change and the second does not.
    s->Invalidate();
    EXPECT_TRUE(s->UpdateDrawState(nullptr, nullptr));
    EXPECT_FALSE(s->UpdateDrawState(nullptr, nullptr));
    s->SetAlpha(3);
    EXPECT_TRUE(s->UpdateDrawState(nullptr, nullptr));
    // Invalidate on a sprite that was and stays invisible changes nothing.
    s->SetVisible(0);
    // Disappearing is a change in itself, since the area the sprite covered has to be redrawn.
    EXPECT_TRUE(s->UpdateDrawState(nullptr, nullptr));
    s->Invalidate();
    EXPECT_FALSE(s->UpdateDrawState(nullptr, nullptr));
}

TEST(Sprite, FirstStateOfAFreshSpriteComparesAgainstTheConstructedOne) {
    // Constructed current and previous are fresh records (valid 1): a sprite that was
    // moved reports a change, an untouched one does not.
    auto moved = MakeSprite(1, 0);
    EXPECT_TRUE(moved->UpdateDrawState(nullptr, nullptr));
    ref_ptr<QLibSprite> untouched(new QLibSprite);
    EXPECT_FALSE(untouched->UpdateDrawState(nullptr, nullptr));
}

TEST(Sprite, ClipResolution) {
    auto parent = MakeSprite(100, 50);
    const RECT pclip{0, 0, 300, 200};
    parent->SetClipRect(&pclip);
    parent->UpdateDrawState(nullptr, nullptr);
    auto child = MakeSprite(0, 0);
    // Shifted by the parent's (100, 50), this becomes (250, 150)-(500, 450). Intersecting it with
    // the parent's clip cuts the right edge to 300 and the bottom to 200.
    const RECT cclip{150, 100, 400, 400};  // in the parent's coordinates
    child->SetClipRect(&cclip);
    child->UpdateDrawState(parent->GetDrawState(), nullptr);
    const RECT& r = child->GetDrawState()->clipRect;
    EXPECT_EQ(child->GetDrawState()->clip, 1);
    EXPECT_EQ(r.left, 250);
    EXPECT_EQ(r.top, 150);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 200);
    // No overlap: an empty clip, still set.
    const RECT far{1000, 1000, 1100, 1100};
    child->SetClipRect(&far);
    child->UpdateDrawState(parent->GetDrawState(), nullptr);
    // The zeroed rectangle tells "nothing may show" apart from "no clip". Falling back to the
    // parent's clip would give 300 here.
    EXPECT_EQ(child->GetDrawState()->clipRect.right, 0);
    // Without a clip of its own it takes the parent's.
    child->SetClipRect(nullptr);
    child->UpdateDrawState(parent->GetDrawState(), nullptr);
    EXPECT_EQ(child->GetDrawState()->clipRect.right, 300);
}

TEST(Sprite, HitTestUntransformed) {
    auto s = MakeSprite(200, 100);
    // The origin is subtracted from the position, so the sprite covers x from 200 - 50 = 150 to
    // 250 and y from 100 - 20 = 80 to 120.
    s->SetOrigin(50, 20);
    s->SetSize(100, 40);
    s->UpdateDrawState(nullptr, nullptr);
    // The left and top edges belong to the sprite, the right and bottom edges do not: x = 150 hits
    // and x = 250 misses, y = 80 hits and y = 120 misses.
    const POINT in{150, 80}, right{250, 80}, below{150, 120}, clipped{170, 90};
    EXPECT_TRUE(s->HitTest(&in));
    EXPECT_FALSE(s->HitTest(&right));
    EXPECT_FALSE(s->HitTest(&below));
    EXPECT_TRUE(s->HitTest(&clipped));
    const RECT clip{0, 0, 160, 600};
    s->SetClipRect(&clip);
    // The clip takes part in the hit test through the computed state, so an update is needed after
    // setting it. Then x = 170 falls outside the clip's right edge at 160, while x = 150 stays
    // inside.
    s->UpdateDrawState(nullptr, nullptr);
    EXPECT_FALSE(s->HitTest(&clipped));
    EXPECT_TRUE(s->HitTest(&in));
}

TEST(Sprite, HitTestThroughMirrorAndRotation) {
    auto s = MakeSprite(100, 100);
    s->SetSize(40, 20);
    float m[16];
    SetIdentityMatrix(m);
    m[0] = -1.0f;  // mirrored: the quad is wound the other way
    s->SetTransform(m);
    s->UpdateDrawState(nullptr, nullptr);
    // Mirrored, the 40 wide sprite extends left from 100 to 60. Its far edge at x = 60 counts as a
    // hit, unlike the right edge of an untransformed sprite. A test that assumed one winding would
    // reject every point here.
    const POINT inside{80, 110}, edge{60, 110}, outside{110, 110};
    EXPECT_TRUE(s->HitTest(&inside));
    EXPECT_TRUE(s->HitTest(&edge));
    EXPECT_FALSE(s->HitTest(&outside));

    QLibSpriteMatrix builder;
    builder.SetRotation(float(M_PI / 2), 0, 0);  // about z, around the centre pivot
    // The pivot mode has to be set before Build, which works the pivot into the matrix. Build also
    // replaces the mirror matrix set above.
    s->SetPivotMode(SpritePivot::Center);
    builder.Build(s.Get());
    s->UpdateDrawState(nullptr, nullptr);
    // 40 x 20 at (100, 100) turned a quarter about (120, 110): now 20 wide, 40 high.
    const POINT top{120, 92}, side{135, 110};
    EXPECT_TRUE(s->HitTest(&top));
    EXPECT_FALSE(s->HitTest(&side));
}

TEST(Sprite, UnshowableTransformIsInvisibleAndUnhittable) {
    auto s = MakeSprite(10, 10);
    s->SetSize(10, 10);
    // With w = 0 there is no division that yields a screen position, so the computed state turns
    // invisible although the sprite's own visible flag was not touched.
    float singular[16] = {};
    s->SetTransform(singular);  // w = 0 everywhere
    s->UpdateDrawState(nullptr, nullptr);
    EXPECT_EQ(s->GetDrawState()->visible, 0);
    const POINT p{10, 10};
    EXPECT_FALSE(s->HitTest(&p));

    auto far = MakeSprite(std::numeric_limits<float>::infinity(), 0);
    far->SetSize(5, 5);
    far->UpdateDrawState(nullptr, nullptr);
    EXPECT_EQ(far->GetDrawState()->visible, 0);
    EXPECT_FALSE(far->HitTest(&p));
    // NaN needs its own case because every ordered comparison with it is false. A range check that
    // merely looks for values beyond a limit would let it through.
    auto nan = MakeSprite(std::nanf(""), 0);
    nan->UpdateDrawState(nullptr, nullptr);
    EXPECT_EQ(nan->GetDrawState()->visible, 0);
    EXPECT_FALSE(nan->HitTest(&p));

    // A point at z = -1000 under the fixed perspective has w = 0.
    auto tilted = MakeSprite(0, 0, 0);
    tilted->SetSize(10, 10);
    // The origin is subtracted, which puts the sprite's corners at z = -1000, where w = 1 - 1000 *
    // 0.001 = 0.
    const float origin[3] = {0, 0, 1000};
    tilted->SetOrigin(origin);
    QLibSpriteMatrix builder;
    builder.perspective(QLibSpriteMatrix::kPerspectiveFixed, 0, 0);
    // A pivot at zero makes both pivot shifts vanish, so the stored matrix is the bare
    // perspective. It must be set before Build.
    tilted->SetPivot(0.0f, 0.0f, 0.0f);
    builder.Build(tilted.Get());
    tilted->UpdateDrawState(nullptr, nullptr);
    EXPECT_EQ(tilted->GetDrawState()->visible, 0);
}

TEST(Sprite, ScreenToLocal) {
    auto s = MakeSprite(200, 100, 5);
    s->SetOrigin(50, 20);
    s->UpdateDrawState(nullptr, nullptr);
    const float corner[3] = {150, 80, 9};
    float out[3];
    // The result is relative to the sprite's position, with the origin left out: 150 - 200 = -50,
    // 80 - 100 = -20 and 9 - 5 = 4. The top left corner therefore does not map to (0, 0).
    s->ScreenToLocal(out, corner);
    EXPECT_FLOAT_EQ(out[0], -50);
    EXPECT_FLOAT_EQ(out[1], -20);
    EXPECT_FLOAT_EQ(out[2], 4);

    float m[16];
    SetIdentityMatrix(m);
    m[0] = 2.0f;
    m[5] = 2.0f;
    s->SetTransform(m);
    s->UpdateDrawState(nullptr, nullptr);
    const float p[3] = {210, 110, 5};
    // With a matrix, the position is removed first and the scale undone afterwards: (210 - 200) /
    // 2 = 5. The origin is not added back here either.
    s->ScreenToLocal(out, p);
    EXPECT_NEAR(out[0], 5, 1e-4);
    EXPECT_NEAR(out[1], 5, 1e-4);
}

TEST(Sprite, Pivots) {
    ref_ptr<QLibSprite> s(new QLibSprite);
    s->SetSize(64, 32);
    // In the default mode the pivot is derived from the size: half of 64 and half of 32.
    float* p = s->GetPivotPoint();
    EXPECT_EQ(p[0], 32);
    EXPECT_EQ(p[1], 16);
    s->SetPivot(5.0f, 6.0f, 7.0f);
    // Setting explicit coordinates resets the mode to 0. Otherwise the size-based pivot would keep
    // overriding them.
    EXPECT_EQ(s->GetLocalState()->pivotMode, 0u);
    p = s->GetPivotPoint();
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(p[1], 6);
    EXPECT_EQ(p[2], 7);
    // This mode selects the left and bottom edges, so x = 0 and y is the full height of 32. It
    // governs x and y alone: z keeps the 7 set before.
    s->SetPivotMode(0x41);
    p = s->GetPivotPoint();
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 32);
    EXPECT_EQ(p[2], 7);
    int32_t x, y, z;
    // The casts pick the integer overload, and the negative value shows that the sign survives the
    // round trip.
    s->SetPivot(int32_t(-3), int32_t(4), int32_t(5));
    s->GetPivot(&x, &y, &z);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(z, 5);
}

TEST(SpriteMatrixHelpers, PerspectiveOrthoAndInverse) {
    float m[16];
    SetIdentityMatrix(m);
    // Depth is scaled by far / (far - near), which would be about 2001 for a range of 0.005. So
    // narrow a range is refused, and the output matrix is left as it was.
    EXPECT_EQ(PerspectiveMatrix(m, 1.0f, 1.0f, 10.0f, 10.005f), QLIB_E_INVALIDARG);
    EXPECT_TRUE(IsIdentityMatrix(m));  // untouched
    // A zero angle is refused as well, since the cotangent of half of it is infinite.
    EXPECT_EQ(PerspectiveMatrix(m, 0.0f, 1.0f, 1.0f, 100.0f), QLIB_E_INVALIDARG);
    ASSERT_EQ(PerspectiveMatrix(m, 1.0f, 2.0f, 1.0f, 101.0f), QLIB_S_OK);
    const float c = std::cos(0.5f) / std::sin(0.5f);
    EXPECT_FLOAT_EQ(m[0], c * 2.0f);
    EXPECT_FLOAT_EQ(m[5], c);
    // For near 1 and far 101 the depth factor is 1.01 and the offset -1.01. With w = z from entry
    // 11, z = 1 maps to 0 and z = 101 maps to 1.01 * 100 / 101 = 1.
    EXPECT_FLOAT_EQ(m[10], 101.0f / 100.0f);
    EXPECT_EQ(m[11], 1.0f);
    EXPECT_FLOAT_EQ(m[14], -(101.0f / 100.0f));
    EXPECT_EQ(OrthoMatrix(m, 800, 600, 0, 10), QLIB_S_OK);
    EXPECT_FLOAT_EQ(m[0], 2.0f / 800);
    // An orthographic matrix keeps w at 1, so depth does not shrink anything. Across, 2 / 800
    // makes 800 units span a width of 2.
    EXPECT_EQ(m[15], 1.0f);

    float t[16], inv[16], expected[16];
    SetTranslationMatrix(t, 3, 4, 5);
    InvertMatrixLU(inv, t);
    SetTranslationMatrix(expected, -3, -4, -5);
    ExpectMatrixNear(inv, expected);

    QLibSpriteMatrix b;
    b.SetRotation(0.3f, 0.2f, 0.1f);
    b.SetScale(2.0f, 0.5f);
    b.BuildMatrix(m, nullptr, nullptr, 0, 0);
    float id[16], product[16];
    InvertMatrixLU(inv, m);
    // The inverse of a rotated and scaled matrix is checked through the product, which has to be
    // an identity within rounding.
    MulMatrix(product, m, inv);
    SetIdentityMatrix(id);
    ExpectMatrixNear(product, id, 1e-5f);
}

TEST(Sprite, ReleaseDrawAreaMarksTheLastAreaOnlyWhenVisible) {
    ref_ptr<QLibDrawTarget2D> target(new QLibDrawTarget2D);
    const SIZE size{256, 128};
    ASSERT_EQ(target->Create(&size), QLIB_S_OK);
    // Areas noted so far are dropped, so that the count below comes from the removal alone.
    target->GetMultiRects()->Clear();
    ref_ptr<QLibRootJob> root(new QLibRootJob);
    ref_ptr<QLibSprite> s(new QLibSprite);
    s->SetFlags(JobFlags::Sprite | JobFlags::Draws);
    root->AddChild(s.Get(), 0);
    root->ProcessFrame();  // attaches it (the root has no target: the walk alone)
    s->SetSize(10, 10);
    s->SetPosition(20, 40, 0);
    // This update records the target and the area in the draw state. Removal later uses them to
    // mark (20, 40)-(30, 50) for redrawing.
    s->UpdateDrawState(nullptr, target.Get());
    // Close merely requests the removal, and the next frame carries it out. The test's own
    // reference keeps the sprite readable afterwards.
    s->Close();
    root->ProcessFrame();  // applies the removal
    EXPECT_EQ(target->GetMultiRects()->GetCount(), 1);
    EXPECT_EQ(target->GetMultiRects()->GetRects()[0].left, 20);
    EXPECT_EQ(s->GetDrawState()->target, nullptr);  // fresh again

    target->GetMultiRects()->Clear();
    ref_ptr<QLibSprite> hidden(new QLibSprite);
    hidden->SetFlags(JobFlags::Sprite | JobFlags::Draws);
    root->AddChild(hidden.Get(), 0);
    root->ProcessFrame();
    hidden->SetSize(10, 10);
    hidden->SetVisible(0);
    // The state knows its target here too, but the sprite was invisible and left nothing on it, so
    // its removal marks no area.
    hidden->UpdateDrawState(nullptr, target.Get());
    hidden->Close();
    root->ProcessFrame();
    EXPECT_EQ(target->GetMultiRects()->GetCount(), 0);
}
