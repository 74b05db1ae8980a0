// End-to-end tests of the qarc tool: pack a folder, list, extract, verify.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/read_file.h"
#include "platform/text_encoding.h"
#include "run_tool.h"
#include "storage/archive.h"
#include "storage/archive_format.h"

namespace fs = std::filesystem;

namespace {

using RunResult = ToolRun;

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

RunResult RunQarc(const std::vector<std::string>& args) {
    std::string cmd = Quote(QARC_PATH);
    for (const auto& a : args) cmd += " " + Quote(a);
    return RunCommand(cmd + " 2>&1");
}

using qlibtest::ReadFile;

void WriteFile(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << data;
}

// Names are CP932 literals in the source; the disk takes UTF-8.
std::string U8(const char* cp932) { return platform::Cp932ToUtf8(cp932); }

class QarcTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qarc-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        src = root / "src";
        std::string big(30000, '\0');
        for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + (i >> 9));
        files = {
            {"readme.txt", "hello archive\n"},
            {"bg/Sky.PNG", big},
            {"bg/empty.bin", ""},
            {"scenario/start.csv", "a,b,c\n1,2,3\n"},
            {U8("画像/絵.ogg"), big.substr(100, 5000)},
        };
        for (const auto& f : files) WriteFile(src / f.first, f.second);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root, src;
    std::vector<std::pair<std::string, std::string>> files;
};

TEST_F(QarcTest, CreateListExtractVerify) {
    for (const char* version : {"1.10", "1.20"}) {
        SCOPED_TRACE(version);
        const std::string archive = (root / (std::string("data") + version + ".qac")).string();
        RunResult c = RunQarc({"create", "--version", version, archive, src.string()});
        ASSERT_EQ(c.status, 0) << c.out;
        EXPECT_NE(c.out.find("5 entries"), std::string::npos) << c.out;

        // One line per entry: hash, mode, stored size, offset.
        RunResult l = RunQarc({"list", archive});
        ASSERT_EQ(l.status, 0) << l.out;
        for (const auto& f : files) {
            char hash[17];
            std::snprintf(hash, sizeof hash, "%016llx",
                          static_cast<unsigned long long>(HashArchiveName(platform::Utf8ToCp932(f.first), 0)));
            EXPECT_NE(l.out.find(hash), std::string::npos) << f.first << "\n" << l.out;
        }
        EXPECT_NE(l.out.find("zlib"), std::string::npos);    // .txt, .csv
        EXPECT_NE(l.out.find("stored"), std::string::npos);  // .PNG, .bin, .ogg
        EXPECT_NE(l.out.find("stored=30000"), std::string::npos);

        RunResult named = RunQarc({"list", archive, "BG\\sky.png", "missing.txt"});
        ASSERT_EQ(named.status, 0);
        EXPECT_NE(named.out.find("BG\\sky.png present stored"), std::string::npos) << named.out;
        EXPECT_NE(named.out.find("missing.txt absent"), std::string::npos) << named.out;

        // Extract every entry and compare with the sources.
        const fs::path out = root / (std::string("out") + version);
        std::vector<std::string> args = {"extract", archive, out.string()};
        for (const auto& f : files) args.push_back(f.first);
        RunResult x = RunQarc(args);
        ASSERT_EQ(x.status, 0) << x.out;
        for (const auto& f : files) EXPECT_EQ(ReadFile(out / f.first), f.second) << f.first;

        RunResult v = RunQarc({"verify", archive});
        EXPECT_EQ(v.status, 0) << v.out;
        EXPECT_NE(v.out.find("ok"), std::string::npos);

        // The archive opens in the engine as well.
        ref_ptr<QLibFileStream> fsrc = MakeRef<QLibFileStream>();
        ASSERT_TRUE(fsrc->Open(archive.c_str(), "rb"));
        ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
        ASSERT_EQ(a->Open(fsrc.Get()), 0);
        EXPECT_EQ(a->GetVersion(), std::string(version) == "1.10" ? 110 : 120);
        EXPECT_EQ(a->GetEntryCount(), files.size());
    }
}

TEST_F(QarcTest, ErrorsAreReported) {
    const std::string archive = (root / "data.qac").string();
    ASSERT_EQ(RunQarc({"create", archive, src.string()}).status, 0);

    // A name that is not in the archive writes nothing at all.
    const fs::path out = root / "out";
    RunResult x = RunQarc({"extract", archive, out.string(), "readme.txt", "nope.txt"});
    EXPECT_EQ(x.status, 1);
    EXPECT_NE(x.out.find("nope.txt: not in the archive"), std::string::npos) << x.out;
    EXPECT_FALSE(fs::exists(out / "readme.txt"));
    // Names that would leave the output folder are refused.
    EXPECT_EQ(RunQarc({"extract", archive, out.string(), "../escape.txt"}).status, 1);
    EXPECT_EQ(RunQarc({"extract", archive, out.string(), "/etc/x"}).status, 1);
    EXPECT_FALSE(fs::exists(root / "escape.txt"));
    // Nothing is written through a symbolic link inside the output folder: a linked
    // folder on the way or a linked file at the end.
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    fs::create_directories(out);
    fs::create_directory_symlink(outside, out / "bg");
    WriteFile(outside / "target.txt", "kept");
    fs::create_symlink(outside / "target.txt", out / "readme.txt");
    for (const char* name : {"bg/Sky.PNG", "readme.txt"}) {
        RunResult linked = RunQarc({"extract", archive, out.string(), name});
        EXPECT_EQ(linked.status, 1) << name;
        EXPECT_NE(linked.out.find("symbolic link"), std::string::npos) << linked.out;
    }
    EXPECT_FALSE(fs::exists(outside / "Sky.PNG"));
    EXPECT_TRUE(fs::is_symlink(out / "readme.txt"));
    std::ifstream kept(outside / "target.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    fs::remove_all(out);

    // A changed byte in the data region fails the check.
    {
        std::string bytes = ReadFile(archive);
        bytes[bytes.size() - 10] ^= 0x40;
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    }
    RunResult v = RunQarc({"verify", archive});
    EXPECT_EQ(v.status, 1);
    EXPECT_NE(v.out.find("damaged"), std::string::npos) << v.out;

    // Not an archive, a cut archive, a missing file.
    WriteFile(root / "junk.qac", "QArc1.20 but not really");
    EXPECT_EQ(RunQarc({"list", (root / "junk.qac").string()}).status, 1);
    {
        std::string bytes = ReadFile(archive);
        WriteFile(root / "cut.qac", bytes.substr(0, 60));
    }
    RunResult cut = RunQarc({"verify", (root / "cut.qac").string()});
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.out.find("not a readable QArc archive"), std::string::npos) << cut.out;
    EXPECT_EQ(RunQarc({"verify", (root / "none.qac").string()}).status, 1);

    // Names that are equal inside an archive (case is ignored there).
    WriteFile(root / "dup" / "a.txt", "1");
    WriteFile(root / "dup" / "A.TXT", "2");
    RunResult d = RunQarc({"create", (root / "dup.qac").string(), (root / "dup").string()});
    EXPECT_EQ(d.status, 1);
    EXPECT_FALSE(fs::exists(root / "dup.qac"));

    // Packing a folder again into an archive inside it leaves the old archive out.
    const std::string inside = (src / "self.qac").string();
    ASSERT_EQ(RunQarc({"create", inside, src.string()}).status, 0);
    RunResult again = RunQarc({"create", inside, src.string()});
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_NE(again.out.find("5 entries"), std::string::npos) << again.out;

    // Usage errors.
    EXPECT_EQ(RunQarc({}).status, 2);
    EXPECT_EQ(RunQarc({"create", "--version", "1.00", archive, src.string()}).status, 2);
    EXPECT_EQ(RunQarc({"extract", archive}).status, 2);
    EXPECT_EQ(RunQarc({"frobnicate"}).status, 2);
}

// A cut archive still opens, but the entries whose data is gone are named and every
// command that meets them fails.
TEST_F(QarcTest, CutArchivesAreReported) {
    for (auto [version, keep] : {std::pair<const char*, size_t>{"1.10", 300}, {"1.20", 400}}) {
        SCOPED_TRACE(version);
        const std::string archive = (root / (std::string("full") + version + ".qac")).string();
        ASSERT_EQ(RunQarc({"create", "--version", version, archive, src.string()}).status, 0);
        const fs::path cut = root / (std::string("cut") + version + ".qac");
        WriteFile(cut, ReadFile(archive).substr(0, keep));
        RunResult l = RunQarc({"list", cut.string()});
        EXPECT_EQ(l.status, 1) << l.out;
        EXPECT_NE(l.out.find("stored=30000 offset=0 cut"), std::string::npos) << l.out;
        EXPECT_NE(l.out.find("entries lie past the end of the file"), std::string::npos) << l.out;
        RunResult named = RunQarc({"list", cut.string(), "bg/Sky.PNG"});
        EXPECT_EQ(named.status, 1) << named.out;
        EXPECT_NE(named.out.find("present stored stored=30000 offset=0 cut"), std::string::npos) << named.out;
        RunResult v = RunQarc({"verify", cut.string()});
        EXPECT_EQ(v.status, 1) << v.out;
        EXPECT_NE(v.out.find("past the end of the data region"), std::string::npos) << v.out;
        RunResult x = RunQarc({"extract", cut.string(), (root / "cutout").string(), "bg/Sky.PNG"});
        EXPECT_EQ(x.status, 1) << x.out;
        EXPECT_FALSE(fs::exists(root / "cutout" / "bg" / "Sky.PNG"));
    }
}

// A changed byte inside a stored entry: the entry is not extracted (stored entries
// carry no check of their own; the archive's CRC-32 speaks for them). Compressed
// entries are checked as they inflate and still come out.
TEST_F(QarcTest, DamagedStoredEntryIsNotExtracted) {
    const std::string archive = (root / "data.qac").string();
    ASSERT_EQ(RunQarc({"create", archive, src.string()}).status, 0);
    uint64_t at = 0;
    {
        ref_ptr<QLibFileStream> f = MakeRef<QLibFileStream>();
        ASSERT_TRUE(f->Open(archive.c_str(), "rb"));
        ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
        ASSERT_EQ(a->Open(f.Get()), 0);
        ArchiveEntry e;
        ASSERT_TRUE(a->FindEntry("bg/Sky.PNG", &e));
        ASSERT_EQ(e.mode, kArchiveEntryStored);
        at = a->GetDataStart() + e.offset + e.storedSize - 5;  // past the enciphered head
    }
    std::string bytes = ReadFile(archive);
    bytes[at] ^= 0x01;
    WriteFile(archive, bytes);
    const fs::path out = root / "out";
    RunResult x = RunQarc({"extract", archive, out.string(), "bg/Sky.PNG"});
    EXPECT_EQ(x.status, 1) << x.out;
    EXPECT_NE(x.out.find("does not match its CRC-32"), std::string::npos) << x.out;
    EXPECT_FALSE(fs::exists(out / "bg" / "Sky.PNG"));
    RunResult z = RunQarc({"extract", archive, out.string(), "readme.txt"});
    EXPECT_EQ(z.status, 0) << z.out;
    EXPECT_EQ(ReadFile(out / "readme.txt"), "hello archive\n");
    // A 1.00 archive has no CRC-32 at all: stored entries come out, with a warning that
    // nothing checked them. (Made from a 1.10 archive: its header less size and CRC.)
    const std::string v110 = (root / "v110.qac").string();
    ASSERT_EQ(RunQarc({"create", "--version", "1.10", v110, src.string()}).status, 0);
    std::string old = ReadFile(v110);
    old = "QArc1.00" + old.substr(8, 28) + old.substr(44);
    WriteFile(root / "v100.qac", old);
    RunResult u = RunQarc({"extract", (root / "v100.qac").string(), (root / "out100").string(), "bg/Sky.PNG"});
    EXPECT_EQ(u.status, 0) << u.out;
    EXPECT_NE(u.out.find("unchecked"), std::string::npos) << u.out;
    EXPECT_EQ(ReadFile(root / "out100" / "bg" / "Sky.PNG"), files[1].second);
}

// The archive holds no names: verify with the folder it was made from looks every
// file up by its name and compares it; a flipped bit of the name-hash seed (which no
// CRC covers) loses every name.
TEST_F(QarcTest, VerifyWithTheFolderLooksEveryFileUpByName) {
    const std::string archive = (root / "data.qac").string();
    ASSERT_EQ(RunQarc({"create", archive, src.string()}).status, 0);
    const std::string intact = ReadFile(archive);
    const struct {
        const char* what;
        std::function<void()> change;
        int status;
        const char* says;
    } cases[] = {
        {"intact", [] {}, 0, "every file of the folder is found by its name"},
        {"one bit of the seed",
         [&] { WriteFile(archive, intact.substr(0, 32) + char(intact[32] ^ 0x04) + intact.substr(33)); }, 1,
         "5 of 5 names are not found in the archive"},
        {"a file changed since", [&] { WriteFile(src / "readme.txt", "hello archivE\n"); }, 1,
         "differs from the file: readme.txt"},
        {"a file added since", [&] { WriteFile(src / "new.txt", "x"); }, 1, "not found by its name: new.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(archive, intact);
        for (const auto& f : files) WriteFile(src / f.first, f.second);
        fs::remove(src / "new.txt");
        c.change();
        RunResult v = RunQarc({"verify", archive, src.string()});
        EXPECT_EQ(v.status, c.status) << v.out;
        EXPECT_NE(v.out.find(c.says), std::string::npos) << v.out;
    }
    // Without the folder nothing vouches for the names, and verify says so.
    WriteFile(archive, intact.substr(0, 32) + char(intact[32] ^ 0x04) + intact.substr(33));
    RunResult v = RunQarc({"verify", archive});
    EXPECT_NE(v.out.find("names unchecked"), std::string::npos) << v.out;
}

}  // namespace
