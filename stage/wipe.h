// SfWipe: the new scene is revealed line by line (pixel rows or columns), each line
// fading in over its own span; the spans overlap into a soft front "width" lines wide.
// "sudare" reverses the order of the lines within bands (a slatted blind).
#pragma once
#include <cstdint>
#include <vector>

#include "stage/fade_common.h"

class SfWipe : public FaderPluginBase {
public:
    struct Strip {
        int32_t start = 0, end = 0;
        RECT source{};
        int32_t x = 0, y = 0;
        uint8_t startOpacity = 0, endOpacity = 255, opacity = 0;
        int32_t curX = 0, curY = 0;
    };

    // width: the front's softness in lines (less than 1 counts as 1).
    SfWipe(int32_t width, const char* dir, int32_t sudare);

    void SetNewScene(uint32_t total, IQBg* oldScene, IQBg* current) override;
    void Update(uint32_t total, uint32_t elapsed, IQBg* current) override;
    void Draw(IQBg* dest, const RECT* clip, IQBg* current) override;

    const std::vector<Strip>& GetStrips() const { return m_strips; }
    int32_t GetDirection() const { return m_direction; }
    // The line that takes the place of line x within n lines (blind bands).
    int32_t MapLine(int32_t x, int32_t n) const;

private:
    void FindLines(int32_t w, int32_t h);

    int32_t m_width;
    int32_t m_band;
    int32_t m_direction;
    std::vector<Strip> m_strips;
    // Set by SetNewScene when the strips from m_firstLine on are whole lines of one
    // kind (columns, or rows when m_lineRows), each taken from where it is drawn and
    // no line twice: Draw then draws neighbouring lines of equal opacity together.
    bool m_lines = false;
    bool m_lineRows = false;
    size_t m_firstLine = 0;
    int32_t m_lineCount = 0;
    std::vector<uint8_t> m_lineOpacity;
};
