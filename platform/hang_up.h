// The terminal's hang-up (SIGHUP: the terminal that started the program closed, the
// session ended). Left alone it ends the process at once, before the program could
// write what it keeps at its end. While a HangUpAsTermination lives, a hang-up is handed
// on as a termination request (SIGTERM), which the window layer turns into a quit that
// the program takes as it takes any other; before the window layer is up, SIGTERM ends
// the process as it would. A hang-up the process ignores (started under nohup) stays
// ignored, and one some other handler takes stays with it.
#pragma once
#include <memory>

namespace platform {

class HangUpAsTermination {
public:
    HangUpAsTermination();
    ~HangUpAsTermination();  // puts the previous handling back
    HangUpAsTermination(const HangUpAsTermination&) = delete;
    HangUpAsTermination& operator=(const HangUpAsTermination&) = delete;

private:
    struct Previous;
    std::unique_ptr<Previous> m_previous;  // null when nothing was installed
};

}  // namespace platform
