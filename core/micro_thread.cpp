#include "core/micro_thread.h"

#include <exception>
#include <typeinfo>

#include "core/diagnostics.h"
#include "platform/fiber.h"

QLibMicroThread::QLibMicroThread(uint32_t stackSize) { Reset(nullptr, stackSize); }

QLibMicroThread::~QLibMicroThread() {
    // Destroying the micro-thread from inside its own body would free the stack the
    // body runs on; the job tree never does it (it refuses to replace a running one).
    if (IsCurrent()) QLibFatalError("%s", "QLibMicroThread:実行中のマイクロスレッドは破棄できません");
    StopBody();
    DeleteFiber();
}

bool QLibMicroThread::IsCurrent() const { return m_fiber && platform::CurrentFiber() == m_fiber; }

void QLibMicroThread::DeleteFiber() {
    if (m_fiber && !IsCurrent()) {
        platform::DeleteFiber(m_fiber);
        m_fiber = nullptr;
    }
}

void QLibMicroThread::StopBody() {
    if (m_finished) return;
    m_quitRequested = true;
    if (!m_suspended) {
        // Called from inside the body: unwind it to the fiber's entry.
        m_quitRequested = false;
        throw QLibMicroThreadQuitException();
    }
    Resume();  // the pending yield sees the request and throws inside the fiber
    DeleteFiber();
}

HRESULT QLibMicroThread::Reset(IQFunctionContainer* container, uint32_t stackSize) {
    StopBody();
    m_stackSize = stackSize;
    m_container.Reset(container);
    platform::MainFiber();  // the thread's own stack becomes the main fiber once
    return QLIB_S_OK;
}

void QLibMicroThread::Stop() { StopBody(); }

bool QLibMicroThread::Resume() {
    if (IsCurrent()) return true;  // the body cannot resume itself
    if (!m_fiber) {
        m_fiber = platform::CreateFiber(m_stackSize, &QLibMicroThread::FiberEntry, this);
        if (!m_fiber) {
            QLibErrorChannel().Printf("QLibMicroThread:スタックを確保できません (%u)", m_stackSize);
            m_finished = true;
            return false;
        }
    }
    m_resumer = platform::CurrentFiber();
    m_suspended = false;
    platform::SwitchToFiber(m_fiber);
    m_suspended = true;
    if (m_finished) DeleteFiber();
    if (m_rethrow) {
        std::exception_ptr e = m_rethrow;
        m_rethrow = nullptr;
        std::rethrow_exception(e);
    }
    return !m_finished;
}

void QLibMicroThread::Yield() {
    if (!IsCurrent()) {
        QLibFatalError("%s", "JOB中から_halt()は呼べません");
    }
    if (m_quitRequested) {
        m_quitRequested = false;
        throw QLibMicroThreadQuitException();
    }
    m_suspended = true;
    platform::SwitchToFiber(m_resumer);
    if (m_quitRequested) {
        m_quitRequested = false;
        throw QLibMicroThreadQuitException();
    }
}

void QLibMicroThread::RunBody() {
    if (m_container)
        m_container->Invoke();
    else
        Main();
}

// No exception may unwind past the start of the fiber's context: the quit exception
// ends the body quietly, an application quit is handed to the resumer, and anything
// else is a fault of the body that ends the program through the fatal channel.
void QLibMicroThread::FiberEntry(void* argument) {
    auto* self = static_cast<QLibMicroThread*>(argument);
    self->m_finished = false;
    try {
        self->RunBody();
    } catch (const QLibMicroThreadQuitException&) {
    } catch (const QLibAppQuitException&) {
        self->m_rethrow = std::current_exception();
    } catch (const std::exception& e) {
        QLibFatalError("QLibMicroThread:処理されない例外です (%s)", e.what());
    } catch (...) {
        QLibFatalError("%s", "QLibMicroThread:処理されない例外です");
    }
    self->m_quitRequested = false;
    self->m_finished = true;
    platform::SwitchToFiber(self->m_resumer, /*exiting=*/true);
}
