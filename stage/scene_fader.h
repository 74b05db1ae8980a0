// QLibSceneFader: the display's scene fader. Prepare puts a sprite effector at priority
// 10000 under the root job; its plug-in (EfSceneFaderPlugin) shows the captured old
// scene while the stage changes underneath, then lets the fade plug-in given to Start
// mix the old scene with the new stage until the fade time has passed.
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "shell/display.h"
#include "shell/scene_fader.h"
#include "sprite/sprite_effector.h"

class EfSceneFaderPlugin : public QLibUnknown<IQEffectorPlugin> {
public:
    EfSceneFaderPlugin() = default;
    ~EfSceneFaderPlugin() override;

    // The previous fade plug-in goes without End.
    virtual void SetFader(IQFaderPlugin* fader, uint32_t ms);

    uint32_t GetCaps() override;
    void Attach(QLibSpriteEffector* effector) override;
    void Detach() override;
    bool Update(IQBg* parent) override;
    void BeginDraw(IQBg* layer, IQBg* parent) override;
    void Draw(IQBg* dest, const RECT* clip, IQBg* parent) override;

    IQFaderPlugin* GetFader() const { return m_fader.Get(); }
    IQBg* GetCaptured() const { return m_captured.Get(); }
    int32_t GetFrame() const { return m_frame; }
    uint32_t GetTotal() const { return m_total; }
    // The time of the fade the plug-in was last updated with (0 before the fade runs),
    // that is, how far the fade shown by the next draw has got.
    uint32_t GetElapsed() const { return m_elapsed; }
    // The clock the fade runs on from the fourth frame; a check may hold it (Pause) to
    // look at one moment of the fade.
    QLibTimeCounter& GetClock() { return m_clock; }

private:
    ref_ptr<IQFaderPlugin> m_fader;
    QLibSpriteEffector* m_effector = nullptr;
    IQBg* m_lastParent = nullptr;
    ref_ptr<IQBg> m_captured;
    QLibTimeCounter m_clock;
    uint32_t m_total = 0;
    uint32_t m_elapsed = 0;
    int32_t m_frame = 0;
    uint32_t m_drawsSinceAttach = 0;
};

class QLibSceneFader : public QLibUnknown<IQSceneFader> {
public:
    static constexpr GUID CLSID = CLSID_QLibSceneFader;

    QLibSceneFader() = default;
    explicit QLibSceneFader(IQDisplay* display) : m_display(display) {}
    ~QLibSceneFader() override;

    void Prepare() override;
    void Start(IQFaderPlugin* fader, uint32_t ms) override;
    void Stop() override;
    bool IsPrepared() override { return m_prepared; }
    bool IsFading() override;
    void SetDisplay(IQDisplay* display) override { m_display = display; }

    QLibSpriteEffector* GetEffector() const { return m_effector.Get(); }
    EfSceneFaderPlugin* GetPlugin() const { return m_plugin.Get(); }

private:
    bool m_prepared = false;
    IQDisplay* m_display = nullptr;
    ref_ptr<QLibSpriteEffector> m_effector;
    ref_ptr<EfSceneFaderPlugin> m_plugin;
};

// Adds the stage library's rows of the engine factory table (and those below it).
void QLibAddStageFactoryRows();
