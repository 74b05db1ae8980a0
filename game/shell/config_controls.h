// Small wrappers over the controls of a dialog page that carry a setting or an action.
// A wrapper knows its control's id and the dialog it lives in, offers the typed
// operations the settings need, and reports every event of its control to one
// callback (the configuration sheet's control handler). The wrappers know nothing of
// the settings themselves.
//
// The dialog is null until the handler stores it at the initialise event; until then,
// and whenever the dialog has no control of that id, every operation does nothing and
// answers its "missing" result. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "core/callback.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "platform/ui_dialogs.h"

// The window a control lives in: the dialog (a property sheet holds every page's
// controls, each id once).
using CCDialog = platform::Dialog*;

class AVGCCBase;
using AVGCCCallback = IQCallbackProc_r3<bool, CCDialog, AVGCCBase*, uint32_t>;

// Event codes a page passes to Notify.
namespace CCEvent {
enum : uint32_t {
    Init = 0,        // the page opens: fill and set the control
    Changed = 1,     // clicked, selection or text changed, track bar moved
    Reset = 2,       // back to the default value (a posted request)
    Apply = 3,       // OK or Apply; false keeps the sheet open
    TrackEnded = 11  // the user let go of a track bar
};
}

class AVGCCBase : public QLibObject {
public:
    AVGCCBase(uint32_t itemId, AVGCCCallback* callback);
    ~AVGCCBase() override;

    uint32_t GetItemId() const { return m_itemId; }
    CCDialog GetDialog() const { return m_dialog; }
    void SetDialog(CCDialog dialog) { m_dialog = dialog; }

    // Runs the callback with (dialog, this, code); false without a callback.
    virtual bool Notify(CCDialog dialog, uint32_t code);
    virtual void Enable(bool enable);

protected:
    int32_t Id() const { return int32_t(m_itemId); }

private:
    uint32_t m_itemId;
    CCDialog m_dialog = nullptr;
    ref_ptr<AVGCCCallback> m_callback;
};

// A drop-down list whose items carry a string or a number value each.
class AVGCCComboBox : public AVGCCBase {
public:
    using AVGCCBase::AVGCCBase;
    ~AVGCCComboBox() override;

    // Appends (position -1) or inserts the shown text and stores the value under the
    // new index; the index, or -1 when the control is missing.
    int32_t AddItem(const char* text, std::string value, int32_t position);
    int32_t AddItem(const char* text, int32_t value, int32_t position);
    // The index selected afterwards; -1 when missing.
    int32_t SetCurSel(int32_t index);
    int32_t GetCurSel();  // -1 when nothing is selected or the control is missing
    int32_t GetCount();   // 0 when missing
    // The lowest index whose stored value equals the argument; -1 when none.
    int32_t FindString(const std::string& value) const;
    int32_t FindNumber(int32_t value) const;
    // The string value of an index (empty for an index never added).
    std::string GetItemString(int32_t index) const;
    int32_t GetItemNumber(int32_t index) const;

private:
    struct Value {
        std::string text;
        int32_t number = 0;
    };
    std::map<int32_t, Value> m_values;
};

class AVGCCButton : public AVGCCBase {
public:
    using AVGCCBase::AVGCCBase;
};

class AVGCCStatic : public AVGCCBase {
public:
    using AVGCCBase::AVGCCBase;
    void SetText(const std::string& text);
};

class AVGCCTrackBar : public AVGCCBase {
public:
    using AVGCCBase::AVGCCBase;
    // Range, and the step of both the arrow and the page keys. 0, or -1 when missing.
    int32_t SetRange(int32_t minimum, int32_t maximum, int32_t step);
    int32_t SetPos(int32_t pos);
    int32_t GetPos();  // -1 when missing
    int32_t SetTic(int32_t pos);
};

// Check boxes and radio buttons.
class AVGCCCheckBox : public AVGCCBase {
public:
    using AVGCCBase::AVGCCBase;
    void SetCheck(bool checked);
    // True only when checked (an indeterminate box answers false).
    bool GetCheck();
};

class AVGCCEditBox : public AVGCCBase {
public:
    using AVGCCBase::AVGCCBase;
    static constexpr size_t kMaxText = 1023;
    void SetText(const char* text);
    // At most kMaxText bytes; empty when missing.
    std::string GetText();
    void SetReadOnly(bool readOnly);
    void LimitText(int32_t bytes);
};
