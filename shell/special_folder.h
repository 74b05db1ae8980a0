// Where the program keeps the user's files: a root folder chosen by mode (none, "My
// Games" in the documents folder, the saved-games folder, or a folder of the user's
// choice) under which the maker's and the product's folders hold saves and
// screenshots; the per-user copy of the settings file under the application data
// folder; the log files beside the settings file. Folders are created on demand; a
// folder that cannot be made is logged and the path falls back to the bare file name
// (the current folder).
//
// Paths are engine text (CP932, '\' or '/' as separators); the file system sees them
// through QLibHostPath. On this platform the documents folder is the XDG documents
// folder, saved games live under $XDG_DATA_HOME and application data under
// $XDG_CONFIG_HOME (platform/folders.h). The version predicates answer as for the
// newest system the engine knows (NT, version 6.1). Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/object.h"

class QLibSpecialFolder : public QLibObject {
public:
    QLibSpecialFolder();

    // Sets both names, mode 0 and an empty custom path.
    void SetCompanyAndProduct(const char* company, const char* product);
    const std::string& GetCompany() const { return m_company; }
    const std::string& GetProduct() const { return m_product; }
    // Takes mode (2 becomes 1 on systems without saved games) and, when given, the
    // custom path; keeps them when the root resolves, else puts the old ones back and
    // answers false (mode 0 never resolves).
    bool SetMode(int32_t mode, const char* customPath);
    int32_t GetMode() const { return m_mode; }
    const std::string& GetCustomPath() const { return m_customPath; }
    bool IsModeAvailable(int32_t mode);

    bool GetDocumentsFolder(std::string& out);
    bool GetSavedGamesFolder(std::string& out);

    // The root of the current mode (created) with a trailing separator and sub-path
    // appended; empty in mode 0 and when the root cannot be made.
    std::string GetPath(const char* subPath);
    // The file's path in the screenshot folder ("screenshot\\" under the root); the bare
    // name when there is no root. The folder itself is not made here: whoever writes a
    // file into it makes it first (CreateScreenshotFolder), so no empty folder is left
    // behind by looking.
    std::string GetScreenshotPath(const char* fileName);
    // Makes the screenshot folder (and the root); false when it cannot be made.
    bool CreateScreenshotFolder();
    std::string GetAppDataPath(const char* fileName);
    void SetSettingsFolder(const char* path);
    const std::string& GetSettingsFolder() const { return m_settingsFolder; }
    // The log file's path in the settings folder; empty while there is none (a log is
    // never written into the current folder).
    std::string GetLogPath(const char* fileName);

    bool IsVistaOrLater() const { return m_nt && m_version >= 60; }
    bool IsWin7OrLater() const { return m_nt && m_version >= 61; }
    bool IsNT() const { return m_nt; }

    // Creates the folder and the folders above it; true when it exists afterwards.
    static bool CreateFolder(const std::string& path);

private:
    std::string RootOf(int32_t mode);

    std::string m_company;
    std::string m_product;
    int32_t m_mode = 0;
    std::string m_customPath;
    std::string m_settingsFolder;
    bool m_nt = true;
    int32_t m_version = 61;
};

// Index of the last occurrence of c in CP932 text (the second byte of a double-byte
// character never counts), or -1.
int32_t FindLastCharSJIS(const std::string& text, char c);
