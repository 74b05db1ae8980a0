#include "game/screens/save_sprites.h"

AvgSaveTitleSprite::AvgSaveTitleSprite(bool) {}
AvgSaveTitleSprite::~AvgSaveTitleSprite() = default;
void AvgSaveTitleSprite::OnStart() {}
void AvgSaveTitleSprite::Update() {}
float AvgSaveTitleSprite::ScaleAt(int32_t) { return 1.0f; }
uint8_t AvgSaveTitleSprite::AlphaAt(int32_t) { return 255; }

AvgSaveThumbSprite::AvgSaveThumbSprite(bool zoomEnabled) : m_zoomEnabled(zoomEnabled) {}
AvgSaveThumbSprite::~AvgSaveThumbSprite() = default;
void AvgSaveThumbSprite::Update() {}
void AvgSaveThumbSprite::SetThumbSize(int32_t, int32_t) {}
void AvgSaveThumbSprite::SetThumbnail(IQBg*, int32_t) {}
uint8_t AvgSaveThumbSprite::FadeInAlpha(int32_t) { return 255; }
uint8_t AvgSaveThumbSprite::FadeOutAlpha(int32_t) { return 0; }
void AvgSaveThumbSprite::LayoutZoomView() {}

AvgSavePreviewThumb::AvgSavePreviewThumb(IQBg*, int32_t) {}
AvgSavePreviewThumb::AvgSavePreviewThumb(IQBg*) {}
AvgSavePreviewThumb::AvgSavePreviewThumb() = default;
AvgSavePreviewThumb::~AvgSavePreviewThumb() = default;

AvgSaveSortButton::AvgSaveSortButton(const std::string& kindName, const std::string& reversePartName, bool normalOrder)
    : m_kindName(kindName), m_reversePartName(reversePartName), m_normalOrder(normalOrder) {}
AvgSaveSortButton::~AvgSaveSortButton() = default;
void AvgSaveSortButton::SetNormalOrder(bool normal) { m_normalOrder = normal; }
int32_t AvgSaveSortButton::GetSortCode() const { return 0; }
void AvgSaveSortButton::OnRelease(bool cancelled, bool byMouse) { AVGPtButton::OnRelease(cancelled, byMouse); }

FoldenameWin::FoldenameWin(int32_t) {}
FoldenameWin::~FoldenameWin() = default;
