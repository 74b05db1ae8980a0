// A system for the player's tests: logical buttons with their bindings and scripted
// states, a focus, a display mode, and records of every volume, cursor, frame-period,
// screen-mode, sound and screenshot call. Install registers it as the player's system
// services for the life of the interface manager.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/if_singleton.h"
#include "scenario/sc_system.h"
#include "storage/host_path.h"

namespace sctest {

class FakeScSystem : public QLibUnknown<IQScSystem> {
public:
    struct Button {
        bool repeat = false;
        std::vector<uint32_t> keys;
    };

    void Install() { QLibIfSingleton<IQScSystem>::Set(IQScSystem::IID, this); }

    // The buttons a key presses.
    std::set<uint32_t> ButtonsOf(uint32_t key) const {
        std::set<uint32_t> out;
        for (const auto& [code, b] : buttons)
            for (uint32_t k : b.keys)
                if (k == key) out.insert(code);
        return out;
    }

    // The player only tests the input for null: any address stands for one.
    IQInput* GetInput() override { return hasInput ? reinterpret_cast<IQInput*>(this) : nullptr; }
    uint32_t GetButtonState(uint32_t button) override {
        auto it = states.find(button);
        return it == states.end() ? 0 : it->second;
    }
    void RemoveButton(uint32_t button) override { buttons.erase(button); }
    void AddButton(uint32_t button, bool repeat) override { buttons[button] = Button{repeat, {}}; }
    void BindKey(uint32_t button, uint32_t key) override {
        if (key) buttons[button].keys.push_back(key);
    }
    QLibScFocus GetFocus() override { return focus; }
    bool IsSceneFading() override { return fading; }
    bool IsAppActive() override { return active; }
    void MoveCursor(int32_t x, int32_t y) override { cursorMoves.push_back({x, y}); }
    void SetCursorHideTime(int32_t ms) override { hideTimes.push_back(ms); }
    void SetMasterVolume(int32_t level) override { master = level; }
    void SetMusicVolume(int32_t level) override { music = level; }
    void SetEffectVolume(int32_t level) override { effect = level; }
    bool PlaySystemSound(const char* name) override {
        sounds.push_back(name);
        return true;
    }
    bool GetScreenMode(QLibScScreenMode* out) override {
        if (!hasDisplay) return false;
        *out = mode;
        return true;
    }
    void RequestScreenMode(const QLibScScreenMode& m) override { requests.push_back(m); }
    void SetFramePeriods(uint32_t a, uint32_t i) override { periods.push_back({a, i}); }
    std::string GetScreenshotPath(const char* fileName) override { return shotFolder + "/" + fileName; }
    // Writes the option text as the file's content (or fails when told to).
    HRESULT SaveScreenshot(const char* path, const char* options) override {
        shots.push_back({path, options});
        if (failShots) return QLIB_E_FAIL;
        FILE* f = std::fopen(QLibHostPath(path).c_str(), "wb");
        if (!f) return QLIB_E_FAIL;
        std::fputs(options, f);
        std::fclose(f);
        return QLIB_S_OK;
    }

    // Scripted state.
    bool hasInput = true;
    bool hasDisplay = true;
    std::map<uint32_t, uint32_t> states;
    QLibScFocus focus;
    bool fading = false;
    bool active = true;
    QLibScScreenMode mode{800, 600, 32, false};
    std::string shotFolder;
    bool failShots = false;

    // Records.
    std::map<uint32_t, Button> buttons;
    std::vector<std::pair<int32_t, int32_t>> cursorMoves;
    std::vector<int32_t> hideTimes;
    int32_t master = 1, music = 1, effect = 1;  // 1: never set
    std::vector<std::string> sounds;
    std::vector<QLibScScreenMode> requests;
    std::vector<std::pair<uint32_t, uint32_t>> periods;
    struct Shot {
        std::string path, options;
    };
    std::vector<Shot> shots;
};

}  // namespace sctest
