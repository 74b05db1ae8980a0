/*
 * Each way out of the list moves the holder's reference into a local under the lock and calls Drop
 * once the lock is free. Add goes through Remove first, so a holder listed again is dropped and
 * then becomes the newest. The destructor empties what is left.
 */
#include "core/instance_mng.h"

#include <algorithm>

QLibInstanceMng::~QLibInstanceMng() { ReleaseAll(); }

HRESULT QLibInstanceMng::Add(IQInstance* holder) {
    if (!holder) return QLIB_S_OK;
    ref_ptr<IQInstance> p(holder);  // taken first: the list's reference may be the holder's only one
    Remove(holder);
    std::lock_guard<std::mutex> lock(m_lock);
    m_list.push_back(std::move(p));
    return QLIB_S_OK;
}

HRESULT QLibInstanceMng::Remove(IQInstance* holder) {
    ref_ptr<IQInstance> found;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it =
            std::find_if(m_list.begin(), m_list.end(), [&](const ref_ptr<IQInstance>& p) { return p.Get() == holder; });
        if (it == m_list.end()) return QLIB_S_OK;
        found = std::move(*it);
        m_list.erase(it);
    }
    found->Drop();
    return QLIB_S_OK;  // the list's reference goes with `found`
}

HRESULT QLibInstanceMng::ReleaseAll() {
    // The list is looked at afresh each round, so a holder that a Drop adds is released too.
    for (;;) {
        ref_ptr<IQInstance> newest;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_list.empty()) break;
            newest = std::move(m_list.back());
            m_list.pop_back();
        }
        newest->Drop();
    }
    return QLIB_S_OK;
}

size_t QLibInstanceMng::Count() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_list.size();
}
