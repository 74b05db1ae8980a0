// 4 x 4 single-precision matrices of the sprites: stored row by row, points are row
// vectors (p' = p x M) with the translation in the fourth row, and in A x B, A acts
// first. QLibSpriteMatrix turns scale, shear, rotation and perspective parameters into
// one matrix about a sprite's pivot and hands it to the sprite as its transform.
#pragma once
#include <cstdint>
#include <string>

#include "core/object.h"
#include "core/result.h"

class QLibSprite;

// out = a x b; the product is formed in a temporary, so out may be a or b.
void MulMatrix(float* out, const float* a, const float* b);
// out = p x m divided by the fourth coordinate. w = 0 gives non-finite results; use
// IsFinitePoint before converting them to integers.
void TransformPoint(float* out, const float* m, const float* p);
void SetIdentityMatrix(float* m);
bool IsIdentityMatrix(const float* m);
// Translation by (dx, dy, dz).
void SetTranslationMatrix(float* m, float dx, float dy, float dz);
// E_INVALIDARG (out untouched) when the planes are closer than 0.01 or sin(fovY / 2)
// is below 0.01 in magnitude.
HRESULT PerspectiveMatrix(float* out, float fovY, float xScale, float zNear, float zFar);
HRESULT OrthoMatrix(float* out, float width, float height, float zNear, float zFar);
// Crout LU with implicit partial pivoting; never fails (a singular matrix gives huge
// or non-finite entries). Returns out.
float* InvertMatrixLU(float* out, const float* m);
bool IsFinitePoint(const float* p);

constexpr HRESULT QLIB_E_INVALIDARG = static_cast<HRESULT>(0x80070057);

class QLibSpriteMatrix : public QLibObject {
public:
    // Perspective modes.
    enum : int32_t { kPerspectiveNone = 0, kPerspectiveFixed = 1, kPerspectiveScreen = 2 };

    QLibSpriteMatrix();
    QLibSpriteMatrix(const QLibSpriteMatrix&) = default;
    QLibSpriteMatrix& operator=(const QLibSpriteMatrix&) = default;
    ~QLibSpriteMatrix() override = default;

    void SetScale(float x, float y);
    void SetPostScale(float x, float y);
    // Angles in radians; rotates about z, then x, then y.
    void SetRotation(float z, float x, float y);
    // order: up to three of the letters x, y, z, applied in that order with a1..a3.
    void SetRotationOrder(const char* order, float a1, float a2, float a3);
    void SetShear(float x, float y);
    // Mode 2 needs a non-zero width and height (reported on the error channel
    // otherwise; the mode is set anyway). The sizes take no further part.
    void perspective(int32_t mode, int32_t width, int32_t height);
    // Builds the matrix and sets it as the sprite's transform.
    void Build(QLibSprite* sprite);
    // The matrix of the last Build (the identity before).
    const float* GetMatrix() const { return m_matrix; }
    // Builds without a sprite: pivot p (null: none) and, for mode 2, the sprite
    // position q and screen size.
    void BuildMatrix(float* out, const float* pivot, const float* position, int32_t screenWidth,
                     int32_t screenHeight) const;

    float angle1 = 0, angle2 = 0, angle3 = 0;
    float scaleX = 1, scaleY = 1;
    float postScaleX = 1, postScaleY = 1;
    float shearX = 0, shearY = 0;
    int32_t perspectiveMode = 0;
    std::string axisOrder;

private:
    float m_matrix[16];
};
