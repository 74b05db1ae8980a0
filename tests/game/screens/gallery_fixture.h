// The harness of the gallery tests: the game widgets' harness, a scenario player whose
// table and global trees the test fills, and the gallery's pictures in memory.
//
// Layout of "memory.png" (640 x 480): thumbnails in the list rectangle {20, 40, 560, 440}
// (also the clip rectangle, 400 high), 10 pixels between columns and 8 between rows;
// scroll buttons at (580, 40) and (580, 420), scroll base at (585, 60), thumb track
// {585, 60, 605, 400}. Thumbnail frames are 100 x 80 (two looks, off and on) with the
// small picture's place "%thumb" {10, 10, 90, 70}; so five columns, and rows 88 apart.
// Each picture has a colour of its own, so a screenshot tells them apart.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "common/stub_sc_player.h"
#include "core/string_util.h"
#include "game/game_player.h"
#include "game/widget_harness.h"
#include "storage/cdb_node.h"

namespace gallerytest {

using gametest::PartsPicture;

class GalleryTest : public gametest::GameWidgetTest {
protected:
    static constexpr RECT kList{20, 40, 560, 440};
    static constexpr RECT kThumbPlace{10, 10, 90, 70};
    static constexpr int32_t kFrameW = 100, kFrameH = 80;

    void SetUp() override {
        GameWidgetTest::SetUp();
        player.Reset(new qlibtest::StubScPlayer);
        SetScenarioPlayer(player.Get());
        AddPicture("pic/parts/memory/memory.png", PartsPicture(640, 480)
                                                      .Layer("%margin", RECT{0, 0, 10, 8})
                                                      .Layer("%scrollarea", kList)
                                                      .Layer("%list", kList)
                                                      .Layer("%btn_up", RECT{580, 40, 600, 60})
                                                      .Layer("%btn_down", RECT{580, 420, 600, 440})
                                                      .Layer("%scr_base", RECT{585, 60, 605, 400})
                                                      .Layer("%scr_area", RECT{585, 60, 605, 400})
                                                      .Build());
        AddPicture("pic/parts/memory/thumb.png", FramePicture(0xFF204060u));
        AddPicture("pic/parts/memory/thumb_full.png", FramePicture(0xFFC0A020u));
        AddPicture("pic/parts/memory/dmy_thumb.png", Solid(80, 60, 0xFF505050u));
        AddPicture("pic/parts/memory/btn_up.png", Button());
        AddPicture("pic/parts/memory/btn_down.png", Button());
        AddPicture("pic/parts/memory/scr_base.png", Solid(20, 340, 0xFF303030u));
        AddPicture("pic/parts/memory/scr_pick.png",
                   PartsPicture(40, 40).Strip(20, 40, 2).Layer("off", RECT{0, 0, 20, 40}).Build());
    }
    void TearDown() override {
        SetScenarioPlayer(nullptr);
        GameWidgetTest::TearDown();
    }

    // A thumbnail frame: two looks of 100 x 80, opaque border, clear where the small
    // picture shows through.
    static ref_ptr<IQBg> FramePicture(uint32_t colour) {
        return PartsPicture(2 * kFrameW, kFrameH)
            .Strip(kFrameW, kFrameH, 2)
            .Layer("off", RECT{0, 0, kFrameW, kFrameH})
            .Layer("on", RECT{0, 0, kFrameW, kFrameH})
            .Layer("%thumb", kThumbPlace)
            .Colour([colour](int32_t x, int32_t y) {
                const int32_t fx = x % kFrameW;
                const bool inside =
                    fx >= kThumbPlace.left && fx < kThumbPlace.right && y >= kThumbPlace.top && y < kThumbPlace.bottom;
                return inside ? 0u : colour;
            })
            .Build();
    }
    static ref_ptr<IQBg> Solid(int32_t w, int32_t h, uint32_t colour) {
        return PartsPicture(w, h).Colour([colour](int32_t, int32_t) { return colour; }).Build();
    }
    static ref_ptr<IQBg> Button() {
        return PartsPicture(40, 20)
            .Strip(20, 20, 2)
            .Layer("off", RECT{0, 0, 20, 20})
            .Layer("on", RECT{0, 0, 20, 20})
            .Build();
    }

    // Table row "cg/<n>" with a type and a thumbnail "thumb/cg<n>.png" (registered as a
    // picture of its own colour).
    void AddCg(int32_t n, const char* type = "K") {
        const std::string row = QLibFormatString("cg/%d", n);
        player->table->CreateString((row + "/type").c_str())->Set(type);
        const std::string thumb = QLibFormatString("thumb/cg%d.png", n);
        player->table->CreateString((row + "/thumbnail").c_str())->Set(thumb.c_str());
        AddPicture("pic/" + thumb, Solid(80, 60, 0xFF000000u | uint32_t(n * 2654435761u & 0xFFFFFFu)));
    }
    // The CG marked seen in the global save data, as the stage marks it.
    void SeeCg(int32_t n) { player->global->CreateLong(QLibFormatString("cg/%d", n).c_str())->Set(1); }
    // Table row "event/<n>" with its type, label "scene<n>" and picture cg.
    void AddEvent(int32_t n, const char* type, int32_t cg) {
        const std::string row = QLibFormatString("event/%d", n);
        player->table->CreateString((row + "/type").c_str())->Set(type);
        player->table->CreateString((row + "/label").c_str())->Set(QLibFormatString("scene%d", n).c_str());
        player->table->CreateLong((row + "/cg").c_str())->Set(cg);
    }
    // The scene's label read (the read mark holds the line reached).
    void ReadScene(int32_t n) { player->global->CreateLong(QLibFormatString("labels/scene%d", n).c_str())->Set(12); }

    // Number of items and nodes in a tree, counted recursively.
    static int32_t TreeSize(IQCDBNode* node) {
        int32_t n = 0;
        QLibCDBEnum* d = node->BeginData();
        while (node->NextData(d)) ++n;
        node->EndData(d);
        QLibCDBEnum* c = node->BeginChild();
        while (IQCDBNode* child = node->NextChild(c)) n += 1 + TreeSize(child);
        node->EndChild(c);
        return n;
    }

    ref_ptr<qlibtest::StubScPlayer> player;
};

}  // namespace gallerytest
