// A developer host for the tests of the developer tools: records the texts shown, the
// window's title and top state and the music stops; answers pictures from a list and
// input from what the test sets.
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/if_singleton.h"
#include "scenario/dev_host.h"

namespace sctest {

class FakeDevText : public QLibUnknown<IQScDevText> {
public:
    FakeDevText(std::vector<std::string>* shown, int* closed) : m_shown(shown), m_closed(closed) {}
    void Add(const char* text) override { m_shown->push_back(text); }
    void Close() override { ++*m_closed; }

private:
    std::vector<std::string>* m_shown;
    int* m_closed;
};

class FakeDevHost : public QLibUnknown<IQScDevHost> {
public:
    struct TextRequest {
        int32_t width, height, priority;
        bool grow;
    };
    std::vector<TextRequest> requests;
    std::vector<std::string> shown;
    int closed = 0;
    std::vector<std::string> pictures;  // names that load
    std::set<int32_t> released;         // buttons released in the current frame
    bool anyPressed = true;
    std::string title = "Game";
    std::vector<bool> onTop;
    int musicStops = 0;

    ref_ptr<IQScDevText> CreateText(int32_t width, int32_t height, int32_t priority, bool grow) override {
        requests.push_back({width, height, priority, grow});
        return ref_ptr<IQScDevText>(new FakeDevText(&shown, &closed));
    }
    bool AnyChanged() override { return false; }
    bool AnyPressed() override { return anyPressed; }
    bool IsReleased(int32_t button) override { return released.count(button) != 0; }
    bool LoadPicture(const char* name) override {
        for (auto& p : pictures)
            if (p == name) return true;
        return false;
    }
    std::string GetWindowTitle() override { return title; }
    void SetWindowTitle(const char* text) override { title = text; }
    void SetWindowOnTop(bool top) override { onTop.push_back(top); }
    void StopMusic() override { ++musicStops; }
};

// Registers the host for the scope.
class DevHostScope {
public:
    explicit DevHostScope(IQScDevHost* host) { QLibIfSingleton<IQScDevHost>::Set(IQScDevHost::IID, host); }
    ~DevHostScope() { QLibIfSingleton<IQScDevHost>::Set(IQScDevHost::IID, nullptr); }
    DevHostScope(const DevHostScope&) = delete;
    DevHostScope& operator=(const DevHostScope&) = delete;
};

}  // namespace sctest
