// Micro-threads: a body that runs on a fiber of its own, gives the frame back by
// yielding and is resumed once per frame (by its job's Update). Stopping unwinds the
// body by an exception that only the fiber's entry catches. Everything runs on one
// thread; fibers only switch stacks.
#pragma once
#include <cstdint>
#include <exception>

#include "core/callback.h"
#include "core/exception.h"
#include "core/object.h"
#include "core/ref_ptr.h"

namespace platform {
struct Fiber;
}

// A held callable; Invoke runs it.
class IQFunctionContainer : public IUnknown {
public:
    virtual void Invoke() = 0;
};

// Holds an IQCallbackProc_v0 and invokes it.
class QLibFunctionContainer_v0 final : public QLibUnknown<IQFunctionContainer> {
public:
    explicit QLibFunctionContainer_v0(ref_ptr<IQCallbackProc_v0> proc) : m_proc(std::move(proc)) {}
    void Invoke() override {
        if (m_proc) m_proc->Invoke();
    }

private:
    ref_ptr<IQCallbackProc_v0> m_proc;
};

class QLibMicroThread : public QLibObject {
public:
    // Unwinds a body that is being stopped; only the fiber's entry catches it.
    class QLibMicroThreadQuitException : public QLibException {
    public:
        QLibMicroThreadQuitException() : QLibException(0) {}
    };

    explicit QLibMicroThread(uint32_t stackSize);
    ~QLibMicroThread() override;  // stops a running body, deletes the fiber
    QLibMicroThread(const QLibMicroThread&) = delete;
    QLibMicroThread& operator=(const QLibMicroThread&) = delete;

    // The body used when no container is set; empty here.
    virtual void Main() {}

    // Stops a running body, then keeps the container (or none) and the stack size for
    // the next body. Returns 0.
    HRESULT Reset(IQFunctionContainer* container, uint32_t stackSize);
    // Runs the body until it yields or returns; true while it has not finished. The
    // fiber is made on the first resume. A QLibAppQuitException thrown inside the body
    // ends the body and is thrown again here, on the resumer's stack.
    bool Resume();
    // Unwinds a running body (from inside it: at once).
    void Stop();
    // Called by the body: gives control back to whoever resumed it. Throws the quit
    // exception when the micro-thread is being stopped.
    void Yield();

    bool IsFinished() const { return m_finished; }
    bool IsSuspended() const { return m_suspended; }
    bool HasFiber() const { return m_fiber != nullptr; }
    uint32_t GetStackSize() const { return m_stackSize; }
    // True when the calling code runs on this micro-thread's fiber.
    bool IsCurrent() const;

private:
    static void FiberEntry(void* self);
    void RunBody();
    void StopBody();
    void DeleteFiber();

    ref_ptr<IQFunctionContainer> m_container;
    uint32_t m_stackSize = 0;
    bool m_suspended = false;
    bool m_finished = true;
    bool m_quitRequested = false;
    platform::Fiber* m_fiber = nullptr;
    platform::Fiber* m_resumer = nullptr;  // the fiber that the body gives control back to
    std::exception_ptr m_rethrow;          // an application quit that left the body
};
