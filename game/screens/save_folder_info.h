// A save folder's name and information line.
//
// The name the user gives a folder lives in the folder's "inf.dat", a configuration
// tree holding the one string "folder/name". The information line is worked out from
// the folder's entries each time: "[未使用]" for none, else the count and when the folder was last
// used ("[ 3個]最終使用: 1時間前").
//
// The name file is written only when it is missing (the default name) or when the name
// was changed; a file that exists but cannot be read keeps the user's name on disk and
// the folder shows the default name for now. Writes go through a temporary file and a
// rename. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/save_files.h"
#include "game/save_scan.h"

namespace FolderKind {
enum : int32_t { Normal = 0, Auto = 1, Quick = 2 };
}

struct FolderInfo {
    FolderInfo() = default;
    // Writes the name file when the name was changed and not yet written (kind 0).
    ~FolderInfo();
    FolderInfo(FolderInfo&& other) noexcept;
    FolderInfo& operator=(FolderInfo&& other) noexcept;
    FolderInfo(const FolderInfo&) = delete;
    FolderInfo& operator=(const FolderInfo&) = delete;

    std::string path;
    std::string name;
    std::string information;
    std::vector<std::string> informationForms;  // FolderInformationForms, or the line alone
    int32_t kind = FolderKind::Normal;
    std::string nameFilePath;  // kind 0 only
    bool changed = false;
    int32_t count = 0;       // entries of the folder's list: saves and files that cannot be loaded
    game::FileStamp newest;  // local; meaningful when count > 0
};

// Fills a record for the folder: its name (kind 0: from the name file, the default
// written when the file is missing; other kinds: defaultName), the entries its list
// shows counted (the saves and the files with a save's name that cannot be loaded, as
// the scanner of the kind finds them), and the information line against the store's time. A
// folder the user may not read has the default name and kFolderNotReadableLine: it is
// not shown as an empty one.
FolderInfo FolderInfoText(const SaveStore& store, const std::string& folderPath, const std::string& defaultName,
                          int32_t kind);
// The name part of that alone, for a folder of kind 0 (nothing counted): what a name
// plate needs.
FolderInfo FolderNameInfo(const std::string& folderPath, const std::string& defaultName);

// True (name set) when the name file holds a string "folder/name".
bool ReadFolderName(FolderInfo& info);
// Writes the name through a temporary file; clears changed on success.
bool WriteFolderName(FolderInfo& info);
// name := defaultName, changed := true, then WriteFolderName.
bool WriteDefaultName(FolderInfo& info, const std::string& defaultName);

// The information line of a folder the user may not read: its saves cannot be counted.
inline constexpr char kFolderNotReadableLine[] = "[読み取る権限がありません]";

// "[未使用]" for count 0, else "[%2d個]" and the last-use text of newest against now
// (both local).
std::string FolderInformationLine(int32_t count, const game::FileStamp& newest, const game::FileStamp& now);
// The same line in the forms a row or the panel may show it, the first that fits on one
// line being shown: the line above; then, where it names a year and a month, the same
// with the date in figures ("[30000個]最終使用:2025/09"); then that date without its word
// ("[30000個]2025/09"). A line without such a date has its one form.
std::vector<std::string> FolderInformationForms(int32_t count, const game::FileStamp& newest,
                                                const game::FileStamp& now);
// "最終使用:..." for the newest save's time against now (both local).
std::string LastUseText(const game::FileStamp& newest, const game::FileStamp& now);
// "フォルダ%02d" of the folder index + 1.
std::string DefaultFolderName(int32_t folderIndex);
