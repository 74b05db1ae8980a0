// GameServices for tests: every question, message box and notice is recorded, the
// questions are answered from a script (yes once it is empty), the user folder is a
// string of the test's, and no screen is installed. Tests install the screens they
// need and may replace any member.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "game/game_services.h"

namespace gametest {

class FakeServices : public game::GameServices {
public:
    FakeServices() {
        askYesNo = [this](const char* question, int32_t) {
            asked.push_back(question);
            if (whileAsking) whileAsking();
            if (answers.empty()) return true;
            const bool answer = answers.front();
            answers.pop_front();
            return answer;
        };
        showMessage = [this](const char* text) { messages.push_back(text); };
        postNotice = [this](const char* text, int32_t, int32_t) { notices.push_back(text); };
        userFolder = [this] { return folder; };
    }
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    std::vector<std::string> asked, messages, notices;
    std::deque<bool> answers;           // scripted; an empty queue answers yes
    std::function<void()> whileAsking;  // runs while a question waits
    std::string folder;                 // the user folder
};

}  // namespace gametest
