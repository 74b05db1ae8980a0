// The distortion effect ("yugami"): the screen beneath wobbles as if seen through
// water. A grid of points lies over the screen; every inner point circles around its
// place on a circle whose radius pulses, and the picture is redrawn cell by cell from
// the regular grid onto the moving one. The border points keep their outer coordinate,
// so the picture's edges never tear.
//
//   Effect_Yugami         the effect job: makes the distortion sprite under the root
//                         job and fades its strength in and out
//   QLibEffectDistortion  the distortion sprite, a sprite effector with the plug-in
//   DistortionPlugin      moves the grid and draws the cells; the strength is the
//                         effector's alpha (the undistorted picture is laid over the
//                         distorted one at 255 - alpha)
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "sprite/sprite_effector.h"
#include "stage/sc_effect.h"

struct DistortionPoint {
    uint8_t fixX = 0;  // first or last column: x never moves
    uint8_t fixY = 0;  // first or last row: y never moves
    int32_t baseX = 0;
    int32_t baseY = 0;
    float radius = 0.0f;
    float pulseSpeed = 0.0f;    // radians per ms of the radius pulse
    float phase = 0.0f;         // start angle, radians
    float angularSpeed = 0.0f;  // radians per ms along the circle
    int32_t x = 0;
    int32_t y = 0;
};

class QLibEffectDistortion : public QLibSpriteEffector {
public:
    // Cells smaller than this are drawn at this size (a finer grid costs a quad per
    // cell every frame and adds nothing visible).
    static constexpr int32_t kMinCell = 8;

    class DistortionPlugin : public QLibUnknown<IQEffectorPlugin> {
    public:
        DistortionPlugin(int32_t cellWidth, int32_t cellHeight, float radiusRate, float speedRate, uint32_t seed = 1);

        uint32_t GetCaps() override { return 0x1001; }
        void Attach(QLibSpriteEffector* effector) override;
        void Detach() override;
        bool Update(IQBg* parentPicture) override;
        void BeginDraw(IQBg*, IQBg*) override {}
        void Draw(IQBg* destination, const RECT* clip, IQBg* source) override;

        // The grid, built at the first update: columns x rows points, row by row.
        const std::vector<DistortionPoint>& GetPoints() const { return m_points; }
        int32_t GetColumns() const { return m_columns; }
        int32_t GetRows() const { return m_rows; }
        // Builds the grid for a picture of w x h (done by the first Update).
        void BuildGrid(int32_t w, int32_t h);
        // Moves the points to where they are t ms after the start.
        void MovePoints(int32_t t);

    private:
        int32_t m_cellWidth;
        int32_t m_cellHeight;
        int32_t m_columns = 0;
        int32_t m_rows = 0;
        float m_radiusRate;
        float m_speedRate;
        std::vector<DistortionPoint> m_points;
        QLibSpriteEffector* m_owner = nullptr;
        QLibTimeCounter m_clock;
        std::minstd_rand m_random;
    };

    QLibEffectDistortion(int32_t cellWidth, int32_t cellHeight, float radiusRate, float speedRate);
    ~QLibEffectDistortion() override;
    DistortionPlugin* GetDistortion() { return m_distortion.Get(); }

private:
    ref_ptr<DistortionPlugin> m_distortion;
};

class Effect_Yugami : public QLibScEffect {
public:
    enum : int32_t { kNew = 0, kFadeIn = 1, kFull = 2, kFadeOut = 3, kGone = 4 };
    static constexpr int32_t kSpritePriority = 10001;

    Effect_Yugami();
    void Setup(IQCDBNode* entry, IQCDBNode* page) override;
    void Update() override;
    void OnEnd() override;

    int32_t GetPhase() const { return m_timer.GetPhase(); }
    QLibEffectDistortion* GetSprite() { return m_sprite.Get(); }

private:
    QLibTimeCounter m_timer;
    int32_t m_lx = 200;
    int32_t m_ly = 200;
    int32_t m_radRate = 100;
    int32_t m_spdRate = 100;
    int32_t m_fadeInTime = 0;
    int32_t m_fadeOutTime = 0;
    ref_ptr<QLibEffectDistortion> m_sprite;
};
