#include "storage/write_problem.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <mutex>

#include "core/diagnostics.h"
#include "core/string_util.h"
#include "platform/file_info.h"
#include "platform/file_replace.h"
#include "platform/folder_facts.h"
#include "platform/folder_list.h"
#include "platform/text_encoding.h"
#include "storage/host_path.h"

namespace writeproblem {

namespace {

// Below this many bytes left to the user a file that could not be written is taken to
// have found the disk full (a save with its picture takes some hundred kilobytes).
constexpr uint64_t kRoomForASave = 1u << 20;

// The folder of a native path ("/" for a file at the top); empty without a separator.
std::string NativeFolderOf(const std::string& native) {
    const size_t slash = native.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : native.substr(0, slash);
}

// What a write that failed has been noted to have seen, per file (native path).
struct Noted {
    std::string path;
    Step step = Step::kWrite;
    int error = 0;
};
constexpr size_t kNotedFiles = 32;
std::mutex g_notedLock;
std::deque<Noted> g_noted;  // oldest first

constexpr const char kDiskError[] = "ディスクの読み書きでエラーが起きました。";

// The causes an errno tells whatever step it broke; empty for any other errno.
std::string KnownCause(int error, const char* folder) {
    switch (error) {
        case EACCES:
        case EPERM: return QLibFormatString("%sに書き込む権限がありません。", folder);
        case EROFS: return "読み込み専用のファイルシステムです。";
        case ENOSPC:
        case EDQUOT: return "ディスクの空き容量が足りません。";
        case ENOTDIR: return QLibFormatString("%sの場所に、フォルダではないファイルがあります。", folder);
        default: return {};
    }
}

// Why a write into the folder of the file fails, as the folder tells it now.
std::string WhatTheFolderSays(const std::string& enginePath, const char* folder) {
    const size_t cut = enginePath.find_last_of("\\/");
    if (cut == std::string::npos) return {};
    if (FolderRefusesReading(enginePath.substr(0, cut + 1)))
        return QLibFormatString("%sを読み書きする権限がありません。", folder);
    const std::string native = QLibHostPath(enginePath.c_str());
    const size_t slash = native.rfind('/');
    if (slash == std::string::npos) return {};
    // A folder (or anything but a file) at the file's own name takes no file.
    if (platform::FileInfo info; platform::GetFileInfo(native, &info) && !info.isRegular)
        return "保存するファイルの場所に、ファイルではないもの（フォルダなど）があります。";
    const std::string name = native.substr(slash);
    // The nearest folder that is there: where a missing one would be made.
    std::string there = NativeFolderOf(native);
    bool missing = false;
    for (int up = 0; up < 256 && !there.empty(); ++up) {
        errno = 0;
        if (platform::GetFileInfo(there, nullptr) || errno != ENOENT) break;
        missing = true;
        there = there == "/" ? std::string() : NativeFolderOf(there);
    }
    if (there.empty()) return {};
    errno = 0;
    if (!platform::CanReplaceFile((there == "/" ? std::string() : there) + name)) {
        const int error = errno;
        if (std::string known = KnownCause(error, folder); !known.empty()) return known;
        if (error == EIO) return kDiskError;
        if (error == 0) return {};  // nothing said why
        return QLibFormatString("ファイルを作れませんでした。（エラー番号%d）", error);
    }
    uint64_t room = 0;
    if (platform::AvailableBytes(there, &room) && room < kRoomForASave) return "ディスクの空き容量が足りません。";
    return missing ? QLibFormatString("%sがありません。", folder) : std::string();
}

}  // namespace

bool FolderRefusesReading(const std::string& enginePath) {
    if (enginePath.empty()) return false;
    const std::string native = QLibHostPath(enginePath.c_str());
    platform::FileInfo info;
    if (!platform::GetFileInfo(native, &info) || !info.isFolder) return false;
    // Both listing the folder and reaching the files in it take a right of their own.
    platform::FolderList list;
    errno = 0;
    if (!list.Open(native)) return errno == EACCES || errno == EPERM;
    errno = 0;
    if (platform::GetFileInfo(native + "/.", &info)) return false;
    return errno == EACCES || errno == EPERM;
}

std::string WhyNotWritten(const std::string& enginePath, const char* folder) {
    std::string why = WhatTheFolderSays(enginePath, folder);
    return why.empty() ? NotedCause(enginePath, folder) : why;
}

std::string StepCause(Step step, int error, const char* folder) {
    if (std::string known = KnownCause(error, folder); !known.empty()) return known;
    // A new file's rename that would replace a file at every name it may take.
    if (step == Step::kRename && error == EEXIST)
        return "新しいファイルに使える名前が、どれもほかのファイルに使われています。";
    std::string what;
    switch (step) {
        case Step::kCreate: what = "ファイルを作れませんでした。"; break;
        case Step::kWrite: what = "ファイルに書き込めませんでした。"; break;
        case Step::kSync: what = "ファイルの内容をディスクに書き出せませんでした。"; break;
        case Step::kRename: what = "書き終えたファイルを本来の名前に変えられませんでした。"; break;
        case Step::kFolderSync: what = "ファイルの名前の変更をディスクに書き出せませんでした。"; break;
    }
    if (error == EIO) return what + kDiskError;
    if (error == 0) return what;
    return what + QLibFormatString("（エラー番号%d）", error);
}

void NoteFailure(const std::string& nativePath, Step step, int error) {
    const int saved = errno;
    {
        std::lock_guard<std::mutex> hold(g_notedLock);
        std::erase_if(g_noted, [&](const Noted& n) { return n.path == nativePath; });
        if (g_noted.size() >= kNotedFiles) g_noted.pop_front();
        g_noted.push_back({nativePath, step, error});
    }
    errno = saved;
}

void NoteWritten(const std::string& nativePath) {
    const int saved = errno;
    {
        std::lock_guard<std::mutex> hold(g_notedLock);
        std::erase_if(g_noted, [&](const Noted& n) { return n.path == nativePath; });
    }
    errno = saved;
}

void LogUnconfirmed(const std::string& nativePath, int error) {
    const int saved = errno;
    QLibSystemLog().Printf("保存しましたが、急に電源が切れても残ることをディスクで確かめられませんでした。%s %s",
                           StepCause(Step::kFolderSync, error).c_str(), platform::Utf8ToCp932(nativePath).c_str());
    errno = saved;
}

std::string NotedCause(const std::string& enginePath, const char* folder) {
    if (enginePath.empty()) return {};
    const std::string native = QLibHostPath(enginePath.c_str());
    Noted found;
    {
        std::lock_guard<std::mutex> hold(g_notedLock);
        const auto it = std::find_if(g_noted.begin(), g_noted.end(), [&](const Noted& n) { return n.path == native; });
        if (it == g_noted.end()) return {};
        found = *it;
    }
    return StepCause(found.step, found.error, folder);
}

}  // namespace writeproblem
