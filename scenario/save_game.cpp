// Saving and loading games, and reading records without restoring them.
//
// A load reads and checks the whole record, and checks that every saved frame can be
// placed, before it changes anything: a record that fails leaves the running game as
// it was. Files are written through a temporary file renamed over the target, so a
// failed save leaves the old record in place.
#include <cstring>

#include "scenario/saves.h"

#include "core/diagnostics.h"
#include "core/string_util.h"
#include "platform/folder_facts.h"
#include "platform/folders.h"
#include "platform/termination_watch.h"
#include "platform/text_encoding.h"
#include "scenario/save_record.h"
#include "scenario/scenario_player.h"
#include "scenario/scenario_text.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"
#include "storage/host_path.h"
#include "storage/safe_file.h"

using saverecord::SaveRecordHeader;

namespace {

void CopyHeaderOut(void* out, const SaveRecordHeader& header) {
    if (out) std::memcpy(out, header.bytes, saverecord::kHeaderSize);
}

// A game loaded without the backlog its record's trailer held: one line in the system
// log with why and the file, when the stream is one.
void NoteBacklogLeftOut(IQStream* stream, const std::string& why) {
    auto* file = dynamic_cast<QLibFileStream*>(stream);
    const char* path = file ? file->GetPath() : "";
    const std::string shown = path && *path ? platform::Utf8ToCp932(QLibHostPath(path)) : std::string();
    QLibSystemLog().Printf("バックログの記録を読み込めないため、バックログなしでロードしました。%s%s%s", why.c_str(),
                           shown.empty() ? "" : " ", shown.c_str());
}

}  // namespace

HRESULT QLibScSaves::SaveGame(IQStream* stream, const char* kind) {
    const QLibSaveSnapshot& current = m_player.Backlog().Current();
    // Nothing can be saved before the first checkpoint.
    if (!current.page || !stream) return QLIB_E_FAIL;
    // The director fills in the information the save screens show.
    ref_ptr<IQCDBNode> info = CreateCDBNode();
    if (!info) return QLIB_E_FAIL;
    if (IQScDirector* director = m_player.GetDirector()) director->OnSaveInfo(info.Get());
    // Sections 1-4 of the record.
    if (QLibFailed(saverecord::WriteSaveRecord(&m_player, stream, kind, current, info.Get()))) return QLIB_E_FAIL;
    // The trailer holds the backlog snapshots: one more than there are recent pages, at most.
    ref_ptr<IQCDBNode> trailer = CreateCDBNode();
    if (!trailer) return QLIB_E_FAIL;
    const size_t n = current.recentPages.size();
    for (size_t i = 0; i <= n && i <= 0x7FFFFFFF; ++i) {
        if (!m_player.IsValidSnapshotIndex(int32_t(i))) continue;
        m_player.GetSnapshot(int32_t(i), trailer->GetNode(std::to_string(i).c_str()));
    }
    return saverecord::WriteTrailer(stream, trailer.Get());
}

void QLibScSaves::MakeFolderOf(const std::string& path) {
    const std::string host = QLibHostPath(path.c_str());
    const size_t cut = host.find_last_of('/');
    if (cut == std::string::npos || cut == 0) return;
    const std::string folder = host.substr(0, cut);
    if (!platform::IsDirectory(folder)) platform::CreateOneFolder(folder);
}

HRESULT QLibScSaves::SaveGameFile(const char* path, const char* kind) {
    return WriteGameFile(path, kind, nullptr, nullptr);
}

HRESULT QLibScSaves::SaveNewGameFile(const std::vector<std::string>& names, const char* kind, std::string* written) {
    if (written) written->clear();
    if (names.empty()) return QLIB_E_FAIL;
    return WriteGameFile(names.front().c_str(), kind, &names, written);
}

HRESULT QLibScSaves::WriteGameFile(const char* path, const char* kind, const std::vector<std::string>* newNames,
                                   std::string* written) {
    // A save asked for before a termination request is finished, as far as the end's
    // limit lets it; else the last whole file stays, and the system log says the save
    // was not made.
    const std::string shown = path ? platform::Utf8ToCp932(QLibHostPath(path)) : std::string();
    const bool replacing = !newNames && path && platform::PathExists(QLibHostPath(path));
    const platform::TerminationWatch::Writing writing([shown, replacing] {
        QLibSystemLog().Printf("終了する前にセーブできませんでした。書き込みが終了の期限までに終わりませんでした%s: %s",
                               replacing ? "。前のセーブデータをそのまま残しています" : "", shown.c_str());
    });
    if (!path) return QLIB_E_FAIL;
    MakeFolderOf(path);
    ref_ptr<QLibSafeFileStream> file = MakeRef<QLibSafeFileStream>();
    if (!file->Open(path, "wb")) return QLIB_E_FAIL;
    if (newNames) file->SetNewNames(*newNames);
    HRESULT r = m_player.SaveGame(file.Get(), kind);
    if (QLibFailed(r)) {
        file->Close();  // the temporary file goes, the old record stays
        return r;
    }
    const bool committed = file->Commit();
    if (written) *written = file->GetNewName();
    return committed ? r : QLIB_E_FAIL;
}

HRESULT QLibScSaves::LoadGame(IQStream* stream) {
    if (!stream) return QLIB_E_FAIL;
    QLibScenario& p = m_player;
    QLibScBacklog& backlog = p.Backlog();
    // The whole record is read into temporaries first.
    SaveRecordHeader header;
    if (QLibFailed(saverecord::ReadSaveHeader(&p, stream, header))) return QLIB_E_FAIL;
    if (QLibFailed(saverecord::ReadSaveInfoPart(stream, header, true, nullptr))) return QLIB_E_FAIL;
    // A thumbnail larger than one of the game's size can be is passed over unread.
    std::vector<uint8_t> jpeg;
    if (QLibFailed(saverecord::ReadSaveThumbnail(stream, &jpeg, saverecord::ThumbnailByteLimit(&p))))
        return QLIB_E_FAIL;
    std::deque<QLibSaveSnapshot> snapshots;
    std::string backlogLeftOut;
    ref_ptr<IQCDBNode> body = saverecord::ReadSaveBody(&p, stream, header, backlog.Current().recentPageLimit,
                                                       &snapshots, nullptr, &backlogLeftOut);
    if (!body) return QLIB_E_FAIL;

    // Every saved frame must find its label and line before anything is replaced.
    struct SavedFrame {
        std::string label;
        int32_t line;
    };
    std::vector<SavedFrame> frames;
    for (int i = 0;; ++i) {
        IQCDBNode* node = body->FindNode(QLibFormatString("sequence/%d", i).c_str());
        if (!node) break;
        IQCDBDataLong* line = GetCDBLong(node, "lineno");
        IQCDBDataString* label = GetCDBString(node, "label");
        SavedFrame frame{label ? label->Get() : "", line ? line->Get() : 0};
        const QLibScenario::LabelInfo* target = p.FindLabel(frame.label);
        auto file = target ? p.GetFiles().find(target->fileIndex) : p.GetFiles().end();
        if (file == p.GetFiles().end()) return QLIB_E_FAIL;
        bool found = false;
        const int32_t rows = file->second.table ? file->second.table->GetRowCount() : 0;
        for (int32_t r = target->row; r < rows && !found; ++r) {
            std::string cell = QLibScenario::GetCell(file->second, QLibScenario::COL_LINE, r);
            found = !QLibScenario::IsContinuationCell(cell) && sctext::ParseDecimal(cell) == frame.line;
        }
        if (!found) return QLIB_E_FAIL;
        frames.push_back(std::move(frame));
    }

    // From here on the record replaces the game.
    backlog.Snapshots().clear();
    p.NewGame(nullptr);
    p.ResetPageInfo();
    // The page and the local tree of the record; the loaded uid marks the game as unchanged.
    if (IQCDBNode* page = body->FindChild("page")) p.GetPageCDB()->CopyFrom(page);
    if (IQCDBNode* local = body->FindChild("local")) p.GetLocalCDB()->CopyFrom(local);
    std::string uid = ReadOrCreateCDBText(p.GetLocalCDB(), treepath::kGameSaveUid);
    p.GetLocalCDB()->CreateString(treepath::kAutosaveLastloadSaveuid)->Set(uid.c_str());
    // The frames, bottom first; the last is current.
    p.ClearFrames();
    for (const SavedFrame& frame : frames) {
        p.PushFrame();
        if (QLibFailed(p.RestoreFrame(frame.label.c_str(), frame.line))) return QLIB_E_FAIL;  // checked above
    }
    // The backlog: the snapshots from the trailer, the pages oldest first.
    p.ClearHistory();
    backlog.Snapshots() = std::move(snapshots);
    for (int i = 0;; ++i) {
        IQCDBNode* page = body->FindNode(QLibFormatString("history/%d", i).c_str());
        if (!page) break;
        p.AddHistoryPage(page, true);
    }
    // Play time counts on from the saved seconds.
    backlog.SetPlayTimeBase(uint32_t(ReadCDBLong(p.GetLocalCDB(), treepath::kGamePlaytime)));
    // The thumbnail goes back into the checkpoint as the record holds it (the
    // same JPEG bytes: nothing is lost to a second encoding).
    QLibMemStream* thumbnail = backlog.Current().thumbnail.Get();
    if (saverecord::HasThumbnail(header, jpeg) && thumbnail) {
        thumbnail->Clear();
        thumbnail->Write(jpeg.data(), uint32_t(jpeg.size()));
        thumbnail->Seek(0);
    }
    if (!backlogLeftOut.empty()) NoteBacklogLeftOut(stream, backlogLeftOut);
    return QLIB_S_OK;
}

HRESULT QLibScSaves::CheckSave(IQStream* stream) {
    SaveRecordHeader header;
    return saverecord::ReadSaveHeader(&m_player, stream, header);
}

HRESULT QLibScSaves::CheckSaveFile(const char* path) {
    ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();
    if (!file->Open(path, "rb")) return QLIB_E_FAIL;
    return m_player.CheckSave(file.Get());
}

HRESULT QLibScSaves::ReadSaveInfo(IQStream* stream, void* headerOut, IQBg** thumbnail, IQCDBNode** info) {
    SaveRecordHeader header;
    if (QLibFailed(saverecord::ReadSaveHeader(&m_player, stream, header))) return QLIB_E_FAIL;
    // A tree that does not load is no message for the player: the caller decides.
    ref_ptr<IQCDBNode> tree;
    std::string damage;
    if (QLibFailed(saverecord::ReadSaveInfoPart(stream, header, false, &tree, &damage))) return QLIB_E_FAIL;
    std::vector<uint8_t> jpeg;
    if (thumbnail &&
        QLibFailed(saverecord::ReadSaveThumbnail(stream, &jpeg, saverecord::ThumbnailByteLimit(&m_player))))
        return QLIB_E_FAIL;
    CopyHeaderOut(headerOut, header);
    if (info && tree) {
        tree->AddRef();
        *info = tree.Get();
    }
    saverecord::ThumbnailDecoder decode = saverecord::GetThumbnailDecoder();
    if (thumbnail && decode && saverecord::HasThumbnail(header, jpeg)) {
        ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
        s->Write(jpeg.data(), uint32_t(jpeg.size()));
        s->Seek(0);
        IQBg* picture = nullptr;
        if (decode(s.Get(), &picture) && picture) *thumbnail = picture;
    }
    return QLIB_S_OK;
}

HRESULT QLibScSaves::ReadSaveInfoFile(const char* path, void* header, IQBg** thumbnail, IQCDBNode** info) {
    ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();
    if (!file->Open(path, "rb")) return QLIB_E_FAIL;
    return m_player.ReadSaveInfo(file.Get(), header, thumbnail, info);
}

HRESULT QLibScSaves::ReadSave(IQStream* stream, void* headerOut, IQCDBNode** bodyOut) {
    QLibScBacklog& backlog = m_player.Backlog();
    SaveRecordHeader header;
    if (QLibFailed(saverecord::ReadSaveHeader(&m_player, stream, header))) return QLIB_E_FAIL;
    if (QLibFailed(saverecord::ReadSaveInfoPart(stream, header, true, nullptr))) return QLIB_E_FAIL;
    if (QLibFailed(saverecord::ReadSaveThumbnail(stream, nullptr))) return QLIB_E_FAIL;
    std::deque<QLibSaveSnapshot> snapshots;
    ref_ptr<IQCDBNode> body =
        saverecord::ReadSaveBody(&m_player, stream, header, backlog.Current().recentPageLimit, &snapshots);
    if (!body) return QLIB_E_FAIL;
    // The record's backlog snapshots join the queue (without emptying it first).
    for (QLibSaveSnapshot& s : snapshots) backlog.Snapshots().push_back(std::move(s));
    CopyHeaderOut(headerOut, header);
    if (bodyOut) {
        body->AddRef();
        *bodyOut = body.Get();
    }
    return QLIB_S_OK;
}

HRESULT QLibScSaves::ReadSaveFile(const char* path, void* header, IQCDBNode** body) {
    ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();
    if (!file->Open(path, "rb")) return QLIB_E_FAIL;
    return m_player.ReadSave(file.Get(), header, body);
}
