// Rewriting the information section of a record file (renaming a save) and writing
// the record of a backlog position.
//
// The rewrite builds the new record in memory, writes it to path + "_temporary" in
// the same folder, flushes it to the disk, gives it the old file's access and
// modification times, renames it over the record in one step and syncs the folder.
// The old record stays as it was until that rename; a failure at any point removes
// the temporary file.
// Linux keeps no settable creation time, so only those two times carry over.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/file_replace.h"
#include "scenario/checkpoint.h"
#include "scenario/save_record.h"
#include "scenario/scenario_player.h"
#include "storage/host_path.h"

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

HRESULT QLibScenario::RewriteSaveInfo(const char* path, IQCDBNode* info) {
    // 1-3. The old record: header, thumbnail and body (the information and any trailer
    // are dropped).
    if (!info || !path || !*path) return QLIB_E_FAIL;
    // The times before this read can touch the access time.
    const std::string host = QLibHostPath(path);
    struct stat old;
    if (::stat(host.c_str(), &old) != 0) return QLIB_E_FAIL;
    saverecord::SaveRecordHeader header;
    std::vector<uint8_t> thumbnail, body;
    {
        ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();
        if (!file->Open(path, "rb")) return QLIB_E_FAIL;
        if (QLibFailed(saverecord::ReadSaveHeader(this, file.Get(), header))) return QLIB_E_FAIL;
        if (QLibFailed(saverecord::ReadSaveInfoPart(file.Get(), header, true, nullptr))) return QLIB_E_FAIL;
        if (QLibFailed(saverecord::ReadSaveThumbnail(file.Get(), &thumbnail))) return QLIB_E_FAIL;
        const uint32_t stored = header.StoredBodySize();
        if (stored > saverecord::Remaining(file.Get()) || stored > saverecord::kMaxSection) return QLIB_E_FAIL;
        body.resize(stored);
        if (!saverecord::ReadExact(file.Get(), body.data(), stored)) return QLIB_E_FAIL;
    }
    // 4. The new record.
    const std::vector<uint8_t> infoImage = saverecord::TreeImage(info);
    if (infoImage.empty()) return QLIB_E_FAIL;
    header.SetU32(saverecord::kInfoSizeOffset, uint32_t(infoImage.size()));
    std::vector<uint8_t> record(header.bytes, header.bytes + saverecord::kHeaderSize);
    record.insert(record.end(), infoImage.begin(), infoImage.end());
    PutU32(record, uint32_t(thumbnail.size()));
    record.insert(record.end(), thumbnail.begin(), thumbnail.end());
    record.insert(record.end(), body.begin(), body.end());

    // 5-10. Temporary file, times, rename over the record.
    const std::string temp = host + "_temporary";
    ::unlink(temp.c_str());  // left over from an interrupted rewrite
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old.st_mode & 07777);
    if (fd < 0) return QLIB_E_FAIL;
    bool ok = platform::WriteAllBytes(fd, record.data(), record.size()) && ::fsync(fd) == 0;
    if (ok) {
        const struct timespec times[2] = {old.st_atim, old.st_mtim};
        ::futimens(fd, times);  // a failure here only loses the dates
    }
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = platform::ReplaceWithFile(temp, host);
    if (!ok) {
        ::unlink(temp.c_str());
        return QLIB_E_FAIL;
    }
    return QLIB_S_OK;
}

namespace saverecord {

HRESULT WriteHistoryRecord(IQScPlayer* player, IQStream* stream, uint32_t i) {
    if (!player || !stream) return QLIB_E_FAIL;
    // 1. Snapshot i + 1 must exist (i = 0xFFFFFFFF does not wrap around to 0).
    const uint64_t first = uint64_t(i) + 1;
    if (first > 0x7FFFFFFF || !player->IsValidSnapshotIndex(int32_t(first))) return QLIB_E_FAIL;
    // 2. A copy of it.
    ref_ptr<IQCDBNode> node = CreateCDBNode();
    QLibScenario::SaveSnapshot snapshot;
    if (!node || !player->GetSnapshot(int32_t(first), node.Get()) || !MakeSnapshot(node.Get(), snapshot, 0))
        return QLIB_E_FAIL;
    // 3. The backlog pages older than the one returned to.
    const int32_t pages = player->GetHistoryCount();
    for (int64_t p = int64_t(first) + 1; p < pages; ++p) {
        ref_ptr<IQCDBNode> copy = CreateCDBNode();
        copy->CopyFrom(player->GetHistoryPage(int32_t(p)));
        snapshot.recentPages.push_back(copy);
    }
    // 4. Sections 1-4, no kind, no information.
    if (QLibFailed(WriteSaveRecord(player, stream, nullptr, snapshot, nullptr))) return QLIB_E_FAIL;
    // 5. The trailer, renumbered from 0.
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
