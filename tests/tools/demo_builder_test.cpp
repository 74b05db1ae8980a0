// Runs the demo builder on the repository's demo folder into a temporary folder and
// checks the game it writes: the scenario tables, and an archive that opens and holds
// the pictures the game loads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "image/png_loader.h"
#include "image/stx_file.h"
#include "run_tool.h"
#include "storage/archive.h"
#include "storage/stream.h"
#include "storage/stream_mng.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    // The tables are copied byte for byte.
    for (const char* table : {"_project.csv", "_bg.csv", "_stand.csv", "story.csv"})
        EXPECT_EQ(ReadAll(game / "scenario" / table), ReadAll(fs::path(DEMO_FOLDER) / "scenario" / table)) << table;
    OpenArchive();
}

// Every picture the game and the tables name is in the archive, at "pic/" + the
// table's name, and decodes; parts pictures carry the layers the widgets read.
TEST_F(DemoBuilderTest, ArchiveHoldsThePicturesUnderTheNamesTheGameLoads) {
    ASSERT_EQ(run.status, 0) << run.out;
    OpenArchive();
    for (const char* name :
         {"pic/parts/frame/textframe.png", "pic/parts/frame/textwin.png", "pic/parts/frame/namewin.png",
          "pic/parts/frame/frm_buttons.png", "pic/parts/frame/menuwin.png", "parts/frame/waitcur.png",
          "pic/parts/common/cmn_window.png", "pic/parts/common/cmn_window_yesno.png",
          "pic/parts/common/cmn_buttons.png", "pic/parts/common/cmn_select.png", "pic/title/title.png",
          "pic/bg_entrance.png", "pic/bg_rain_street.png", "pic/ev_umbrella.png", "pic/th_umbrella.png"}) {
        ref_ptr<IQBg> bg = Picture(name);
        EXPECT_TRUE(bg) << name;
    }
    ref_ptr<IQBg> layout = Picture("pic/parts/frame/textframe.png");
    ASSERT_TRUE(layout && layout->GetInfoNode());
    for (const char* layer : {"LayerInfo/%text/0", "LayerInfo/%name/0", "LayerInfo/%textwin/0", "LayerInfo/%menubtn/6"})
        EXPECT_NE(layout->GetInfoNode()->FindNode(layer), nullptr) << layer;
    ref_ptr<IQBg> buttons = Picture("pic/parts/common/cmn_buttons.png");
    ASSERT_TRUE(buttons && buttons->GetInfoNode());
    EXPECT_NE(buttons->GetInfoNode()->FindNode("LayerInfo/%parts/2"), nullptr);

    // The stand file composes every cloth with the faces the stand sheet maps.
    ref_ptr<IQStream> stx = Entry("pic/st_shiori.stx");
    ASSERT_TRUE(stx);
    QLibStxFile stand;
    ASSERT_EQ(stand.Open(stx.Get()), QLIB_S_OK);
    for (const auto& [cloth, face] : {std::pair{"uniform", 1}, {"uniform", 3}, {"coat", 11}, {"coat", 12}}) {
        StxStandData data;
        EXPECT_EQ(stand.GetData(cloth, face, &data, false), QLIB_S_OK) << cloth << " " << face;
    }
}

// The player reaches the pictures through mounts onto the archive's folders.
TEST_F(DemoBuilderTest, PicturesOpenThroughMountsOntoTheArchive) {
    ASSERT_EQ(run.status, 0) << run.out;
    ref_ptr<QLibStreamMng> streams = MakeRef<QLibStreamMng>();
    const std::string archive = (game / "data.qac").string();
    streams->SetMount("pic", (archive + "/pic/").c_str());
    streams->SetMount("parts", (archive + "/parts/").c_str());
    for (const char* name : {"pic/bg_entrance.png", "pic/st_shiori.stx", "parts/frame/waitcur.png"}) {
        IQStream* raw = nullptr;
        EXPECT_EQ(streams->OpenStream(name, &raw), QLIB_S_OK) << name;
        if (raw) raw->Release();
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

}  // namespace
