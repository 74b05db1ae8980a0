/*
 * Finds, checks, reads and writes the settings file, and turns its text values into screen and
 * application settings and back. Keyed reads and writes go through ConfigInfo, which holds the
 * resolved path and goes to the file again for each key, keeping no contents in memory. Loading
 * resolves the path in a local ConfigInfo and hands it to the caller's on success, so a save
 * through that same object reaches the file that was read. Paths stay engine text until
 * QLibHostPath makes them native.
 */
#include "shell/app_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/command_string.h"
#include "core/string_util.h"
#include "platform/file_info.h"
#include "platform/folders.h"
#include "platform/profile_file.h"
#include "platform/text_encoding.h"
#include "scenario/tree_paths.h"
#include "shell/special_folder.h"
#include "storage/host_path.h"
#include "storage/stream.h"
#include "storage/write_problem.h"

namespace {

// A backslash byte (0x5C) can be the second byte of a Shift-JIS character, such as 表 (0x95 0x5C),
// so it needs the SJIS-aware search. '/' (0x2F) is never a second byte, and a plain find is
// enough.
bool HasFolderPart(const std::string& name) {
    return name.find('/') != std::string::npos || FindLastCharSJIS(name, '\\') >= 0;
}

bool Exists(const std::string& enginePath) { return platform::PathExists(QLibHostPath(enginePath.c_str())); }

// Whether anything has the name, a link that leads nowhere too: the user's settings file
// found so is judged by what it is (CheckConfigFile), never taken for a missing one.
bool Named(const std::string& enginePath) { return platform::GetLinkInfo(QLibHostPath(enginePath.c_str()), nullptr); }

// Only "false", in any case, switches a setting off: a missing key reads as "" and counts as on,
// and so does "0".
bool NotFalse(const std::string& v) { return !QLibEqualsNoCase(v, "false"); }

}  // namespace

ConfigInfo::ConfigInfo(const char* fileName) {
    const std::string name = fileName ? fileName : "";
    m_path = name;
    if (name.empty() || HasFolderPart(name) || Exists(name)) return;
    // The folder comes as UTF-8 and is converted, because m_path is engine text. The name is
    // appended with no separator in between.
    const std::string user = platform::Utf8ToCp932(platform::AppDataFolder()) + name;
    if (!platform::AppDataFolder().empty() && Exists(user)) m_path = user;
}

bool ConfigInfo::SplitKey(const char* key, std::string* section, std::string* name) {
    if (!key) return false;
    const std::string k = key;
    const size_t slash = k.find('/');
    // A key that starts with '/' has no section and is refused too, with both outputs left
    // untouched. "setting/" is accepted, with an empty name.
    if (slash == std::string::npos || slash == 0) return false;
    *section = k.substr(0, slash);
    std::string rest = k.substr(slash + 1);
    // For "setting/pos 10,20" the section is "setting" and the name "pos".
    const size_t blank = rest.find_first_of(" \t\r\n\f\v");
    if (blank != std::string::npos) rest.resize(blank);
    *name = rest;
    return true;
}

std::string ConfigInfo::ReadProfileKey(const char* key, bool* cut) const {
    // Cleared before the early returns, so a key that cannot be split never leaves an old flag
    // with the caller.
    if (cut) *cut = false;
    if (m_path.empty()) return {};
    std::string section, name;
    if (!SplitKey(key, &section, &name)) return {};
    return platform::ReadProfileString(QLibHostPath(m_path.c_str()), section, name, "", cut);
}

namespace {

// Why a write of the settings file at native failed, from the step that failed.
std::string WriteFailureCause(const std::string& native, const platform::WriteOutcome& outcome) {
    using Step = platform::WriteOutcome::Step;
    constexpr const char* kFolder = "設定ファイルのフォルダ";
    const int error = outcome.error;
    switch (outcome.step) {
        case Step::kNone: return {};
        case Step::kRead: {
            // What is at the name and could not be read whole is kept as it is.
            if (platform::FileInfo there; error == ELOOP || (platform::GetLinkInfo(native, &there) && !there.isRegular))
                return kNotRegularFileCause;
            if (error == EACCES || error == EPERM) return "設定ファイルを読む権限がありません。";
            if (error == EIO) return "設定ファイルを読み込めません。ディスクの読み書きでエラーが起きました。";
            // A failure that came with no system error number gets a text without one, rather than
            // "エラー番号0".
            if (error == 0) return "設定ファイルを読み込めません。";
            return QLibFormatString("設定ファイルを読み込めません。（エラー番号%d）", error);
        }
        case Step::kCreate: return writeproblem::StepCause(writeproblem::Step::kCreate, error, kFolder);
        case Step::kWrite: return writeproblem::StepCause(writeproblem::Step::kWrite, error, kFolder);
        case Step::kSync: return writeproblem::StepCause(writeproblem::Step::kSync, error, kFolder);
        case Step::kRename: return writeproblem::StepCause(writeproblem::Step::kRename, error, kFolder);
        case Step::kFolderSync: return writeproblem::StepCause(writeproblem::Step::kFolderSync, error, kFolder);
    }
    return {};
}

}  // namespace

bool ConfigInfo::WriteProfileKey(const char* key, const char* value, std::string* why) const {
    if (why) why->clear();
    if (m_path.empty() || !m_writable) return false;
    std::string section, name;
    if (!SplitKey(key, &section, &name)) return false;
    const std::string native = QLibHostPath(m_path.c_str());
    platform::WriteOutcome outcome;
    // A null value is written as an empty string; the key is not skipped.
    const bool written = platform::WriteProfileString(native, section, name, value ? value : "", &outcome);
    if (written && outcome.step == platform::WriteOutcome::Step::kFolderSync)
        writeproblem::LogUnconfirmed(native, outcome.error);
    if (!written && why) *why = WriteFailureCause(native, outcome);
    return written;
}

ConfigFileState CheckConfigFile(const std::string& enginePath) {
    const std::string host = QLibHostPath(enginePath.c_str());
    // Not opened at all: a named pipe would hold the read, a device give anything.
    // A link is not followed either, whatever it leads to.
    if (platform::FileInfo info; platform::GetLinkInfo(host, &info) && !info.isRegular)
        return ConfigFileState::kNotRegular;
    std::string text;
    bool tooLarge = false;
    switch (platform::ReadProfileText(host, &text, &tooLarge)) {
        case platform::FileRead::kMissing: return ConfigFileState::kMissing;
        case platform::FileRead::kFailed: return tooLarge ? ConfigFileState::kTooLarge : ConfigFileState::kUnreadable;
        case platform::FileRead::kRead: break;
    }
    // Tested before the text is parsed, so a file with a NUL byte is reported as damaged even when
    // settings could be read from the rest.
    if (text.find('\0') != std::string::npos) return ConfigFileState::kDamaged;
    return platform::ProfileReadsAsSettings(text) ? ConfigFileState::kUsable : ConfigFileState::kNotSettings;
}

HRESULT FindConfigFile(QLibSpecialFolder* folder, bool copyTemplate, ConfigFileLocation* location) {
    if (!location || !folder) return QLIB_E_FAIL;
    location->path.clear();
    location->folder.clear();
    location->found = 1;
    if (Named("config.cfg")) {
        location->path = "config.cfg";
        return QLIB_S_OK;
    }
    // Without the user's own folder there is no copy: the template is read as it is and
    // nothing is written beside it (the current folder is the game's).
    const std::string userFolder = folder->GetAppDataPath("");
    const std::string user = userFolder.empty() ? std::string() : userFolder + "config.cfg";
    if (!user.empty() && Named(user)) {
        location->path = user;
        location->folder = userFolder;
        return QLIB_S_OK;
    }
    if (copyTemplate && Exists("config.org")) {
        if (!user.empty()) platform::CopyFileNoReplace(QLibHostPath("config.org"), QLibHostPath(user.c_str()));
        // The file's presence decides, not the copy's result, which is ignored: a user file that
        // appeared in the meantime is used as well.
        if (!user.empty() && Exists(user)) {
            location->path = user;
            location->folder = userFolder;
        } else {
            location->path = "config.org";
            location->found = 0;
        }
        return QLIB_S_OK;
    }
    // Nothing was found: path and folder stay empty, which tells this case from the template's,
    // where found is 0 too but path is set.
    location->found = 0;
    return QLIB_S_OK;
}

HRESULT LoadScreenSettings(const char* path, const CommandLineOptions& options, AppInfo& info, ScreenSettings& screen,
                           ConfigInfo& config) {
    ConfigInfo file(path);
    const std::string host = QLibHostPath(file.GetPath().c_str());
    if (!platform::PathExists(host) || platform::IsDirectory(host)) return QLIB_E_FAIL;

    // A missing or unknown mode matches no branch and leaves fullScreen and colorDepth as the
    // caller set them.
    const std::string mode = file.ReadProfileKey(treepath::kSettingScreen);
    if (QLibEqualsNoCase(mode, "window")) {
        screen.fullScreen = 0;
        screen.colorDepth = 32;
    } else if (QLibEqualsNoCase(mode, "full16")) {
        screen.fullScreen = 1;
        screen.colorDepth = 16;
    } else if (QLibEqualsNoCase(mode, "full32")) {
        screen.fullScreen = 1;
        screen.colorDepth = 32;
    }
    info.useDirect3D = NotFalse(file.ReadProfileKey("config/enable_d3d"));
    // Comes after the file's value, so the command line wins; it can only turn Direct3D off.
    if (options.HasOption("no3d") || options.HasOption("nod3d")) info.useDirect3D = 0;
    info.noResolutionChange = NotFalse(file.ReadProfileKey("config/enable_no_resolution_change"));

    int x = 0, y = 0;
    const std::string pos = file.ReadProfileKey("setting/pos");
    // "120,80" gives 120 and 80, "120" gives 120 and 0, and a missing value leaves both at 0.
    std::sscanf(pos.c_str(), "%d,%d", &x, &y);
    screen.x = x;
    screen.y = y;
    // Only the path is handed over: whether config may be written stays as its owner set it.
    config.SetPath(file.GetPath());
    return QLIB_S_OK;
}

HRESULT SaveScreenSettings(const ScreenSettings& screen, const ConfigInfo& config, std::string* why) {
    char pos[64];
    std::snprintf(pos, sizeof pos, "%d,%d", screen.x, screen.y);
    std::string placeWhy, modeWhy;
    const bool placed = config.WriteProfileKey("setting/pos", pos, &placeWhy);
    // The depth counts only in full screen, where anything but 16 is saved as "full32".
    const char* mode = !screen.fullScreen ? "window" : screen.colorDepth == 16 ? "full16" : "full32";
    // Tried even when the position could not be written, so one failure does not lose the other
    // value. If both fail, the position's cause is the one reported.
    const bool moded = config.WriteProfileKey(treepath::kSettingScreen, mode, &modeWhy);
    if (why) *why = !placed ? placeWhy : modeWhy;
    return placed && moded ? QLIB_S_OK : QLIB_E_FAIL;
}
