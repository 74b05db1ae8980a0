// QLibSpriteBox: a plain coloured rectangle. It fills its own rectangle, or its
// projected quadrilateral when transformed, with one colour at the sprite's opacity
// times the colour's alpha, in one blend mode of the picture fills. Colour and mode
// are latched at the state update, so a change reaches the screen with the next frame
// and marks the box dirty like a move does. Job flags 0x3. Main thread only.
#pragma once
#include <cstdint>

#include "core/guid.h"
#include "sprite/sprite.h"

class QLibSpriteBox : public QLibSprite {
public:
    static constexpr GUID CLSID = MakeGUID("{5bfebb9a-bb39-4e28-8c10-664025dbd011}");

    QLibSpriteBox();

    // The four colour bytes red, green, blue, alpha in memory order (opaque white:
    // 0xFFFFFFFF). Returns 0.
    HRESULT SetColor(uint32_t rgba);
    HRESULT GetColor(uint32_t* rgba);
    // Passed unchanged to the picture's fills.
    HRESULT SetBlendMode(int32_t mode);
    int32_t GetBlendMode() { return m_blendMode; }

    // The same colour from its parts.
    HRESULT SetColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

    bool UpdateDrawState(const SpriteDrawState* parentState, IQDrawTarget* target) override;
    void Draw(IQBg* target, const SpriteDrawState* state, const RECT* dirtyRect) override;

private:
    int32_t m_drawMode = 0;
    uint8_t m_drawColor[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    int32_t m_blendMode = 0;
    uint8_t m_color[4] = {0xFF, 0xFF, 0xFF, 0xFF};
};
