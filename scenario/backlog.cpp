// The backlog: recording, reading and showing the pages the user has read.
#include "scenario/backlog.h"

#include <string>

#include "core/buffer.h"
#include "scenario/checkpoint.h"
#include "scenario/save_record.h"
#include "scenario/sc_director.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"

namespace {

void WriteText(IQCDBNode* node, const char* path, const std::string& text) {
    if (IQCDBDataString* item = node->CreateString(path)) item->Set(text.c_str());
}

// Whole content of a stream from position 0 into the Binary item name of dest.
void StoreStream(IQCDBNode* dest, const char* name, QLibMemStream* stream) {
    IQCDBDataBinary* item = dest->CreateBinary(name);
    if (!item) return;
    ref_ptr<IQBuffer> buffer = CreateBuffer();
    if (!buffer) buffer = MakeRef<QLibBuffer>();
    uint32_t size = stream ? stream->GetSize() : 0;
    buffer->Allocate(size);
    if (stream && size) {
        stream->Seek(0);
        uint32_t got = stream->Read(buffer->GetData(), size);
        if (got < size) buffer->Resize(got);
    }
    item->SetBuffer(buffer.Get());
}

}  // namespace

HRESULT QLibScBacklog::SetLimits(int32_t limit, int32_t snapshotPages) {
    ChangeLimits(limit, snapshotPages);
    return Clear();
}

void QLibScBacklog::ChangeLimits(int32_t limit, int32_t snapshotPages) {
    m_limit = limit;
    m_snapshot.recentPageLimit = uint32_t(snapshotPages);
}

HRESULT QLibScBacklog::Clear() {
    m_pages.clear();
    m_snapshot.recentPages.clear();
    m_mergeNext = false;
    return QLIB_S_OK;
}

HRESULT QLibScBacklog::AddPage(IQCDBNode* page, bool endsEntry) {
    if (!page) return QLIB_S_OK;
    const bool continues = m_mergeNext;
    if (!m_pages.empty() && continues) {
        // The page continues the newest entry: its items replace the entry's, and the
        // texts are joined. Voice and true name always get a "|" so that the n-th part
        // of the voice list belongs to the n-th part of the text.
        IQCDBNode* entry = m_pages.front().Get();
        std::string text = ReadOrCreateCDBText(entry, treepath::kTextText);
        std::string voice = ReadOrCreateCDBText(entry, treepath::kTextVoice);
        std::string trueName = ReadOrCreateCDBText(entry, treepath::kTextTrueName);
        entry->CopyFrom(page);
        WriteText(entry, treepath::kTextText, text + ReadOrCreateCDBText(entry, treepath::kTextText));
        WriteText(entry, treepath::kTextVoice, voice + "|" + ReadOrCreateCDBText(entry, treepath::kTextVoice));
        WriteText(entry, treepath::kTextTrueName, trueName + "|" + ReadOrCreateCDBText(entry, treepath::kTextTrueName));
    } else {
        ref_ptr<IQCDBNode> entry = CreateCDBNode();
        if (!entry) return QLIB_E_FAIL;
        entry->CopyFrom(page);
        m_pages.push_front(entry);
    }
    const uint32_t limit = uint32_t(m_limit);  // negative: no limit
    while (limit != 0 && m_pages.size() > limit) m_pages.pop_back();

    // A new entry gets the checkpoint it started from, unless the game is still the
    // one just loaded (its snapshot came with the save).
    IQCDBNode* local = m_player.GetLocalCDB();
    if (!continues && m_snapshot.page && local) {
        std::string uid = ReadOrCreateCDBText(local, treepath::kGameSaveUid);
        std::string loaded = ReadOrCreateCDBText(local, treepath::kAutosaveLastloadSaveuid);
        if (uid != loaded) {
            m_snapshots.push_front(CopySnapshotDeep(m_snapshot));
            while (limit != 0 && m_snapshots.size() > limit) m_snapshots.pop_back();
        }
    }
    m_mergeNext = !endsEntry;
    return QLIB_S_OK;
}

IQCDBNode* QLibScBacklog::Page(int32_t index) const {
    if (index < 0 || size_t(index) >= m_pages.size()) return nullptr;
    return m_pages[size_t(index)].Get();
}

// Hands the backlog to the director's history screen: "info/max" and "info/num" (the
// number of entries), "history/%d" (copies of the entries, 0 = newest) and "save/%d"
// (the snapshot of each entry that has one). The screen writes its answer into
// "result/code" and "result/pageno".
//
// A "load" answer asks to resume at entry "result/pageno"; that needs a save record of
// the entry's snapshot, which the save-record side writes. Until it is there, the
// answer changes nothing, as the answer for an entry without a snapshot does.
HRESULT QLibScBacklog::Show() {
    ref_ptr<IQCDBNode> node = CreateCDBNode();
    if (!node) return QLIB_S_OK;
    const int32_t count = Count();
    node->CreateLong(treepath::kInfoMax)->Set(count);
    for (int32_t i = 0; i < count; ++i) {
        std::string index = std::to_string(i);
        if (IQCDBNode* entry = node->GetNode(("history/" + index).c_str())) entry->CopyFrom(Page(i));
        if (m_player.IsValidSnapshotIndex(i))
            if (IQCDBNode* save = node->GetNode(("save/" + index).c_str())) m_player.GetSnapshot(i, save);
    }
    node->CreateLong(treepath::kInfoNum)->Set(count > 0 ? count : 0);
    IQScDirector* director = m_player.GetDirector();
    if (!director) return QLIB_S_OK;
    director->ShowHistory(node.Get(), 0);

    // "load": resume the game at the start of entry "result/pageno" (1 or older; 0 is
    // the page on screen). The record goes to the pending load, which the director's
    // history handler sees and leaves the run for; no record, no change.
    if (ReadOrCreateCDBText(node.Get(), "result/code") != "load") return QLIB_S_OK;
    const int32_t pageNo = ReadOrCreateCDBLong(node.Get(), "result/pageno");
    ref_ptr<QLibMemStream> record = MakeRef<QLibMemStream>();
    if (QLibFailed(saverecord::WriteHistoryRecord(&m_player, record.Get(), uint32_t(pageNo) - 1u))) return QLIB_S_OK;
    record->Seek(0);
    m_player.SetPendingLoad(record.Get());
    return QLIB_S_OK;
}

bool QLibScBacklog::CopySnapshot(int32_t index, IQCDBNode* dest) {
    if (!IsValidSnapshotIndex(index) || !dest) return false;
    QLibSaveSnapshot& snapshot = m_snapshots[size_t(uint32_t(index))];
    IQCDBNode* page = dest->GetNode("page");
    IQCDBNode* sequence = dest->GetNode("sequence");
    if (page && snapshot.page) page->CopyFrom(snapshot.page.Get());
    if (sequence && snapshot.sequence) sequence->CopyFrom(snapshot.sequence.Get());
    StoreStream(dest, "local", snapshot.local.Get());
    StoreStream(dest, "thumbnail", snapshot.thumbnail.Get());
    return true;
}
