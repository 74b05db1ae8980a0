// Runs the demo builder on the repository's demo folder into a temporary folder and
// checks the game it writes: the scenario tables, and an archive that opens and holds
// the pictures the game loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/read_file.h"
#include "core/counter.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "image/bg_info.h"
#include "image/jpeg_loader.h"
#include "image/png_loader.h"
#include "image/stx_file.h"
#include "run_tool.h"
#include "sound/pcm_load.h"
#include "sprite/font_desc.h"
#include "sprite/font_maker.h"
#include "sprite/font_setting.h"
#include "sprite/sprite_factories.h"
#include "sprite/text_sprite.h"
#include "storage/archive.h"
#include "storage/csv_read.h"
#include "storage/stream.h"
#include "storage/stream_mng.h"

namespace fs = std::filesystem;

namespace {

using qlibtest::ReadFile;

class DemoBuilderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "demo-builder-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        game = root / "game";
        run = RunCommand(std::string("'") + DEMO_BUILDER_PATH + "' '" + DEMO_FOLDER + "' '" + game.string() + "' 2>&1");
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Opens the built archive; fails the test when it does not open.
    void OpenArchive() {
        file = MakeRef<QLibFileStream>();
        ASSERT_TRUE(file->Open((game / "data.qac").c_str(), "rb"));
        archive = MakeRef<QLibArchive>();
        ASSERT_FALSE(QLibFailed(archive->Open(file.Get())));
    }

    // An entry of the archive as a stream (null when missing).
    ref_ptr<IQStream> Entry(const char* name) {
        IQStream* raw = nullptr;
        if (QLibFailed(archive->OpenStream(name, &raw)) || !raw) return ref_ptr<IQStream>();
        ref_ptr<IQStream> s;
        s.Reset(raw);
        raw->Release();
        return s;
    }
    ref_ptr<IQBg> Picture(const char* name) {
        ref_ptr<IQStream> s = Entry(name);
        IQBg* raw = nullptr;
        if (!s || QLibFailed(MakeRef<QLibPNGLoader>()->Load(s.Get(), &raw, false)) || !raw) return ref_ptr<IQBg>();
        ref_ptr<IQBg> bg;
        bg.Reset(raw);
        raw->Release();
        return bg;
    }

    static inline fs::path root, game;
    static inline ToolRun run;
    ref_ptr<QLibFileStream> file;
    ref_ptr<QLibArchive> archive;
};

TEST_F(DemoBuilderTest, BuildsTheGameFolder) {
    ASSERT_EQ(run.status, 0) << run.out;
    OpenArchive();
    // The tables lie at the archive's root byte for byte.
    for (const char* table : {"_project.csv", "_bg.csv", "_stand.csv", "_chapter.csv", "story.csv", "macros.csv"}) {
        ref_ptr<IQStream> s = Entry(table);
        ASSERT_TRUE(s) << table;
        std::string bytes(s->GetSize(), '\0');
        s->Read(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(bytes, ReadFile(fs::path(DEMO_FOLDER) / "scenario" / table)) << table;
    }
    // The settings template gives the game's screen size.
    EXPECT_NE(ReadFile(game / "config.org").find("[game]\r\nscreen=800,600\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(game / "scenario"));
}

// Every picture the game and the tables name is in the archive, the tables' pictures
// at its root and the windows' in parts/, and decodes; parts pictures carry the layers
// the widgets read.
TEST_F(DemoBuilderTest, ArchiveHoldsThePicturesUnderTheNamesTheGameLoads) {
    ASSERT_EQ(run.status, 0) << run.out;
    OpenArchive();
    for (const char* name :
         {"parts/frame/textframe.png", "parts/frame/textwin.png", "parts/frame/namewin.png",
          "parts/frame/frm_buttons.png", "parts/frame/menuwin.png", "parts/frame/waitcur.png",
          "parts/common/cmn_window.png", "parts/common/cmn_window_yesno.png", "parts/common/cmn_buttons.png",
          "parts/common/cmn_select.png", "parts/title/title.png", "parts/system/icon.png", "bg_entrance.png",
          "bg_rain_street.png", "ev_umbrella.png", "th_umbrella.png"}) {
        ref_ptr<IQBg> bg = Picture(name);
        EXPECT_TRUE(bg) << name;
    }
    ref_ptr<IQBg> layout = Picture("parts/frame/textframe.png");
    ASSERT_TRUE(layout && layout->GetInfoNode());
    for (const char* layer : {"LayerInfo/%text/0", "LayerInfo/%name/0", "LayerInfo/%textwin/0", "LayerInfo/%menubtn/6"})
        EXPECT_NE(layout->GetInfoNode()->FindNode(layer), nullptr) << layer;
    ref_ptr<IQBg> buttons = Picture("parts/common/cmn_buttons.png");
    ASSERT_TRUE(buttons && buttons->GetInfoNode());
    EXPECT_NE(buttons->GetInfoNode()->FindNode("LayerInfo/%parts/2"), nullptr);

    // The stand file composes every cloth with the faces the stand sheet maps.
    ref_ptr<IQStream> stx = Entry("st_shiori.stx");
    ASSERT_TRUE(stx);
    QLibStxFile stand;
    ASSERT_EQ(stand.Open(stx.Get()), QLIB_S_OK);
    for (const auto& [cloth, face] : {std::pair{"uniform", 1}, {"uniform", 3}, {"coat", 11}, {"coat", 12}}) {
        StxStandData data;
        EXPECT_EQ(stand.GetData(cloth, face, &data, false), QLIB_S_OK) << cloth << " " << face;
    }
}

TEST_F(DemoBuilderTest, WrongUsageAndMissingDemoFail) {
    EXPECT_EQ(RunCommand(std::string("'") + DEMO_BUILDER_PATH + "' 2>&1").status, 2);
    const ToolRun r = RunCommand(std::string("'") + DEMO_BUILDER_PATH + "' '" + (root / "nothing").string() + "' '" +
                                 (root / "out").string() + "' 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("not a demo folder"), std::string::npos) << r.out;

    // A background named without its extension would be a missing picture in the game.
    const fs::path demo = root / "demo";
    fs::copy(fs::path(DEMO_FOLDER), demo, fs::copy_options::recursive);
    std::ofstream(demo / "scenario" / "_bg.csv", std::ios::binary | std::ios::trunc)
        << "%no%,%filename%,%info%\r\n1,bg_entrance,x\r\n";
    const ToolRun bad = RunCommand(std::string("'") + DEMO_BUILDER_PATH + "' '" + demo.string() + "' '" +
                                   (root / "out").string() + "' 2>&1");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("\"bg_entrance\" needs the extension .png"), std::string::npos) << bad.out;
}

// The game folder mounted as the player mounts it: the virtual folders of the game's
// files name the main archive's root, "parts" its parts/ folder.
ref_ptr<QLibStreamMng> MountGame(const fs::path& game) {
    ref_ptr<QLibStreamMng> streams = MakeRef<QLibStreamMng>();
    const std::string archive = (game / "data.qac").string();
    for (const char* folder : {"pic", "scenario", "se", "voice", "music"}) streams->SetMount(folder, archive.c_str());
    streams->SetMount("parts", (archive + "/parts/").c_str());
    return streams;
}

ref_ptr<IQStream> Open(QLibStreamMng* streams, const std::string& name) {
    IQStream* raw = nullptr;
    if (QLibFailed(streams->OpenStream(name.c_str(), &raw)) || !raw) return ref_ptr<IQStream>();
    ref_ptr<IQStream> s;
    s.Reset(raw);
    raw->Release();
    return s;
}

ref_ptr<IQBg> LoadPicture(QLibStreamMng* streams, const std::string& name) {
    ref_ptr<IQStream> s = Open(streams, name);
    if (!s) return ref_ptr<IQBg>();
    IQBg* raw = nullptr;
    const bool jpeg = name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
    const HRESULT r = jpeg ? MakeRef<QLibJPEGLoader>()->Load(s.Get(), &raw, false)
                           : MakeRef<QLibPNGLoader>()->Load(s.Get(), &raw, false);
    if (QLibFailed(r) || !raw) return ref_ptr<IQBg>();
    ref_ptr<IQBg> bg;
    bg.Reset(raw);
    raw->Release();
    return bg;
}

// Every file the player opens from start-up through the opening and the title screen
// to the first page of a game is in the built game, under the name it is opened by,
// and reads as what it is opened for.
TEST_F(DemoBuilderTest, HasEveryFileThePlayerLoadsUpToTheFirstPage) {
    ASSERT_EQ(run.status, 0) << run.out;
    ref_ptr<QLibStreamMng> streams = MountGame(game);
    // Pictures: the opening's brand, the title screen, the common windows, the story
    // windows and the font glyphs the director adds.
    for (const char* name :
         {"parts/title/brand_logo.png", "pic/parts/title/title.jpg", "pic/parts/title/title.png",
          "pic/parts/title/title_btn.png", "pic/parts/common/cmn_window.png", "pic/parts/common/cmn_window_yesno.png",
          "pic/parts/common/cmn_buttons.png", "pic/parts/common/cmn_select.png", "pic/parts/frame/textframe.png",
          "pic/parts/frame/textwin.png", "pic/parts/frame/namewin.png", "pic/parts/frame/frm_buttons.png",
          "pic/parts/frame/menuwin.png", "parts/frame/waitcur.png", "parts/font/heart16.png"})
        EXPECT_TRUE(LoadPicture(streams.Get(), name)) << name;
    // The brand and the title picture fill the 800 x 600 screen.
    for (const char* name : {"parts/title/brand_logo.png", "pic/parts/title/title.jpg"}) {
        ref_ptr<IQBg> bg = LoadPicture(streams.Get(), name);
        ASSERT_TRUE(bg) << name;
        EXPECT_EQ(bg->GetSizePtr()->cx, 800) << name;
        EXPECT_EQ(bg->GetSizePtr()->cy, 600) << name;
    }
    // The title's layout places the start button, whose strip has a normal and a
    // highlighted frame with the button as "%parts" 0.
    RECT rect{};
    ref_ptr<IQBg> layout = LoadPicture(streams.Get(), "pic/parts/title/title.png");
    ASSERT_TRUE(layout);
    ASSERT_EQ(GetBgLayerRect(layout.Get(), "%button", 0, &rect), QLIB_S_OK);
    EXPECT_GT(rect.top, 300);
    EXPECT_LE(rect.right, 800);
    ref_ptr<IQBg> button = LoadPicture(streams.Get(), "pic/parts/title/title_btn.png");
    ASSERT_TRUE(button && button->GetInfoNode());
    EXPECT_NE(button->GetInfoNode()->FindNode("PgxInfo"), nullptr);
    ASSERT_EQ(GetBgLayerRect(button.Get(), "%parts", 0, &rect), QLIB_S_OK);
    EXPECT_EQ(button->GetSizePtr()->cx, 2 * (rect.right - rect.left));

    // Font descriptions: start-up's common fonts and the director's; each has its
    // "font" line with a size, and every glyph picture it names is there.
    for (const char* name : {"font_common10", "font_common12", "font_common16", "font_common20", "font_text",
                             "font_ruby", "font_menu", "font_menu2", "font_history"}) {
        const std::string path = std::string("pic/parts/font/") + name + ".txt";
        ref_ptr<IQStream> text = Open(streams.Get(), path);
        ASSERT_TRUE(text) << path;
        std::string bytes(text->GetSize(), '\0');
        text->Read(bytes.data(), uint32_t(bytes.size()));
        FontDescMap map;
        ParseFontDescText(bytes.data(), bytes.size(), &map);
        ASSERT_EQ(map.count("font"), 1u) << path;
        ASSERT_GE(map["font"].size(), 3u) << path;
        EXPECT_GT(std::atoi(map["font"][2].c_str()), 0) << path;
        if (map.count("gaiji_dash")) {
            EXPECT_TRUE(LoadPicture(streams.Get(), "parts/font/" + map["gaiji_dash"][0])) << path;
        }
    }

    // Sounds, by the names the player plays them by (the extension chosen as the
    // sound loaders choose it): the system effects, the brand and title voices, the
    // title music.
    for (const char* name :
         {"se/se_select01.wav", "se/se_confirm01.wav", "voice/sys_tova01.ogg", "voice/sys_tova02.ogg", "music/BGM90"}) {
        bool found = false;
        for (const std::string& candidate : QLibSoundNameCandidates(name))
            found = found || Open(streams.Get(), candidate);
        EXPECT_TRUE(found) << name;
    }

    // The scenario's tables, with the label a new game starts at.
    for (const char* table : {"scenario/_project.csv", "scenario/_chapter.csv", "scenario/story.csv"})
        EXPECT_TRUE(Open(streams.Get(), table)) << table;
    // Pictures and stands the tables name.
    for (const char* name : {"pic/bg_entrance.png", "pic/ev_umbrella.png", "pic/th_run.png"})
        EXPECT_TRUE(LoadPicture(streams.Get(), name)) << name;
    EXPECT_TRUE(Open(streams.Get(), "pic/st_shiori.stx"));
}

// Two builds write the same bytes: pictures approved from one build hold for the next.
TEST_F(DemoBuilderTest, TwoBuildsWriteTheSameGame) {
    ASSERT_EQ(run.status, 0) << run.out;
    const fs::path again = root / "again";
    const ToolRun second =
        RunCommand(std::string("'") + DEMO_BUILDER_PATH + "' '" + DEMO_FOLDER + "' '" + again.string() + "' 2>&1");
    ASSERT_EQ(second.status, 0) << second.out;
    const std::string first = ReadFile(game / "data.qac");
    EXPECT_GT(first.size(), 100000u);
    EXPECT_TRUE(first == ReadFile(again / "data.qac")) << "the archives differ";
    EXPECT_EQ(ReadFile(game / "config.org"), ReadFile(again / "config.org"));
}

// The game's stage spreads a page's stands by fixed distances, whatever the screen's
// size: the story gives each stand the place it stands at on the 800-pixel screen, so
// every stand's picture must have its middle on the screen.
TEST_F(DemoBuilderTest, EveryStandOfTheStoryStandsOnTheScreen) {
    ASSERT_EQ(run.status, 0) << run.out;
    OpenArchive();
    const auto table = [&](const char* name) {
        ref_ptr<QLibCsvRead> csv = MakeRef<QLibCsvRead>();
        ref_ptr<IQStream> s = Entry(name);
        EXPECT_TRUE(s && csv->LoadFromStream(s.Get())) << name;
        return csv;
    };
    const auto column = [](const QLibCsvRead& csv, const std::string& header) {
        for (int32_t c = 0; c < csv.GetColumnCount(); ++c)
            if (csv.GetString(c, 0) == header) return c;
        return int32_t(-1);
    };
    // Each character's stand file and the width of its pictures.
    ref_ptr<QLibCsvRead> stands = table("_stand.csv");
    const int32_t idColumn = column(*stands, "%char_id%"), fileColumn = column(*stands, "%stx%");
    ASSERT_GE(idColumn, 0);
    ASSERT_GE(fileColumn, 0);
    std::map<std::string, int32_t> widths;
    for (int32_t row = 1; row < stands->GetRowCount(); ++row) {
        const std::string id = stands->GetString(idColumn, row), file = stands->GetString(fileColumn, row);
        if (id.empty() || file.empty()) continue;
        ref_ptr<IQStream> stx = Entry(file.c_str());
        ASSERT_TRUE(stx) << file;
        QLibStxFile stand;
        ASSERT_EQ(stand.Open(stx.Get()), QLIB_S_OK) << file;
        widths[id] = stand.GetRect().right - stand.GetRect().left;
    }
    ASSERT_EQ(widths.size(), 3u);

    constexpr int32_t kScreenWidth = 800;
    ref_ptr<QLibCsvRead> story = table("story.csv");
    int32_t placed = 0;
    for (int32_t slot = 0; slot < 10; ++slot) {
        const int32_t nameColumn = column(*story, "%st" + std::to_string(slot) + "_name%");
        const int32_t posColumn = column(*story, "%st" + std::to_string(slot) + "_pos%");
        if (nameColumn < 0) continue;
        ASSERT_GE(posColumn, 0) << slot;
        for (int32_t row = 1; row < story->GetRowCount(); ++row) {
            const std::string cell = story->GetString(nameColumn, row);
            const std::string name = cell.substr(0, cell.find(','));
            if (name.empty()) continue;
            ASSERT_EQ(widths.count(name), 1u) << name;
            const int32_t x = std::atoi(story->GetString(posColumn, row).c_str());
            // The stage keeps the places the story gives (it does not spread them over
            // the screen): each stand's middle lies on the screen.
            EXPECT_GE(x + widths[name] / 2, 0)
                << "story row " << row << ", slot " << slot << ": " << name << " at " << x;
            EXPECT_LE(x + widths[name] / 2, kScreenWidth)
                << "story row " << row << ", slot " << slot << ": " << name << " at " << x;
            ++placed;
        }
    }
    EXPECT_GE(placed, 6);
}

// ---- what the player sees of the demo's pictures ----

// A table of the built archive as the scenario player reads it.
ref_ptr<QLibCsvRead> ReadTable(QLibArchive* archive, const char* name) {
    ref_ptr<QLibCsvRead> csv = MakeRef<QLibCsvRead>();
    IQStream* raw = nullptr;
    if (QLibFailed(archive->OpenStream(name, &raw)) || !raw) return ref_ptr<QLibCsvRead>();
    ref_ptr<IQStream> s;
    s.Reset(raw);
    raw->Release();
    return csv->LoadFromStream(s.Get()) ? csv : ref_ptr<QLibCsvRead>();
}

int32_t ColumnOf(const QLibCsvRead& csv, const std::string& header) {
    for (int32_t c = 0; c < csv.GetColumnCount(); ++c)
        if (csv.GetString(c, 0) == header) return c;
    return -1;
}

// The first story row whose text holds the words, or -1.
int32_t StoryRow(const QLibCsvRead& story, const char* words) {
    const int32_t text = ColumnOf(story, "%text%");
    for (int32_t row = 1; row < story.GetRowCount(); ++row)
        if (text >= 0 && story.GetString(text, row).find(words) != std::string::npos) return row;
    return -1;
}

// The common windows (menus, message boxes, questions) hide what lies behind their
// text, and a question's panel holds its text and both buttons with one margin on the
// left, the right and below the buttons.
TEST_F(DemoBuilderTest, CommonBoxesAreOpaqueBehindTheirTextAndTheirPanelHoldsTheButtons) {
    ASSERT_EQ(run.status, 0) << run.out;
    OpenArchive();
    for (const char* name : {"parts/common/cmn_window.png", "parts/common/cmn_window_yesno.png"}) {
        SCOPED_TRACE(name);
        ref_ptr<IQBg> bg = Picture(name);
        ASSERT_TRUE(bg);
        RECT text{}, zoom{};
        ASSERT_EQ(GetBgLayerRect(bg.Get(), "%text", 0, &text), QLIB_S_OK);
        ASSERT_EQ(GetBgLayerRect(bg.Get(), "%zoom", 0, &zoom), QLIB_S_OK);
        // Everything between the text area's edges, and the stretched middle, is opaque.
        for (int32_t y = std::min(text.top, zoom.top); y < std::max(text.bottom, zoom.bottom); ++y)
            for (int32_t x = std::min(text.left, zoom.left); x < std::max(text.right, zoom.right); ++x)
                ASSERT_EQ(bg->GetRows()[y][x] >> 24, 0xFFu) << "at " << x << "," << y;
    }
    ref_ptr<IQBg> question = Picture("parts/common/cmn_window_yesno.png");
    ASSERT_TRUE(question);
    RECT text{}, yes{}, no{};
    ASSERT_EQ(GetBgLayerRect(question.Get(), "%text", 0, &text), QLIB_S_OK);
    ASSERT_EQ(GetBgLayerRect(question.Get(), "%yes", 0, &yes), QLIB_S_OK);
    ASSERT_EQ(GetBgLayerRect(question.Get(), "%no", 0, &no), QLIB_S_OK);
    // The panel: the pixels of the colour in the middle of the text, found from there
    // along the text's middle row (left and right) and down the gap between the buttons.
    uint32_t** rows = question->GetRows();
    const int32_t w = question->GetSizePtr()->cx, h = question->GetSizePtr()->cy;
    const int32_t midY = (text.top + text.bottom) / 2, midX = (yes.right + no.left) / 2;
    const uint32_t panel = rows[midY][(text.left + text.right) / 2];
    EXPECT_EQ(panel >> 24, 0xFFu);
    int32_t left = (text.left + text.right) / 2, right = left, bottom = midY;
    while (left > 0 && rows[midY][left - 1] == panel) --left;
    while (right < w - 1 && rows[midY][right + 1] == panel) ++right;
    while (bottom < h - 1 && rows[bottom + 1][midX] == panel) ++bottom;
    ++right, ++bottom;  // past the panel
    EXPECT_LE(left, text.left);
    EXPECT_GE(right, text.right);
    const int32_t margin = yes.left - left;
    EXPECT_GT(margin, 0) << "the yes button sticks out of the panel on the left";
    EXPECT_EQ(right - no.right, margin) << "the panel's right edge does not line up with the buttons";
    EXPECT_EQ(bottom - yes.bottom, margin) << "the panel's bottom does not line up with the buttons";
    EXPECT_EQ(bottom - no.bottom, margin);
}

// A choice row hides the stand behind its text in each of its four looks (off, on, off
// with the focus, on with the focus), which lie side by side in the picture.
TEST_F(DemoBuilderTest, ChoiceRowsAreOpaqueBehindTheirText) {
    ASSERT_EQ(run.status, 0) << run.out;
    OpenArchive();
    ref_ptr<IQBg> row = Picture("parts/frame/menuwin.png");
    ASSERT_TRUE(row);
    RECT text{};
    ASSERT_EQ(GetBgLayerRect(row.Get(), "%text", 0, &text), QLIB_S_OK);
    const int32_t lookW = row->GetSizePtr()->cx / 4;
    ASSERT_LE(text.right, lookW);
    for (int32_t look = 0; look < 4; ++look)
        for (int32_t y = text.top; y < text.bottom; ++y)
            for (int32_t x = text.left; x < text.right; ++x)
                ASSERT_EQ(row->GetRows()[y][look * lookW + x] >> 24, 0xFFu)
                    << "look " << look << " at " << x << "," << y;
}

// What a page says, its pictures show: "笑った" with a smiling face, "虹" over a sky
// with a rainbow, and 海斗 (a boy) with short hair.
TEST_F(DemoBuilderTest, PicturesShowWhatTheStorySays) {
    ASSERT_EQ(run.status, 0) << run.out;
    OpenArchive();
    ref_ptr<QLibCsvRead> story = ReadTable(archive.Get(), "story.csv"), stand = ReadTable(archive.Get(), "_stand.csv");
    ref_ptr<QLibCsvRead> bgs = ReadTable(archive.Get(), "_bg.csv"), cgs = ReadTable(archive.Get(), "_cg.csv");
    ASSERT_TRUE(story && stand && bgs && cgs);

    // The face a page names, by the stand sheet's face names.
    struct FaceCase {
        const char* words;
        const char* face;
    } faces[] = {{"それから笑った", "笑顔"}, {"また明日ね", "笑顔"}, {"どこ行くんだよ", "驚き"}};
    const int32_t fb = ColumnOf(*stand, "%fb%"), fe = ColumnOf(*stand, "%fe%");
    ASSERT_GE(fb, 0);
    std::map<std::string, std::string> faceNames;  // number -> name
    for (int32_t c = fb; c <= fe; ++c) faceNames[stand->GetString(c, 2)] = stand->GetString(c, 1);
    ASSERT_EQ(stand->GetString(0, 1), "%face_name%");
    ASSERT_EQ(stand->GetString(0, 2), "%face_no%");
    for (const FaceCase& c : faces) {
        const int32_t row = StoryRow(*story, c.words);
        ASSERT_GE(row, 0) << c.words;
        EXPECT_EQ(faceNames[story->GetString(ColumnOf(*story, "%st0_face%"), row)], c.face) << c.words;
    }

    // The rainbow: the pictures of the page that tells of it (its event picture, and
    // the background the next page shows) have a band of green in the sky, which the
    // sky's own colours never have.
    const int32_t rainbowRow = StoryRow(*story, "虹");
    ASSERT_GE(rainbowRow, 0);
    const auto fileOf = [](const QLibCsvRead& table, const std::string& number) {
        for (int32_t row = 1; row < table.GetRowCount(); ++row)
            if (table.GetString(0, row) == number) return table.GetString(ColumnOf(table, "%filename%"), row);
        return std::string();
    };
    for (const std::string& file : {fileOf(*bgs, story->GetString(ColumnOf(*story, "%bg%"), rainbowRow)),
                                    fileOf(*cgs, story->GetString(ColumnOf(*story, "%cg%"), rainbowRow))}) {
        SCOPED_TRACE(file);
        ASSERT_FALSE(file.empty());
        ref_ptr<IQBg> bg = Picture(file.c_str());
        ASSERT_TRUE(bg);
        int32_t green = 0;
        for (int32_t y = 0; y < bg->GetSizePtr()->cy / 2; ++y)
            for (int32_t x = 0; x < bg->GetSizePtr()->cx; ++x) {
                const uint32_t p = bg->GetRows()[y][x];
                const int32_t r = int32_t(p >> 16 & 0xFF), g = int32_t(p >> 8 & 0xFF), b = int32_t(p & 0xFF);
                if (g > r + 16 && g > b + 16) ++green;
            }
        EXPECT_GT(green, 200) << "no rainbow in the sky";
    }

    // Hair beside the neck: the girls' long hair is there, the boy's short hair is not.
    struct HairCase {
        const char* file;
        const char* cloth;
        bool longHair;
    } hairs[] = {
        {"st_shiori.stx", "uniform", true}, {"st_mitsuki.stx", "uniform", true}, {"st_kaito.stx", "gakuran", false}};
    for (const HairCase& c : hairs) {
        SCOPED_TRACE(c.file);
        ref_ptr<IQStream> stx = Entry(c.file);
        ASSERT_TRUE(stx);
        QLibStxFile file;
        ASSERT_EQ(file.Open(stx.Get()), QLIB_S_OK);
        StxStandData data;
        ASSERT_EQ(file.GetData(c.cloth, 1, &data, false), QLIB_S_OK);
        ASSERT_TRUE(data.base);
        // Left of the neck, below the chin, above the shoulders.
        const uint32_t beside = data.base->GetRows()[215 - data.baseRect.top][120 - data.baseRect.left];
        EXPECT_EQ((beside >> 24) != 0, c.longHair);
    }
}

// The pictures of one set of event pictures (the gallery's variants: one type, one
// group of twenty numbers) show one scene: the sky, the skyline, the street and the rain
// beside and above the figures are the same in every variant; the figures differ.
TEST_F(DemoBuilderTest, VariantsOfAnEventPictureShareTheirScene) {
    ASSERT_EQ(run.status, 0) << run.out;
    OpenArchive();
    ref_ptr<QLibCsvRead> cgs = ReadTable(archive.Get(), "_cg.csv");
    ASSERT_TRUE(cgs);
    const int32_t file = ColumnOf(*cgs, "%filename%"), type = ColumnOf(*cgs, "%type%");
    ASSERT_GE(file, 0);
    ASSERT_GE(type, 0);
    std::map<std::string, std::vector<std::string>> sets;  // type and group -> files
    for (int32_t row = 1; row < cgs->GetRowCount(); ++row) {
        const int32_t n = std::atoi(cgs->GetString(0, row).c_str());
        if (n > 0) sets[cgs->GetString(type, row) + std::to_string(n / 20)].push_back(cgs->GetString(file, row));
    }
    int32_t compared = 0;
    for (const auto& [set, files] : sets) {
        ref_ptr<IQBg> first = Picture(files[0].c_str());
        ASSERT_TRUE(first) << files[0];
        const int32_t w = first->GetSizePtr()->cx, h = first->GetSizePtr()->cy;
        for (size_t i = 1; i < files.size(); ++i) {
            SCOPED_TRACE(files[0] + " and " + files[i]);
            ref_ptr<IQBg> other = Picture(files[i].c_str());
            ASSERT_TRUE(other);
            ASSERT_EQ(other->GetSizePtr()->cx, w);
            ASSERT_EQ(other->GetSizePtr()->cy, h);
            // The scene: the left and right quarters whole, and the top quarter between them.
            int32_t sceneDiffers = 0, figuresDiffer = 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const bool scene = x < w / 4 || x >= w - w / 4 || y < h / 4;
                    if (first->GetRows()[y][x] != other->GetRows()[y][x]) ++(scene ? sceneDiffers : figuresDiffer);
                }
            EXPECT_EQ(sceneDiffers, 0) << "the scene behind the figures differs";
            EXPECT_GT(figuresDiffer, 0) << "the variant shows nothing else";
            ++compared;
        }
    }
    EXPECT_GT(compared, 0) << "the demo has no event picture with variants";
}

// An event picture shows what its scene says: the two under one umbrella (相合傘) have
// one over them; the one running off into the rain, "傘も差さずに" in its scene, has none.
TEST_F(DemoBuilderTest, AnEventPictureShowsWhatItsSceneSays) {
    ASSERT_EQ(run.status, 0) << run.out;
    OpenArchive();
    ref_ptr<QLibCsvRead> events = ReadTable(archive.Get(), "_event.csv");
    ref_ptr<QLibCsvRead> cgs = ReadTable(archive.Get(), "_cg.csv");
    ASSERT_TRUE(events);
    ASSERT_TRUE(cgs);
    const int32_t comment = ColumnOf(*events, "%comment%"), cg = ColumnOf(*events, "%cg%");
    const int32_t file = ColumnOf(*cgs, "%filename%");
    ASSERT_GE(comment, 0);
    ASSERT_GE(cg, 0);
    ASSERT_GE(file, 0);
    // The file of the event picture of the scene named so.
    auto pictureOf = [&](const std::string& scene) {
        for (int32_t row = 1; row < events->GetRowCount(); ++row) {
            if (events->GetString(comment, row) != scene) continue;
            for (int32_t c = 1; c < cgs->GetRowCount(); ++c)
                if (cgs->GetString(0, c) == events->GetString(cg, row)) return cgs->GetString(file, c);
        }
        return std::string();
    };
    // Pixels of the umbrella's blue (the rain, the sky and the street are greyer).
    auto umbrellaPixels = [](IQBg* picture) {
        int32_t count = 0;
        for (int32_t y = 0; y < picture->GetSizePtr()->cy; ++y)
            for (int32_t x = 0; x < picture->GetSizePtr()->cx; ++x) {
                const uint32_t c = picture->GetRows()[y][x];
                const int32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                if (b - r > 90 && b - g > 40) ++count;
            }
        return count;
    };
    struct Case {
        const char* scene;
        bool umbrella;
    };
    for (const Case& c : {Case{"相合傘", true}, Case{"雨の中を走る", false}}) {
        SCOPED_TRACE(c.scene);
        const std::string name = pictureOf(c.scene);
        ASSERT_FALSE(name.empty()) << "no event picture";
        ref_ptr<IQBg> picture = Picture(name.c_str());
        ASSERT_TRUE(picture) << name;
        if (c.umbrella)
            EXPECT_GT(umbrellaPixels(picture.Get()), 10000) << name;
        else
            EXPECT_EQ(umbrellaPixels(picture.Get()), 0) << name;
    }
}

// The music player's title line as the gallery draws it: a text sprite in the common 20
// font (the common 10 font for ruby) with a line spacing of 10 and a 2-pixel margin,
// rendered into a picture, on the engine's object registry, clock and font maker.
class TitleLine {
public:
    ~TitleLine() {
        RegisterFontMaker(nullptr);
        QLibIfSingleton<IQCounter>::Set(IQCounter::IID, nullptr);
    }
    // Makes the fonts from the built game's font files (font_common20.txt and
    // font_common10.txt); false (and error) when it cannot.
    bool Start(const ref_ptr<IQStream>& common20, const ref_ptr<IQStream>& common10) {
        QLibIfSingleton<IQCounter>::Set(IQCounter::IID, m_counter.Get());
        m_counter->Tick();
        RegisterFontMaker(m_fonts.Get());
        return Make(common20, m_text) && Make(common10, m_ruby);
    }
    // The size of the picture of a title laid out at the fixed pitch (0: none).
    SIZE Size(const std::string& title, int32_t pitch) const {
        ref_ptr<QLibTextSprite> text = MakeRef<QLibTextSprite>();
        FontDesc font;
        font.pitch = pitch;
        font.lineSpacing = 10;
        font.textSetting = m_text;
        font.rubySetting = m_ruby;
        text->SetFont(font);
        text->SetLayoutMode(true, true);
        text->SetMargins(2, 2, 2, 2);
        text->SetSize(4, 4);
        text->AddTaggedText(title.c_str());
        IQBg* raw = nullptr;
        if (QLibFailed(text->RenderToBg(&raw)) || !raw) return SIZE{};
        const SIZE size = *raw->GetSizePtr();
        raw->Release();
        return size;
    }
    std::string error;

private:
    bool Fail(const char* why) {
        error = why;
        return false;
    }
    bool Make(const ref_ptr<IQStream>& desc, const GUID& id) {
        if (!desc) return Fail("a font file of the title line is missing");
        std::string bytes(desc->GetSize(), '\0');
        desc->Read(bytes.data(), uint32_t(bytes.size()));
        FontDescMap map;
        ParseFontDescText(bytes.data(), bytes.size(), &map);
        if (map.count("font") != 1 || map["font"].size() < 3) return Fail("a font file has no font line");
        if (CreateFontSetting(id, "ＭＳ ゴシック", std::atoi(map["font"][2].c_str()), MakeFontTags(map).c_str()) !=
            QLIB_S_OK)
            return Fail("the title's fonts cannot be made (are the IPA fonts installed?)");
        return true;
    }

    bool m_rows = (QLibAddSpriteFactoryRows(), true);
    QLibInterfaceMng m_mng;
    ref_ptr<QLibCounter> m_counter{new QLibCounter};
    ref_ptr<QLibFontMaker> m_fonts = MakeRef<QLibFontMaker>();
    const GUID m_text = MakeGUID("{5d0e9b7a-3c21-4f86-9e4d-7a1b2c3d4e5f}");
    const GUID m_ruby = MakeGUID("{5d0e9b7a-3c21-4f86-9e4d-7a1b2c3d4e60}");
};

// The gallery's figures and its music titles are set as the rest of the game's text,
// without wide gaps between the characters.
TEST_F(DemoBuilderTest, GalleryFiguresAndTitlesHaveNoWideGaps) {
    ASSERT_EQ(run.status, 0) << run.out;
    OpenArchive();
    // The completion figures place their digits 23 pixels apart: a digit's ink fills
    // most of that, so two digits stand as close as in text.
    ref_ptr<IQBg> digits = Picture("parts/memory/digit.png");
    ASSERT_TRUE(digits);
    const int32_t cell = digits->GetSizePtr()->cx / 10;
    for (int32_t d = 0; d < 10; ++d) {
        int32_t left = cell, right = -1;
        for (int32_t y = 0; y < digits->GetSizePtr()->cy; ++y)
            for (int32_t x = 0; x < cell; ++x)
                if ((digits->GetRows()[y][d * cell + x] >> 24) >= 0x80) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                }
        ASSERT_GT(right, left) << d;
        // A "1" is narrow in any font.
        if (d != 1) {
            EXPECT_LE(23 - (right - left), 8) << "digit " << d << " leaves a wide gap";
        }
    }

    // The music player's title line lays a title out at a fixed pitch of 40 pixels a
    // character (made for a screen twice the demo's size); the demo's titles turn it off,
    // so each is as wide as in proportional text.
    TitleLine line;
    ASSERT_TRUE(line.Start(Entry("parts/font/font_common20.txt"), Entry("parts/font/font_common10.txt"))) << line.error;
    ref_ptr<QLibCsvRead> music = ReadTable(archive.Get(), "_music.csv");
    ASSERT_TRUE(music);
    const int32_t title = ColumnOf(*music, "%title%");
    ASSERT_GE(title, 0);
    ASSERT_GT(music->GetRowCount(), 1);
    for (int32_t row = 1; row < music->GetRowCount(); ++row) {
        const std::string t = music->GetString(title, row);
        if (t.empty()) continue;
        EXPECT_GT(line.Size(t, 0).cx, 20) << t;
        EXPECT_EQ(line.Size(t, 40).cx, line.Size(t, 0).cx) << "the title " << row << " is spread out";
    }
}

// The music player's title stands on the line of its four buttons, right of them: the
// title line, placed at the top left of its layer and as tall as the gallery lays each
// title out, has its middle at the buttons' middle.
TEST_F(DemoBuilderTest, MusicTitlesSitOnTheLineOfThePlayerButtons) {
    ASSERT_EQ(run.status, 0) << run.out;
    OpenArchive();
    ref_ptr<IQBg> layout = Picture("parts/memory/memory.png");
    ASSERT_TRUE(layout);
    RECT buttons[4]{}, place{};
    for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(GetBgLayerRect(layout.Get(), "%btn_bgm", i, &buttons[i]), QLIB_S_OK) << i;
    ASSERT_EQ(GetBgLayerRect(layout.Get(), "%bgm_title", 0, &place), QLIB_S_OK);
    const int32_t middle = (buttons[0].top + buttons[0].bottom) / 2;
    for (const RECT& b : buttons) ASSERT_EQ((b.top + b.bottom) / 2, middle) << "the buttons stand on one line";
    EXPECT_GE(place.left, buttons[3].right) << "the title starts right of the buttons";

    TitleLine line;
    ASSERT_TRUE(line.Start(Entry("parts/font/font_common20.txt"), Entry("parts/font/font_common10.txt"))) << line.error;
    ref_ptr<QLibCsvRead> music = ReadTable(archive.Get(), "_music.csv");
    ASSERT_TRUE(music);
    const int32_t title = ColumnOf(*music, "%title%");
    ASSERT_GE(title, 0);
    int32_t titles = 0;
    for (int32_t row = 1; row < music->GetRowCount(); ++row) {
        const std::string t = music->GetString(title, row);
        if (t.empty()) continue;
        ++titles;
        const SIZE size = line.Size(t, 40);
        ASSERT_GT(size.cy, 0) << t;
        EXPECT_NEAR(place.top + size.cy / 2.0, middle, 1.0) << "the title " << row << " is off the buttons' line";
        EXPECT_LE(place.left + size.cx, 784 - 16) << "the title " << row << " runs out of the window";
    }
    EXPECT_GT(titles, 0);
}

}  // namespace
