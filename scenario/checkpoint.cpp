// Checkpoints (see scenario/backlog.h). After each page with text the game gets a new
// save uid, by which the backlog and the automatic save tell whether it has moved on.
#include "scenario/checkpoint.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/if_singleton.h"
#include "platform/clock.h"
#include "scenario/scenario_player.h"
#include "scenario/thumbnail.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"

namespace {

// A new memory stream holding a copy of the bytes of source from position 0.
ref_ptr<QLibMemStream> CopyStreamBytes(QLibMemStream* source) {
    ref_ptr<QLibMemStream> copy = MakeRef<QLibMemStream>();
    if (!source) return copy;
    uint32_t size = source->GetSize();
    if (size) {
        std::vector<uint8_t> bytes(size);
        source->Seek(0);
        uint32_t got = source->Read(bytes.data(), size);
        copy->Write(bytes.data(), got);
        copy->Seek(0);
    }
    return copy;
}

ref_ptr<IQCDBNode> CopyNode(IQCDBNode* source) {
    ref_ptr<IQCDBNode> copy = CreateCDBNode();
    if (copy && source) copy->CopyFrom(source);
    return copy;
}

// A new memory stream with the bytes of a Binary item (empty when missing).
ref_ptr<QLibMemStream> StreamOfBinary(IQCDBNode* node, const char* name) {
    ref_ptr<QLibMemStream> stream = MakeRef<QLibMemStream>();
    IQCDBData* item = node->GetData(name);
    if (item && item->GetType() == QLIB_CDB_BINARY) {
        auto* binary = static_cast<IQCDBDataBinary*>(item);
        if (uint32_t size = binary->GetSize(); size && binary->GetPtr()) stream->Write(binary->GetPtr(), size);
    }
    stream->Seek(0);
    return stream;
}

}  // namespace

std::string FormatSaveUid(uint64_t fileTime) {
    char text[24];
    std::snprintf(text, sizeof text, "%08X%08X", unsigned(uint32_t(fileTime)), unsigned(uint32_t(fileTime >> 32)));
    return text;
}

bool MakeSnapshot(IQCDBNode* node, QLibSaveSnapshot& snapshot, uint32_t recentPageLimit) {
    if (!node) return false;
    // Filled aside and handed over whole, so that a record is never half replaced.
    QLibSaveSnapshot filled;
    IQCDBNode* page = node->FindNode("page");
    IQCDBNode* sequence = node->FindNode("sequence");
    filled.page = CopyNode(page);
    filled.sequence = CopyNode(sequence);
    if (!filled.page || !filled.sequence) return false;
    filled.local = StreamOfBinary(node, "local");
    filled.thumbnail = StreamOfBinary(node, "thumbnail");
    filled.recentPageLimit = recentPageLimit;
    snapshot = filled;
    return true;
}

QLibSaveSnapshot CopySnapshotDeep(const QLibSaveSnapshot& source) {
    QLibSaveSnapshot copy;
    copy.page = CopyNode(source.page.Get());
    copy.sequence = CopyNode(source.sequence.Get());
    copy.local = CopyStreamBytes(source.local.Get());
    copy.recentPageLimit = source.recentPageLimit;
    copy.thumbnail = CopyStreamBytes(source.thumbnail.Get());
    copy.thumbnailOptions = source.thumbnailOptions;
    return copy;
}

QLibSaveSnapshot::QLibSaveSnapshot() : thumbnail(MakeRef<QLibMemStream>()) {}

void QLibScBacklog::StartGame() {
    m_snapshot = QLibSaveSnapshot();
    m_playStart = platform::MilliSeconds();
    m_playTimeBase = 0;
}

HRESULT QLibScBacklog::Checkpoint(const char* kind) {
    if (!m_player.GetCheckpointsEnabled()) return QLIB_S_OK;
    // The page node is still that of the previous page: the new page is built on it
    // (planes, music, continual effects) after the checkpoint.
    m_snapshot.page = CopyNode(m_player.GetPageCDB());

    ref_ptr<IQCDBNode>& localTree = m_player.m_local;
    if (!localTree) localTree = CreateCDBNode();
    if (IQCDBNode* local = localTree.Get()) {
        // Play time in whole seconds, rounded half up.
        uint32_t elapsed = platform::MilliSeconds() - m_playStart;
        uint32_t seconds = (elapsed + 500u) / 1000u;
        local->CreateLong(treepath::kGamePlaytime)->Set(int32_t(uint32_t(m_playTimeBase + seconds)));
        if (kind && std::strcmp(kind, "autosave") == 0) {
            std::string uid = ReadOrCreateCDBText(local, treepath::kGameSaveUid);
            local->CreateString(treepath::kGameLastautosaveSaveUid)->Set(uid.c_str());
        }
    }
    ref_ptr<QLibMemStream> localStream = MakeRef<QLibMemStream>();
    if (localTree) localTree->Save(localStream.Get());
    localStream->Seek(0);
    m_snapshot.local = localStream;

    ref_ptr<IQCDBNode> sequence = CreateCDBNode();
    if (sequence) {
        int32_t index = 0;
        for (const QLibScenario::ExecFrame& frame : m_player.GetFrames()) {
            IQCDBNode* child = sequence->GetNode(std::to_string(index++).c_str());
            if (!child) continue;
            child->CreateLong("lineno")->Set(frame.line);
            child->CreateString("label")->Set(frame.label.fullName.c_str());
        }
    }
    m_snapshot.sequence = sequence;

    // The newest backlog pages, shared with the backlog. The limit is compared signed:
    // 0 takes all, a negative value none.
    m_snapshot.recentPages.clear();
    const int32_t limit = int32_t(m_snapshot.recentPageLimit);
    for (const ref_ptr<IQCDBNode>& page : m_pages) {
        if (limit != 0 && int32_t(m_snapshot.recentPages.size()) >= limit) break;
        m_snapshot.recentPages.push_back(page);
    }
    return QLIB_S_OK;
}

void QLibScBacklog::RenewSaveUid() {
    IQCDBNode* local = m_player.GetLocalCDB();
    if (!local) return;
    // Millisecond resolution, as the stored uids have.
    uint64_t now = platform::FileTimeNow() / 10000u * 10000u;
    local->CreateString(treepath::kGameSaveUid)->Set(FormatSaveUid(now).c_str());
}

HRESULT QLibScBacklog::MakeThumbnail() {
    IQCDBNode* system = m_player.GetSystemCDB();
    if (ReadOrCreateCDBLong(system, treepath::kSavedataThumbnail) == 0) return QLIB_S_OK;
    IQScThumbnailMaker* maker = QLibIfSingleton<IQScThumbnailMaker>::Get(IQScThumbnailMaker::IID);
    if (!maker) return QLIB_S_OK;
    // Written aside first: without a back buffer the previous thumbnail stays, and a
    // failed write leaves the stream empty rather than holding half a picture.
    ref_ptr<QLibMemStream> picture = MakeRef<QLibMemStream>();
    HRESULT r = maker->WriteThumbnail(picture.Get(), m_snapshot.thumbnailOptions.c_str());
    if (r == QLIB_E_NO_OBJECT) return QLIB_S_OK;
    if (!m_snapshot.thumbnail) m_snapshot.thumbnail = MakeRef<QLibMemStream>();
    QLibMemStream* stream = m_snapshot.thumbnail.Get();
    stream->Clear();
    if (QLibSucceeded(r) && picture->GetSize()) {
        picture->Seek(0);
        CopyStream(stream, picture.Get(), picture->GetSize());
        stream->Seek(0);
    }
    return QLIB_S_OK;
}
