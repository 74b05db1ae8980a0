// SfCrossFade: the cross fade, plain (the whole screen blends at one level) or through
// a grey-level rule (each pixel switches at its own moment, with a soft edge).
#pragma once
#include <cstdint>

#include "image/alpha_map.h"
#include "stage/fade_common.h"

class SfCrossFade : public FaderPluginBase {
public:
    explicit SfCrossFade(int32_t curve);
    // Rule form; a softness of 0 counts as 1 (a hard edge).
    SfCrossFade(IQAlphaMap* rule, uint8_t softness, bool invert, int32_t curve);
    // Rule form from the grey levels of a picture (the picture is not kept).
    SfCrossFade(IQBg* picture, uint8_t softness, bool invert, int32_t curve);

    uint32_t GetEffectorFlags() override { return 0xe001; }
    void SetOldScene(uint32_t total, IQBg* oldScene) override;
    void Update(uint32_t total, uint32_t elapsed, IQBg* current) override;
    void Draw(IQBg* dest, const RECT* clip, IQBg* current) override;
    virtual void DrawPlain(IQBg* dest, const RECT* clip, IQBg* current);
    virtual void DrawRule(IQBg* dest, const RECT* clip, IQBg* current);

    uint8_t GetLevel() const { return m_level; }
    const uint16_t* GetTable() const { return m_table; }
    IQAlphaMap* GetRule() const { return m_rule.Get(); }

    // The weight table for level L and softness r (r at least 1).
    static void BuildTable(uint16_t table[256], uint8_t level, uint8_t softness);

private:
    int32_t m_curve;
    uint8_t m_level = 0;
    ref_ptr<IQAlphaMap> m_sourceRule;
    ref_ptr<IQAlphaMap> m_rule;
    uint16_t m_table[256] = {};
    uint8_t m_softness = 1;
    bool m_invert = false;
};
