// AVG_TextWindowMenuBtn: one of the seven buttons along the text window ("menu",
// "qsave", "qload", "auto", "log", "skip", "voice"), a parts button cut from
// "pic/parts/frame/frm_buttons.png" by its name. Every input pass it decides whether it
// may be used (not while the backlog is open, not while skipping to the next choice,
// quick save and load not in a memory replay, ...), keeps the "auto" toggle in step
// with auto play and asks for auto play to start or end when the user flips it, and
// pulses in size while it is on. The text window carries out the other buttons'
// commands. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "game/pt_button.h"
#include "image/bg.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"

// Button ids, in the order of the row.
namespace TextWindowButton {
enum : int32_t { Menu = 0, QSave, QLoad, Auto, Log, Skip, Voice, Count };
}

class AVG_TextWindowMenuBtn : public AVGPtButton {
public:
    // The button of the parts named `name` ("%parts" layer option) of the picture.
    AVG_TextWindowMenuBtn(IQBg* picture, const std::string& name);
    ~AVG_TextWindowMenuBtn() override;

    // The id of a button name, -1 for a name not in the row.
    static int32_t IdOfName(const std::string& name);
    // The button name of an id ("" outside 0 .. 6).
    static const char* NameOfId(int32_t id);
    // The pulse scale while on, t ms after the last change: 1 + 0.08 sin(t 5.024 / 1024).
    static float PulseScale(int32_t t);

    void OnUpdate() override;
    void OnChange() override;

    // Properties the owner sets ("enable" of the voice button: "true" or "false"); an
    // absent one reads as "".
    void SetProperty(const std::string& key, const std::string& value) { m_properties[key] = value; }
    std::string GetProperty(const std::string& key) const;

    int32_t GetId() const { return m_id; }

private:
    bool IsAutoPlayOn();

    int32_t m_id = -1;
    QLibTimeCounter m_pulseClock;
    ref_ptr<IQCDBDataLong> m_autoPlayState;
    ref_ptr<IQCDBDataLong> m_backlogActive;
    ref_ptr<IQCDBDataLong> m_memoryMode;
    bool m_flagsTaken = false;
    // The skip button's settings, read at every update.
    QLibCDBPath m_messageSkipPath{treepath::kControlMessageSkip};
    QLibCDBPath m_skipReadFlagPath{treepath::kPageSettingPageSkipReadflag};
    bool m_syncing = false;
    std::map<std::string, std::string> m_properties;
};
