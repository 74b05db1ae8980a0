// QLibSpriteBg: the sprite that shows a picture, or a rectangle of one: the whole
// picture, one frame of a strip that the picture's information describes
// ("PgxInfo/width|height|num"), or a named layer ("LayerInfo/<name>/<index>" with an
// integer array "rect"). It draws with its alpha and a blend mode, plainly, stretched
// to its size, or onto its transformed quad. Picture, rectangle and blend mode are
// latched at UpdateDrawState, so changes made during a frame reach the screen with
// the sprite's next state.
//
// Rectangles from picture information are clamped to the picture, and reading the
// information never adds items to it (a cached picture is shared).
#pragma once
#include <cstdint>

#include "core/guid.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "sprite/sprite.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"

// A picture source whose Update the picture sprite calls once per frame before it
// computes its state (for instance to redraw the sprite's picture).
class IQImage : public IUnknown {
public:
    virtual HRESULT Update() = 0;
};

class QLibSpriteBg : public QLibSprite {
public:
    static constexpr GUID CLSID = MakeGUID("{9c5d811e-9f7c-409d-9ed8-a71d0de83490}");

    QLibSpriteBg();
    ~QLibSpriteBg() override;

    void Draw(IQBg* target, const SpriteDrawState* state, const RECT* dirtyRect) override;
    bool UpdateDrawState(const SpriteDrawState* parentState, IQDrawTarget* target) override;

    // Sets the picture, then selects the layer / rectangle / frame 0.
    virtual HRESULT SetBgLayer(IQBg* picture, const char* layerName, int32_t index);
    virtual HRESULT SetBgRect(IQBg* picture, const RECT* rect);
    virtual HRESULT SetBg(IQBg* picture);
    // E_FAIL without a picture; else the picture (reference added) and the rectangle.
    virtual HRESULT GetBg(IQBg** picture, RECT* rect);
    // The layer's "rect" (clamped to the picture), or an empty rectangle without it.
    virtual HRESULT SetLayer(const char* layerName, int32_t index);
    // null: the whole picture. The sprite's size follows. E_FAIL without a picture.
    virtual HRESULT SetSrcRect(const RECT* rect);
    // Frame of a strip (clamped to the last); the whole picture without a strip.
    virtual HRESULT SetFrame(int32_t frame);
    virtual HRESULT GetSrcRect(RECT* rect);
    virtual HRESULT SetImage(IQImage* image);
    virtual IQImage* GetImage();
    // Blend mode of the picture's blits (BgBltMode).
    virtual HRESULT SetBlendMode(uint32_t mode);
    virtual uint32_t GetBlendMode();
    virtual HRESULT SetHitFlag(uint8_t flag);
    virtual uint8_t GetHitFlag();

private:
    bool SetPicture(IQBg* picture);
    IQCDBNode* ReadInfo();

    ref_ptr<IQImage> m_image;
    ref_ptr<IQBg> m_drawnBg;
    RECT m_drawnRect{};
    uint32_t m_drawnMode = 0;
    ref_ptr<IQBg> m_bg;
    RECT m_srcRect{};
    uint32_t m_blendMode = 0;
    uint8_t m_hitFlag = 0;
    ref_ptr<IQCDBNode> m_info;
    bool m_infoRead = false;
    // The frame size and count of the information, read at every SetFrame.
    QLibCDBPath m_frameWidth{"PgxInfo/width"};
    QLibCDBPath m_frameHeight{"PgxInfo/height"};
    QLibCDBPath m_frameCount{"PgxInfo/num"};
};
