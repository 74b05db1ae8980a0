// Runs tools/stage_check in a real X server (Xvfb) on a small game written by the
// test: three character stands (stand files built here) enter and are spread across the
// screen, one slides out of it, the layer shakes, and on the last-but-one page the
// engine's history screen (its pictures with their layer rectangles drawn here) is
// opened, moved and closed.
// The pages played and the screenshots are checked. Skipped where Xvfb is not
// installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/buffer.h"
#include "image/png_saver.h"
#include "shell/xvfb_util.h"
#include "storage/archive_creator.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"
#include "tools/window_check_util.h"

namespace {

using namespace xvfb;

constexpr uint32_t kBack = 0x304050;
constexpr uint32_t kAki = 0xD04040, kMio = 0x40C040, kShiori = 0x4060E0;
constexpr uint32_t kHistoryBase = 0x202838, kSelect = 0xA08020;  // the highlight is half transparent

ref_ptr<IQBg> Filled(int32_t w, int32_t h, uint32_t argb) {
    ref_ptr<IQBg> bg(new QLibBg);
    if (bg->Create(w, h, true, false) != QLIB_S_OK) return ref_ptr<IQBg>();
    bg->Fill(argb, nullptr);
    return bg;
}

std::vector<uint8_t> Bytes(IQStream* s) {
    std::vector<uint8_t> v(s->GetSize());
    s->Seek(0);
    if (!v.empty()) s->Read(v.data(), uint32_t(v.size()));
    return v;
}

std::vector<uint8_t> PngBytes(IQBg* bg) {
    ref_ptr<QLibMemStream> s(new QLibMemStream);
    ref_ptr<QLibPNGSaver> saver(new QLibPNGSaver);
    EXPECT_EQ(saver->Save(s.Get(), bg, nullptr), QLIB_S_OK);
    return Bytes(s.Get());
}

void SetRect(IQCDBNode* tree, const std::string& path, RECT r) {
    IQCDBDataLongArray* a = tree->CreateLongArray(path.c_str());
    a->Set(r.left, 0), a->Set(r.top, 1), a->Set(r.right, 2), a->Set(r.bottom, 3);
}

// A stand file: a 240 x 480 body of one colour in cloth "uniform", with face 0 a white
// square and face 1 a black one on its upper part.
bool WriteStand(const fs::path& path, uint32_t colour) {
    ref_ptr<IQCDBNode> tree = MakeRef<QLibCDBNode>();
    SetRect(tree.Get(), "StxInfo/rect", RECT{0, 0, 240, 480});
    tree->CreateLong("StxInfo/face/0")->Set(0);
    tree->CreateLong("StxInfo/face/1")->Set(0);
    tree->CreateStringArray("StxInfo/base/0/cloth/uniform")->Set("body", 0);
    tree->CreateStringArray("StxInfo/base/0/face/0")->Set("smile", 0);
    tree->CreateStringArray("StxInfo/base/0/face/1")->Set("angry", 0);
    const struct {
        const char* name;
        const char* file;
        RECT rect;
        ref_ptr<IQBg> picture;
    } layers[] = {
        {"body", "body.png", RECT{0, 0, 240, 480}, Filled(240, 480, 0xFF000000u | colour)},
        {"smile", "smile.png", RECT{80, 40, 160, 120}, Filled(80, 80, 0xFFF0F0F0u)},
        {"angry", "angry.png", RECT{80, 40, 160, 120}, Filled(80, 80, 0xFF101010u)},
    };
    for (const auto& l : layers) {
        tree->CreateString(("LayerInfo/" + std::string(l.name) + "/0/filename").c_str())->Set(l.file);
        SetRect(tree.Get(), "LayerInfo/" + std::string(l.name) + "/0/rect", l.rect);
    }
    ref_ptr<QLibMemStream> info(new QLibMemStream);
    tree->Save(info.Get());
    const std::vector<uint8_t> infoBytes = Bytes(info.Get());
    ref_ptr<QLibMemStream> out(new QLibMemStream);
    ref_ptr<QLibArchiveCreator110> c(new QLibArchiveCreator110);
    if (c->Begin(out.Get(), nullptr, 7) != 0) return false;
    if (c->AddMemory("info", infoBytes.data(), uint32_t(infoBytes.size()), 0) != 0) return false;
    for (const auto& l : layers) {
        const std::vector<uint8_t> png = PngBytes(l.picture.Get());
        if (c->AddMemory(l.file, png.data(), uint32_t(png.size()), 0) != 0) return false;
    }
    if (c->Finish(nullptr) != 0) return false;
    const std::vector<uint8_t> bytes = Bytes(out.Get());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return fs::file_size(path) == bytes.size();
}

// A picture with named layer rectangles (and a strip of frames) in its information,
// written as PNG.
bool WriteParts(const fs::path& path, ref_ptr<IQBg> bg, const std::vector<std::pair<std::string, RECT>>& layers,
                int32_t frames = 0) {
    if (!bg) return false;
    ref_ptr<IQCDBNode> tree = MakeRef<QLibCDBNode>();
    if (frames > 0) {
        tree->CreateLong("PgxInfo/width")->Set(bg->GetSizePtr()->cx / frames);
        tree->CreateLong("PgxInfo/height")->Set(bg->GetSizePtr()->cy);
        tree->CreateLong("PgxInfo/num")->Set(frames);
    }
    for (const auto& [name, r] : layers) SetRect(tree.Get(), "LayerInfo/" + name + "/0/rect", r);
    ref_ptr<QLibMemStream> image(new QLibMemStream);
    tree->Save(image.Get());
    const std::vector<uint8_t> bytes = Bytes(image.Get());
    ref_ptr<IQBuffer> saved(new QLibBuffer);
    if (bytes.empty() || saved->Allocate(uint32_t(bytes.size())) != QLIB_S_OK) return false;
    std::copy(bytes.begin(), bytes.end(), saved->GetData());
    if (bg->SetAttachment("info", saved.Get()) != QLIB_S_OK) return false;
    return windowcheck::SavePng(bg.Get(), path.string());
}

// A strip of n frames of w x h, frame i a shade of the colour.
ref_ptr<IQBg> Strip(int32_t w, int32_t h, int32_t n, uint32_t colour) {
    ref_ptr<IQBg> bg = Filled(w * n, h, 0xFF000000u | colour);
    for (int32_t i = 0; i < n; ++i) {
        const RECT r{i * w + 3, 3, i * w + w - 3, h - 3};
        bg->Fill(0xFF000000u | (colour + 0x202020u * uint32_t(i % 3)), &r);
    }
    return bg;
}

bool WriteHistoryParts(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    bool ok = WriteParts(dir / "history_base.png", Filled(800, 600, 0xFF000000u | kHistoryBase),
                         {{"%text", RECT{60, 60, 700, 540}},
                          {"%up", RECT{730, 60, 770, 100}},
                          {"%down", RECT{730, 500, 770, 540}},
                          {"%exit", RECT{730, 550, 770, 590}},
                          {"%play", RECT{680, 550, 720, 590}},
                          {"%pick_up", RECT{735, 110, 765, 130}},
                          {"%pick_down", RECT{735, 470, 765, 490}}});
    ok = ok && WriteParts(dir / "history_btn_up.png", Strip(40, 40, 6, 0x4080C0), {}, 6);
    ok = ok && WriteParts(dir / "history_btn_down.png", Strip(40, 40, 6, 0x4080C0), {}, 6);
    ok = ok && WriteParts(dir / "history_btn_exit.png", Strip(40, 40, 6, 0xC04040), {}, 6);
    ok = ok && WriteParts(dir / "history_btn_play.png", Strip(40, 40, 6, 0x40A040), {}, 6);
    ok = ok && WriteParts(dir / "history_slider_pick.png", Strip(30, 20, 4, 0xC0C0C0), {}, 4);
    ok = ok && WriteParts(dir / "history_select.png", Filled(30, 30, 0x80000000u | kSelect),
                          {{"%zoom", RECT{10, 10, 20, 20}}});
    return ok;
}

// A table with the CR LF line ends the scenario player reads.
void WriteText(const fs::path& path, const std::string& text) {
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << crlf;
}

bool MakeGame(const fs::path& game) {
    const fs::path demo = fs::path(QLIB_TEST_DATA) / ".." / ".." / "demo" / "scenario";
    std::error_code ec;
    fs::create_directories(game / "pic", ec);
    fs::copy(demo, game / "scenario", fs::copy_options::recursive, ec);
    if (ec) return false;
    WriteText(game / "scenario" / "_bg.csv", "%no%,%filename%,%info%\n1,bg_room.png,room\n");
    WriteText(game / "scenario" / "_stand.csv",
              "%sys%,%char_id%,%stx%,%cloth_id%,%fb%,%fe%\n"
              "%face_name%,,,,smile,angry\n"
              "%face_no%,,,,1,2\n"
              "%def_begin%,,,,,\n"
              ",aki,st_aki.stx,uniform,0,1\n"
              ",mio,st_mio.stx,uniform,0,1\n"
              ",shiori,st_shiori.stx,uniform,0,1\n"
              "%def_end%,,,,,\n");
    WriteText(game / "scenario" / "story.csv",
              "%line%,%seq%,%bg%,%music%,%st0_name%,%st0_face%,%st0_pos%,%st1_name%,%st1_face%,%st1_pos%,"
              "%st2_name%,%st2_face%,%st2_pos%,%name%,%text%,%effect%\n"
              "1,@start,,,,,,,,,,,,,,\n"
              "2,,1,,aki,1,\"280,0\",mio,1,\"280,0\",shiori,1,\"280,0\",,three,\n"
              "3,,,,aki,1,\"280,0\",mio,1,\"280,0\",shiori,1,\"280,0\",Mio,slide,"
              "\"<st_move char=mio pos=\"\"280,0|900,0\"\" time=600>\"\n"
              "4,,,,aki,1,\"280,0\",,,,shiori,1,\"280,0\",Aki,shake,"
              "\"<shake target=bg time=800 x=\"\"30,100\"\" y=\"\"20,140\"\">\"\n"
              "5,,,,aki,2,\"280,0\",,,,shiori,1,\"280,0\",Shiori,history,\n"
              "6,,,,,,,,,,,,,,the end,\n");
    // The room: a flat colour with light stripes every 100 pixels, so that a shake shows.
    ref_ptr<IQBg> room = Filled(800, 600, 0xFF000000u | kBack);
    for (int32_t x = 50; x < 800; x += 100) {
        const RECT stripe{x, 0, x + 10, 600};
        room->Fill(0xFFE0E0E0u, &stripe);
    }
    bool ok = windowcheck::SavePng(room.Get(), (game / "pic" / "bg_room.png").string());
    ok = ok && WriteStand(game / "pic" / "st_aki.stx", kAki);
    ok = ok && WriteStand(game / "pic" / "st_mio.stx", kMio);
    ok = ok && WriteStand(game / "pic" / "st_shiori.stx", kShiori);
    return ok && WriteHistoryParts(game / "pic" / "parts" / "history");
}

// Pixels of the colour within the rows y0..y1 of the picture.
size_t CountColour(IQBg* bg, uint32_t colour, int32_t y0, int32_t y1) {
    size_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = 0; x < 800; ++x) n += Near(At(bg, x, y), colour, 6);
    return n;
}

TEST(XvfbStage, StandsEnterSlideAndShakeAndTheHistoryScreenOpens) {
    const fs::path tool = XvfbTool("stage_check");
    ASSERT_FALSE(tool.empty());
    const fs::path out = OutputFolder("qlib_xvfb_stage_");
    const fs::path game = out / "game";
    ASSERT_TRUE(MakeGame(game));
    const int status = RunTool(tool, out, " '" + game.string() + "'");
    ASSERT_TRUE(RanCleanly(status, out));
    const std::string pages = ReadAll(out / "pages.txt");
    EXPECT_EQ(pages.substr(0, pages.find("history ")), "three\nslide\nshake\nhistory\n");
    EXPECT_NE(pages.find("\nthe end\nresult 0\n"), std::string::npos) << pages;
    // The screen listed the pages read so far and moved one entry up.
    const size_t at = pages.find("history ");
    ASSERT_NE(at, std::string::npos) << pages;
    EXPECT_EQ(pages.substr(pages.find(' ', at + 8)).substr(0, 3), " 1\n") << pages;

    // The stage screenshots reached the window as drawn. (While the history screen is
    // open its layer is kept by the sprite effector, so only the window shows it.)
    for (const char* name : {"page1", "page2", "page3", "page4", "shake", "after"}) {
        ASSERT_TRUE(LoadCapture(out, std::string(name) + "_", 800, 600)) << name;
    }
    ref_ptr<IQBg> three = LoadPng(out / "page1_window.png");
    ref_ptr<IQBg> slid = LoadPng(out / "page2_window.png");
    ref_ptr<IQBg> shake = LoadPng(out / "shake_window.png");
    ref_ptr<IQBg> calm = LoadPng(out / "page3_window.png");
    ref_ptr<IQBg> before = LoadPng(out / "page4_window.png");
    ref_ptr<IQBg> history = LoadPng(out / "history_window.png");
    ref_ptr<IQBg> moved = LoadPng(out / "history_up_window.png");
    ref_ptr<IQBg> after = LoadPng(out / "after_window.png");
    ASSERT_TRUE(three && slid && shake && calm && before && history && moved && after);
    // The three stands, all placed in the middle by the page, are spread across the
    // screen by the arrangement: each shows with its face, the middle one in the middle
    // of the screen, the others a quarter of the screen to its left and right. After its
    // slide the middle one has left the screen, and the two others keep their places.
    const struct {
        uint32_t colour;
        int32_t faceX;
    } stands[] = {{kAki, 200}, {kMio, 400}, {kShiori, 600}};
    for (const auto& stand : stands) {
        EXPECT_GT(CountColour(three.Get(), stand.colour, 0, 380), 20000u) << std::hex << stand.colour;
        EXPECT_TRUE(Near(At(three.Get(), stand.faceX, 200), 0xF0F0F0, 4))
            << stand.faceX << ": " << std::hex << At(three.Get(), stand.faceX, 200);
    }
    EXPECT_LT(CountColour(slid.Get(), kMio, 0, 380), 100u);
    for (IQBg* page : {slid.Get(), calm.Get()}) {
        EXPECT_GT(CountColour(page, kAki, 0, 380), 40000u);
        EXPECT_GT(CountColour(page, kShiori, 0, 380), 40000u);
        EXPECT_TRUE(Near(At(page, 200, 200), 0xF0F0F0, 4)) << std::hex << At(page, 200, 200);
        EXPECT_TRUE(Near(At(page, 600, 200), 0xF0F0F0, 4)) << std::hex << At(page, 600, 200);
    }
    // The shake moves the picture: the stripes above the text panel are elsewhere.
    size_t shifted = 0;
    for (int32_t y = 0; y < 340; ++y)
        for (int32_t x = 0; x < 800; ++x) shifted += !Near(At(shake.Get(), x, y), At(calm.Get(), x, y), 8);
    EXPECT_GT(shifted, 1000u);
    // The history screen covers the stage: its base picture, the entries' text in the
    // text area, the selection highlight across the middle, the buttons at their
    // layers; moving the selection scrolls the list.
    EXPECT_GT(CountColour(history.Get(), kHistoryBase, 0, 600), 200000u);
    EXPECT_TRUE(Near(At(history.Get(), 380, 300), 0x60542C, 12)) << std::hex << At(history.Get(), 380, 300);
    size_t light = 0;
    for (int32_t y = 60; y < 540; ++y)
        for (int32_t x = 60; x < 300; ++x) light += (At(history.Get(), x, y) & 0xFF) > 0xC0;
    EXPECT_GT(light, 200u);
    EXPECT_TRUE(Near(At(history.Get(), 750, 570), 0xC04040, 8)) << std::hex << At(history.Get(), 750, 570);
    EXPECT_GT(Differences(history.Get(), moved.Get()), 1000u);
    // Closing brings the page back as it was.
    EXPECT_LT(Differences(after.Get(), before.Get()), 2000u);

    // QLIB_KEEP_OUTPUT=1 keeps a passing run's folder (screenshots, log) to look at.
    if (!HasFailure() && !std::getenv("QLIB_KEEP_OUTPUT")) fs::remove_all(out);
}

}  // namespace
