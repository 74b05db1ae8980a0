/*
 * Tracks interface objects by id: creation and release calls update a state map and a live count
 * under one lock, and the destructor reports what is left. Messages go through a replaceable set
 * of functions, standard error at first. OnCreate and OnRelease report after unlocking, so an
 * output function that calls the tracker does not deadlock.
 */
#include "core/if_debug.h"

#include <cstdio>
#include <string>

namespace {

void StderrLine(const char* text) { std::fprintf(stderr, "%s\n", text); }
void StderrText(const char* text) { std::fputs(text, stderr); }
void StderrBox(const char* text, const char* caption) { std::fprintf(stderr, "[%s] %s\n", caption, text); }

const QLibIfDebugOutput kDefaultOutput{StderrLine, StderrText, StderrBox};
const QLibIfDebugOutput* g_output = &kDefaultOutput;

}  // namespace

// Keeps the pointer, not a copy: the output must outlive every tracker that reports through it.
void QLibSetIfDebugOutput(const QLibIfDebugOutput* output) { g_output = output ? output : &kDefaultOutput; }

HRESULT QLibIfDebug::OnCreate(uint32_t id) {
    bool twice;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // An unseen id starts at 0, so its first creation passes, as does creation after a
        // release.
        int32_t& state = m_state[id];
        twice = state == kCreated;
        state = kCreated;
        ++m_live;
    }
    if (twice) g_output->error("リソース取り扱い異常（生成時）");
    return QLIB_S_OK;
}

HRESULT QLibIfDebug::OnRelease(uint32_t id) {
    bool wrong;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        int32_t& state = m_state[id];
        wrong = state != kCreated;
        state = kReleased;
        --m_live;
    }
    if (wrong) g_output->error("リソース取り扱い異常（開放時）");
    return QLIB_S_OK;
}

HRESULT QLibIfDebug::SetBreakpoints(const uint32_t* ids) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop.clear();
    for (; ids && *ids; ++ids) m_stop[*ids] = 1;
    return QLIB_S_OK;
}

int32_t QLibIfDebug::GetLiveCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_live;
}

QLibIfDebug::~QLibIfDebug() {
    if (m_live <= 1) return;
    // The ids still alive, as a list to paste into a debugging session.
    std::string list;
    int written = 0;
    char buf[32];
    for (const auto& [id, state] : m_state) {
        if (state != kCreated) continue;
        if (written == 0) list += "DWORD breakpoint[]={\n";
        std::snprintf(buf, sizeof buf, "0x%08x,", id);
        list += buf;
        if (++written % 10 == 0) list += "\n";
    }
    if (written) {
        // The closing 0 ends the list the way SetBreakpoints expects.
        list += "0 };\n";
        g_output->debug(list.c_str());
    }
    // m_live counts calls, not ids: one id created twice adds 2 here but is listed once.
    std::snprintf(buf, sizeof buf, "InterfaceResource Left:( %d )", m_live);
    g_output->box(buf, "異常");
}
