// The items of the game's scrolling lists and the containers that hold them.
//
// An item is a picture button that prepares its picture in two steps: RequestRealize on
// the main thread (cheap work, spread over frames by the list) and RealizeContent on a
// worker of the pool its list owns (the heavy work). An item posts its realize only
// while that pool has nothing else posted, so the realizes of one list run one at a
// time, in the order the list started them, and never queue up behind each other (the
// list picks the next item when the last one is through, from what is visible then).
//
// Realize states: 0 idle, 1 running (the realize is posted), 2 done (RealizeContent has
// returned), 3 joined (the list has called OnRealized and let go of the realize), 4
// failed (no worker could be started; reported once, never offered again). Unrealize
// takes an item back to idle (and unprepared), for a list that keeps only the items near
// its view prepared.
//
// An item's last Release ends its realize (JoinRealize) before any of its destructors
// runs, so no derived item can be taken apart while a worker is inside its RealizeContent
// or about to call it. An item destroyed otherwise (by delete, or on the stack) is only
// joined by the base destructor, after the derived parts have gone: whatever destroys it
// so calls JoinRealize() first.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/callback.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "game/pt_button.h"
#include "game/repeat_button.h"

class AvgListWorkers;
class AvgListParts;

// The items of one list that were turned on (by a click or SetOn) and may still be on: the
// list finds a new selection among these without looking at every item. The list owns it;
// its items point at it weakly.
struct AvgListOnRecord {
    std::vector<ref_ptr<AvgListParts>> items;
    void Add(AvgListParts* item);
};

namespace RealizeState {
enum : int32_t { Idle = 0, Running = 1, Done = 2, Joined = 3, Failed = 4 };
}

class AvgListParts : public AVGPtButton {
public:
    explicit AvgListParts(AvgUICallback callback = {});
    ~AvgListParts() override;
    AvgListParts(const AvgListParts&) = delete;
    AvgListParts& operator=(const AvgListParts&) = delete;

    // Calls the callback (when set); a record without an item index gets this item's.
    void Notify(const AvgUICallbackStatus& status);
    void NotifyEvent(const char* name, int32_t value);

    // Posts the realize to workers when CanRealize answers true and workers has nothing
    // else pending. True when it was posted or no worker could be started (reported, the
    // item is then marked failed); false otherwise.
    bool RealizeStart(AvgListWorkers& workers);
    bool IsRealizeRequested() const { return m_realizeRequested; }

    int32_t GetRealizeState() const { return m_realizeState.load(); }
    void SetRealizeState(int32_t state) { m_realizeState.store(state); }
    // Waits for a realize that has begun to end; one still queued is called off, and
    // the item is idle again. Afterwards no realize of this item runs or will run. The
    // list's collect pass lets go of a finished realize (state 2 seen) with it too.
    void JoinRealize();

    // Gives the item its size without its content, for a list that prepares in full only
    // the items near its view (PrepareSize, once). True when the item has its size (it was
    // sized or prepared).
    void RequestSize();
    bool HasSize() const { return m_sized || m_realizeRequested; }
    // Ends the item's realize (JoinRealize), lets ReleaseContent drop what the prepare and
    // realize steps made, and leaves the item sized, unprepared and idle, to be prepared
    // and realized again when its list needs it. A failed item stays failed.
    void Unrealize();

    int32_t GetListIndex() const { return m_listIndex; }
    void SetListIndex(int32_t index) { m_listIndex = index; }
    // The record this item joins whenever it is turned on (and now, when it is on).
    void SetOnRecord(const std::shared_ptr<AvgListOnRecord>& record);
    bool HasOnRecord(const AvgListOnRecord* record) const { return m_onRecord.lock().get() == record; }
    void OnChange() override;

    // Prepares and realizes at once on the caller's thread; nothing in the base.
    virtual void RealizeNow() {}
    // The synchronous prepare step; derived items do their work and call the base.
    virtual void RequestRealize() { m_realizeRequested = true; }
    // Idle, with no realize left over.
    virtual bool CanRealize();
    // Main thread, after the worker has finished.
    virtual void OnRealized() {}
    // The worker's work; no other realize of the same list runs meanwhile.
    virtual void RealizeContent() {}
    // Main thread, no realize under way: gives up the pictures and sprites that
    // RequestRealize and the realize made, keeping what gives the item its size. Nothing
    // in the base.
    virtual void ReleaseContent() {}
    virtual bool QueryFlag() { return false; }
    virtual int32_t GetContentRect(RECT* rect) {
        (void)rect;
        return 1;
    }
    virtual int32_t CreateContentSprite(QLibSprite* target) {
        (void)target;
        return 1;
    }

protected:
    // The part of the prepare step that gives the item its size; the base prepares in full.
    virtual void PrepareSize() { RequestRealize(); }
    // The last reference goes: the realize ends while the whole item is still there.
    void OnFinalRelease() override;

private:
    // What the item and its posted realize share: whether the realize has begun, ended,
    // or was called off before it began.
    struct RealizeTicket;

    // The realize's body on the worker: RealizeContent between states 1 and 2.
    void t_RealizeStart();

    bool m_realizeRequested = false;
    bool m_sized = false;
    std::atomic<int32_t> m_realizeState{RealizeState::Idle};
    std::shared_ptr<RealizeTicket> m_ticket;
    AvgUICallback m_callback;
    int32_t m_listIndex = -1;
    std::weak_ptr<AvgListOnRecord> m_onRecord;
};

// The items of a list, reached by the list through its owner's provider.
class AvgListItemContainer : public QLibObject {
public:
    ~AvgListItemContainer() override = default;
    virtual int32_t GetCount() = 0;
    virtual int32_t Resize(int32_t count) = 0;
    virtual int32_t Reserve(int32_t count) = 0;
    virtual AvgListParts* GetItem(int32_t index) = 0;
    // Calls callback with (i, item or null) for i from 0 while i is below the count,
    // which is read again after each call.
    virtual void ForEachCallback(IQCallbackProc_v2<int, AvgListParts*>* callback) = 0;
    // Removes entry index and renumbers the later items; false when index is outside.
    virtual bool Erase(int32_t index) = 0;
    // Calls visit with (i, item) for the entries whose items are made now, none made for
    // the look (every item but an empty place in the base).
    virtual void ForEachMadeItem(const std::function<void(int32_t, AvgListParts*)>& visit) {
        auto callback = MakeFunctionCallback<void(int, AvgListParts*)>([&visit](int i, AvgListParts* item) {
            if (item) visit(i, item);
        });
        ForEachCallback(callback.Get());
    }
    // True when the container makes an entry's item when GetItem asks for it, and its items
    // are tiles of one size: the list then asks only for the items near its view (placing
    // every entry in a grid of the first item's size), ForEachCallback hands over only the
    // items made at the time (null for the others), and DropItemsOutside lets go of the
    // others. False in the base.
    virtual bool MakesItemsOnDemand() { return false; }
    // Lets go of the items made on demand for entries outside from..to that nothing but
    // the container holds (no list, no record of items turned on, no panel); they are made
    // again when asked for. Nothing in the base.
    virtual void DropItemsOutside(int32_t from, int32_t to) {
        (void)from;
        (void)to;
    }
};

// A container of counted references to items of type T.
template <class T>
class AvgDefaultListItemContainer : public AvgListItemContainer {
public:
    int32_t GetCount() override { return static_cast<int32_t>(m_items.size()); }
    int32_t Resize(int32_t count) override {
        m_items.resize(static_cast<size_t>(count < 0 ? 0 : count));
        return GetCount();
    }
    int32_t Reserve(int32_t count) override {
        if (count > 0) m_items.reserve(static_cast<size_t>(count));
        return GetCount();
    }
    AvgListParts* GetItem(int32_t index) override { return GetTypedItem(index); }
    void ForEachCallback(IQCallbackProc_v2<int, AvgListParts*>* callback) override {
        if (!callback) return;
        for (int32_t i = 0; i < GetCount(); ++i) callback->Invoke(i, GetItem(i));
    }
    bool Erase(int32_t index) override {
        if (index < 0 || index >= GetCount()) return false;
        m_items.erase(m_items.begin() + index);
        Renumber();
        return true;
    }

    void ForEach(const std::function<void(int32_t, T*)>& function) {
        for (int32_t i = 0; i < GetCount(); ++i) function(i, GetTypedItem(i));
    }
    T* GetTypedItem(int32_t index) {
        if (index < 0 || index >= GetCount()) return nullptr;
        return m_items[static_cast<size_t>(index)].Get();
    }
    void SetItem(int32_t index, T* item) {
        if (index < 0) return;
        if (index >= GetCount()) m_items.resize(static_cast<size_t>(index) + 1);
        m_items[static_cast<size_t>(index)] = ref_ptr<T>(item);
    }
    void Append(T* item) { m_items.push_back(ref_ptr<T>(item)); }
    void Renumber() {
        for (int32_t i = 0; i < GetCount(); ++i)
            if (T* item = GetTypedItem(i)) item->SetListIndex(i);
    }

private:
    std::vector<ref_ptr<T>> m_items;
};
