/*
 * While the object lives, a hang-up signal is passed on as SIGTERM, so one termination path serves
 * both; the destructor puts the earlier action back.
 */
#include "platform/hang_up.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

void HandOnAsTermination(int) {
    const int saved = errno;
    ::kill(::getpid(), SIGTERM);
    errno = saved;
}

}  // namespace

struct HangUpAsTermination::Previous {
    struct sigaction action {};
};

HangUpAsTermination::HangUpAsTermination() {
    auto previous = std::make_unique<Previous>();
    // A SIGHUP already ignored (as under nohup) or handled is left alone, and the empty m_previous
    // tells the destructor to do nothing.
    if (::sigaction(SIGHUP, nullptr, &previous->action) != 0 || previous->action.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = &HandOnAsTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGHUP, &action, nullptr) == 0) m_previous = std::move(previous);
}

HangUpAsTermination::~HangUpAsTermination() {
    if (m_previous) ::sigaction(SIGHUP, &m_previous->action, nullptr);
}

}  // namespace platform
