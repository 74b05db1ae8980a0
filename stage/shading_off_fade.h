// SfShadingOffFade: the scene goes out of focus and the other scene comes through.
// When it gets both scenes it builds three increasingly blurred copies of a scene (mode
// 0: the old one, 1: the new one, 2: a chain from the blurred old scene to the blurred
// new one) and shows them one after another during the fade.
#pragma once
#include <cstdint>
#include <vector>

#include "stage/fade_common.h"

class SfShadingOffFade : public FaderPluginBase {
public:
    SfShadingOffFade(int32_t mode, bool flush) : m_mode(mode), m_flush(flush) {}

    void SetOldScene(uint32_t, IQBg*) override {}
    void SetNewScene(uint32_t total, IQBg* oldScene, IQBg* current) override;
    void Update(uint32_t total, uint32_t elapsed, IQBg* current) override;
    void End() override;
    void Draw(IQBg* dest, const RECT* clip, IQBg* current) override;

    // A buffer of (w + 11) x (h + 11): the picture at (5, 5) inside a 5/6-pixel margin.
    static void FillMargins(IQBg* buffer);
    // Every interior pixel of dest becomes the 11x11 mean of src ((sum * 541) >> 16 per
    // channel); the margin of dest stays.
    static void BoxBlur(IQBg* dest, IQBg* src);

    uint32_t GetStage() const { return m_stage; }
    uint32_t GetStageAlpha() const { return m_stageAlpha; }
    int32_t GetAlpha() const { return m_alpha; }
    const std::vector<ref_ptr<IQBg>>& GetBuffers() const { return m_buffers; }

private:
    void BuildBuffers(IQBg* src);
    void BuildMixedBuffers(IQBg* current, IQBg* old);
    IQBg* Buffer(uint32_t i) const { return i < m_buffers.size() ? m_buffers[i].Get() : nullptr; }

    int32_t m_mode;
    [[maybe_unused]] bool m_flush;  // kept as the fade type gives it; nothing depends on it
    std::vector<ref_ptr<IQBg>> m_buffers;
    uint32_t m_stage = 0;
    uint32_t m_stageAlpha = 0;
    int32_t m_alpha = 0;
};
