// SfPanelFade: the old scene, cut into at most 8 x 6 square panels, leaves panel by
// panel in one of eight fixed orders; each panel tilts by 30 degrees, grows to 1.2
// times its size and fades out, uncovering the new scene.
#pragma once
#include <cstdint>
#include <vector>

#include "stage/fade_common.h"

class SfPanelFade : public FaderPluginBase {
public:
    struct Panel {
        int32_t centreX = 0, centreY = 0;
        int32_t start = 0;
        uint8_t opacity = 255;
        bool started = false;
        POINT source[4] = {};
        POINT corners[4] = {};
    };

    explicit SfPanelFade(int32_t type) : m_type(type < 0 || type > 7 ? 0 : type) {}

    void SetOldScene(uint32_t total, IQBg* oldScene) override;
    void Update(uint32_t total, uint32_t elapsed, IQBg* current) override;
    void End() override {}
    void Draw(IQBg* dest, const RECT* clip, IQBg* current) override;

    int32_t GetSide() const { return m_side; }
    IQBg* GetGrid() const { return m_grid.Get(); }
    const std::vector<Panel>& GetPanels() const { return m_panels; }
    int32_t GetSpread() const { return m_spread; }

    // Rank of the panel at (row, column) in order table `type`.
    static uint8_t Rank(int32_t type, int32_t row, int32_t column);

private:
    int32_t m_type;
    int32_t m_side = 0;
    int32_t m_duration = 0, m_spread = 0;
    int32_t m_offsetX = 0, m_offsetY = 0;
    ref_ptr<IQBg> m_grid;
    std::vector<Panel> m_panels;
};
