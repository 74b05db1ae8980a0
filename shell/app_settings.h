// The application's parameters (names, logical screen size, behaviour flags), its screen
// settings (window position and screen mode kept between runs) and its settings file
// ("config.cfg", keys written "section/name"), with the start-up steps that find and
// read the file.
#pragma once
#include <cstdint>
#include <string>

#include "core/result.h"

class QLibSpecialFolder;
class CommandLineOptions;

struct AppInfo {
    std::string maker = "manufacture";
    std::string product = "product";
    std::string title = "QLIB2 APP";
    std::string windowClass;
    std::string reserved;
    int32_t width = 800;
    int32_t height = 600;
    uint8_t confirmExit = 0;
    uint8_t useDirect3D = 0;
    uint8_t noResolutionChange = 0;
    uint8_t blockScreenSaver = 1;
};

struct ScreenSettings {
    int32_t x = 0;
    int32_t y = 0;
    int32_t clientWidth = 800;
    int32_t clientHeight = 600;
    uint8_t fullScreen = 0;
    int32_t colorDepth = 32;
};

// The settings file. The name is looked up only in the current folder and in the
// user's configuration folder (a name with a folder part is taken as it is); when it is
// in neither, the path is the name itself.
class ConfigInfo {
public:
    ConfigInfo() = default;
    explicit ConfigInfo(const char* fileName);
    virtual ~ConfigInfo() = default;

    // "section/name": the value (at most 1023 bytes), empty when missing or without a path.
    // *cut (may be null) tells whether the value in the file was longer and was cut.
    std::string ReadProfileKey(const char* key, bool* cut = nullptr) const;
    // Writes the value (nothing without a path, or while not writable). False when the
    // file could not be written; *why (may be null) then says why in the player's words
    // (empty while not writable, or without a path). Once the new file has its name it is
    // written: true, and when only its folder's sync failed after the rename, one line in
    // the system log says so with the cause.
    bool WriteProfileKey(const char* key, const char* value, std::string* why = nullptr) const;
    // A settings file the run must not write (the game's own template, or a file that
    // could not be read) is read only: every write is refused. Writable until set.
    void SetWritable(bool writable) { m_writable = writable; }
    bool IsWritable() const { return m_writable; }

    const std::string& GetPath() const { return m_path; }
    void SetPath(const std::string& path) { m_path = path; }

    // Splits "section/name" at the first '/': the name ends at the first blank. False
    // for a key without '/'.
    static bool SplitKey(const char* key, std::string* section, std::string* name);

private:
    std::string m_path;  // engine text
    bool m_writable = true;
};

// What a settings file holds for a run. kNotRegular: it is there but is not a regular
// file (a folder, a named pipe, a device, a symbolic link to anything); kUnreadable: it may
// not be read, or its read fails; kTooLarge: it is far
// beyond any real size (platform::kProfileFileMax); kDamaged: it holds bytes that no
// settings file holds (a NUL byte); kNotSettings: it holds text but no setting a key
// could be read from (platform::ProfileReadsAsSettings).
enum class ConfigFileState { kUsable, kMissing, kNotRegular, kUnreadable, kTooLarge, kDamaged, kNotSettings };
ConfigFileState CheckConfigFile(const std::string& enginePath);

struct ConfigFileLocation {
    std::string path;
    uint8_t found = 0;
    std::string folder;  // folder of the file with a trailing separator; empty for the current folder
};

// Where "config.cfg" is: the current folder, else the user copy under the application
// data folder, else (copyTemplate) a copy of "config.org" made there; when no copy can
// be made there, "config.org" itself with found 0 (nothing is ever written into the
// current folder). Returns 0, or
// QLIB_E_FAIL without a location or special folder.
HRESULT FindConfigFile(QLibSpecialFolder* folder, bool copyTemplate, ConfigFileLocation* location);

// Reads the screen mode, the presentation switches and the window position from the
// file at path; config takes the resolved path. QLIB_E_FAIL (nothing changed) when the
// file is missing or is a folder.
HRESULT LoadScreenSettings(const char* path, const CommandLineOptions& options, AppInfo& info, ScreenSettings& screen,
                           ConfigInfo& config);
// Writes "setting/pos" and "setting/screen"; QLIB_E_FAIL when either could not be
// written (a settings file the run may not write counts as failed too), *why (may be
// null) then the cause (ConfigInfo::WriteProfileKey).
HRESULT SaveScreenSettings(const ScreenSettings& screen, const ConfigInfo& config, std::string* why = nullptr);
