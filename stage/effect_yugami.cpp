/*
 * Draws a picture through a moving grid and fades that distortion in and out. Effect_Yugami owns
 * the timing: Setup creates the sprite, and Update sets its alpha from the phase of m_timer. The
 * sprite's plug-in builds the grid on the first Update that has a picture, moves the points by its
 * own clock, and in Draw maps each regular cell onto its displaced corners. The two clocks are
 * separate, so the wobble runs on evenly while the strength changes.
 */
#include "stage/effect_yugami.h"

#include <algorithm>
#include <cmath>

#include "image/bg.h"
#include "sprite/root_job.h"
#include "stage/ease.h"

using DistortionPlugin = QLibEffectDistortion::DistortionPlugin;

DistortionPlugin::DistortionPlugin(int32_t cellWidth, int32_t cellHeight, float radiusRate, float speedRate,
                                   uint32_t seed)
    : m_cellWidth(std::max(cellWidth, QLibEffectDistortion::kMinCell)),
      m_cellHeight(std::max(cellHeight, QLibEffectDistortion::kMinCell)),
      m_radiusRate(radiusRate),
      m_speedRate(speedRate),
      m_random(seed) {}

void DistortionPlugin::Attach(QLibSpriteEffector* effector) {
    m_owner = effector;
    if (m_owner) m_owner->SetEffectEnable(true);
    m_clock.Start(0, 0);
}

void DistortionPlugin::Detach() {
    if (m_owner) m_owner->SetEffectEnable(false);
}

// Rounds the cell count up and adds one point to close the last cell. A width of 850 with cells of
// 200 gives (849 + 200) / 200 + 1 = 6 columns at 0, 200, 400, 600, 800 and 850; the last is cut to
// the picture's edge.
void DistortionPlugin::BuildGrid(int32_t w, int32_t h) {
    m_points.clear();
    if (w <= 0 || h <= 0) return;
    m_columns = (w - 1 + m_cellWidth) / m_cellWidth + 1;
    m_rows = (h - 1 + m_cellHeight) / m_cellHeight + 1;
    m_points.reserve(size_t(m_columns) * size_t(m_rows));
    // Yields whole numbers from -50 to 49, so points turn in both directions and some may stand
    // still.
    auto draw = [this] { return float(int32_t(m_random() % 100) - 50); };
    for (int32_t j = 0; j < m_rows; ++j) {
        for (int32_t i = 0; i < m_columns; ++i) {
            DistortionPoint p;
            p.fixX = (i == 0 || i == m_columns - 1) ? 1 : 0;
            p.fixY = (j == 0 || j == m_rows - 1) ? 1 : 0;
            p.baseX = int32_t(std::min<int64_t>(int64_t(m_cellWidth) * i, w));
            p.baseY = int32_t(std::min<int64_t>(int64_t(m_cellHeight) * j, h));
            // The three draws happen in this order for each point, so one seed gives the same grid
            // each time. Reordering them changes the pattern.
            const float r1 = draw(), r2 = draw(), r3 = draw();
            p.phase = (r1 / 10.0f) * m_radiusRate;
            // At a rate of 1 the largest draw gives 0.00105 radians per ms, one turn in about 6
            // seconds. m_radiusRate scales this speed and the start angle; the radius itself comes
            // from the cell width in MovePoints.
            p.angularSpeed = (r2 * 0.00020943934f / 10.0f) * m_radiusRate;
            p.pulseSpeed = (r3 * 0.000020943935f / 10.0f) * m_speedRate;
            p.x = p.baseX;
            p.y = p.baseY;
            m_points.push_back(p);
        }
    }
}

// Positions follow from the time alone, not from the previous frame, so dropped frames do not
// alter the motion. The radius swings between 0 and about half a cell width: with cells of 200 it
// starts at 50 and can reach 100.
void DistortionPlugin::MovePoints(int32_t time) {
    const float t = float(time);
    const float quarter = float(m_cellWidth / 4);
    for (DistortionPoint& p : m_points) {
        p.radius = (float(std::sin(double(t * p.pulseSpeed))) + 1.0f) * quarter;
        const float angle = t * p.angularSpeed + p.phase;
        if (!p.fixX) p.x = int32_t(p.radius * float(std::sin(double(angle))) + float(p.baseX));
        if (!p.fixY) p.y = int32_t(p.radius * float(std::cos(double(angle))) + float(p.baseY));
    }
}

bool DistortionPlugin::Update(IQBg* parentPicture) {
    // While the grid is empty each Update tries again, so a picture that is missing or has no size
    // at first only delays the effect.
    if (m_points.empty() && parentPicture) {
        int32_t w = 0, h = 0;
        parentPicture->GetSize(&w, &h);
        BuildGrid(w, h);
    }
    MovePoints(m_clock.GetTime());
    return true;
}

void DistortionPlugin::Draw(IQBg* destination, const RECT* clip, IQBg* source) {
    if (!destination || !source) return;
    for (int32_t j = 0; j + 1 < m_rows; ++j) {
        for (int32_t i = 0; i + 1 < m_columns; ++i) {
            // The corners go top left, top right, bottom left, bottom right, in the same order for
            // source and destination. Neighbouring cells share their points, so the moved cells
            // still meet.
            const DistortionPoint* corner[4] = {
                &m_points[size_t(j) * m_columns + i], &m_points[size_t(j) * m_columns + i + 1],
                &m_points[size_t(j + 1) * m_columns + i], &m_points[size_t(j + 1) * m_columns + i + 1]};
            POINT src[4], dst[4];
            for (int k = 0; k < 4; ++k) {
                src[k] = POINT{corner[k]->baseX, corner[k]->baseY};
                dst[k] = POINT{corner[k]->x, corner[k]->y};
            }
            destination->BltQuad(source, src, dst, 255, clip, false, 0);
        }
    }
    const uint8_t alpha = m_owner ? m_owner->GetAlpha() : 255;
    // Strength is made by covering the distorted picture: at alpha 55 the plain one is laid over
    // it at 200, and at 255 this pass is left out.
    if (alpha != 255) destination->Blt(source, 0, 0, uint8_t(255 - alpha), nullptr, nullptr, clip, 0);
}

QLibEffectDistortion::QLibEffectDistortion(int32_t cellWidth, int32_t cellHeight, float radiusRate, float speedRate)
    : m_distortion(new DistortionPlugin(cellWidth, cellHeight, radiusRate, speedRate)) {
    SetPlugin(m_distortion.Get());
}

QLibEffectDistortion::~QLibEffectDistortion() = default;

Effect_Yugami::Effect_Yugami() { SetResident(); }

void Effect_Yugami::Setup(IQCDBNode* entry, IQCDBNode*) {
    if (!entry) {
        // Without a sprite there is nothing to fade out.
        if (m_timer.GetPhase() == kGone || !m_sprite)
            Close();
        else if (m_timer.GetPhase() != kFadeOut)
            m_timer.Start(0, kFadeOut);
        return;
    }
    m_lx = EffectParamInt(entry, "lx");
    m_ly = EffectParamInt(entry, "ly");
    m_radRate = EffectParamInt(entry, "rad_rate");
    m_spdRate = EffectParamInt(entry, "spd_rate");
    m_fadeInTime = EffectParamInt(entry, "fadein_time");
    m_fadeOutTime = EffectParamInt(entry, "fadeout_time");
    // Past this point things happen once. Later calls can still change the fade times, but cell
    // size and rates are used only when the sprite is made.
    if (m_timer.GetPhase() != kNew) return;
    // A cell of no size has no grid: the effect then shows nothing.
    if (m_lx > 0 && m_ly > 0) {
        m_sprite.Reset(new QLibEffectDistortion(m_lx, m_ly, float(m_radRate / 100.0), float(m_spdRate / 100.0)));
        if (QLibRootJob* root = QLibGetRootJob()) root->AddChild(m_sprite.Get(), kSpritePriority);
        // The sprite starts invisible, so it cannot show at full strength before the first Update
        // sets the fade.
        m_sprite->SetAlpha(0);
    }
    m_timer.Start(0, kFadeIn);
}

void Effect_Yugami::Update() {
    const int32_t t = m_timer.GetTime();
    // -1 means that the phase sets no strength and the sprite keeps its alpha.
    int32_t alpha = -1;
    switch (m_timer.GetPhase()) {
        case kFadeIn:
            alpha = Ease(0, m_fadeInTime, t, 0, 255);
            if (t > m_fadeInTime) m_timer.Start(0, kFull);
            break;
        case kFull: alpha = 255; break;
        case kFadeOut:
            alpha = Ease(0, m_fadeOutTime, t, 255, 0);
            if (t > m_fadeOutTime) {
                // Faded out: nothing is left to show, so the sprite and the job go
                // rather than drawing a full-screen grid at alpha 0 every frame.
                m_timer.Start(0, kGone);
                // m_sprite keeps its reference until OnEnd, so the SetAlpha call below still has
                // an object to work on.
                if (m_sprite) m_sprite->Close();
                Close();
            }
            break;
        case kGone: alpha = 0; break;
        default: break;
    }
    if (alpha >= 0 && m_sprite) m_sprite->SetAlpha(uint8_t(std::clamp(alpha, 0, 255)));
}

void Effect_Yugami::OnEnd() {
    // The sprite lives under the root job, not under this job: it goes with it.
    if (m_sprite) m_sprite->Close();
    m_sprite.Release();
}
