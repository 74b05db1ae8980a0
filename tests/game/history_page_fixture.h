// What the backlog page tests share: the backlog's pictures, small JPEG pictures made
// with the project's writer, page nodes and history trees as the scenario player
// builds them, a scenario player with variables and a table tree, and a stream that
// counts its reads and can hold a reader at a gate.
//
// Pictures (under "pic/parts/history/"):
//   page.png      two 200 x 60 looks; "%text" {60, 6, 196, 30} (136 x 24), "%thumb"
//                 {4, 4, 54, 44} (50 x 40), "%btn_voice" {150, 36, 170, 56},
//                 "%btn_load" {174, 36, 194, 56};
//   btn_*.png     two 20 x 20 looks;
//   history.png   640 x 480; "%pagearea" {20, 20, 260, 440}, "%btn_up" {610, 20, 630, 40},
//                 "%btn_down" {610, 420, 630, 440}, "%scr_base" and "%scr_area"
//                 {612, 45, 628, 415};
//   conceal.png   16 x 16 green (named "parts/history/conceal.png" by the table).
#pragma once
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/stub_sc_player.h"
#include "core/if_singleton.h"
#include "game/history_page_sprite.h"
#include "game/history_thumbnail_cache.h"
#include "game/parts_picture.h"
#include "image/jpeg_saver.h"
#include "storage/stream.h"
#include "widget_harness.h"

namespace gametest {

constexpr RECT kTextRect{60, 6, 196, 30};
constexpr RECT kThumbRect{4, 4, 54, 44};
constexpr RECT kVoiceRect{150, 36, 170, 56};
constexpr RECT kLoadRect{174, 36, 194, 56};
constexpr RECT kPageArea{20, 20, 260, 440};
constexpr RECT kUpRect{610, 20, 630, 40};
constexpr RECT kDownRect{610, 420, 630, 440};
constexpr RECT kTrackRect{612, 45, 628, 415};
constexpr int32_t kPageW = 200, kPageH = 60;
constexpr uint32_t kRed = 0xC00000, kGreen = 0x00C000, kBlue = 0x0000C0;

class HistoryPlayer : public qlibtest::StubScPlayer {
public:
    int32_t GetVariable(const char* name) override { return variables[name ? name : ""]; }
    std::map<std::string, int32_t> variables;
};

// A fixed stream over its own copy of some bytes that counts reads and, while its gate
// is closed, holds every read until the gate opens.
class GatedStream : public QLibMemStream {
public:
    explicit GatedStream(std::vector<uint8_t> bytes)
        : QLibMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())), m_bytes(std::move(bytes)) {}
    uint32_t Read(void* buffer, uint32_t count) override {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            waiting = true;
            m_cv.wait(lock, [&] { return m_open; });
            waiting = false;
        }
        ++reads;
        return QLibMemStream::Read(buffer, count);
    }
    void Close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }
    std::atomic<int> reads{0};
    std::atomic<bool> waiting{false};

private:
    std::vector<uint8_t> m_bytes;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = true;
};

// A JPEG of width x height in one colour, written with the project's writer.
inline std::vector<uint8_t> MakeJpeg(int32_t width, int32_t height, uint32_t colour) {
    ref_ptr<IQBg> picture = CreateBg(width, height, false, false);
    picture->Fill(0xFF000000u | colour, nullptr);
    ref_ptr<QLibMemStream> stream = MakeRef<QLibMemStream>();
    ref_ptr<IQBgSaver> saver;
    CreateObject(QLibJPEGSaver::CLSID, saver);
    if (!saver || QLibFailed(saver->Save(stream.Get(), picture.Get(), nullptr))) return {};
    std::vector<uint8_t> bytes(stream->GetSize());
    stream->Seek(0);
    stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

inline ref_ptr<IQStream> JpegStream(int32_t width, int32_t height, uint32_t colour) {
    return ref_ptr<IQStream>(new GatedStream(MakeJpeg(width, height, colour)));
}

// Whether two colours differ by at most tolerance in every channel.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 24) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

inline uint32_t PixelOf(IQBg* picture, int32_t x, int32_t y) { return picture->GetRows()[y][x] & 0xFFFFFF; }

struct PageFacts {
    std::string label = "story";
    int32_t line = 1;
    int32_t row = -1;  // -1: a page recorded without its row
    std::string name;
    std::string text = "abc";
    std::string voice;
    int32_t cg = 0;
};

inline void FillPage(IQCDBNode* node, const PageFacts& s) {
    node->CreateString("exec_ptr/label")->Set(s.label.c_str());
    node->CreateLong("exec_ptr/lineno")->Set(s.line);
    if (s.row >= 0) node->CreateLong("exec_ptr/row")->Set(s.row);
    node->CreateString("text/name")->Set(s.name.c_str());
    node->CreateString("text/text")->Set(s.text.c_str());
    node->CreateString("text/voice")->Set(s.voice.c_str());
    if (s.cg) node->CreateLong("plane/cg/no")->Set(s.cg);
}

inline ref_ptr<IQCDBNode> PageNode(const PageFacts& s) {
    ref_ptr<IQCDBNode> node = MakeRef<QLibCDBNode>();
    FillPage(node.Get(), s);
    return node;
}

// A history tree of count pages ("story".i, text "page i"); snapshots with a
// thumbnail picture in colour for the pages listed (index of the snapshot, i.e. page
// index - 1).
inline ref_ptr<IQCDBNode> HistoryTree(int32_t count, const std::vector<int32_t>& snapshots, uint32_t colour = kRed,
                                      int32_t pictureW = 160, int32_t pictureH = 120) {
    ref_ptr<IQCDBNode> tree = MakeRef<QLibCDBNode>();
    tree->CreateLong("info/num")->Set(count);
    for (int32_t i = 0; i < count; ++i) {
        PageFacts s;
        s.line = i;
        s.text = "page " + std::to_string(i);
        FillPage(tree->GetNode(("history/" + std::to_string(i)).c_str()), s);
    }
    const std::vector<uint8_t> jpeg = MakeJpeg(pictureW, pictureH, colour);
    for (int32_t i : snapshots) {
        IQCDBNode* save = tree->GetNode(("save/" + std::to_string(i)).c_str());
        save->CreateBinary("thumbnail")->SetData(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    }
    return tree;
}

class HistoryPageTestBase : public GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        PartsPicture page(2 * kPageW, kPageH);
        page.Strip(kPageW, kPageH, 2)
            .Layer("off", RECT{0, 0, kPageW, kPageH})
            .Layer("on", RECT{0, 0, kPageW, kPageH})
            .Layer("%text", kTextRect)
            .Layer("%thumb", kThumbRect)
            .Layer("%btn_voice", kVoiceRect)
            .Layer("%btn_load", kLoadRect);
        AddPicture("pic/parts/history/page.png", page.Build());
        const ref_ptr<IQBg> button = PartsPicture(40, 20)
                                         .Strip(20, 20, 2)
                                         .Layer("off", RECT{0, 0, 20, 20})
                                         .Layer("on", RECT{0, 0, 20, 20})
                                         .Build();
        for (const char* name : {"btn_voice", "btn_load_p", "btn_up", "btn_down", "scr_pick", "scr_base"})
            AddPicture(std::string("pic/parts/history/") + name + ".png", button);
        AddPicture("pic/parts/history/history.png", PartsPicture(kScreenW, kScreenH)
                                                        .Layer("%pagearea", kPageArea)
                                                        .Layer("%btn_up", kUpRect)
                                                        .Layer("%btn_down", kDownRect)
                                                        .Layer("%scr_base", kTrackRect)
                                                        .Layer("%scr_area", kTrackRect)
                                                        .Build());
        AddPicture("pic/parts/history/conceal.png",
                   PartsPicture(16, 16).Colour([](int32_t, int32_t) { return 0xFF000000u | kGreen; }).Build());
        player = MakeRef<HistoryPlayer>();
        GetHistoryThumbnailCache().Clear();
    }
    void TearDown() override {
        GetHistoryThumbnailCache().Clear();
        GameWidgetTest::TearDown();
    }
    void Conceal(int32_t cg, const char* picture) {
        player->table->CreateString(("cg/" + std::to_string(cg) + "/conceal").c_str())->Set(picture);
    }
    // Frames (with a short sleep) until done answers true; false after 400 of them.
    template <class F>
    bool FramesUntil(F done) {
        for (int i = 0; i < 400; ++i) {
            if (done()) return true;
            Frame();
            platform::SleepMilliSeconds(1);
        }
        return done();
    }

    ref_ptr<HistoryPlayer> player;
};

}  // namespace gametest
