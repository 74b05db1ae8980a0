// Fakes of the configuration sheet's tests: a dialog that keeps every control's state
// in memory and hands out the events a test queues, a scenario player that snapshots
// and restores its configuration tree as the real one does, and a probe whose answers
// a test can override.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/stub_sc_player.h"
#include "game/shell/config_savedest.h"
#include "platform/file_replace.h"
#include "platform/ui_dialogs.h"
#include "storage/cdb_node.h"
#include "storage/host_path.h"

namespace configtest {

// Test actions change the stored control first and then queue an event, while the code under test
// drains the queue through PollEvent and reads or sets the same controls. State is therefore ahead
// of events: after two actions without a poll between them, the handler of the first event already
// sees the result of both.
class FakeDialog : public platform::Dialog {
public:
    // One struct serves all kinds of control, so a field that doesn't apply to a kind just keeps
    // its default. A selection of -1 means that nothing is selected.
    struct Control {
        platform::ControlKind kind = platform::ControlKind::Label;
        std::string text;
        bool enabled = true;
        int32_t check = platform::kUnchecked;
        bool readOnly = false;
        int32_t limit = 0;
        std::vector<std::string> items;
        int32_t selection = -1;
        int32_t minimum = 0, maximum = 100, line = 1, page = 1, pos = 0;
        std::vector<int32_t> tics;
        size_t pageIndex = 0;
        bool groupStart = false;
    };

    explicit FakeDialog(const platform::DialogDesc& desc) : desc(desc) {
        // Controls with id 0 are left out, because the map is keyed by id and they would overwrite
        // one another.
        for (size_t p = 0; p < desc.pages.size(); ++p)
            for (const platform::ControlDesc& c : desc.pages[p].controls)
                if (c.id != 0) Add(c, p);
        // The buttons belong to no page; size_t(-1) keeps them apart from the real page indexes,
        // which count from 0.
        for (const platform::ControlDesc& c : desc.buttons) Add(c, size_t(-1));
    }

    // The user's actions: the control changes as the layer would change it, then the event.
    void Click(int32_t id) {
        // An id without a control still queues its event, and a disabled control does too, so a
        // test that cares has to ask IsEnabled itself.
        Control* c = Find(id);
        if (c && c->kind == platform::ControlKind::CheckBox)
            c->check = c->check == platform::kChecked ? platform::kUnchecked : platform::kChecked;
        // Going through SetCheck also clears the page's other radio buttons, which setting the
        // field here would not.
        if (c && c->kind == platform::ControlKind::RadioButton) SetCheck(id, platform::kChecked);
        events.push_back({platform::DialogEvent::Code::Clicked, id});
    }
    void Choose(int32_t id, int32_t index) {
        // The index is stored unchecked, and operator[] creates a default control for an unknown
        // id, where the overrides below ignore one.
        controls[id].selection = index;
        events.push_back({platform::DialogEvent::Code::Changed, id});
    }
    void Type(int32_t id, const std::string& text) {
        controls[id].text = text;
        events.push_back({platform::DialogEvent::Code::Changed, id});
    }
    // With release false the drag is still under way and only Changed is queued; with true,
    // TrackEnded follows it. The position is stored as given, without the clamping that SetPos
    // does.
    void Slide(int32_t id, int32_t pos, bool release) {
        controls[id].pos = pos;
        events.push_back({platform::DialogEvent::Code::Changed, id});
        if (release) events.push_back({platform::DialogEvent::Code::TrackEnded, id});
    }
    void ShowPage(int32_t index) {
        page = index;
        // The event's second value is the page index here, not a control id.
        events.push_back({platform::DialogEvent::Code::PageChanged, index});
    }
    // The shown text of a combo box's selection (empty when none).
    std::string Shown(int32_t id) {
        const Control& c = controls[id];
        // The bounds test covers an index that Choose stored without a check: with three items,
        // selection 3 gives an empty string instead of reading past the end.
        return c.selection >= 0 && c.selection < int32_t(c.items.size()) ? c.items[size_t(c.selection)] : "";
    }

    bool PollEvent(platform::DialogEvent* event) override {
        // An empty queue returns false at once and leaves *event untouched, so a polling loop ends
        // instead of waiting.
        if (events.empty()) return false;
        *event = events.front();
        events.pop_front();
        return true;
    }
    void SetText(int32_t id, const char* text) override {
        if (Control* c = Find(id)) c->text = text;
    }
    std::string GetText(int32_t id) override { return Find(id) ? Find(id)->text : std::string(); }
    void Enable(int32_t id, bool enable) override {
        if (Control* c = Find(id)) c->enabled = enable;
    }
    bool IsEnabled(int32_t id) override { return Find(id) && Find(id)->enabled; }
    void SetFocus(int32_t) override {}
    void SetCheck(int32_t id, int32_t state) override {
        Control* c = Find(id);
        if (!c) return;
        // A page's radio buttons count as one group, and groupStart isn't consulted. The loop
        // clears the clicked button too, so its own state has to be set after it.
        if (c->kind == platform::ControlKind::RadioButton && state == platform::kChecked)
            for (auto& [other, o] : controls)
                if (o.kind == platform::ControlKind::RadioButton && o.pageIndex == c->pageIndex)
                    o.check = platform::kUnchecked;
        c->check = state;
    }
    int32_t GetCheck(int32_t id) override { return Find(id) ? Find(id)->check : platform::kUnchecked; }
    void LimitText(int32_t id, int32_t bytes) override {
        // The limit is only recorded for tests to read; neither Type nor SetText shortens a text
        // to it.
        if (Control* c = Find(id)) c->limit = bytes;
    }
    void SetReadOnly(int32_t id, bool readOnly) override {
        if (Control* c = Find(id)) c->readOnly = readOnly;
    }
    std::string GetComposition() override { return {}; }
    int32_t AddString(int32_t id, const char* text) override {
        Control* c = Find(id);
        if (!c) return -1;
        c->items.push_back(text);
        // Returns the new item's zero-based index: 0 for the first string added, 1 for the second.
        return int32_t(c->items.size()) - 1;
    }
    void ResetContent(int32_t id) override {
        if (Control* c = Find(id)) c->items.clear();
    }
    int32_t GetCount(int32_t id) override { return Find(id) ? int32_t(Find(id)->items.size()) : 0; }
    void SetCurSel(int32_t id, int32_t index) override {
        // An index outside the list clears the selection: with three items, 2 is kept but 3
        // becomes -1.
        if (Control* c = Find(id)) c->selection = index >= 0 && index < int32_t(c->items.size()) ? index : -1;
    }
    int32_t GetCurSel(int32_t id) override { return Find(id) ? Find(id)->selection : -1; }
    void SetRange(int32_t id, int32_t minimum, int32_t maximum) override {
        if (Control* c = Find(id)) {
            c->minimum = minimum;
            c->maximum = maximum;
        }
    }
    void SetSteps(int32_t id, int32_t line, int32_t pageStep) override {
        if (Control* c = Find(id)) {
            c->line = line;
            c->page = pageStep;
        }
    }
    void SetPos(int32_t id, int32_t pos) override {
        // Clamps to the current range: with 0 to 100, 130 becomes 100 and -5 becomes 0. SetRange
        // doesn't move an existing position, so the range has to be set first.
        if (Control* c = Find(id)) c->pos = pos < c->minimum ? c->minimum : pos > c->maximum ? c->maximum : pos;
    }
    int32_t GetPos(int32_t id) override { return Find(id) ? Find(id)->pos : 0; }
    void SetTic(int32_t id, int32_t pos) override {
        if (Control* c = Find(id)) c->tics.push_back(pos);
    }
    // Unlike ShowPage, this queues no event, so a page change made by the code doesn't come back
    // to it as a user's action.
    void SetPage(int32_t index) override { page = index; }
    int32_t GetPage() override { return page; }
    void Show(bool show) override { visible = show; }
    bool IsVisible() override { return visible; }
    void SetPosition(int32_t, int32_t) override {}
    platform::ScreenRect GetRect() override { return {}; }
    platform::ScreenRect GetControlRect(int32_t) override { return {}; }

    // Never creates an entry. The pointer stays valid while other controls are added, since map
    // nodes don't move.
    Control* Find(int32_t id) {
        auto it = controls.find(id);
        return it == controls.end() ? nullptr : &it->second;
    }

    platform::DialogDesc desc;
    std::map<int32_t, Control> controls;
    std::deque<platform::DialogEvent> events;
    int32_t page = 0;
    bool visible = true;

private:
    void Add(const platform::ControlDesc& d, size_t pageIndex) {
        Control c;
        c.kind = d.kind;
        c.text = d.text;
        c.pageIndex = pageIndex;
        c.groupStart = d.groupStart;
        // A later control with the same id replaces the earlier one.
        controls[d.id] = c;
    }
};

// A player whose configuration snapshot and apply behave as the real player's: the
// snapshot is a copy of the tree, a cancelled apply copies it back.
class ConfigPlayer : public qlibtest::StubScPlayer {
public:
    HRESULT SnapshotConfig() override {
        log.push_back("snapshot");
        // Each call makes a new node, so a second snapshot replaces the first, and later edits to
        // config don't reach it.
        snapshot = MakeRef<QLibCDBNode>();
        snapshot->CopyFrom(config.Get());
        return QLIB_S_OK;
    }
    HRESULT ApplySystemConfig(bool cancel) override {
        log.push_back(cancel ? "apply cancelled" : "apply");
        // The snapshot is kept after the copy, so a further cancel restores the same state;
        // without a snapshot, config stays as it is.
        if (cancel && snapshot) config->CopyFrom(snapshot.Get());
        // Only a log entry: SaveGlobalData isn't called, and globalWrites doesn't grow.
        if (!cancel) log.push_back("save global");
        return QLIB_S_OK;
    }
    HRESULT EnableRequests(bool enable) override {
        log.push_back(enable ? "requests on" : "requests off");
        return QLIB_S_OK;
    }
    HRESULT ClearPendingRequest() override {
        log.push_back("clear request");
        return QLIB_S_OK;
    }

    // The global save file named at the call (the player joins a new folder's into its data).
    HRESULT MergeGlobalFile(std::string* refused) override {
        const char* name = system->CreateString("global_savedata/filename")->Get();
        // Runs before the refusal is decided, so the hook sees refused merges as well.
        if (onMergeGlobal) onMergeGlobal(name ? name : "");
        // Refusing takes both a text in mergeRefusal and a caller that passes a string to receive
        // it; otherwise the merge succeeds.
        if (refused && !mergeRefusal.empty()) {
            *refused = mergeRefusal;
            return QLIB_E_FAIL;
        }
        return QLIB_S_OK;
    }

    // The global save file named at the call: noted, and written with globalImage when
    // writeGlobal is set (as the player replaces it); failGlobal makes the write fail.
    HRESULT SaveGlobalData() override {
        const char* name = system->CreateString("global_savedata/filename")->Get();
        const std::string file = name ? name : "";
        // Noted before any outcome is decided, so failed writes and empty names are listed too.
        globalWrites.push_back(file);
        // An empty name succeeds without writing, even when failGlobal is set.
        if (file.empty()) return QLIB_S_OK;
        if (failGlobal) return QLIB_E_FAIL;
        if (writeGlobal && !platform::WriteFileReplacing(QLibHostPath(file.c_str()), globalImage)) return QLIB_E_FAIL;
        return QLIB_S_OK;
    }

    ref_ptr<IQCDBNode> snapshot;
    std::vector<std::string> log;
    std::function<void(const std::string& name)> onMergeGlobal;
    std::string mergeRefusal;  // why a change is refused at the join (none when empty)
    std::vector<std::string> globalWrites;
    bool writeGlobal = false, failGlobal = false;
    std::string globalImage = "global data";
};

// The real file system, with answers a test can force.
class ScriptedProbe : public SaveFolderProbe {
public:
    platform::FolderFacts Inspect(const std::string& path) override {
        // The real facts come first and the forced ones go on top. Paths are compared as exact
        // strings, so forcing a folder doesn't affect what is below it.
        platform::FolderFacts facts = SaveFolderProbe::Inspect(path);
        if (path == readOnlyPath) facts.readOnly = true;
        if (path == removablePath) facts.removable = true;
        if (path == deniedPath) {
            // Wipes everything found so far, including a forced readOnly or removable, so that
            // denied access is the only fact reported.
            facts = {};
            facts.accessDenied = true;
        }
        return facts;
    }
    bool CreateFile(const std::string& path) override {
        // Recorded before the attempt, so a forced failure is listed although the real probe is
        // never called and nothing reaches the disk.
        created.push_back(path);
        return !failFiles && SaveFolderProbe::CreateFile(path);
    }
    bool CreateFolder(const std::string& path) override {
        created.push_back(path);
        return !failFolders && SaveFolderProbe::CreateFolder(path);
    }

    std::string readOnlyPath, removablePath, deniedPath;
    bool failFiles = false, failFolders = false;
    // Files and folders share this list in the order they were tried: a check that fails at the
    // file adds one entry, one that gets as far as the folder adds two.
    std::vector<std::string> created;
};

}  // namespace configtest
