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

#include <cstring>
#include <span>

#include "core/buffer.h"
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

// The trailer of backlog snapshots as loading reads it: its length word and a tree
// image of that length. It goes over as it stands, so that the renamed save keeps its
// jump points; a missing or damaged trailer, which loading drops, is dropped here too
// (empty result), and what follows a readable trailer is not copied either.
std::vector<uint8_t> ReadableTrailer(IQStream* file) {
    uint8_t word[4];
    if (saverecord::Remaining(file) < 4 || !saverecord::ReadExact(file, word, 4)) return {};
    const uint32_t length =
        uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
    if (length == 0 || length > saverecord::Remaining(file) || length > inputlimit::kSaveTrailerBytes) return {};
    std::vector<uint8_t> trailer(word, word + 4);
    trailer.resize(size_t(length) + 4);
    if (!saverecord::ReadExact(file, trailer.data() + 4, length)) return {};
    ref_ptr<IQBuffer> image = MakeRef<QLibBuffer>();
    image->Allocate(length);
    std::memcpy(image->GetData(), trailer.data() + 4, length);
    ref_ptr<IQCDBNode> tree = CreateCDBNode();
    if (!tree || tree->LoadFromBuffer(image.Get()) != length) return {};
    return trailer;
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
        // A thumbnail larger than one of the game's size can be is not read, and the
        // record is left as it is.
        bool refused = false;
        if (QLibFailed(saverecord::ReadSaveThumbnail(file.Get(), &thumbnail, saverecord::ThumbnailByteLimit(&m_player),
                                                     &refused)) ||
            refused)
            return QLIB_E_FAIL;
        const uint32_t stored = header.StoredBodySize();
        if (!saverecord::OversizedSection(header).empty() || stored > saverecord::Remaining(file.Get()))
            return QLIB_E_FAIL;
        body.resize(stored);
        if (!saverecord::ReadExact(file.Get(), body.data(), stored)) return QLIB_E_FAIL;
        trailer = ReadableTrailer(file.Get());
    }
    // The new record: the same header with the new information size, the new
    // information, the old thumbnail, body and trailer.
    const std::vector<uint8_t> infoImage = saverecord::TreeImage(info);
    if (infoImage.empty()) return QLIB_E_FAIL;
    header.SetU32(saverecord::kInfoSizeOffset, uint32_t(infoImage.size()));
    // Part by part into one vector (g++ 12 under the thread sanitizer takes inserts after
    // a vector built from the fixed-size header for a copy past its end).
    std::vector<uint8_t> thumbnailSize;
    PutU32(thumbnailSize, uint32_t(thumbnail.size()));
    std::vector<uint8_t> record;
    for (const std::span<const uint8_t> part :
         {std::span<const uint8_t>(header.bytes, saverecord::kHeaderSize), std::span<const uint8_t>(infoImage),
          std::span<const uint8_t>(thumbnailSize), std::span<const uint8_t>(thumbnail), std::span<const uint8_t>(body),
          std::span<const uint8_t>(trailer)})
        record.insert(record.end(), part.begin(), part.end());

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
