// The global save file: the whole global tree (global variables, read marks, the
// configuration, the copy of the "app" items) as a YWDB image in a sealed file.
//
// The sealed file's cipher runs under the sealed stream's built-in default key. That
// only hides the content from a casual look and protects nothing; it stays because the
// existing files are sealed that way. The file is written through a temporary file
// renamed over the old one, so a failed write leaves the previous progress in place.
//
// A file that is there but cannot be read (damaged, cut, not a regular file, not
// readable) is never written over: it is renamed beside itself with the time
// ("gsave.dat.20261215-043000.damaged") and the player is told (system.log and a box)
// what happens to the game's global data. A folder, a named pipe or a link to a device
// at the name is told as not a regular file, in the words a save or the settings file
// is told so with; a pipe is never waited on. An intact file of another application
// (another "app/name") is kept the same way ("gsave.dat.20261215-043000.other-game").
// While it can be neither read nor moved, nothing is written there. The file is looked
// at again before every write, since another game sharing the folder may have put its
// own there during the run; while the file there is still the one this run last read
// whole or wrote itself (the same inode, size, permissions, times and sealed header:
// nothing written since keeps them all), that look reads its header only, and a file
// changed under the game is read whole. One the user may not read (the file or its
// folder) is not damaged: the player is told that, and nothing is written there for the
// rest of the run. A file that declares more than a global save can hold is damaged: it is set
// aside unread, and the player is told its size. The game never writes what its next
// start would refuse so: a global tree whose image has grown past that bound is not
// written (by a save or by the last write of a termination), the file keeps what it
// held, and the player is told once a run.
//
// The looks at the file, the setting aside and the writes take turns with the last
// write of a termination (QLibGlobalSaveCopy::WriteLast) under the copy's lock; what the
// player is told is gathered meanwhile and shown once the turn is over, since a box runs
// frames and the frames keep the copy under the same lock.
//
// A save folder chosen anew may hold this game's own global save, from a play on another
// machine or an earlier one with that folder. Its marks join the game's global data
// (MergeGlobalFile): what was read and seen in either is in force, in memory and in the
// file written there next. A value the two hold differently that is not a mark keeps the
// game's; a copy of the folder's file is then kept beside it whole
// ("gsave.dat.20261215-043000.partly-merged") before it is written over, and the player
// is told. The file itself stays until the joined data replaces it, so a run ended in
// between leaves the folder's own global save at its name.
//
// Another copy of the game (a second user on a shared folder, the folder used from two
// machines) writes the same file. A write never replaces this game's file that is not
// the one this run last read whole or wrote itself (the mark above tells): that file's
// marks join the data first, in the same join, and the union is written, so neither
// run's read marks are lost. Its values that are not marks give way to the running
// game's, as a setting changed twice does.
#include "scenario/saves.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/diagnostics.h"
#include "core/input_limits.h"
#include "core/ref_ptr.h"
#include "core/sjis.h"
#include "core/string_util.h"
#include "platform/file_info.h"
#include "platform/file_ops.h"
#include "platform/stale_files.h"
#include "platform/text_encoding.h"
#include "scenario/save_record.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"
#include "storage/host_path.h"
#include "storage/seal_stream.h"
#include "storage/write_problem.h"

namespace {

// What the player is told about a global save file that cannot be taken, by when it
// was found: the first line, and what happens to the game's global data once the file
// has been set aside.
struct GlobalNotice {
    const char* heading;
    const char* kept;
};

GlobalNotice NoticeFor(GlobalCheck when) {
    switch (when) {
        case GlobalCheck::kNewFolder:
            return {"新しい保存先のグローバルセーブデータを読み込めませんでした。",
                    "既読・設定・ギャラリーの記録はこれまでのものを引き続き使い、新しい保存先に保存します。"};
        case GlobalCheck::kWrite:
            return {"グローバルセーブデータを保存する前に確かめたところ、保存先のファイルを読み込めませんでした。",
                    "既読・設定・ギャラリーの記録はこれまでのものを、元のファイル名で保存します。"};
        case GlobalCheck::kLoad: break;
    }
    return {"グローバルセーブデータを読み込めませんでした。", "新しいグローバルセーブデータで開始します。"};
}

// The first line of what the player is told when a new folder's global save of this
// game joined the game's data.
constexpr char kJoinedHeading[] =
    "新しい保存先にあったこのゲームのグローバルセーブデータの既読・ギャラリーなどの記録を、"
    "これまでの記録に加えました。";

// How many times a write joins this game's file that another run wrote meanwhile before
// it gives up on a file that changes under every join.
constexpr int32_t kJoinRounds = 8;

// What is said of a global save (what: the file, the data) larger than one may be.
std::string TooLarge(const char* what, uint32_t bytes) {
    return QLibFormatString("%sが大きすぎます。（%uバイト、上限%uバイト）", what, unsigned(bytes),
                            unsigned(inputlimit::kGlobalSaveBytes));
}

// Whether a global tree's image of this size can be written: the next read takes a
// body (the image, sealed) no larger than the bound.
bool Fits(size_t imageBytes) { return imageBytes <= inputlimit::kGlobalSaveBytes; }

}  // namespace

namespace globalfile {

Found Read(const std::string& name, const std::string& appName, IQCDBNode* tree, std::string* problem) {
    // A link at the name is never followed, whether it leads to a file, to a device or
    // nowhere (its drive not mounted): it is no global save of the game's, and is told
    // as what it is.
    if (platform::FileInfo named;
        platform::GetLinkInfo(QLibHostPath(name.c_str()), &named) && !named.isRegular && !named.isFolder) {
        if (problem) *problem = kNotRegularFileCause;
        return Found::kDamaged;
    }
    QLibFileStream file;
    if (!file.Open(name.c_str(), "rb")) {
        const int openError = errno;
        platform::FileInfo info;
        const bool there = platform::GetFileInfo(QLibHostPath(name.c_str()), &info);
        if (openError == ENOENT && !there) return Found::kNone;
        if (openError == EACCES || openError == EPERM) return Found::kDenied;
        // A folder, a named pipe or a device at the name (or a link to one) is never read
        // (the open does not wait on a pipe) and is told as what it is.
        if (there && !info.isRegular && problem) *problem = kNotRegularFileCause;
        return Found::kDamaged;
    }
    // Read-only: releasing the stream writes nothing back. The tree is read whole
    // before anything changes.
    ref_ptr<QLibSealStream> sealed = MakeRef<QLibSealStream>();
    uint32_t oversized = 0;
    if (!tree || !sealed->Unseal(&file, inputlimit::kGlobalSaveBytes, &oversized) || tree->Load(sealed.Get()) == 0) {
        if (oversized && problem) *problem = TooLarge("ファイル", oversized);
        return Found::kDamaged;
    }
    // Only a file of this application is taken.
    return ReadCDBText(tree, treepath::kAppName) == appName ? Found::kThisGame : Found::kOtherGame;
}

size_t RemoveCutCopies(const std::string& folder, const std::string& fileName) {
    const auto cut = [](uint64_t size, const std::string& head) {
        uint64_t whole = 0;
        if (head.size() < QLibSealStream::kHeaderSize) return true;  // not even a header
        return QLibSealStream::SealedFileSize(reinterpret_cast<const uint8_t*>(head.data()), &whole) && size < whole;
    };
    const std::vector<std::string> removed =
        platform::RemoveCutCopies(folder, fileName, kPartlyMergedKind, QLibSealStream::kHeaderSize, cut);
    for (const std::string& path : removed)
        QLibSystemLog().Printf(
            "以前のバージョンが途中で終了して書きかけのまま残した、グローバルセーブデータのコピーを削除しました: %s",
            platform::Utf8ToCp932(path).c_str());
    return removed.size();
}

bool MarkOf(const std::string& name, Mark* mark) {
    static_assert(sizeof mark->header == QLibSealStream::kHeaderSize);
    const std::string host = QLibHostPath(name.c_str());
    // The file at the name itself: a link there is nobody's own file.
    if (!platform::GetLinkInfo(host, &mark->info) || !mark->info.isRegular) return false;
    QLibFileStream file;
    if (!file.Open(name.c_str(), "rb")) return false;
    file.ReadOnlyWhatIsAsked();
    if (file.Read(mark->header.data(), uint32_t(mark->header.size())) != mark->header.size()) return false;
    // The header read is the file's that was looked at.
    platform::FileInfo after;
    return platform::GetLinkInfo(host, &after) && SameMark(*mark, Mark{after, mark->header});
}

bool SameMark(const Mark& a, const Mark& b) {
    const auto same = [](const platform::FileStamp& x, const platform::FileStamp& y) {
        return x.seconds == y.seconds && x.nanoseconds == y.nanoseconds;
    };
    return a.info.isRegular && b.info.isRegular && a.info.device == b.info.device && a.info.inode == b.info.inode &&
           a.info.size == b.info.size && a.info.permissions == b.info.permissions &&
           same(a.info.writeTime, b.info.writeTime) && same(a.info.changeTime, b.info.changeTime) &&
           a.header == b.header;
}

namespace {

bool SameEntry(int32_t a, int32_t b) { return a == b; }
bool SameEntry(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Whether two arrays of one kind hold the same entries.
template <class Array>
bool SameEntries(IQCDBData* a, IQCDBData* b) {
    auto *x = dynamic_cast<Array*>(a), *y = dynamic_cast<Array*>(b);
    if (!x || !y || x->GetCount() != y->GetCount()) return false;
    for (int32_t i = 0; i < x->GetCount(); ++i)
        if (!SameEntry(x->Get(i), y->Get(i))) return false;
    return true;
}

// Copies the entries of an array into another of its kind; false when one is refused.
template <class Array>
bool CopyEntries(IQCDBData* item, Array* to) {
    auto* from = dynamic_cast<Array*>(item);
    if (!from || !to) return false;
    for (int32_t i = 0; i < from->GetCount(); ++i)
        if (QLibFailed(to->Set(from->Get(i), i))) return false;
    return true;
}

// Whether two items hold the same value of the same kind.
bool SameValue(IQCDBData* a, IQCDBData* b) {
    if (a->GetType() != b->GetType()) return false;
    switch (a->GetType()) {
        case QLIB_CDB_LONG: {
            auto *x = dynamic_cast<IQCDBDataLong*>(a), *y = dynamic_cast<IQCDBDataLong*>(b);
            return x && y && x->Get() == y->Get();
        }
        case QLIB_CDB_STRING: {
            auto *x = dynamic_cast<IQCDBDataString*>(a), *y = dynamic_cast<IQCDBDataString*>(b);
            return x && y && SameEntry(x->Get(), y->Get());
        }
        case QLIB_CDB_LONG_ARRAY: return SameEntries<IQCDBDataLongArray>(a, b);
        case QLIB_CDB_STRING_ARRAY: return SameEntries<IQCDBDataStringArray>(a, b);
        case QLIB_CDB_BINARY: {
            auto *x = dynamic_cast<IQCDBDataBinary*>(a), *y = dynamic_cast<IQCDBDataBinary*>(b);
            if (!x || !y || x->GetSize() != y->GetSize()) return false;
            return x->GetSize() == 0 || std::memcmp(x->GetPtr(), y->GetPtr(), x->GetSize()) == 0;
        }
        default: return false;
    }
}

// Puts a copy of item into node under its name; false when it could not be made there.
bool AddCopy(IQCDBNode* node, IQCDBData* item) {
    const char* name = item->GetName();
    switch (item->GetType()) {
        case QLIB_CDB_LONG: {
            auto* from = dynamic_cast<IQCDBDataLong*>(item);
            IQCDBDataLong* to = from ? node->CreateLong(name) : nullptr;
            return to && QLibSucceeded(to->Set(from->Get()));
        }
        case QLIB_CDB_STRING: {
            auto* from = dynamic_cast<IQCDBDataString*>(item);
            IQCDBDataString* to = from ? node->CreateString(name) : nullptr;
            return to && QLibSucceeded(to->Set(from->Get()));
        }
        case QLIB_CDB_LONG_ARRAY: return CopyEntries(item, node->CreateLongArray(name));
        case QLIB_CDB_STRING_ARRAY: return CopyEntries(item, node->CreateStringArray(name));
        case QLIB_CDB_BINARY: {
            auto* from = dynamic_cast<IQCDBDataBinary*>(item);
            IQCDBDataBinary* to = from ? node->CreateBinary(name) : nullptr;
            return to && QLibSucceeded(to->SetData(from->GetPtr(), from->GetSize()));
        }
        default: return false;
    }
}

// The nodes of the root whose numbers are marks: the read marks and the seen pictures.
bool HoldsMarks(std::string_view name) { return name == "labels" || name == "cg"; }

// The longest start of a path that names a value not taken: a deep tree's paths may be
// as long as the file, a box names one path.
constexpr size_t kShownPathBytes = 200;

// The start of path that fits kShownPathBytes without splitting a double-byte
// character, with "…" after it when the path is longer.
std::string ShownStart(std::string_view path) {
    if (path.size() <= kShownPathBytes) return std::string(path);
    size_t cut = 0;
    while (cut < path.size()) {
        const size_t next = cut + (sjis::IsLeadByte(path[cut]) ? 2 : 1);
        if (next > kShownPathBytes) break;
        cut = next;
    }
    return std::string(path.substr(0, cut)) + "…";
}

}  // namespace

Merged Merge(IQCDBNode* into, IQCDBNode* from) {
    Merged merged;
    if (!into || !from) return merged;
    // The two trees are walked side by side, depth first, without recursion (a file's
    // tree may be of any depth); path is the current node's path from the root, built as
    // the walk goes down and cut back as it goes up, so that a deep tree costs no more
    // than its names.
    std::string path;
    const auto notCarried = [&](const char* name) {
        const size_t at = path.size();
        if (at) path += '/';
        path += name;
        std::string shown = ShownStart(path);
        if (merged.notCarried++ == 0 || shown < merged.first) merged.first = std::move(shown);
        path.resize(at);
    };
    struct Pair {
        IQCDBNode* into;
        IQCDBNode* from;
        size_t parentPath;  // the length of its parent's path
        uint32_t depth;     // 0 for the root
    };
    std::vector<Pair> pending{{into, from, 0, 0}};
    while (!pending.empty()) {
        const Pair at = pending.back();
        pending.pop_back();
        path.resize(at.parentPath);
        if (at.depth > 1) path += '/';
        if (at.depth > 0) path += at.from->GetName();
        const bool marks = at.depth == 1 && HoldsMarks(path);
        QLibCDBEnum* items = at.from->BeginData();
        while (IQCDBData* item = at.from->NextData(items)) {
            IQCDBData* mine = at.into->GetData(item->GetName());
            if (!mine) {
                if (!AddCopy(at.into, item)) notCarried(item->GetName());
                continue;
            }
            if (SameValue(mine, item)) continue;
            auto* mark = marks ? dynamic_cast<IQCDBDataLong*>(mine) : nullptr;
            auto* theirs = marks ? dynamic_cast<IQCDBDataLong*>(item) : nullptr;
            if (mark && theirs && mine->GetType() == QLIB_CDB_LONG && item->GetType() == QLIB_CDB_LONG) {
                mark->Set(std::max(mark->Get(), theirs->Get()));
                continue;
            }
            notCarried(item->GetName());
        }
        at.from->EndData(items);
        QLibCDBEnum* children = at.from->BeginChild();
        while (IQCDBNode* child = at.from->NextChild(children)) {
            // The "app" items are the running game's, copied in at every start.
            if (at.depth == 0 && std::strcmp(child->GetName(), "app") == 0) continue;
            IQCDBNode* mine = at.into->FindChild(child->GetName());
            if (!mine) mine = at.into->CreateChild(child->GetName());
            if (mine)
                pending.push_back({mine, child, path.size(), at.depth + 1});
            else
                notCarried(child->GetName());
        }
        at.from->EndChild(children);
    }
    return merged;
}

}  // namespace globalfile

bool QLibGlobalSaveCopy::StillOwn(const std::string& name) const {
    globalfile::Mark now;
    return !m_ownName.empty() && m_ownName == name && globalfile::MarkOf(name, &now) &&
           globalfile::SameMark(now, m_own);
}

// Moves an unreadable global save (or another application's) aside; true when nothing
// is left at its name. Of this application's with values that were not merged, a copy
// is kept beside it; true when the copy is whole.
bool QLibScSaves::KeepGlobalAside(const std::string& name, GlobalCheck when, Notices* notices, std::string* refused) {
    const std::string host = QLibHostPath(name.c_str());
    if (m_heldGlobal == HeldGlobal::kPartlyMerged) {
        // What is told is the values of the file that the game's data holds otherwise, and
        // where the copy that keeps them is. The file stays at its name until the joined
        // data replaces it.
        std::string kept;
        if (platform::KeepCopyAside(host, &kept, globalfile::kPartlyMergedKind)) {
            m_unreadableGlobal.clear();
            if (!kept.empty())
                notices->notes.push_back(
                    QLibFormatString("%s\n%sはこれまでの値を使うため、そのファイルは次の名前で残しました。\n%s",
                                     kJoinedHeading, m_notMerged.c_str(), platform::Utf8ToCp932(kept).c_str()));
            return true;
        }
        const int error = errno;
        const std::string why =
            writeproblem::StepCause(error == EEXIST ? writeproblem::Step::kRename : writeproblem::Step::kCreate, error);
        const std::string shown = platform::Utf8ToCp932(host);
        if (refused) {
            *refused = QLibFormatString(
                "新しい保存先にあるこのゲームのグローバルセーブデータの%sを残すため、そのファイルを別の名前で残そう"
                "としましたが、できませんでした。既読などの記録は加えていません。%s%s\n%s",
                m_notMerged.c_str(), why.empty() ? "" : "\n", why.c_str(), shown.c_str());
            return false;
        }
        if (m_unreadableGlobal != name) {
            m_unreadableGlobal = name;
            notices->push_back(QLibFormatString(
                "%s\n%sはこれまでの値を使いますが、そのファイルを別の名前で残せないため、"
                "既読や設定などのグローバルセーブデータは保存されません。%s%s\n%s",
                kJoinedHeading, m_notMerged.c_str(), why.empty() ? "" : "\n", why.c_str(), shown.c_str()));
        }
        return false;
    }
    const bool other = m_heldGlobal == HeldGlobal::kOtherGame;
    const char* why = other                      ? "別のゲームのグローバルセーブデータです。"
                      : !m_globalProblem.empty() ? m_globalProblem.c_str()
                                                 : "ファイルが壊れている可能性があります。";
    const GlobalNotice notice = NoticeFor(when);
    std::string kept;
    // The boxes are kept in the system log as they are shown.
    if (platform::KeepAside(host, &kept, other ? "other-game" : "damaged")) {
        m_unreadableGlobal.clear();
        // The player is shown the whole path, as the file system has it.
        if (!kept.empty()) {
            const std::string shown = platform::Utf8ToCp932(kept);
            notices->push_back(QLibFormatString("%s%s\n%s読み込めなかったファイルは次の名前で残しました。\n%s",
                                                notice.heading, why, notice.kept, shown.c_str()));
        }
        return true;
    }
    if (m_unreadableGlobal != name) {
        m_unreadableGlobal = name;
        const std::string shown = platform::Utf8ToCp932(host);
        notices->push_back(QLibFormatString(
            "%s%s\n"
            "このファイルを別の名前で残せないため、既読や設定などのグローバルセーブデータは保存されません。\n%s",
            notice.heading, why, shown.c_str()));
    }
    return false;
}

void QLibScSaves::TellGlobalDenied(const std::string& name, Notices* notices) {
    if (m_deniedGlobal == name) return;
    m_deniedGlobal = name;
    notices->push_back(QLibFormatString(
        "グローバルセーブデータを読み込めませんでした。ファイルまたはフォルダを読む権限がありません。\n"
        "既読や設定などのグローバルセーブデータは保存されません。\n%s",
        platform::Utf8ToCp932(QLibHostPath(name.c_str())).c_str()));
}

namespace {

// Shows what a turn with the file gathered, once the turn is over.
template <class Notices>
void Tell(const Notices& notices) {
    for (const std::string& text : notices) QLibErrorChannel().Printf("%s", text.c_str());
    for (const std::string& text : notices.notes) QLibNoticeChannel().Printf("%s", text.c_str());
}

}  // namespace

HRESULT QLibScSaves::SaveGlobalData() { return SaveGlobal(false); }

HRESULT QLibScSaves::SaveGlobalDataLast() { return SaveGlobal(true); }

HRESULT QLibScSaves::SaveGlobal(bool last) {
    IQCDBNode* global = m_player.GetGlobalCDB();
    // An empty name switches the global save off.
    const std::string name = ReadCDBText(m_player.GetSystemCDB(), treepath::kGlobalSavedataFilename);
    if (name.empty()) return QLIB_S_OK;
    if (!global) return QLIB_E_FAIL;
    Notices notices;
    bool failed = false;
    HRESULT result = QLIB_E_FAIL;
    // The end's write is waited for by the last words from here on: they hold an older
    // copy of the data.
    struct EndWriting {
        std::atomic<bool>& flag;
        bool last;
        ~EndWriting() {
            if (last) flag.store(false);
        }
    } endWriting{m_globalCopy->m_endWriting, last};
    if (last) m_globalCopy->m_endWriting.store(true);
    // This game's file that another run wrote since this one last read or wrote it (a
    // copy of the game on the same folder) joins the data before the data replaces it:
    // the write is made once the file is still the one joined. One that changes under
    // every join is not written over.
    std::string busy;
    for (int32_t round = 0;; ++round) {
        ref_ptr<QLibSealStream> sealed = MakeRef<QLibSealStream>();
        const bool serialised = global->Save(sealed.Get()) != 0;
        ref_ptr<IQCDBNode> theirs;
        result = WriteGlobalFile(name, sealed.Get(), serialised, &notices, &failed, last, &theirs);
        if (!theirs) break;
        if (round == kJoinRounds) {
            failed = true;
            result = QLIB_E_FAIL;
            busy = "ほかのプログラムがこのファイルに書き込み続けています。";
            break;
        }
        JoinGlobalFile(name, theirs.Get(), GlobalCheck::kWrite, &notices, nullptr);
    }
    if (failed) {
        QLibDebugChannel().Printf("QLibScenario::SaveGlobalData: %s could not be written\n", name.c_str());
        // The player learns once a run that the settings and read marks are not kept.
        // It says why as a failed save does, from what the folder tells now.
        if (!m_globalWriteTold) {
            m_globalWriteTold = true;
            const std::string why = busy.empty() ? writeproblem::WhyNotWritten(name) : busy;
            notices.push_back(QLibFormatString(
                "グローバルセーブデータを保存できませんでした。%s%s\n"
                "既読の記録や文字速度・音量などの設定は保存されません。\n%s",
                why.empty() ? "" : "\n", why.c_str(), platform::Utf8ToCp932(QLibHostPath(name.c_str())).c_str()));
        }
    }
    Tell(notices);
    return result;
}

HRESULT QLibScSaves::WriteGlobalFile(const std::string& name, QLibSealStream* sealed, bool serialised, Notices* notices,
                                     bool* failed, bool last, ref_ptr<IQCDBNode>* theirs) {
    std::lock_guard<std::mutex> turn(m_globalCopy->m_lock);
    if (m_globalCopy->m_closed) return QLIB_S_OK;  // the process ends with the last write
    // The end's write is the run's last, whatever comes of it.
    struct Close {
        QLibGlobalSaveCopy& copy;
        bool last;
        ~Close() {
            if (last) copy.m_closed = true;
        }
    } close{*m_globalCopy, last};
    // The end writes nothing that the file holds already: the tree as this run last wrote
    // it there, the file unchanged since.
    // (The sizes first: a large tree's bytes are copied out only to be compared.)
    if (last && serialised && m_globalCopy->m_written && m_globalCopy->m_name == name &&
        m_globalCopy->m_image.size() == sealed->GetSize() && m_globalCopy->m_image == saverecord::StreamBytes(sealed) &&
        m_globalCopy->StillOwn(name))
        return QLIB_S_OK;
    // A file that could not be read stays until it has been moved aside; one the user
    // may not read is left as it is.
    if (m_deniedGlobal == name) return QLIB_E_FAIL;
    if (m_unreadableGlobal == name && !KeepGlobalAside(name, GlobalCheck::kWrite, notices)) return QLIB_E_FAIL;
    // A tree that has grown past what a global save may hold is not written: the next
    // start would refuse the file and set it aside. The file keeps what it held.
    if (serialised && !Fits(sealed->GetSize())) {
        if (!m_globalCopy->m_oversizedTold) {
            m_globalCopy->m_oversizedTold = true;
            notices->push_back(
                QLibFormatString("グローバルセーブデータを保存できませんでした。%s\n"
                                 "既読の記録や文字速度・音量などの設定は、これより後のものは保存されません。"
                                 "保存先のファイルは前に保存したときのまま残しています。\n%s",
                                 TooLarge("データ", sealed->GetSize()).c_str(),
                                 platform::Utf8ToCp932(QLibHostPath(name.c_str())).c_str()));
        }
        return QLIB_E_FAIL;
    }
    // The file there now is looked at as a load does before it is replaced: another game
    // sharing the folder may have written its own global save during the run, or the
    // file may have been damaged. Such a file is set aside and told, never replaced.
    // The file this run last read or wrote, still as it was then, is known to be this
    // game's and whole. Whatever else is at the name is looked at too: a named pipe or a
    // link (to a device, a folder) is no global save, and the rename would replace it. A
    // folder there takes no rename: the write fails and says so.
    if (platform::FileInfo info;
        platform::GetLinkInfo(QLibHostPath(name.c_str()), &info) && !info.isFolder && !m_globalCopy->StillOwn(name)) {
        ref_ptr<IQCDBNode> onDisk = CreateCDBNode();
        if (!onDisk) return QLIB_E_FAIL;
        const bool ours = ReadGlobalFile(name, onDisk.Get(), GlobalCheck::kWrite, notices);
        if (m_deniedGlobal == name || m_unreadableGlobal == name) return QLIB_E_FAIL;
        // This game's, written by another run: joined before anything replaces it. The
        // write that follows the join is the end's last.
        if (ours) {
            close.last = false;
            *theirs = std::move(onDisk);
            return QLIB_S_OK;
        }
    }
    // The tree, serialised and sealed, is written over the file in one rename.
    if (!serialised || sealed->Save(name.c_str()) == 0) {
        *failed = true;
        return QLIB_E_FAIL;
    }
    // What was written is this game's own until the file changes.
    m_globalCopy->m_ownName.clear();
    if (globalfile::MarkOf(name, &m_globalCopy->m_own) &&
        m_globalCopy->m_own.info.size == uint64_t{QLibSealStream::kHeaderSize} + sealed->GetSize())
        m_globalCopy->m_ownName = name;
    m_globalCopy->m_name = name;
    m_globalCopy->m_appName = ReadCDBText(m_player.GetSystemCDB(), treepath::kAppName);
    m_globalCopy->m_image = saverecord::StreamBytes(sealed);
    m_globalCopy->m_written = true;
    return QLIB_S_OK;
}

void QLibScSaves::KeepGlobalCopy() {
    IQCDBNode* global = m_player.GetGlobalCDB();
    const std::string name = ReadCDBText(m_player.GetSystemCDB(), treepath::kGlobalSavedataFilename);
    // Only what SaveGlobalData would write now: a file that could not be read, or that
    // the user may not read, is left to it.
    ref_ptr<QLibMemStream> image = MakeRef<QLibMemStream>();
    const bool writable = !name.empty() && global && m_deniedGlobal != name && m_unreadableGlobal != name &&
                          global->Save(image.Get()) != 0;
    std::lock_guard<std::mutex> turn(m_globalCopy->m_lock);
    // Nor an image larger than a global save may hold: the file keeps what it held.
    m_globalCopy->m_oversized = writable && !Fits(image->GetSize()) ? image->GetSize() : 0;
    if (!writable || m_globalCopy->m_oversized) {
        m_globalCopy->m_name = writable ? name : std::string();
        m_globalCopy->m_image.clear();
        m_globalCopy->m_written = true;
        return;
    }
    std::vector<uint8_t> bytes = saverecord::StreamBytes(image.Get());
    if (name == m_globalCopy->m_name && bytes == m_globalCopy->m_image) return;
    m_globalCopy->m_name = name;
    m_globalCopy->m_appName = ReadCDBText(m_player.GetSystemCDB(), treepath::kAppName);
    m_globalCopy->m_image = std::move(bytes);
    m_globalCopy->m_written = false;
}

void QLibGlobalSaveCopy::WriteLast(int32_t waitMs) {
    // The main thread holds the lock for a moment to keep a copy, or for as long as its
    // turn with the file takes (the look at it, its own write of the same data, a slow
    // disk's sync among it): the end waits for that turn up to waitMs, and its write
    // leaves the last whole file or the new one, never half of one. Only a turn under
    // way, or the end's own write begun, is waited for. With the lock free and no such
    // write begun nothing is being written, and a main thread
    // that has not come to its write by now (held up in a long read or decode) may not
    // for a long while: the copy is written at once, or, when the file holds it already,
    // the end comes at once.
    std::unique_lock<std::mutex> turn(m_lock, std::defer_lock);
    const int32_t tries = waitMs < 5 ? 1 : waitMs / 5;
    // The end's own write holds newer data: it is waited for from its first step, and
    // once it is over the turn finds the file written (nothing more to do).
    const auto taken = [&] {
        if (!turn.try_lock()) return false;
        if (!m_endWriting.load()) return true;
        turn.unlock();
        return false;
    };
    for (int32_t i = 0; !taken(); ++i) {
        if (i >= tries) {
            // The file (guarded by the lock) is the one the write under way replaces.
            QLibSystemLog().Printf(
                "終了する前にグローバルセーブデータを保存できませんでした。書き込み中の保存が%dミリ秒以内に"
                "終わりませんでした。",
                int(waitMs));
            return;
        }
        const timespec pause{0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    if (m_closed) return;
    m_closed = true;
    // Nobody can be shown a box now (the game is held up and about to end): the system
    // log keeps what happened.
    if (m_oversized && !m_oversizedTold) {
        m_oversizedTold = true;
        QLibSystemLog().Printf(
            "終了する前にグローバルセーブデータを保存できませんでした。%s保存先のファイルは前に保存し"
            "たときのまま残しています: %s",
            TooLarge("データ", m_oversized).c_str(), platform::Utf8ToCp932(QLibHostPath(m_name.c_str())).c_str());
    }
    if (m_written || m_name.empty() || m_image.empty()) return;
    // The file there now is looked at as every write of the game looks at it: another
    // game's or a damaged one is set aside first, and one that may not be read is left
    // alone. The file the game last read or wrote, unchanged since, is its own.
    if (!StillOwn(m_name)) {
        ref_ptr<IQCDBNode> onDisk = CreateCDBNode();
        if (!onDisk) return;
        std::string problem;
        const globalfile::Found found = globalfile::Read(m_name, m_appName, onDisk.Get(), &problem);
        if (found == globalfile::Found::kDenied) return;
        if (found == globalfile::Found::kOtherGame || found == globalfile::Found::kDamaged) {
            const bool other = found == globalfile::Found::kOtherGame;
            std::string kept;
            const std::string host = QLibHostPath(m_name.c_str());
            const bool keptAside = platform::KeepAside(host, &kept, other ? "other-game" : "damaged");
            const std::string shown = platform::Utf8ToCp932(keptAside ? kept : host);
            if (!other && !problem.empty()) {
                // Why the file could not be read, in the words a load's box gives.
                QLibSystemLog().Printf(keptAside ? "終了する前に確かめたところ、保存先のグローバルセーブデータを"
                                                   "読み込めませんでした。%s次の名前で残しました: %s"
                                                 : "終了する前にグローバルセーブデータを保存できませんでした。"
                                                   "保存先のファイルを読み込めません。%s別の名前で残せません: %s",
                                       problem.c_str(), shown.c_str());
            } else if (!keptAside) {
                QLibSystemLog().Printf("終了する前にグローバルセーブデータを保存できませんでした。%s: %s",
                                       other ? "別のゲームのファイルがあり、別の名前で残せません"
                                             : "壊れたファイルがあり、別の名前で残せません",
                                       shown.c_str());
            } else {
                QLibSystemLog().Printf("終了する前に確かめたところ、%sため、次の名前で残しました: %s",
                                       other ? "保存先に別のゲームのグローバルセーブデータがあった"
                                             : "保存先のグローバルセーブデータが壊れていた",
                                       shown.c_str());
            }
            if (!keptAside) return;
        }
        // This game's, written by another run since: its marks join the copy first, in
        // the join of every write.
        if (found == globalfile::Found::kThisGame) {
            ref_ptr<QLibMemStream> image = MakeRef<QLibMemStream>(m_image.data(), uint32_t(m_image.size()));
            ref_ptr<IQCDBNode> mine = CreateCDBNode();
            ref_ptr<QLibMemStream> joined = MakeRef<QLibMemStream>();
            const std::string shown = platform::Utf8ToCp932(QLibHostPath(m_name.c_str()));
            if (!mine || mine->Load(image.Get()) == 0) return;
            const globalfile::Merged merged = globalfile::Merge(mine.Get(), onDisk.Get());
            if (mine->Save(joined.Get()) == 0) return;
            if (!Fits(joined->GetSize())) {
                QLibSystemLog().Printf(
                    "終了する前にグローバルセーブデータを保存できませんでした。ほかで保存された記録を加えると、%s保存先"
                    "のファイルはそのまま残しています: %s",
                    TooLarge("データ", joined->GetSize()).c_str(), shown.c_str());
                return;
            }
            m_image = saverecord::StreamBytes(joined.Get());
            QLibSystemLog().Printf(
                merged.notCarried ? "終了する前に、ほかで保存されたこのゲームのグローバルセーブデータの既読・ギャラ"
                                    "リーなどの記録を加えました。値の違うものは今の値を保存します: %s"
                                  : "終了する前に、ほかで保存されたこのゲームのグローバルセーブデータの既読・ギャラ"
                                    "リーなどの記録を加えました: %s",
                shown.c_str());
        }
    }
    ref_ptr<QLibSealStream> sealed = MakeRef<QLibSealStream>();
    if (sealed->Write(m_image.data(), uint32_t(m_image.size())) == m_image.size()) sealed->Save(m_name.c_str());
}

bool QLibScSaves::ReadGlobalFile(const std::string& name, IQCDBNode* tree, GlobalCheck when, Notices* notices) {
    std::string problem;
    // The file read whole as this game's is its own while it bears the mark it had
    // before the read and still has after it.
    globalfile::Mark before;
    const bool marked = globalfile::MarkOf(name, &before);
    const globalfile::Found found =
        globalfile::Read(name, ReadCDBText(m_player.GetSystemCDB(), treepath::kAppName), tree, &problem);
    if (m_globalCopy->m_ownName == name) m_globalCopy->m_ownName.clear();
    switch (found) {
        case globalfile::Found::kNone: return false;  // no file yet: a new global save, nothing to tell
        case globalfile::Found::kThisGame:
            if (marked && globalfile::MarkOf(name, &m_globalCopy->m_own) &&
                globalfile::SameMark(before, m_globalCopy->m_own))
                m_globalCopy->m_ownName = name;
            return true;
        case globalfile::Found::kDenied:
            // The file or its folder may not be read: nothing is known to be damaged, and
            // nothing is written there this run.
            TellGlobalDenied(name, notices);
            return false;
        case globalfile::Found::kDamaged:
            m_heldGlobal = HeldGlobal::kDamaged;
            m_globalProblem = problem;
            KeepGlobalAside(name, when, notices);
            return false;
        case globalfile::Found::kOtherGame:
            // Another application's file is not written over with this game's tree: it
            // is kept beside, as an unreadable one is.
            m_heldGlobal = HeldGlobal::kOtherGame;
            KeepGlobalAside(name, when, notices);
            return false;
    }
    return false;
}

bool QLibScSaves::LookAtGlobalFile(const std::string& name, IQCDBNode* tree, GlobalCheck when, Notices* told) {
    Notices notices;
    bool read = false;
    {
        std::lock_guard<std::mutex> turn(m_globalCopy->m_lock);
        read = ReadGlobalFile(name, tree, when, told ? told : &notices);
    }
    Tell(notices);
    return read;
}

HRESULT QLibScSaves::LoadGlobalData() {
    IQCDBNode* global = m_player.GetGlobalCDB();
    // Without a file name or a global tree there is nothing to load.
    const std::string name = ReadCDBText(m_player.GetSystemCDB(), treepath::kGlobalSavedataFilename);
    if (name.empty() || !global) return QLIB_E_FAIL;
    ref_ptr<IQCDBNode> tree = CreateCDBNode();
    if (!tree) return QLIB_E_FAIL;
    if (!LookAtGlobalFile(name, tree.Get(), GlobalCheck::kLoad)) return QLIB_E_FAIL;
    // The loaded tree replaces the global tree's content.
    return global->CopyFrom(tree.Get());
}

bool QLibScSaves::JoinGlobalFile(const std::string& name, IQCDBNode* file, GlobalCheck when, Notices* notices,
                                 std::string* refused) {
    IQCDBNode* global = m_player.GetGlobalCDB();
    if (!global || !file) return false;
    // What the join leaves out, in the player's words.
    const auto left = [](const globalfile::Merged& merged) {
        return merged.notCarried == 1
                   ? QLibFormatString("値の違う1件（%s）", merged.first.c_str())
                   : QLibFormatString("値の違う%u件（%s など）", unsigned(merged.notCarried), merged.first.c_str());
    };
    // The global tree is the main thread's: it is joined outside the turn.
    if (when == GlobalCheck::kWrite) {
        const globalfile::Merged merged = globalfile::Merge(global, file);
        const std::string shown = platform::Utf8ToCp932(QLibHostPath(name.c_str()));
        if (merged.notCarried)
            QLibSystemLog().Printf(
                "グローバルセーブデータを保存する前に、ほかで保存されたこのゲームのファイルの既読・ギャラリーなどの"
                "記録を加えました。%sは今の値を保存します: %s",
                left(merged).c_str(), shown.c_str());
        else
            QLibSystemLog().Printf(
                "グローバルセーブデータを保存する前に、ほかで保存されたこのゲームのファイルの既読・ギャラリーなどの"
                "記録を加えました: %s",
                shown.c_str());
        return true;
    }
    // A change of folder: what the file holds otherwise than the game's data is known
    // before anything joins, so that a file that must be kept and cannot be adds nothing.
    ref_ptr<IQCDBNode> trial = CreateCDBNode();
    if (!trial || QLibFailed(trial->CopyFrom(global))) return false;
    const globalfile::Merged merged = globalfile::Merge(trial.Get(), file);
    if (merged.notCarried) {
        std::lock_guard<std::mutex> turn(m_globalCopy->m_lock);
        const HeldGlobal held = m_heldGlobal;
        const std::string notMerged = std::move(m_notMerged);
        m_notMerged = left(merged);
        m_heldGlobal = HeldGlobal::kPartlyMerged;
        if (!KeepGlobalAside(name, when, notices, refused) && refused) {
            m_heldGlobal = held;
            m_notMerged = notMerged;
            return false;
        }
    } else if (m_unreadableGlobal == name) {
        std::lock_guard<std::mutex> turn(m_globalCopy->m_lock);
        m_unreadableGlobal.clear();  // this game's, and all of it taken now
    }
    globalfile::Merge(global, file);
    return true;
}

HRESULT QLibScSaves::MergeGlobalFile(std::string* refused) {
    const std::string name = ReadCDBText(m_player.GetSystemCDB(), treepath::kGlobalSavedataFilename);
    if (name.empty()) return QLIB_S_OK;
    ref_ptr<IQCDBNode> tree = CreateCDBNode();
    if (!tree) return QLIB_E_FAIL;
    // A change refused leaves the game as it was: the file it knows as its own too.
    std::string ownName;
    globalfile::Mark own;
    {
        std::lock_guard<std::mutex> turn(m_globalCopy->m_lock);
        ownName = m_globalCopy->m_ownName;
        own = m_globalCopy->m_own;
    }
    Notices notices;
    bool joined = LookAtGlobalFile(name, tree.Get(), GlobalCheck::kNewFolder, &notices);
    if (joined && !JoinGlobalFile(name, tree.Get(), GlobalCheck::kNewFolder, &notices, refused)) {
        joined = false;
        std::lock_guard<std::mutex> turn(m_globalCopy->m_lock);
        m_globalCopy->m_ownName = ownName;
        m_globalCopy->m_own = own;
    }
    Tell(notices);
    return joined ? QLIB_S_OK : QLIB_E_FAIL;
}
