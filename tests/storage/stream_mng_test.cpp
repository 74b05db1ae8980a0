#include "storage/stream_mng.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/diagnostics.h"
#include "core/engine_factories.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "platform/text_encoding.h"
#include "storage/archive_creator.h"
#include "test_util.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> ReadAll(IQStream* s) {
    std::vector<uint8_t> v(s->GetSize());
    s->Seek(0);
    if (!v.empty()) s->Read(v.data(), static_cast<uint32_t>(v.size()));
    return v;
}

// Writes an archive file with the given entries (name -> text).
void WriteArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    ref_ptr<QLibFileStream> out = MakeRef<QLibFileStream>();
    ASSERT_TRUE(out->Open(path.c_str(), "wb"));
    ref_ptr<QLibArchiveCreator110> c = MakeRef<QLibArchiveCreator110>();
    ASSERT_EQ(c->Begin(out.Get(), nullptr, 0), 0);
    for (const auto& e : entries)
        ASSERT_EQ(c->AddMemory(e.first.c_str(), e.second.data(), uint32_t(e.second.size()), 0), 0);
    ASSERT_EQ(c->Finish(nullptr), 0);
}

// Opens a path and returns (result, content).
std::pair<uint32_t, std::string> OpenText(IQStreamMng* mng, const std::string& path, bool useMounts = true) {
    IQStream* raw = nullptr;
    uint32_t r = mng->Open(path.c_str(), &raw, useMounts);
    std::string text;
    if (raw) {
        auto v = ReadAll(raw);
        text.assign(v.begin(), v.end());
        raw->Release();
    }
    return {r, text};
}

TEST(StreamMngPathTest, NormalizePath) {
    struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"a\\b//c", "a/b/c"},
        {"a/b/", "a/b/"},
        {"a\\\\\\b", "a/b"},
        {"\\\\server\\share\\file", "//server/share/file"},
        {"///x", "//x"},
        {"C:\\game\\data.qac\\BG\\Sky.png", "C:/game/data.qac/BG/Sky.png"},
        {"\x95\x5c\\x", "\x95\x5c/x"},  // the trail byte 0x5C is not a separator
        {"ab\x83", "ab\x83"},           // a lead byte at the end is kept and ends the path
    };
    for (auto& c : cases) {
        std::string s = c.in;
        NormalizePath(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(StreamMngPathTest, SplitPathHead) {
    std::string rest = "//srv/a/\x95\x5c/b", head;
    std::vector<std::string> heads;
    while (SplitPathHead(rest, head)) heads.push_back(head);
    EXPECT_EQ(heads, (std::vector<std::string>{"//srv/", "a/", "\x95\x5c/", "b"}));
    rest = "x\x83";
    ASSERT_TRUE(SplitPathHead(rest, head));
    EXPECT_EQ(head, "x\x83");
    EXPECT_TRUE(rest.empty());
    EXPECT_FALSE(SplitPathHead(rest, head));
}

class StreamMngTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.Root() + "/";
        std::filesystem::create_directories(root + "Dir/Sub");
        WriteFileBytes(root + "Dir/File.TXT", Bytes("loose"));
        WriteFileBytes(root + "Dir/Sub/deep.txt", Bytes("deep"));
        // A folder and a file with Japanese names (UTF-8 on disk, CP932 in the engine).
        std::filesystem::create_directories(platform::Cp932ToUtf8(root + "画像"));
        WriteFileBytes(platform::Cp932ToUtf8(root + "画像/絵.txt"), Bytes("kanji"));
        WriteArchive(root + "data.qac", {{"bg/sky.png", "sky"}, {"parts/p.png", "part"}, {"both.txt", "first"}});
        WriteArchive(root + "Extra.QAC", {{"only2.txt", "second"}, {"both.txt", "second"}});
        mng = MakeRef<QLibStreamMng>();
    }
    TempFolder dir;
    std::string root;
    ref_ptr<QLibStreamMng> mng;
};

TEST_F(StreamMngTest, DiskFilesAndArchiveEntries) {
    struct {
        std::string path;
        uint32_t result;
        std::string text;
    } cases[] = {
        {"Dir/File.TXT", 2, "loose"},
        {"dir\\file.txt", 2, "loose"},  // case-insensitive fallback, backslashes
        {"DIR/SUB//DEEP.TXT", 2, "deep"},
        {"画像\\絵.txt", 2, "kanji"},
        {"data.qac/bg/sky.png", 6, "sky"},
        {"DATA.QAC\\BG\\Sky.PNG", 6, "sky"},  // names inside archives ignore case
        {"data.qac/missing.png", 0, ""},
        {"Dir/", 1, ""},                 // a folder with a separator
        {"Dir", 0, ""},                  // a folder without one cannot be opened
        {"nothing/here.txt", 1, ""},     // missing components walk like folders
        {"Dir/File.TXT/x", 0, ""},       // a loose file that is no archive
        {"Dir/../Dir/File.TXT", 0, ""},  // ".." is refused: data cannot climb out
        {"data.qac/../data.qac/bg/sky.png", 0, ""},
    };
    for (auto& c : cases) {
        auto [r, text] = OpenText(mng.Get(), root + c.path);
        EXPECT_EQ(r, c.result) << c.path;
        EXPECT_EQ(text, c.text) << c.path;
        EXPECT_EQ(mng->Probe((root + c.path).c_str()), c.result) << c.path;
    }
    // Absolute paths written with doubled separators.
    EXPECT_EQ(OpenText(mng.Get(), root + "/data.qac//bg/sky.png").second, "sky");
    // Only the text after the last '|' counts.
    EXPECT_EQ(OpenText(mng.Get(), "option|" + root + "data.qac/bg/sky.png").second, "sky");
    // Network paths and drive letters have no meaning here.
    EXPECT_EQ(mng->Probe("//server/share/x"), 0u);
    EXPECT_EQ(mng->Probe("\\\\server\\share\\x"), 0u);
    EXPECT_EQ(mng->Probe("C:\\game\\data.qac"), 0u);
    EXPECT_EQ(mng->Probe("d:/x.txt"), 0u);
    IQStream* out = reinterpret_cast<IQStream*>(0x10);
    EXPECT_EQ(mng->OpenStream((root + "Dir/nope").c_str(), &out), QLIB_E_FAIL);
    EXPECT_EQ(out, reinterpret_cast<IQStream*>(0x10));
    EXPECT_EQ(mng->Open(nullptr, &out, true), 0u);
}

TEST_F(StreamMngTest, VirtualFolders) {
    mng->SetMount("pic", (root + "data.qac").c_str());
    mng->SetMount("parts", (root + "data.qac/parts").c_str());
    EXPECT_EQ(mng->GetMounts("pic"), std::vector<std::string>{root + "data.qac/"});
    EXPECT_EQ(OpenText(mng.Get(), "pic/bg/sky.png"), std::make_pair(6u, std::string("sky")));
    EXPECT_EQ(OpenText(mng.Get(), "pic\\BG\\SKY.PNG"), std::make_pair(6u, std::string("sky")));
    // A target inside an archive: the rest is one name in it.
    EXPECT_EQ(OpenText(mng.Get(), "parts/p.png"), std::make_pair(6u, std::string("part")));
    EXPECT_EQ(OpenText(mng.Get(), "pic/bg/sky.png", false).first, 1u);  // mounts ignored
    EXPECT_EQ(OpenText(mng.Get(), "PIC/bg/sky.png").first, 1u);         // mount names are case-sensitive
    EXPECT_EQ(OpenText(mng.Get(), "pic/nothing.png").first, 0u);
    EXPECT_EQ(OpenText(mng.Get(), "pic").first, 0u + (std::filesystem::exists("pic") ? 0u : 1u));

    // Two targets: the first that yields a stream wins.
    mng->SetMount("snd", (root + "data.qac").c_str());
    mng->AddMount("snd", (root + "Extra.QAC\\").c_str());
    EXPECT_EQ(mng->GetMounts("snd").size(), 2u);
    EXPECT_EQ(mng->GetMounts("snd")[1], root + "Extra.QAC/");
    EXPECT_EQ(OpenText(mng.Get(), "snd/both.txt").second, "first");
    EXPECT_EQ(OpenText(mng.Get(), "snd/only2.txt").second, "second");
    mng->SetMount("snd", (root + "extra.qac").c_str());
    EXPECT_EQ(mng->GetMounts("snd").size(), 1u);
    EXPECT_EQ(OpenText(mng.Get(), "snd/both.txt").second, "second");
    // The rest of the path stays below the target; the target itself (set by the
    // program) may climb.
    mng->SetMount("up", (root + "Dir").c_str());
    EXPECT_EQ(OpenText(mng.Get(), "up/File.TXT").second, "loose");
    EXPECT_EQ(OpenText(mng.Get(), "up/../data.qac/bg/sky.png").first, 0u);
    EXPECT_EQ(OpenText(mng.Get(), "up/sub/../../data.qac/bg/sky.png").first, 0u);
    mng->SetMount("climb", (root + "Dir/../Dir").c_str());
    EXPECT_EQ(OpenText(mng.Get(), "climb/File.TXT").second, "loose");
    // '.' and names that only start or end with dots are ordinary components.
    EXPECT_EQ(OpenText(mng.Get(), root + "./Dir/File.TXT").second, "loose");
    EXPECT_EQ(mng->Probe((root + "Dir/..x/y").c_str()), 1u);

    IQArchive* a = nullptr;
    ASSERT_EQ(mng->OpenArchive("snd/../data.qac", &a), QLIB_E_FAIL);
    ASSERT_EQ(mng->OpenArchive((root + "data.qac").c_str(), &a), 0);
    IQArchive* b = nullptr;
    ASSERT_EQ(mng->OpenArchive((root + "data.qac").c_str(), &b), 0);
    EXPECT_NE(a, b);  // a new reader each time
    a->Release();
    b->Release();
}

TEST_F(StreamMngTest, ArchiveCacheKeepsTwentyUnheldArchives) {
    for (int i = 0; i < 22; ++i)
        WriteArchive(root + "a" + std::to_string(i) + ".qac", {{"x.txt", "n" + std::to_string(i)}});
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(OpenText(mng.Get(), root + "a" + std::to_string(i) + ".qac/x.txt").second, "n" + std::to_string(i));
    IQIfCash1* cache = mng->GetArchiveCache();
    EXPECT_EQ(cache->GetLimit(), 20u);
    for (int i = 0; i < 21; ++i) EXPECT_TRUE(cache->Contains((root + "a" + std::to_string(i) + ".qac").c_str())) << i;
    // The archive being registered is still held, so the 21st is kept; the next
    // registration counts it and drops the oldest.
    EXPECT_EQ(OpenText(mng.Get(), root + "a21.qac/x.txt").second, "n21");
    EXPECT_FALSE(cache->Contains((root + "a0.qac").c_str()));
    EXPECT_TRUE(cache->Contains((root + "a1.qac").c_str()));
    EXPECT_EQ(OpenText(mng.Get(), root + "a0.qac/x.txt").second, "n0");  // read again
    // A cached archive is used again, whatever case the path is written in.
    IUnknown* first = nullptr;
    ASSERT_EQ(cache->Lookup((root + "a5.qac").c_str(), &first), 0);
    EXPECT_EQ(OpenText(mng.Get(), root + "A5.QAC/X.TXT").second, "n5");
    IUnknown* again = nullptr;
    ASSERT_EQ(cache->Lookup((root + "a5.qac").c_str(), &again), 0);
    EXPECT_EQ(first, again);
    first->Release();
    again->Release();
}

TEST_F(StreamMngTest, EntriesOfOneArchiveFromSeveralThreads) {
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    WriteArchive(root + "big.qac", {{"a.bin", big}, {"b.png", big.substr(1000)}, {"c.txt", big.substr(5)}});
    std::vector<std::thread> threads;
    std::vector<int> good(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            const char* names[] = {"a.bin", "b.png", "c.txt"};
            const std::string expect[] = {big, big.substr(1000), big.substr(5)};
            for (int i = 0; i < 10; ++i) {
                int k = (t + i) % 3;
                IQStream* s = nullptr;
                if (mng->OpenStream((root + "big.qac/" + names[k]).c_str(), &s) != 0) continue;
                // Small reads interleave with the other threads' seeks.
                std::string got;
                char buf[4096];
                while (uint32_t n = s->Read(buf, sizeof buf)) got.append(buf, n);
                s->Release();
                if (got == expect[k]) ++good[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 6; ++t) EXPECT_EQ(good[t], 10) << t;
}

// An entry that its archive lists but whose data is damaged does not open; the other
// entries do. The system log names the archive and the entry once, however often the
// entry is asked for; a name the archive does not hold is no damage and is not noted.
TEST_F(StreamMngTest, ADamagedEntryFailsAloneAndTheLogNamesItOnce) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    WriteArchive(root + "damaged.qac", {{"text.txt", text}, {"keep.txt", "kept"}, {"cut.bin", std::string(500, 'c')}});
    std::vector<uint8_t> bytes = ReadFileBytes(root + "damaged.qac");
    {
        ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
        s->Write(bytes.data(), uint32_t(bytes.size()));
        s->Seek(0);
        ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
        ASSERT_EQ(a->Open(s.Get()), 0);
        ArchiveEntry e;
        ASSERT_TRUE(a->FindEntry("text.txt", &e));
        bytes[a->GetDataStart() + e.offset + e.storedSize / 2] ^= 0x5A;
        ASSERT_TRUE(a->FindEntry("cut.bin", &e));
        ASSERT_EQ(a->GetDataStart() + e.offset + e.storedSize, bytes.size()) << "the stored entry comes last";
        bytes.resize(bytes.size() - 100);  // the archive is cut inside its last entry
    }
    WriteFileBytes(root + "damaged.qac", bytes);

    TempFolder logs;
    const std::string oldLogs = QLibLogFile::GetFolder();
    QLibSystemLog().Close();
    QLibLogFile::SetFolder(logs.Root());
    for (int i = 0; i < 3; ++i) {
        for (const char* name : {"text.txt", "cut.bin", "missing.txt"}) {
            EXPECT_EQ(OpenText(mng.Get(), root + "damaged.qac/" + name), std::make_pair(0u, std::string())) << name;
            EXPECT_EQ(mng->Probe((root + "damaged.qac/" + name).c_str()), 0u) << name;
        }
        EXPECT_EQ(OpenText(mng.Get(), root + "damaged.qac/keep.txt").second, "kept");
    }
    QLibSystemLog().Close();
    QLibLogFile::SetFolder(oldLogs);
    const std::vector<uint8_t> written = ReadFileBytes(logs.Path("system.log"));
    const std::string log = platform::Utf8ToCp932(std::string(written.begin(), written.end()));
    for (const char* name : {"text.txt", "cut.bin"}) {
        const std::string line = "ゲームデータ(" + root + "damaged.qac)の" + name + "が壊れているため読み込めません。";
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << name << " in:\n" << platform::Cp932ToUtf8(log);
        if (at != std::string::npos) {
            EXPECT_EQ(log.find(line, at + 1), std::string::npos) << name << " noted twice";
        }
    }
    EXPECT_EQ(log.find("missing.txt"), std::string::npos);
    EXPECT_EQ(log.find("keep.txt"), std::string::npos);
}

TEST_F(StreamMngTest, OpenStreamThroughTheProcessManager) {
    RegisterArchiveFactoryRows();
    ASSERT_EQ(QLibCreateInterfaceMng(), QLIB_S_OK);
    {
        ref_ptr<IQStream> s = OpenStream((root + "data.qac/bg/sky.png").c_str());
        ASSERT_TRUE(s);
        EXPECT_EQ(ReadAll(s.Get()), Bytes("sky"));
        EXPECT_FALSE(OpenStream((root + "data.qac/none").c_str()));
        IQStreamMng* first = QLibIfSingleton<IQStreamMng>::Get(IQStreamMng::IID, QLibStreamMng::CLSID);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, QLibIfSingleton<IQStreamMng>::Get(IQStreamMng::IID, QLibStreamMng::CLSID));
        ref_ptr<IUnknown> registered;
        ASSERT_EQ(QLibGetInterfaceMng()->GetInstance(IQStreamMng::IID, registered.OutPtr()), 0);
        EXPECT_EQ(registered.Get(), static_cast<IUnknown*>(first));
        // The caches and readers come from the factory table.
        ref_ptr<IUnknown> cache;
        EXPECT_EQ(QLibGetInterfaceMng()->CreateInstance(QLibIfCash2::CLSID, cache.OutPtr()), 0);
    }
    QLibReleaseInterfaceMng();
}

}  // namespace
