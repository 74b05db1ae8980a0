/*
 * Turns the chosen mode and the maker's and product's names into a root folder, and builds file
 * paths below it. RootOf only computes the text; GetPath also creates that root, so asking for a
 * path can touch the disk. An empty string is the sign of failure throughout: it passes from the
 * platform folders through RootOf and GetPath to the screenshot methods. Application data and logs
 * do not depend on the mode: the first uses the two names, the second the settings folder.
 */
#include "shell/special_folder.h"

#include "core/diagnostics.h"
#include "platform/folders.h"
#include "platform/text_encoding.h"
#include "storage/engine_path.h"
#include "storage/host_path.h"

namespace {

// First bytes of CP932 double-byte characters. The second byte may equal an ASCII character such
// as '\' (0x5C), so a plain byte search could split a character.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Engine text of a native folder ("" stays "").
std::string EngineFolder(const std::string& native) { return platform::Utf8ToCp932(native); }

// A folder that could not be made, in the log as the file system names it ('/').
void TellFolderNotMade(const std::string& engineFolder) {
    QLibSystemLog().Printf("フォルダを作成できません: %s",
                           platform::Utf8ToCp932(QLibHostPath(engineFolder.c_str())).c_str());
}

}  // namespace

// Scans forward, because from behind a second byte cannot be told from a single one. For the bytes
// 95 5C 5C and c = '\', 95 skips the first 5C and the answer is 2. A lead byte that ends the text
// has no partner and is compared like a single byte.
int32_t FindLastCharSJIS(const std::string& text, char c) {
    int32_t found = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (IsLeadByte(b) && i + 1 < text.size()) {
            ++i;
            continue;
        }
        if (text[i] == c) found = int32_t(i);
    }
    return found;
}

QLibSpecialFolder::QLibSpecialFolder() = default;

void QLibSpecialFolder::SetCompanyAndProduct(const char* company, const char* product) {
    m_company = company ? company : "";
    m_product = product ? product : "";
    // With mode 0 GetPath answers empty, so a new root under these names needs another SetMode.
    m_mode = 0;
    m_customPath.clear();
}

bool QLibSpecialFolder::SetMode(int32_t mode, const char* customPath) {
    const int32_t oldMode = m_mode;
    const std::string oldPath = m_customPath;
    if (mode == 2 && !IsVistaOrLater()) mode = 1;
    m_mode = mode;
    if (customPath) m_customPath = customPath;
    // The trial runs on the members themselves, hence the saved copies above. It also creates the
    // root folder, so a successful change of mode leaves the folder on disk.
    if (GetPath("").empty()) {
        m_mode = oldMode;
        m_customPath = oldPath;
        return false;
    }
    return true;
}

// Tells whether the system names a base folder for the mode, without creating the root. Mode 3
// answers false here although SetMode accepts it with a usable custom path.
bool QLibSpecialFolder::IsModeAvailable(int32_t mode) {
    std::string s;
    if (mode == 1) return GetDocumentsFolder(s);
    if (mode == 2) return GetSavedGamesFolder(s);
    return false;
}

bool QLibSpecialFolder::GetDocumentsFolder(std::string& out) {
    out = EngineFolder(platform::DocumentsFolder());
    return !out.empty();
}

bool QLibSpecialFolder::GetSavedGamesFolder(std::string& out) {
    out.clear();
    if (!IsVistaOrLater()) return false;
    out = EngineFolder(platform::SavedGamesFolder());
    return !out.empty();
}

// Joins the parts as they are, so the base folder must already end in a separator. With base "D\",
// company "A" and product "B", mode 1 gives "D\My Games\A\B\" and mode 2 "D\A\B\".
std::string QLibSpecialFolder::RootOf(int32_t mode) {
    std::string root;
    switch (mode) {
        case 1:
            if (!GetDocumentsFolder(root)) return {};
            root += "My Games\\" + m_company + "\\" + m_product + "\\";
            break;
        case 2:
            if (!IsVistaOrLater()) return RootOf(1);
            if (!GetSavedGamesFolder(root)) return {};
            root += m_company + "\\" + m_product + "\\";
            break;
        case 3: root = m_customPath; break;
        default: return {};
    }
    return root;
}

std::string QLibSpecialFolder::GetPath(const char* subPath) {
    std::string root = RootOf(m_mode);
    if (root.empty()) return {};
    if (!CreateFolder(root)) {
        TellFolderNotMade(root);
        return {};
    }
    // A custom path may come without a trailing separator; the sub-path is appended directly, so
    // one is needed here. Folders named in the sub-path are not created.
    AppendEngineSeparator(root);
    if (subPath) root += subPath;
    return root;
}

std::string QLibSpecialFolder::GetScreenshotPath(const char* fileName) {
    const std::string name = fileName ? fileName : "";
    const std::string folder = GetPath("screenshot\\");
    // Without a root the result is the bare name, not an empty string, so callers cannot detect
    // the failure by testing for empty.
    return folder.empty() ? name : folder + name;
}

bool QLibSpecialFolder::CreateScreenshotFolder() {
    const std::string folder = GetPath("screenshot\\");
    if (folder.empty()) return false;
    if (!CreateFolder(folder)) {
        TellFolderNotMade(folder);
        return false;
    }
    return true;
}

std::string QLibSpecialFolder::GetAppDataPath(const char* fileName) {
    const std::string name = fileName ? fileName : "";
    std::string base = EngineFolder(platform::AppDataFolder());
    if (base.empty()) {
        QLibSystemLog().Printf("アプリケーションデータフォルダが見つかりません: %s", name.c_str());
        return name;
    }
    std::string folder = base + m_company + "\\" + m_product + "\\";
    if (!CreateFolder(folder)) {
        TellFolderNotMade(folder);
        return name;
    }
    return folder + name;
}

// Accepts only a folder that exists; anything else clears the setting, which makes GetLogPath
// answer empty. The stored path ends in a separator so that a file name can follow directly.
void QLibSpecialFolder::SetSettingsFolder(const char* path) {
    std::string p = path ? path : "";
    if (!p.empty() && platform::IsDirectory(QLibHostPath(p.c_str()))) {
        AppendEngineSeparator(p);
        m_settingsFolder = p;
    } else {
        m_settingsFolder.clear();
    }
}

std::string QLibSpecialFolder::GetLogPath(const char* fileName) {
    const std::string name = fileName ? fileName : "";
    if (m_settingsFolder.empty()) return {};
    // The folder existed when it was set but may have been removed since.
    if (!CreateFolder(m_settingsFolder)) {
        TellFolderNotMade(m_settingsFolder);
        return {};
    }
    return m_settingsFolder + name;
}

bool QLibSpecialFolder::CreateFolder(const std::string& path) {
    if (path.empty()) return false;
    return platform::CreateFolders(QLibHostPath(path.c_str()));
}
