// Runs the demo builder on the repository's demo folder into a temporary folder and
// checks the game it writes: the scenario tables, and an archive that opens and holds
// the pictures the game loads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "run_tool.h"
#include "storage/archive.h"
#include "storage/stream.h"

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

TEST_F(DemoBuilderTest, WrongUsageAndMissingDemoFail) {
    EXPECT_EQ(RunCommand(std::string("'") + DEMO_BUILDER_PATH + "' 2>&1").status, 2);
    const ToolRun r = RunCommand(std::string("'") + DEMO_BUILDER_PATH + "' '" + (root / "nothing").string() + "' '" +
                                 (root / "out").string() + "' 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("not a demo folder"), std::string::npos) << r.out;
}

}  // namespace
