#include "game/history_page_sprite.h"

AvgHistoryPageSprite::AvgHistoryPageSprite(int32_t index, IQCDBNode*, IQStream* stored, AvgUICallback callback,
                                           bool canResume, IQScPlayer* player)
    : AvgListParts(std::move(callback)), m_pageIndex(index), m_canResume(canResume), m_player(player) {
    m_stored = ref_ptr<IQStream>(stored);
}

AvgHistoryPageSprite::~AvgHistoryPageSprite() { JoinRealize(); }

void AvgHistoryPageSprite::Update() { AvgListParts::Update(); }

void AvgHistoryPageSprite::GetSize(int32_t* width, int32_t* height) { QLibSprite::GetSize(width, height); }

void AvgHistoryPageSprite::RequestRealize() { AvgListParts::RequestRealize(); }

bool AvgHistoryPageSprite::CanRealize() { return AvgListParts::CanRealize() && IsRealizeRequested(); }

void AvgHistoryPageSprite::RealizeContent() {}

void AvgHistoryPageSprite::OnRealized() {}

int32_t AvgHistoryPageSprite::GetContentRect(RECT* rect) { return rect ? 0 : static_cast<int32_t>(QLIB_E_FAIL); }

int32_t AvgHistoryPageSprite::CreateContentSprite(QLibSprite*) { return static_cast<int32_t>(QLIB_E_FAIL); }

HRESULT AvgHistoryPageSprite::DecodeThumbnail(ref_ptr<IQBg>*) { return QLIB_E_FAIL; }

std::string AvgHistoryPageSprite::PageKeyOf(IQCDBNode*) { return {}; }

std::string AvgHistoryPageSprite::PageTextOf(const char*, const char* text) { return text ? text : ""; }

FontDesc AvgHistoryPageSprite::PageFont() { return FontDesc(); }

IQScPlayer* AvgHistoryPageSprite::Player() { return m_player; }

ref_ptr<IQBg> AvgHistoryPageSprite::ConcealPicture() { return {}; }

ref_ptr<IQBg> AvgHistoryPageSprite::Concealed(IQBg* picture) { return ref_ptr<IQBg>(picture); }

void AvgHistoryPageSprite::ShowPicture(IQBg*) {}
