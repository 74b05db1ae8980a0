// End-to-end tests of the cdbdump tool: a tree saved by the engine, printed whole,
// from a node, from an offset, and refused when damaged.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "core/interface_mng.h"
#include "platform/text_encoding.h"
#include "run_tool.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"

namespace fs = std::filesystem;

namespace {

ToolRun RunTool(const std::string& args) { return RunCommand("'" CDBDUMP_PATH "' " + args + " 2>&1"); }

class CdbDumpTool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    // Writes a small tree to a file, after `prefix` bytes of other data.
    std::string WriteTree(size_t prefix) {
        RegisterCDBFactoryRows();
        QLibInterfaceMng mng;
        std::string path = dir + "/tree.cdb";
        ref_ptr<IQCDBNode> root = CreateCDBNode();
        root->CreateLong("system/volume")->Set(-3);
        root->CreateString("system/\x95\x5C")->Set("\x82\xA0");  // 表 = "あ"
        root->CreateLong("top")->Set(1);
        ref_ptr<QLibFileStream> out = MakeRef<QLibFileStream>(path.c_str(), "wb");
        std::vector<char> pad(prefix, 'x');
        if (prefix) out->Write(pad.data(), uint32_t(prefix));
        root->Save(out.Get());
        return path;
    }
    qlibtest::TempFolder folder{"cdbdump"};
    const std::string& dir = folder.Root();
};

TEST_F(CdbDumpTool, PrintsTheTree) {
    std::string path = WriteTree(0);
    ToolRun r = RunTool("'" + path + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    // The dump as UTF-8 (the literal is CP932 in this build).
    EXPECT_EQ(r.out, platform::Cp932ToUtf8("+/\n"
                                           "      - top=1\n"
                                           "      +/system\n"
                                           "            - volume=-3\n"
                                           "            - 表=\"あ\"\n"));
    r = RunTool("'" + path + "' system");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 9), "+/system\n");
    r = RunTool("'" + path + "' missing");
    EXPECT_EQ(r.status, 1);
}

TEST_F(CdbDumpTool, OffsetAndFailures) {
    std::string path = WriteTree(10);
    EXPECT_EQ(RunTool("'" + path + "'").status, 1);  // no tree at byte 0
    ToolRun r = RunTool("--offset 10 --raw '" + path + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("- \x95\x5C=\"\x82\xA0\""), std::string::npos);  // CP932 bytes as stored
    EXPECT_EQ(RunTool("").status, 2);
    EXPECT_EQ(RunTool("--bogus '" + path + "'").status, 2);
    EXPECT_EQ(RunTool("'" + dir + "/none.cdb'").status, 1);
    // A truncated copy is refused.
    std::string cut = dir + "/cut.cdb";
    fs::copy_file(path, cut);
    fs::resize_file(cut, fs::file_size(cut) - 1);
    EXPECT_EQ(RunTool("--offset 10 '" + cut + "'").status, 1);
}

// --out writes the subtree's dump, bytes as stored, to a file and prints nothing; a dump
// file that cannot be made fails the run.
TEST_F(CdbDumpTool, OutWritesTheDumpToAFile) {
    std::string path = WriteTree(0);
    const std::string dump = dir + "/dump.txt";
    ToolRun r = RunTool("--out '" + dump + "' '" + path + "' system");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    std::FILE* f = std::fopen(dump.c_str(), "rb");
    ASSERT_NE(f, nullptr) << dump;
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    EXPECT_EQ(text, "+/system\n      - volume=-3\n      - \x95\x5C=\"\x82\xA0\"\n");
    r = RunTool("--out '" + dir + "/no/dump.txt' '" + path + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("cannot write"), std::string::npos) << r.out;
}

// A value whose size does not match its record ends the load: what came before it is
// printed, the damage is reported and the run fails.
TEST_F(CdbDumpTool, DamagedValueFailsTheRun) {
    std::string path = WriteTree(0);
    {
        // Record 1 is the root's first item: its data size becomes 5.
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        const unsigned char five[4] = {5, 0, 0, 0};
        ASSERT_EQ(std::fseek(f, 16 + 24 + 20, SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(five, 1, 4, f), 4u);
        std::fclose(f);
    }
    ToolRun r = RunTool("'" + path + "'");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("damaged value"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("volume"), std::string::npos) << r.out;  // nothing after the damage
}

}  // namespace
