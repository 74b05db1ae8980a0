/*
 * Matches window sizes that took effect against a bounded queue of requests, oldest first; an
 * unmatched size empties the queue.
 */
#include "platform/size_requests.h"

#include <algorithm>

namespace platform {

void SizeRequests::Asked(WindowSize size) {
    if (!m_unanswered.empty() && m_unanswered.back() == size) return;  // the same request again
    m_unanswered.push_back(size);
    if (m_unanswered.size() > kMostUnanswered) m_unanswered.pop_front();
}

bool SizeRequests::Took(WindowSize size) {
    const auto answered = std::find(m_unanswered.begin(), m_unanswered.end(), size);
    if (answered == m_unanswered.end()) {
        m_unanswered.clear();
        m_lastAsked = false;
        return false;
    }
    // Requests before the match go too: with A, B, C waiting, B leaves C.
    m_unanswered.erase(m_unanswered.begin(), answered + 1);
    m_lastAsked = true;
    return true;
}

}  // namespace platform
