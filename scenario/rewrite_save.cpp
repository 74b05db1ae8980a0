// Rewriting the information section of a record file (renaming a save) and writing
// the record of a backlog position.
//
// The rewrite builds the new record in memory, writes it to path + "_temporary" in
// the same folder, flushes it to the disk, gives it the old file's access and
// modification times, renames it over the record in one step and syncs the folder.
// The old record stays as it was until that rename; a failure at any point removes
// the temporary file.
// Linux keeps no settable creation time, so only those two times carry over.
#include "scenario/saves.h"

#include "platform/file_info.h"
#include "scenario/checkpoint.h"
#include "scenario/save_record.h"
#include "scenario/scenario_player.h"
#include "storage/host_path.h"
#include "storage/safe_file.h"

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

HRESULT QLibScSaves::RewriteSaveInfo(const char* path, IQCDBNode* info) {
    // The old record: header, thumbnail, body and the trailer of backlog snapshots
    // (only the information is replaced).
    if (!info || !path || !*path) return QLIB_E_FAIL;
    // The times before this read can touch the access time.
    const std::string host = QLibHostPath(path);
    platform::FileInfo old;
    if (!platform::GetFileInfo(host, &old)) return QLIB_E_FAIL;
    saverecord::SaveRecordHeader header;
    std::vector<uint8_t> thumbnail, body, trailer;
    {
        ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();
        if (!file->Open(path, "rb")) return QLIB_E_FAIL;
        if (QLibFailed(saverecord::ReadSaveHeader(&m_player, file.Get(), header))) return QLIB_E_FAIL;
        if (QLibFailed(saverecord::ReadSaveInfoPart(file.Get(), header, true, nullptr))) return QLIB_E_FAIL;
        if (QLibFailed(saverecord::ReadSaveThumbnail(file.Get(), &thumbnail))) return QLIB_E_FAIL;
        const uint32_t stored = header.StoredBodySize();
        if (stored > saverecord::Remaining(file.Get()) || stored > saverecord::kMaxSection) return QLIB_E_FAIL;
        body.resize(stored);
        if (!saverecord::ReadExact(file.Get(), body.data(), stored)) return QLIB_E_FAIL;
        // The trailer goes over as it stands (length word and tree image), so that the
        // renamed save keeps its backlog jump points.
        const uint32_t rest = saverecord::Remaining(file.Get());
        if (rest > uint64_t(saverecord::kMaxSection) + 4) return QLIB_E_FAIL;
        trailer.resize(rest);
        if (rest && !saverecord::ReadExact(file.Get(), trailer.data(), rest)) return QLIB_E_FAIL;
        // A trailer must be whole: its length word and exactly that many bytes.
        if (rest &&
            (rest < 4 ||
             uint64_t(trailer[0] | trailer[1] << 8 | trailer[2] << 16 | uint32_t(trailer[3]) << 24) + 4 != rest))
            return QLIB_E_FAIL;
    }
    // The new record: the same header with the new information size, the new
    // information, the old thumbnail, body and trailer.
    const std::vector<uint8_t> infoImage = saverecord::TreeImage(info);
    if (infoImage.empty()) return QLIB_E_FAIL;
    header.SetU32(saverecord::kInfoSizeOffset, uint32_t(infoImage.size()));
    std::vector<uint8_t> record(header.bytes, header.bytes + saverecord::kHeaderSize);
    record.insert(record.end(), infoImage.begin(), infoImage.end());
    PutU32(record, uint32_t(thumbnail.size()));
    record.insert(record.end(), thumbnail.begin(), thumbnail.end());
    record.insert(record.end(), body.begin(), body.end());
    record.insert(record.end(), trailer.begin(), trailer.end());

    // Written to the temporary file, given the old times and renamed over the record.
    if (record.size() > UINT32_MAX) return QLIB_E_FAIL;
    ref_ptr<QLibSafeFileStream> file = MakeRef<QLibSafeFileStream>();
    if (!file->OpenWithTemporary(path, "_temporary")) return QLIB_E_FAIL;
    file->KeepTimes(old.accessTime, old.writeTime);
    if (file->Write(record.data(), uint32_t(record.size())) != record.size() || !file->Commit()) return QLIB_E_FAIL;
    return QLIB_S_OK;
}

namespace saverecord {

HRESULT WriteHistoryRecord(IQScPlayer* player, IQStream* stream, uint32_t i) {
    if (!player || !stream) return QLIB_E_FAIL;
    // Snapshot i + 1 must exist (i = 0xFFFFFFFF does not wrap around to 0).
    const uint64_t first = uint64_t(i) + 1;
    if (first > 0x7FFFFFFF || !player->IsValidSnapshotIndex(int32_t(first))) return QLIB_E_FAIL;
    // The record is made from a copy of it.
    ref_ptr<IQCDBNode> node = CreateCDBNode();
    QLibSaveSnapshot snapshot;
    if (!node || !player->GetSnapshot(int32_t(first), node.Get()) || !MakeSnapshot(node.Get(), snapshot, 0))
        return QLIB_E_FAIL;
    // Its recent pages are the backlog pages older than the one returned to.
    const int32_t pages = player->GetHistoryCount();
    for (int64_t p = int64_t(first) + 1; p < pages; ++p) {
        ref_ptr<IQCDBNode> copy = CreateCDBNode();
        copy->CopyFrom(player->GetHistoryPage(int32_t(p)));
        snapshot.recentPages.push_back(copy);
    }
    // Sections 1-4, with no kind and no information.
    if (QLibFailed(WriteSaveRecord(player, stream, nullptr, snapshot, nullptr))) return QLIB_E_FAIL;
    // The trailer holds the snapshots from i + 1 on, renumbered from 0.
    ref_ptr<IQCDBNode> trailer = CreateCDBNode();
    int32_t k = 0;
    for (int64_t j = int64_t(first); j <= 0x7FFFFFFF && player->IsValidSnapshotIndex(int32_t(j)); ++j) {
        const std::string name = std::to_string(k);
        if (player->GetSnapshot(int32_t(j), trailer->GetNode(name.c_str())))
            ++k;
        else
            trailer->RemoveChild(name.c_str());
    }
    return WriteTrailer(stream, trailer.Get());
}

}  // namespace saverecord
