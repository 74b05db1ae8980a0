#include "storage/write_problem.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "core/string_util.h"
#include "platform/file_info.h"
#include "platform/file_replace.h"
#include "platform/folder_facts.h"
#include "platform/folder_list.h"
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
        switch (errno) {
            case EACCES:
            case EPERM: return QLibFormatString("%sに書き込む権限がありません。", folder);
            case EROFS: return "読み込み専用のファイルシステムです。";
            case ENOSPC:
            case EDQUOT: return "ディスクの空き容量が足りません。";
            case ENOTDIR: return QLibFormatString("%sの場所に、フォルダではないファイルがあります。", folder);
            case EIO: return "ディスクの読み書きでエラーが起きました。";
            default: {
                if (errno == 0) return {};  // nothing said why
                char text[64];
                std::snprintf(text, sizeof text, "ファイルを作れませんでした。（エラー番号%d）", errno);
                return text;
            }
        }
    }
    uint64_t room = 0;
    if (platform::AvailableBytes(there, &room) && room < kRoomForASave) return "ディスクの空き容量が足りません。";
    return missing ? QLibFormatString("%sがありません。", folder) : std::string();
}

}  // namespace writeproblem
