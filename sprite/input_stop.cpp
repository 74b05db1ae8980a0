/*
 * Polls a condition on every Update and acts only when it changes: a modal sprite is raised or
 * taken down, and m_barrier itself is the record of the current state.
 */
#include "sprite/input_stop.h"

#include "sprite/root_job.h"

QLibInputStop::QLibInputStop(std::function<bool()> stopped) : m_stopped(std::move(stopped)) {}

QLibInputStop::~QLibInputStop() = default;

void QLibInputStop::Update() {
    QLibJob::Update();
    const bool stop = m_stopped && m_stopped();
    // With a root of another type the cast gives null; the barrier still goes up, without the
    // notice.
    auto* root = dynamic_cast<QLibRootJob*>(GetRoot());
    if (stop && !m_barrier) {
        m_barrier.Reset(new QLibUISprite);
        m_barrier->SetFlags(m_barrier->GetFlags() | JobFlags::Modal | JobFlags::MouseBlock);
        AddChild(m_barrier.Get(), 0);
        if (root) root->SetInputStop(m_barrier.Get());
    } else if (!stop && m_barrier) {
        // The sprite that had the focus when the stop began has it again.
        if (root) root->SetInputStop(nullptr);
        m_barrier->Close();
        m_barrier.Release();
    }
}

void QLibInputStop::OnEnd() {
    m_barrier.Release();
    QLibJob::OnEnd();
}
