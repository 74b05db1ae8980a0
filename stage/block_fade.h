// SfBlockFade: the old scene is cut into square blocks that, each at its own moment,
// drift away, spin and fade out, uncovering the new scene. The blocks start in a wave
// across the screen ("up", "down", "left", "right" or all at once) with a little jitter.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "image/quad_batch.h"
#include "stage/fade_common.h"

class SfBlockFade : public FaderPluginBase {
public:
    struct Block {
        POINT source[4];  // top-left, top-right, bottom-left, bottom-right in the old scene
        int32_t start = 0, duration = 0;
        float driftSin = 0.0f, driftCos = 0.0f;  // of the drift's direction, drawn once
        int32_t driftDistance = 0;
        float spinAngle = 0.0f;
        POINT corners[4] = {};
        uint8_t opacity = 255;
    };

    // dir: "up", "down", "left" or "right" in any case; anything else means no direction.
    SfBlockFade(int32_t size, int32_t move, int32_t drift, float timeRatio, bool rotate, const char* dir,
                uint32_t seed = 1);

    void SetNewScene(uint32_t total, IQBg* oldScene, IQBg* current) override;
    void Update(uint32_t total, uint32_t elapsed, IQBg* current) override;
    void Draw(IQBg* dest, const RECT* clip, IQBg* current) override;

    const std::vector<Block>& GetBlocks() const { return m_blocks; }
    int32_t GetDirection() const { return m_direction; }
    float GetTimeRatio() const { return m_timeRatio; }
    int32_t GetSpread() const { return m_spread; }

private:
    int32_t Random();
    // Puts the new scene into the band but under the blocks copied in place:
    // m_bandBlocks[first .. last) are the band's blocks.
    void CopyNewSceneAround(IQBg* dest, IQBg* current, const RECT& area, const RECT& band, uint32_t first,
                            uint32_t last);

    int32_t m_size, m_move, m_float;
    float m_timeRatio;
    bool m_rotate;
    int32_t m_direction = 0;
    int32_t m_spread = 0;
    int32_t m_columns = 0, m_rows = 0;
    uint32_t m_seed;
    std::vector<Block> m_blocks;
    // Per block: 1 when its corners and opacity are those of a block that has not
    // started, 2 of one that is over (placed by an earlier Update), else 0.
    std::vector<uint8_t> m_settled;
    // The blocks of each band of the frame being drawn: band k's are
    // m_bandBlocks[m_bandStart[k] .. m_bandStart[k + 1]).
    std::vector<uint32_t> m_bandStart, m_bandBlocks;
    // Per block, for the frame: 1 when it is copied in place (CopiesInPlace).
    std::vector<uint8_t> m_inPlace;
    // Each block's first and last band (first > last: drawn in none), for the frame.
    std::vector<std::pair<int32_t, int32_t>> m_blockBands;
    // The turned blocks that can go to it are drawn through a batch.
    QuadMixBatch m_batch;
};
