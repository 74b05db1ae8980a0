// The game's start-up: the player, the archives, the fonts, the save folders, the
// system tree and the task list.
#include <cstring>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/input_limits.h"
#include "core/interface_mng.h"
#include "game/avg_director.h"
#include "game/backlog_flow.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/save_files.h"
#include "game/screens/quick_save_picker.h"
#include "game/screens/save_screen.h"
#include "game/shell/app_class.h"
#include "game/shell/config_dialog.h"
#include "game/shell/config_savedest.h"
#include "game/shell/menubar.h"
#include "image/bg.h"
#include "platform/file_info.h"
#include "platform/stale_files.h"
#include "platform/text_encoding.h"
#include "scenario/saves.h"
#include "scenario/tree_paths.h"
#include "sound/se_mng.h"
#include "sprite/font_desc.h"
#include "sprite/sprite_factories.h"
#include "storage/archive.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/host_path.h"
#include "storage/seal_stream.h"
#include "storage/stream_mng.h"

namespace {

// The texts that identify the game in its save data. Saves and the global save data
// are accepted only by a build with the same "app/name", and the save bodies are
// enciphered under "app/productname_a": both stay the same across builds.
constexpr const char* kAppName = "Soyone Trial Web Edition - Copyright (C) Yarrow Soft. All rights reserved.";
constexpr const char* kAppProductNameLatin = "Soyone Demo";
constexpr const char* kAppMakerUrl = "https://yarrowsoft.example/";
constexpr const char* kAppCopyright = "(C) Yarrow Soft";

constexpr uint32_t kMaxAliasBytes = 1024;
constexpr const char* kIconPicture = "pic/parts/system/icon.png";

constexpr const char* kSaveFolderFailed = "セーブデータの保存先設定ができませんでした。";

struct FontSetRow {
    GUID id;
    const char* path;
};
constexpr FontSetRow kMenuFonts[] = {
    {kFontSetCommon10, "pic/parts/font/font_common10.txt"},
    {kFontSetCommon12, "pic/parts/font/font_common12.txt"},
    {kFontSetCommon16, "pic/parts/font/font_common16.txt"},
    {kFontSetCommon20, "pic/parts/font/font_common20.txt"},
};

struct SystemSoundRow {
    int32_t id;
    const char* file;
    int32_t voices;
};
constexpr SystemSoundRow kSystemSounds[] = {
    {kSeSelect, "se/se_select01.wav", 1},
    {kSeConfirm, "se/se_confirm01.wav", 1},
    {0, nullptr, 0},
};

IQStreamMng* StreamMng() { return QLibIfSingleton<IQStreamMng>::Get(IQStreamMng::IID, QLibStreamMng::CLSID); }

// A folder name read from an alias file: the line ends (CR, LF) at its end are not
// part of it, so an alias written with a final line feed names the folder it means.
std::string AliasFolderName(const char* data, uint32_t size) {
    std::string name(data, size);
    name.resize(std::strlen(name.c_str()));  // a NUL ends the name
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

// The window's icon: a small rounded square in the game's colours.
ref_ptr<IQBg> DrawIcon() {
    constexpr int32_t kSize = 32;
    ref_ptr<IQBg> icon = CreateBg(kSize, kSize, true, false);
    if (!icon || !icon->GetPixels()) return icon;
    const int32_t pitch = icon->GetPitch() / 4;
    for (int32_t y = 0; y < kSize; ++y) {
        uint32_t* row = icon->GetPixels() + size_t(y) * size_t(pitch);
        for (int32_t x = 0; x < kSize; ++x) {
            // Corners cut on a radius of 6 pixels.
            const int32_t cx = x < 6 ? 6 - x : (x > kSize - 7 ? x - (kSize - 7) : 0);
            const int32_t cy = y < 6 ? 6 - y : (y > kSize - 7 ? y - (kSize - 7) : 0);
            if (cx * cx + cy * cy > 36) {
                row[x] = 0;
                continue;
            }
            const uint32_t r = 0xC0 - uint32_t(y) * 2, g = 0x70 + uint32_t(y) * 3, b = 0xE0;
            // A light leaf shape across the middle.
            const int32_t dx = x - kSize / 2, dy = y - kSize / 2;
            const bool leaf = dx * dx / 2 + dy * dy * 3 < 120 && dx * dx / 2 + dy * dy * 3 > 40;
            row[x] = 0xFF000000u | (leaf ? 0xFFF6E0u : (r << 16 | g << 8 | b));
        }
    }
    return icon;
}

}  // namespace

HRESULT AppClass::InitGame() {
    m_player.Reset(new AvgScenario);
    m_player->SetJumpList(m_jumpList.Get());
    // An automatic save is a new entry of the menu bar's automatic saves too.
    m_player->SetRecentSavesRefresh([this] {
        UpdateJumpListRecentSaves();
        if (AVGMenubar* menubar = GetGameMenubar()) menubar->BuildSubmenus();
    });
    SetScenarioPlayer(m_player.Get());
    m_services.savesChanged = [this] {
        if (UpdateJumpListRecentSaves()) m_jumpList->Commit();
        // The menu bar's save submenus show the new file from the next frame on.
        if (AVGMenubar* menubar = GetGameMenubar()) menubar->BuildSubmenus();
    };
    InstallQuickSavePicker(m_services);
    InstallSaveLoadScreen(m_services);
    InstallConfigDialog(m_services);
    game::InstallBacklogScreen(m_services);

    const std::string archive = MainArchivePath();
    if (!CheckMainArchive(archive)) {
        m_startFailed = true;
        return QLIB_E_FAIL;
    }
    if (IQStreamMng* streams = StreamMng()) {
        streams->SetMount("pic", archive.c_str());
        streams->SetMount("parts", (archive + "/parts/").c_str());
    }
    LoadMenuFonts();

    if (!SettleSaveFolder()) return QLIB_E_FAIL;
    // Before the player reads the global save and the desktop lists the saves.
    if (m_saveRootOverride.empty()) ClearSaveCarryNote(m_config, *m_specialFolder, m_gameFolder, kAppName);
    game::CreateSaveFolders(m_specialFolder->GetPath(""));
    RemoveStaleWriterFiles();

    if (IQWindow* window = GetWindow()) {
        // The game's own icon when it has one, else a drawn one.
        ref_ptr<IQBg> icon;
        IQStreamMng* streams = StreamMng();
        if (streams && (streams->Probe(kIconPicture) & kStreamOpenFile)) icon = LoadBg(kIconPicture);
        if (!icon) icon = DrawIcon();
        window->SetIcon(icon.Get());
    }

    ref_ptr<IQCDBNode> system = CreateCDBNode();
    WriteCDBText(system.Get(), treepath::kAppName, kAppName);
    WriteCDBText(system.Get(), treepath::kAppProductname, kAppProduct);
    WriteCDBText(system.Get(), treepath::kAppProductnameA, kAppProductNameLatin);
    WriteCDBText(system.Get(), treepath::kAppManufacture, kAppMaker);
    WriteCDBText(system.Get(), "app/manufactureURL", kAppMakerUrl);
    WriteCDBText(system.Get(), treepath::kAppCopyright, kAppCopyright);
    WriteCDBLong(system.Get(), treepath::kSavedataThumbnail, 1);
    WriteCDBLong(system.Get(), treepath::kSavedataThumbnailSizeCx, 800);
    WriteCDBLong(system.Get(), treepath::kSavedataThumbnailSizeCy, 600);
    WriteCDBLong(system.Get(), "savedata/history/autosave", 10);
    WriteCDBLong(system.Get(), "savedata/history/abort", 1);
    WriteCDBText(system.Get(), treepath::kGlobalSavedataFilename, m_specialFolder->GetPath("gsave.dat").c_str());
    for (const char* key : {"folder/scenario", "folder/pic", "folder/se", "folder/voice", "folder/music"})
        WriteCDBText(system.Get(), key, archive.c_str());
    WriteCDBText(system.Get(), "folder/parts", (archive + "/parts/").c_str());

    const HRESULT result = m_player->Open(system.Get(), true);
    if (QLibFailed(result)) m_startFailed = true;
    m_player->NewGame(nullptr);

    MountAddedArchives();
    CheckGlobalSave();
    // A termination request that the main thread cannot take in time (held up in a long
    // read or decode) still ends the program with the global save written, from the
    // copy that the frames keep current.
    m_player->Saves().KeepGlobalCopy();
    m_terminationWatch.reset();  // an earlier game's goes first
    m_terminationWatch = std::make_unique<platform::TerminationWatch>(
        [copy = m_player->Saves().GlobalCopy()] { copy->WriteLast(kTerminationLastWaitMs); }, kTerminationGraceMs,
        kTerminationEndMs, kTerminationGoneMs);
    LoadSystemSounds();
    m_player->SetVariable("%memory%", 0);
    CreateMenubar();
    UpdateJumpListTasks();
    if (QLibSucceeded(result) && RunDevMode()) RequestQuit(0);
    return result;
}

void AppClass::LoadMenuFonts() {
    for (const FontSetRow& row : kMenuFonts) LoadMenuFontDesc(row.path, row.id, "");
}

HRESULT AppClass::LoadSystemSounds() {
    IQSeMng* se = QLibIfSingleton<IQSeMng>::Get(IID_IQSeMng);
    if (!se) return QLIB_S_OK;
    for (const SystemSoundRow* row = kSystemSounds; row->file; ++row) se->Register(row->id, row->file, row->voices);
    return QLIB_S_OK;
}

HRESULT AppClass::CreateMenubar() {
    IQWindow* window = GetWindow();
    if (!window) return QLIB_S_OK;
    auto* menubar = new AVGMenubar(m_services);
    ref_ptr<AVGMenubarMng> manager(new AVGMenubarMng);
    menubar->Install(window);
    // The window owns the bar from here on and runs the manager under the root job.
    window->SetMenubar(menubar, manager.Get());
    return QLIB_S_OK;
}

bool AppClass::SettleSaveFolder() {
    if (!m_specialFolder) return false;
    if (!m_saveRootOverride.empty()) {
        if (m_specialFolder->SetMode(3, m_saveRootOverride.c_str())) return true;
        QLibErrorChannel().Printf("%s", kSaveFolderFailed);
        m_startFailed = true;
        return false;
    }
    bool cut = false;
    const std::string dest = m_config.ReadProfileKey(treepath::kConfigSavedest, &cut);
    if (dest.empty()) {
        // The first run: the user chooses between the standard folder (the documents
        // folder's "My Games") and a folder of their own, which the choice has checked.
        const std::string chosen = m_saveFolderChoice ? m_saveFolderChoice() : SaveFolderChoiceDialog();
        if (chosen == kExitGame) return false;
        if (!chosen.empty()) {
            if (m_specialFolder->SetMode(3, chosen.c_str())) {
                KeepFirstSaveFolder(chosen);
                return true;
            }
            QLibErrorChannel().Printf("%s", kSaveFolderFailed);
            m_startFailed = true;
            return false;
        }
        if (m_specialFolder->SetMode(1, nullptr)) {
            KeepFirstSaveFolder("<mygame>");
            return true;
        }
        QLibErrorChannel().Printf("%s", kSaveFolderFailed);
        m_startFailed = true;
        return false;
    }
    if (dest == "<mygame>") {
        m_specialFolder->SetMode(1, nullptr);
    } else if (dest == "<savedgame>") {
        m_specialFolder->SetMode(2, nullptr);
    } else {
        // A folder of the user's own gets the first run's checks; one that fails them
        // (or cannot be set) leaves the saves in the standard folder, and the user is told.
        // (A path cut by the settings' reader names another folder, or none.)
        FolderRefusal refusal =
            cut ? FolderRefusal::CutInSettings : CheckStoredSaveFolder(dest, m_gameFolder, DefaultSaveFolderProbe());
        if (refusal == FolderRefusal::None && m_specialFolder->SetMode(3, dest.c_str())) return true;
        if (refusal == FolderRefusal::None) refusal = FolderRefusal::CannotMakeFolder;
        QLibErrorChannel().Printf("%s", StoredSaveFolderMessage(dest, refusal).c_str());
        if (!m_specialFolder->SetMode(1, nullptr)) {
            QLibErrorChannel().Printf("%s", kSaveFolderFailed);
            m_startFailed = true;
            return false;
        }
    }
    return true;
}

void AppClass::KeepFirstSaveFolder(const std::string& setting) {
    // The folder is in force for this run whatever comes of the write; a settings file
    // the run may not write was told of at the start.
    std::string why;
    if (m_config.WriteProfileKey(treepath::kConfigSavedest, setting.c_str(), &why) || !m_config.IsWritable()) return;
    QLibErrorChannel().Printf(
        "セーブデータの保存先を設定ファイルに保存できませんでした。%s%s"
        "この起動では次のフォルダにセーブしますが、次の起動でも保存先を尋ねます。\n\t%s\n%s",
        why.c_str(), why.empty() ? "" : "\n", DisplayFolderText(m_specialFolder->GetPath("")).c_str(),
        platform::Utf8ToCp932(QLibHostPath(m_config.GetPath().c_str())).c_str());
}

void AppClass::RemoveStaleWriterFiles() {
    // Each folder is looked at for the temporary files of the game's own files there only:
    // the user's files stay, whatever their names.
    const std::string root = m_specialFolder->GetPath("");
    if (!root.empty()) {
        RemoveStaleSaveFolderFiles(root);
        platform::RemoveStaleWriterFiles(QLibHostPath(root.c_str()),
                                         [](const std::string& name) { return name == "gsave.dat"; });
        globalfile::RemoveCutCopies(QLibHostPath(root.c_str()), "gsave.dat");
    }
    const std::string settings = m_specialFolder->GetSettingsFolder();
    const std::string settingsFile = QLibHostPath(m_config.GetPath().c_str());
    const std::string settingsName = settingsFile.substr(settingsFile.rfind('/') + 1);
    if (!settings.empty() && !settingsName.empty())
        platform::RemoveStaleWriterFiles(QLibHostPath(settings.c_str()),
                                         [&](const std::string& name) { return name == settingsName; });
    // A copy of saves into a new destination that a killed run cut short.
    RemoveCutSaveCarryFiles(m_config);
}

bool AppClass::CheckMainArchive(const std::string& archive) {
    IQStreamMng* streams = StreamMng();
    platform::FileInfo info;
    if (!platform::GetFileInfo(QLibHostPath(archive.c_str()), &info)) {
        QLibErrorChannel().Printf("ゲームデータ(%s)が見つかりません。プログラムを終了します。", archive.c_str());
        return false;
    }
    IQArchive* opened = nullptr;
    bool intact = info.isRegular && streams && QLibSucceeded(streams->OpenArchive(archive.c_str(), &opened)) && opened;
    // An archive that opens may still be cut short: its entry table must be whole
    // (every entry inside the file). That costs a look at each entry, whatever the
    // archive's size; damaged data inside an entry shows when that entry is read.
    if (intact)
        if (auto* reader = dynamic_cast<QLibArchive*>(opened)) intact = reader->CheckIntegrity();
    if (opened) opened->Release();
    if (!intact) {
        QLibErrorChannel().Printf("ゲームデータ(%s)が壊れているか、読み込めません。プログラムを終了します。",
                                  archive.c_str());
        return false;
    }
    return true;
}

void AppClass::MountAddedArchives() {
    IQStreamMng* streams = StreamMng();
    if (!streams) return;
    std::string list = m_config.ReadProfileKey("archive/add");
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string name = list.substr(0, comma);
        list = comma == std::string::npos ? std::string() : list.substr(comma + 1);
        if (name.empty()) continue;
        const std::string archive = m_gameFolder + name;
        IQStream* alias = nullptr;
        if (QLibFailed(streams->OpenStream((archive + "/alias").c_str(), &alias)) || !alias) continue;
        // A folder name is short: a larger alias is no alias.
        const uint32_t size = alias->GetSize();
        if (size > kMaxAliasBytes) {
            alias->Release();
            continue;
        }
        std::string data(size, '\0');
        const uint32_t read = size ? alias->Read(data.data(), size) : 0;
        alias->Release();
        const std::string folder = AliasFolderName(data.data(), read);
        if (!folder.empty()) streams->AddMount(folder.c_str(), archive.c_str());
    }
}

void AppClass::CheckGlobalSave() {
    IQCDBNode* system = m_player->GetSystemCDB();
    IQCDBDataString* path = system ? GetCDBString(system, treepath::kGlobalSavedataFilename) : nullptr;
    ref_ptr<QLibSealStream> global = MakeRef<QLibSealStream>();
    if (path && global->Load(path->Get(), true, inputlimit::kGlobalSaveBytes)) return;
    if (IQCDBNode* tree = m_player->GetGlobalCDB()) {
        WriteCDBText(tree, treepath::kNamemodLastEnterFirst, "");
        WriteCDBText(tree, treepath::kNamemodLastEnterLast, "");
    }
}

bool AppClass::RunDevMode() {
    if (m_devMode.kind == QLibScDevMode::kNone) return false;
    ref_ptr<AvgDirector> director(new AvgDirector(m_services));
    director->Open();
    const HRESULT result = RunScDevMode(m_devMode, m_player.Get(), director.Get());
    director->Close();
    if (QLibFailed(result)) QLibSystemLog().Printf("開発者モードを開始できませんでした: 0x%08x\n", uint32_t(result));
    return true;
}
