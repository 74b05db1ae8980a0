// Requests: named handlers that the outermost run performs while it waits.
#include "core/diagnostics.h"
#include "scenario/scenario_player.h"

// There is one slot: a later post replaces a request still waiting there. A post made while
// requests are off, or for a disabled name, is dropped and not kept for later. An unregistered
// name is accepted and ends in the error branch of DispatchRequest.
void QLibScenario::PostRequest(const char* name, const char* param) {
    if (!m_requestsEnabled || !name || IsRequestDisabled(name)) return;
    m_pendingRequest = name;
    m_pendingParam = param ? param : "";
}

HRESULT QLibScenario::EnableRequests(bool enable) {
    m_requestsEnabled = enable;
    return QLIB_S_OK;
}

// The flag lives in the registered entry, so the name must be registered first, and
// RegisterRequest replaces the flag along with the handler.
HRESULT QLibScenario::SetRequestDisabled(const char* name, bool disabled) {
    auto it = m_requests.find(name ? name : "");
    if (it == m_requests.end()) return QLIB_E_FAIL;
    it->second.disabled = disabled;
    return QLIB_S_OK;
}

bool QLibScenario::IsRequestDisabled(const char* name) {
    auto it = m_requests.find(name ? name : "");
    return it != m_requests.end() && it->second.disabled;
}

bool QLibScenario::AreRequestsEnabled() { return m_requestsEnabled; }

// Gives null while a handler runs, which keeps DispatchRequest from nesting. The pointer is into
// m_pendingRequest and holds until the next post or clear.
const char* QLibScenario::GetPendingRequest() {
    if (m_pendingRequest.empty() || !m_runningRequest.empty()) return nullptr;
    return m_pendingRequest.c_str();
}

HRESULT QLibScenario::ClearPendingRequest() {
    m_pendingRequest.clear();
    m_pendingParam.clear();
    return QLIB_S_OK;
}

QLIB_SC_SEQ_RESULT QLibScenario::DispatchRequest() {
    if (m_runDepth != 1 || !GetPendingRequest()) return QLIB_SC_SEQ_CONTINUE;
    m_runningRequest = m_pendingRequest;
    m_runningParam = m_pendingParam;
    // Emptied before the handler is invoked, so that a request the handler posts stays in the slot
    // for a later dispatch.
    ClearPendingRequest();
    QLIB_SC_SEQ_RESULT result = QLIB_SC_SEQ_ERROR;
    auto it = m_requests.find(m_runningRequest);
    if (it != m_requests.end() && it->second.handler) {
        // The handler may replace its own registration while it runs.
        ref_ptr<QLibScRequestHandler> handler = it->second.handler;
        std::string name = m_runningRequest, param = m_runningParam;
        result = handler->Invoke(name.c_str(), param.c_str(), this);
    } else if (m_unservedRequests.insert(m_runningRequest).second) {
        // A name nobody serves (misspelled, or its screen missing) is said once.
        QLibErrorChannel().Printf("リクエストを処理できません(%s)", m_runningRequest.c_str());
    }
    m_runningRequest.clear();
    m_runningParam.clear();
    return result;
}

bool QLibScenario::IsRequestRunning() { return !m_runningRequest.empty(); }

// A null handler removes the name. Otherwise a fresh entry overwrites the one under that name.
void QLibScenario::RegisterRequest(const char* name, QLibScRequestHandler* handler) {
    std::string key = name ? name : "";
    if (!handler) {
        m_requests.erase(key);
        return;
    }
    RequestEntry entry;
    entry.handler.Reset(handler);
    m_requests[key] = std::move(entry);
}
