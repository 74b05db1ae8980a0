// QLibInputStop: keeps the game's sprites from the pointer and the keys while something
// outside the job tree holds them, such as a modal dialog drawn over the game or the menu
// bar with a lit title or an open menu. Attached to the root job above every game sprite
// (kPriority), it asks its condition once per frame; while the condition holds, a blank
// UI sprite with the modal barrier and the mouse block stands as its child, so the input
// pass hovers and focuses nothing below it and drops the focus held there (the root job
// keeps that focus and gives it back when the condition ends). The sprite is
// added and removed within the job's own processing, so it counts from the very frame the
// condition changes.
//
// Main thread only.
#pragma once
#include <functional>

#include "core/job.h"
#include "core/ref_ptr.h"
#include "sprite/ui_sprite.h"

class QLibInputStop : public QLibJob {
public:
    // Above every sprite of the game (its windows and questions use up to 100000).
    static constexpr int32_t kPriority = 0x7FFFFFFF;

    explicit QLibInputStop(std::function<bool()> stopped);
    ~QLibInputStop() override;

    void Update() override;
    void OnEnd() override;

    // Whether the barrier stands (since the last Update).
    bool IsStopping() const { return m_barrier != nullptr; }

private:
    std::function<bool()> m_stopped;
    ref_ptr<QLibUISprite> m_barrier;
};
