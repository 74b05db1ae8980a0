// SfBlockFade: the old scene is cut into square blocks that, each at its own moment,
// drift away, spin and fade out, uncovering the new scene. The blocks start in a wave
// across the screen ("up", "down", "left", "right" or all at once) with a little jitter.
#pragma once
#include <array>
#include <cstdint>
#include <string>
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
    // first .. last - 1 are the band's blocks.
    void CopyNewSceneAround(IQBg* dest, IQBg* current, const RECT& area, const RECT& band, const uint32_t* first,
                            const uint32_t* last);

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
    // Per block, its corners in the old scene as the quad blit takes them (a row up).
    std::vector<std::array<POINT, 4>> m_sourceCorners;
    // Per block, 1 when those corners lie inside an old scene of m_insideSize
    // (recounted when the size changes).
    std::vector<uint8_t> m_sourceInside;
    SIZE m_insideSize{-1, -1};
    // The blocks of each band of the frame being drawn, in drawing order (the lists
    // keep their room from frame to frame).
    std::vector<std::vector<uint32_t>> m_bandBlocks;
    // Per block drawn in the frame, how: copied in place (CopiesInPlace), through the
    // batch, or by BltQuad.
    enum : uint8_t { kInPlace, kBatched, kQuadBlit };
    std::vector<uint8_t> m_drawnBy;
    // The turned blocks that can go to it are drawn through a batch.
    QuadMixBatch m_batch;
};
