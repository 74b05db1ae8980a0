#include "game/history_page_view.h"

AvgHistoryPageview::AvgHistoryPageview(IQScPlayer*, IQCDBNode* history, IQBg*) {
    m_zoomCounter.Start(0, ZoomIdle);
    m_history = ref_ptr<IQCDBNode>(history);
}

AvgHistoryPageview::~AvgHistoryPageview() { HistoryPageFrameCache::Clear(); }

void AvgHistoryPageview::Update() { AvgListControl::Update(); }

AvgListItemContainer* AvgHistoryPageview::GetContainer() { return m_items.Get(); }

int32_t AvgHistoryPageview::ZoomValue(int32_t a, int32_t, int32_t) { return a; }

uint8_t AvgHistoryPageview::FadeAlpha(int32_t) { return 255; }

ref_ptr<IQStream> AvgHistoryPageview::EncodeScreenPicture(IQBg*) { return {}; }

void AvgHistoryPageview::ZoomStep() {}

void AvgHistoryPageview::StartFade() {}

void AvgHistoryPageview::ShowZoomed(const RECT&, uint8_t) {}
