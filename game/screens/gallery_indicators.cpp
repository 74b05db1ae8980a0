#include "game/screens/gallery_indicators.h"

PercSprite::PercSprite() = default;
PercSprite::~PercSprite() = default;
void PercSprite::Update() { QLibSprite::Update(); }
void PercSprite::ShowValue(int32_t v) { m_shown = v; }
void PercSprite::SetVisible(uint8_t) {}
void PercSprite::SetAlpha(uint8_t) {}
void PercSprite::SetTarget(int32_t percentage) { m_target = percentage; }
void PercSprite::StartCount(int32_t durationMs) {
    m_duration = durationMs;
    m_counter.Start(0, 1);
}

PercCharIndicator::PercCharIndicator(int32_t) {}
PercCharIndicator::~PercCharIndicator() = default;
void PercCharIndicator::SetCharacter(int32_t) {}
void PercCharIndicator::SetLevel(int32_t) {}
int32_t PercCharIndicator::LevelFrame(int32_t) { return -1; }
