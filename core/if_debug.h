// IQIfDebug / QLibIfDebug: the interface-object leak tracker. Objects that take part
// report their creation and release by a 32-bit id; at destruction the tracker lists
// the ids still alive and says how many there are.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>

#include "core/guid.h"
#include "core/object.h"

class IQIfDebug : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{0e40fcaf-c5e0-491e-ada3-8169c3e0c735}");

    virtual HRESULT OnCreate(uint32_t id) = 0;
    virtual HRESULT OnRelease(uint32_t id) = 0;
    // Replaces the stop list with the ids of a zero-terminated list.
    virtual HRESULT SetBreakpoints(const uint32_t* ids) = 0;
};

// Where the tracker's messages go. The default writes all three to standard error;
// the diagnostics channels install the error channel, the debugger output and a
// message box.
struct QLibIfDebugOutput {
    void (*error)(const char* text);                     // program-wide error channel
    void (*debug)(const char* text);                     // debugger output
    void (*box)(const char* text, const char* caption);  // message box without owner, OK button
};
// Installs an output (nullptr restores the default). Install before the manager starts.
void QLibSetIfDebugOutput(const QLibIfDebugOutput* output);

class QLibIfDebug : public QLibUnknown<IQIfDebug> {
public:
    static constexpr GUID CLSID = MakeGUID("{0e40fcaf-c5e0-491e-ada3-8169c3e0c735}");

    QLibIfDebug() = default;
    ~QLibIfDebug() override;  // the leak report
    HRESULT OnCreate(uint32_t id) override;
    HRESULT OnRelease(uint32_t id) override;
    HRESULT SetBreakpoints(const uint32_t* ids) override;

    int32_t GetLiveCount() const;

    enum : int32_t { kCreated = 1, kReleased = 2 };

private:
    mutable std::mutex m_lock;
    int32_t m_live = 0;
    std::map<uint32_t, int32_t> m_state;  // id -> kCreated / kReleased
    std::map<uint32_t, int32_t> m_stop;   // ids to stop at (kept, not acted on)
};
