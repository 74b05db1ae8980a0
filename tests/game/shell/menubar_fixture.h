// The game's menu bar on a fake main window: a window with a fake native window and a
// fake menu backend, the display, a player that records its requests and lists the
// automatic saves it is given, and a temporary user folder with the quick saves.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/stub_sc_player.h"
#include "common/temp_folder.h"
#include "core/counter.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "game/fake_services.h"
#include "game/game_player.h"
#include "game/shell/menubar.h"
#include "platform/clock.h"
#include "platform/file_times.h"
#include "platform/ui_menu.h"
#include "scenario/save_record.h"
#include "scenario/saves.h"
#include "shell/display.h"
#include "shell/fakes.h"
#include "shell/input.h"
#include "shell/shell_factories.h"
#include "shell/window.h"
#include "shell/window_stage.h"
#include "storage/cdb_node.h"

namespace menubartest {

// Requests posted to the player: name and parameter.
using Requests = std::vector<std::pair<std::string, std::string>>;

// Menus of fake windows: the bar a window shows, how often one was set.
class FakeMenus : public platform::MenuBackend {
public:
    FakeMenus() { previous = platform::SetMenuBackend(this); }
    ~FakeMenus() override { platform::SetMenuBackend(previous); }
    void SetMenu(platform::HWND w, platform::MenuHandle menu) override {
        menus[w] = std::move(menu);
        ++sets;
    }
    platform::MenuHandle GetMenu(platform::HWND w) override { return menus[w]; }
    void EndMenu(platform::HWND) override {}
    bool IsMenuOpen(platform::HWND) override { return false; }
    void ActivateMenuBar(platform::HWND, char) override {}
    int32_t MenuBarHeight(platform::HWND w) override { return menus[w] ? 20 : 0; }
    bool FindItemRect(platform::HWND, const char*, platform::ScreenRect*) override { return false; }

    std::map<platform::HWND, platform::MenuHandle> menus;
    int sets = 0;
    platform::MenuBackend* previous;
};

// A player with automatic saves by kind (listed in the order given), their
// information trees by path, variables, and counts of abort saves and screenshots.
class MenubarPlayer : public qlibtest::StubScPlayer {
public:
    struct AutoSave {
        std::string path;
        uint64_t time;
    };
    HRESULT BeginFindAutoSave(const char* kind) override {
        if (listing) ++overlappingListings;
        listing = true;
        ++listings;
        found = autoSaves[kind ? kind : ""];
        next = 0;
        return QLIB_S_OK;
    }
    bool FindNextAutoSave(QLibAutoSaveResult* result) override {
        if (!listing || next >= found.size()) return false;
        const AutoSave& a = found[next++];
        snprintf(result->path, sizeof result->path, "%s", a.path.c_str());
        result->timeLow = uint32_t(a.time);
        result->timeHigh = uint32_t(a.time >> 32);
        return true;
    }
    HRESULT EndFindAutoSave() override {
        listing = false;
        return QLIB_S_OK;
    }
    HRESULT ReadSaveInfoFile(const char* path, void*, IQBg**, IQCDBNode** info) override {
        auto it = infos.find(path ? path : "");
        if (it == infos.end()) return QLIB_E_FAIL;
        it->second->AddRef();
        *info = it->second.Get();
        return QLIB_S_OK;
    }
    int32_t GetVariable(const char* name) override { return variables[name ? name : ""]; }
    HRESULT SaveAbortData() override {
        ++abortSaves;
        return abortResult;
    }
    HRESULT TakeScreenshot() override {
        ++screenshots;
        return QLIB_S_OK;
    }

    // An automatic save of a kind with an information tree holding the two ids (none
    // when both are null).
    void AddAutoSave(const char* kind, const std::string& path, uint64_t time, const char* gameUid = nullptr,
                     const char* saveUid = nullptr) {
        autoSaves[kind].push_back({path, time});
        if (!gameUid && !saveUid) return;
        ref_ptr<IQCDBNode> tree = MakeRef<QLibCDBNode>();
        if (gameUid) tree->CreateString("game/uid")->Set(gameUid);
        if (saveUid) tree->CreateString("save/uid")->Set(saveUid);
        infos[path] = tree;
    }

    std::map<std::string, std::vector<AutoSave>> autoSaves;
    std::map<std::string, ref_ptr<IQCDBNode>> infos;
    std::map<std::string, int32_t> variables;
    std::vector<AutoSave> found;
    size_t next = 0;
    bool listing = false;
    int listings = 0, overlappingListings = 0, abortSaves = 0, screenshots = 0;
    HRESULT abortResult = QLIB_S_OK;  // what the abort save answers
};

// A UTC file time of calendar fields read in the local time zone.
inline uint64_t LocalFileTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    const time_t seconds = mktime(&t);
    return platform::ToFileTime(platform::FileStamp{int64_t(seconds), 0});
}

inline int32_t ItemLong(IQCDBNode* item, const char* key) {
    IQCDBDataLong* d = GetCDBLong(item, key);
    return d ? d->Get() : -1;
}
inline std::string ItemString(IQCDBNode* item, const char* key) {
    IQCDBDataString* d = GetCDBString(item, key);
    return d && d->Get() ? d->Get() : "";
}
// The items of a menu node in order.
inline std::vector<IQCDBNode*> Items(IQCDBNode* menu) {
    std::vector<IQCDBNode*> items;
    for (int32_t i = 0; menu && i < QLIB_MENU_ITEMS; ++i)
        if (IQCDBNode* item = menu->FindChild(std::to_string(i).c_str())) items.push_back(item);
    return items;
}
// The texts of a menu's items.
inline std::vector<std::string> Texts(IQCDBNode* menu) {
    std::vector<std::string> texts;
    for (IQCDBNode* item : Items(menu)) texts.push_back(ItemString(item, "string"));
    return texts;
}

class MenubarFixture : public ::testing::Test, protected qlibtest::WindowStage {
protected:
    static int Register() {
        QLibAddShellFactoryRows();
        return 0;
    }
    void SetUp() override {
        setenv("TZ", "JST-9", 1);
        tzset();
        StartWindowStage();
        game.Reset(new MenubarPlayer);
        SetScenarioPlayer(game.Get());
        std::filesystem::create_directories(folder.Path("QUICKSAVE"));
        services.folder = folder.Root() + "/";
        services.askYesNo = [this](const char* question, int32_t) {
            questions.push_back(question);
            return answer;
        };
    }
    void TearDown() override {
        window->SetMenubar(nullptr, nullptr);
        SetScenarioPlayer(nullptr);
        game.Release();
        StopWindowStage();
        unsetenv("TZ");
        tzset();
    }

    // A bar with its items, owned by the window.
    AVGMenubar* Install() {
        auto* bar = new AVGMenubar(services, [this] { return keyboardType; });
        window->SetMenubar(bar, nullptr);
        bar->Install(window.Get());
        return bar;
    }
    std::string QuickSave(int slot) const {
        char name[32];
        snprintf(name, sizeof name, "QUICKSAVE/qsave%02d.sav", slot);
        return folder.Path(name);
    }
    // Writes a quick-save file with a last-write time: a save record of the game, or the
    // bytes given.
    void WriteQuickSave(int slot, uint64_t fileTime, const std::string* bytes = nullptr) {
        WriteSaveFile(QuickSave(slot), fileTime, bytes);
    }
    // The same at any path (native); an automatic save listed by the player.
    void WriteSaveFile(const std::string& path, uint64_t fileTime, const std::string* bytes = nullptr) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << (bytes ? *bytes : SaveRecord());
        const int64_t ticks = int64_t(fileTime - 116444736000000000ULL);
        platform::FileStamp stamp{ticks / 10000000, uint32_t(ticks % 10000000) * 100};
        platform::SetFileTimes(path, stamp, stamp);
    }
    void AddAutoSave(const char* kind, const std::string& name, uint64_t time, const char* gameUid = nullptr,
                     const char* saveUid = nullptr) {
        const std::string path = folder.Path(("AUTOSAVE/" + name).c_str());
        WriteSaveFile(path, time ? time : LocalFileTime(2020, 1, 1, 0, 0, 0));
        game->AddAutoSave(kind, path, time, gameUid, saveUid);
    }
    // A save record of the game the player plays (a page and nothing else).
    std::string SaveRecord() {
        QLibScenario::SaveSnapshot snapshot;
        snapshot.page = CreateCDBNode();
        ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
        EXPECT_EQ(saverecord::WriteSaveRecord(game.Get(), out.Get(), nullptr, snapshot, nullptr), QLIB_S_OK);
        std::vector<uint8_t> bytes = saverecord::StreamBytes(out.Get());
        return std::string(bytes.begin(), bytes.end());
    }
    IQCDBNode* System() { return game->system.Get(); }
    IQCDBNode* Local() { return game->local.Get(); }
    IQCDBNode* Config() { return game->config.Get(); }
    void SetLong(IQCDBNode* tree, const char* path, int32_t value) { tree->CreateLong(path)->Set(value); }

    int m_registered = Register();
    QLibInterfaceMng m_mng;
    FakeCursor cursor;
    FakeMenus menus;
    ref_ptr<MenubarPlayer> game;
    qlibtest::TempFolder folder{"menubar"};
    gametest::FakeServices services;
    std::vector<std::string> questions;
    bool answer = true;
    int32_t keyboardType = menubar::kKeyboardUs;
};

}  // namespace menubartest
