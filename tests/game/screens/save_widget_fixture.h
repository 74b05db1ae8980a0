// The save screen widgets' test frame: the widget harness, a real player writing and
// reading save records in a temporary user folder (time zone JST, a fixed clock), a
// thumbnail decoder that turns the bytes "THUMB" into an 80 x 60 picture, and the
// screen's parts pictures under their names:
//   btn_folder / btn_sysfolder / btn_data  300 x 70, two looks, "%inf" 0 {100, 5, 290, 30}
//       and 1 {100, 35, 290, 60}; btn_data also "%thumb" {5, 5, 85, 65} and
//       "%thumbframe" {0, 0, 90, 70};
//   btn_newdata 300 x 70; btn_thumbframe four 90 x 70 frames; btn_inf_thumb 200 x 160
//   with "%thumb" {20, 20, 180, 140}; thumb_folder / thumb_sysfolder 100 x 80;
//   title_load / title_save 200 x 50; btn_sort with the parts default(_r), update(_r),
//   name(_r); foldername / foldername_sys 300 x 40 with "%text" {10, 5, 290, 35};
//   qsavesel 400 x 50, two looks, "%num" {5, 5, 45, 45}, "%title" {50, 5, 250, 45},
//   "%date" {260, 5, 395, 45}.
#pragma once
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "../../scenario/save_record_fixture.h"
#include "../save_scan_fixture.h"
#include "../widget_harness.h"
#include "game/game_player.h"
#include "game/save_scan.h"
#include "game/screens/save_sprites.h"
#include "scenario/save_record.h"

namespace savewidget {

using gametest::PartsPicture;

using savescan::EndSaveUser;
using savescan::g_user;
using savescan::kNewYear2011;
using savescan::StartSaveUser;
using savescan::UnixToFileTime;

// A player whose director can be set (its own otherwise).
class TestPlayer : public savetest::SavePlayer {
public:
    IQScDirector* GetDirector() override { return director ? director : SavePlayer::GetDirector(); }
    IQScDirector* director = nullptr;
};

inline int g_decodes = 0;

inline bool DecodeThumb(IQStream* s, IQBg** out) {
    ++g_decodes;
    if (savetest::Bytes(s) != "THUMB") return false;
    ref_ptr<IQBg> picture = CreateBg(80, 60, false, false);
    if (!picture) return false;
    picture->AddRef();
    *out = picture.Get();
    return true;
}

inline ref_ptr<IQBg> Looks(int32_t w, int32_t h, PartsPicture p) {
    return p.Strip(w, h, 2).Layer("off", RECT{0, 0, w, h}).Layer("on", RECT{0, 0, w, h}).Build();
}

class SaveWidgetTest : public gametest::GameWidgetTest {
protected:
    time_t now = kNewYear2011 + 86400 * 40;  // 2011-02-10 09:00 JST

    void SetUp() override {
        GameWidgetTest::SetUp();
        store = StartSaveUser(dir.Root(), &now);
        saverecord::SetThumbnailDecoder(&DecodeThumb);
        system->CreateString("app/name")->Set("TestApp");
        system->CreateString("app/productname_a")->Set("Test Product A");
        system->CreateLong("savedata/thumbnail_size_cx")->Set(800);
        system->CreateLong("savedata/thumbnail_size_cy")->Set(600);
        ASSERT_EQ(player->Open(system.Get(), false), QLIB_S_OK);
        ASSERT_EQ(player->AppendFile(
                      sctest::MemStream(savetest::StoryCsv({{"1", "@main", ""}, {"2", "", "one"}})).Get(), "main"),
                  QLIB_S_OK);
        ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
        player->Snapshot() = savetest::MakeSnapshot("saved page");
        SetScenarioPlayer(player.Get());
        AddPictures();
    }
    void TearDown() override {
        SetScenarioPlayer(nullptr);
        player->Close();
        saverecord::SetThumbnailDecoder(nullptr);
        EndSaveUser();
        GameWidgetTest::TearDown();
    }

    void AddSave2(const char* name, const ref_ptr<IQBg>& picture) {
        AddPicture(std::string(kSave2Folder) + name, picture);
    }
    void AddPictures() {
        auto entry = [] {
            PartsPicture p(600, 70);
            p.Layer("%inf", RECT{100, 5, 290, 30}).Layer("%inf", RECT{100, 35, 290, 60});
            return p;
        };
        AddSave2("btn_folder.png", Looks(300, 70, entry()));
        AddSave2("btn_sysfolder.png", Looks(300, 70, entry()));
        AddSave2("btn_data.png",
                 Looks(300, 70, entry().Layer("%thumb", RECT{5, 5, 85, 65}).Layer("%thumbframe", RECT{0, 0, 90, 70})));
        AddSave2("btn_newdata.png", Looks(300, 70, PartsPicture(600, 70)));
        AddSave2("btn_thumbframe.png", PartsPicture(360, 70).Strip(90, 70, 4).Build());
        AddSave2("btn_inf_thumb.png", PartsPicture(200, 160).Layer("%thumb", RECT{20, 20, 180, 140}).Build());
        AddSave2("thumb_folder.png", PartsPicture(100, 80).Build());
        AddSave2("thumb_sysfolder.png", PartsPicture(100, 80).Build());
        AddSave2("title_load.png", PartsPicture(200, 50).Build());
        AddSave2("title_save.png", PartsPicture(200, 50).Build());
        PartsPicture sort(120, 40);
        sort.Strip(120, 20, 2).Layer("off", RECT{0, 0, 120, 20}).Layer("on", RECT{0, 0, 120, 20});
        const char* parts[] = {"default", "default_r", "update", "update_r", "name", "name_r"};
        for (int i = 0; i < 6; ++i) sort.Layer("%parts", RECT{20 * i, 0, 20 * i + 20, 20}, parts[i]);
        AddSave2("btn_sort.png", sort.Build());
        AddSave2("foldername.png", PartsPicture(300, 40).Layer("%text", RECT{10, 5, 290, 35}).Build());
        AddSave2("foldername_sys.png", PartsPicture(300, 40).Layer("%text", RECT{10, 5, 290, 35}).Build());
        PartsPicture slot(800, 50);
        slot.Layer("%num", RECT{5, 5, 45, 45})
            .Layer("%title", RECT{50, 5, 250, 45})
            .Layer("%date", RECT{260, 5, 395, 45});
        AddSave2("qsavesel.png", Looks(400, 50, slot));
    }

    std::string Folder(const char* name) const { return g_user + name; }
    // Moves the pointer as both the mouse and the keyboard device report it.
    void Point(int32_t x, int32_t y) {
        MoveMouse(x, y);
        input->pos = POINT{x, y};
    }

    // A save record of the current snapshot at path, titled name (none: no "game/name";
    // with thumb a thumbnail), with its time set to t.
    void WriteSave(const std::string& path, const char* name, time_t t = kNewYear2011, bool thumb = false,
                   IQCDBNode* extra = nullptr, const char* kind = nullptr) {
        ref_ptr<IQCDBNode> info = CreateCDBNode();
        if (extra) info->CopyFrom(extra);
        if (name) info->CreateString("game/name")->Set(name);
        QLibScenario::SaveSnapshot s = savetest::MakeSnapshot("saved page");
        if (thumb) s.thumbnail->Write("THUMB", 5);
        ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
        ASSERT_EQ(saverecord::WriteSaveRecord(player.Get(), out.Get(), kind, s, info.Get()), QLIB_S_OK);
        sctest::WriteFile(path, savetest::Bytes(out.Get()));
        utimbuf times{t, t};
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }

    qlibtest::TempFolder dir;
    SaveStore store;
    ref_ptr<IQCDBNode> system = CreateCDBNode();
    ref_ptr<TestPlayer> player = MakeRef<TestPlayer>();
};

}  // namespace savewidget
