#include "sprite/stx_sprite.h"

#include <cstdlib>

#include "sprite/sprite_factories.h"

namespace {

uint32_t DefaultRandom() { return uint32_t(std::rand()); }

// True unless this stand holds the only reference: the picture may be the image
// manager's cached one (or anyone else's), which a tint must not change.
bool Shared(IQBg* picture) {
    auto* counted = dynamic_cast<QLibUnknown<IQBg>*>(picture);
    return !counted || counted->GetRefCount() > 1;
}

// Replaces picture by a copy of it when it is shared.
void MakeOwn(ref_ptr<IQBg>* picture) {
    if (!Shared(picture->Get())) return;
    int32_t w = 0, h = 0;
    (*picture)->GetSize(&w, &h);
    ref_ptr<IQBg> copy = CreateBg(w, h, (*picture)->HasAlpha(), false);
    if (copy && QLibSucceeded(copy->CopyFrom(picture->Get()))) *picture = copy;
}

}  // namespace

QLibStxSprite::QLibStxSprite() : m_random(DefaultRandom) {}

QLibStxSprite::~QLibStxSprite() {
    m_file.Release();
    m_eye.Release();
    m_body.Release();
}

void QLibStxSprite::SetRandom(std::function<uint32_t()> random) {
    m_random = random ? std::move(random) : DefaultRandom;
}

HRESULT QLibStxSprite::SetFile(QLibStxFile* file) {
    if (!file || !file->info) return QLIB_E_FAIL;
    m_file.Reset(file);
    const RECT& r = file->GetRect();
    SetPosition(r.left, r.top, 0);
    SetSize(r.right - r.left, r.bottom - r.top);
    return QLIB_S_OK;
}

HRESULT QLibStxSprite::SetStand(const char* cloth, int32_t face, int32_t, uint32_t tint) {
    if (m_file) m_file->GetData(cloth, face, &m_standData, false);
    if (tint != 0 && m_standData.base) {
        int32_t w = 0, h = 0;
        m_standData.base->GetSize(&w, &h);
        ref_ptr<IQBg> colour = CreateBg(w, h, true, false);
        if (colour) {
            colour->FillRect(tint >> 8, 255, nullptr, nullptr, 0);
            const uint8_t opacity = uint8_t(tint & 0xFF);
            // Never tint a picture that someone else may hold (the image manager's
            // cache shares it): draw onto a copy unless this stand made it itself.
            MakeOwn(&m_standData.base);
            if (!Shared(m_standData.base.Get()))
                m_standData.base->Blt(colour.Get(), 0, 0, opacity, nullptr, nullptr, nullptr, BgBltMode::Overlay);
            for (StxLayer& layer : m_standData.layers) {
                if (!layer.picture) continue;
                MakeOwn(&layer.picture);
                if (!Shared(layer.picture.Get()))
                    layer.picture->Blt(colour.Get(), 0, 0, opacity, nullptr, nullptr, nullptr, BgBltMode::Overlay);
            }
        }
    }
    // A new body replaces the old one.
    if (m_body) m_body->Close();
    m_body = CreateSpriteBg();
    if (m_body) {
        m_body->SetBg(m_standData.base.Get());
        m_body->SetPosition(m_standData.baseRect.left, m_standData.baseRect.top, 0);
        AddChild(m_body.Get(), 0);
    }
    m_blinkClock.Start(0, 0);
    if (m_standData.option == "eye") {
        m_blinkFrames.clear();
        const auto r = [this]() { return int32_t(m_random() & 0x7FFFFFFF); };
        m_blinkFrames = {{0, 2000 + r() % 3000}, {1, 50}, {2, 120}, {0, 5000 + r() % 2000}, {2, 120}, {1, 50}, {2, 120},
                         {0, 2000 + r() % 2000}, {1, 50}, {2, 120}, {0, 4000 + r() % 2000}, {1, 50},  {2, 120}};
        m_blinkFrames.push_back({0, 0});
        m_blinkCycle = 0;
        for (const BlinkFrame& f : m_blinkFrames) m_blinkCycle += f.duration;
    } else {
        // Another face does not blink: a timeline left from an earlier stand would.
        m_blinkFrames.clear();
        m_blinkCycle = 0;
    }
    return QLIB_S_OK;
}

void QLibStxSprite::Update() {
    const size_t n = m_standData.layers.size();
    if (n < 2) {
        if (m_eye) {
            m_eye->Close();
            m_eye.Release();
        }
        return;
    }
    if (!m_eye) {
        m_eye = CreateSpriteBg();
        if (!m_eye) return;
        AddChild(m_eye.Get(), 1);
    }
    int32_t frame = 0;
    if (!m_blinkFrames.empty() && m_blinkCycle > 0) {
        int32_t t = m_blinkClock.GetTime() % m_blinkCycle;
        if (t < 0) t += m_blinkCycle;
        for (const BlinkFrame& f : m_blinkFrames) {
            frame = f.frame;
            if (f.duration > t || f.duration == 0) break;
            t -= f.duration;
        }
    }
    const StxLayer& layer = m_standData.layers[size_t(frame) % n];
    m_eye->SetBg(layer.picture.Get());
    m_eye->SetPosition(layer.rect.left, layer.rect.top, 0);
}
