#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "common/temp_folder.h"
#include "platform/file_replace.h"
#include "storage/safe_file.h"
#include "storage/seal_stream.h"
#include "storage/secure_bf.h"
#include "storage/write_problem.h"
#include "test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes SealBytes(const Bytes& plain) {
    QLibSealStream s;
    s.Write(plain.data(), static_cast<uint32_t>(plain.size()));
    QLibMemStream out;
    s.Seal(&out);
    Bytes b(out.GetSize());
    out.Seek(0);
    out.Read(b.data(), static_cast<uint32_t>(b.size()));
    return b;
}

Bytes Content(QLibMemStream& s) {
    Bytes b(s.GetSize());
    const uint32_t pos = s.Tell();
    s.Seek(0);
    s.Read(b.data(), static_cast<uint32_t>(b.size()));
    s.Seek(pos);
    return b;
}

size_t CountFiles(const std::string& dir) {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

}  // namespace

TEST(SealChecksum, Values) {
    EXPECT_EQ(SealChecksum("abc", 3), 297u);
    Bytes zeros(254, 0);
    EXPECT_EQ(SealChecksum(zeros.data(), 254), 31878u);
    EXPECT_EQ(SealChecksum(nullptr, 0), 0u);
}

TEST(SealStream, FormatOfSealedBytes) {
    Bytes abc = SealBytes({'a', 'b', 'c'});
    EXPECT_EQ(abc, Bytes({'Y', 'R', 'W', 0, 0x29, 0x01, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}));
    // A longer body: whole blocks enciphered under the default key, the tail plain.
    Bytes plain(21);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i + 40);
    Bytes sealed = SealBytes(plain);
    ASSERT_EQ(sealed.size(), 33u);
    Bytes body(sealed.begin() + 12, sealed.end());
    QLibSecureBf bf(std::string("FernMistKo"));
    Bytes expected = plain;
    bf.EncipherInPlace(expected.data(), expected.size());
    EXPECT_EQ(body, expected);
    EXPECT_EQ(Bytes(body.begin() + 16, body.end()), Bytes(plain.begin() + 16, plain.end()));
    // Empty content seals to nothing.
    QLibSealStream empty;
    QLibMemStream out;
    EXPECT_EQ(empty.Seal(&out), 0u);
    EXPECT_EQ(out.GetSize(), 0u);
}

TEST(SealStream, UnsealRoundTripAndPositions) {
    Bytes plain(1000);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 13);
    QLibSealStream writer;
    writer.Write(plain.data(), 1000);
    writer.Seek(123);
    QLibMemStream file;
    file.Write("XX", 2);  // sealed data may sit inside a larger stream
    EXPECT_EQ(writer.Seal(&file), 1012u);
    EXPECT_EQ(writer.Tell(), 123u);  // Seal keeps the position
    file.Write("trailer", 7);
    file.Seek(2);
    QLibSealStream reader;
    EXPECT_TRUE(reader.Unseal(&file));
    EXPECT_EQ(reader.Tell(), 0u);
    EXPECT_EQ(Content(reader), plain);
    EXPECT_EQ(file.Tell(), 1014u);  // nothing after the body was read
}

TEST(SealStream, UnsealRefusesDamagedInput) {
    Bytes good = SealBytes({'h', 'e', 'l', 'l', 'o', ',', ' ', 's', 'e', 'a', 'l', '!'});
    struct Case {
        const char* name;
        Bytes data;
    } cases[] = {
        {"short header", Bytes(good.begin(), good.begin() + 11)},
        {"fourth magic byte not NUL",
         [&] {
             Bytes b = good;
             b[3] = 'X';
             return b;
         }()},
        {"wrong checksum",
         [&] {
             Bytes b = good;
             b[4] ^= 1;
             return b;
         }()},
        {"short body", Bytes(good.begin(), good.end() - 1)},
        {"body size beyond the source",
         [&] {
             Bytes b = good;
             b[11] = 0x7F;
             return b;
         }()},
        {"damaged body",
         [&] {
             Bytes b = good;
             b[13] ^= 0x40;
             return b;
         }()},
    };
    for (Case& c : cases) {
        QLibMemStream src(c.data.data(), static_cast<uint32_t>(c.data.size()));
        QLibSealStream s;
        EXPECT_FALSE(s.Unseal(&src)) << c.name;
        EXPECT_EQ(s.GetSize(), 0u) << c.name;  // no deciphered content handed out
    }
}

// A source that claims the size its header declares without holding it, and counts
// the bytes asked of it: a 2 GiB sealed file costs a test nothing.
class DeclaredSource : public QLibMemStream {
public:
    DeclaredSource(const Bytes& header, uint32_t size)
        : QLibMemStream(header.data(), uint32_t(header.size())), m_size(size) {}
    uint32_t Read(void* buffer, uint32_t count) override {
        asked += count;
        return QLibMemStream::Read(buffer, count);
    }
    uint32_t GetSize() override { return m_size; }
    uint64_t asked = 0;

private:
    uint32_t m_size;
};

// A body declared over the reader's bound is refused before a byte of it is asked for,
// and the declared size is handed back; one at the bound is read as usual.
TEST(SealStream, ABodyDeclaredOverTheBoundIsRefusedUnread) {
    const Bytes plain(16, 'g');
    const Bytes good = SealBytes(plain);
    Bytes huge(good.begin(), good.begin() + QLibSealStream::kHeaderSize);
    huge[8] = 0xF4, huge[9] = 0xFF, huge[10] = 0xFF, huge[11] = 0x7F;  // 0x7FFFFFF4
    const struct {
        const char* what;
        const Bytes& bytes;
        uint32_t sourceSize;
        uint32_t bound;
        bool taken;
        uint32_t oversized;
    } cases[] = {
        {"2 GiB declared and there", huge, 0x80000000u, 16u << 20, false, 0x7FFFFFF4u},
        {"one byte over", good, uint32_t(good.size()), 15, false, 16},
        {"at the bound", good, uint32_t(good.size()), 16, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeclaredSource src(c.bytes, c.sourceSize);
        QLibSealStream s;
        uint32_t oversized = 12345;
        EXPECT_EQ(s.Unseal(&src, c.bound, &oversized), c.taken);
        EXPECT_EQ(oversized, c.oversized);
        EXPECT_EQ(src.asked, c.taken ? good.size() : QLibSealStream::kHeaderSize);
        EXPECT_EQ(Content(s), c.taken ? plain : Bytes());
    }
}

TEST(SealStream, KeysAndTheDefaultKeySetting) {
    Bytes plain(64, 'q');
    QLibSealStream own("another key");
    own.Write(plain.data(), 64);
    QLibMemStream file;
    own.Seal(&file);
    file.Seek(0);
    QLibSealStream wrongKey;
    EXPECT_FALSE(wrongKey.Unseal(&file));
    file.Seek(0);
    QLibSealStream::SetDefaultKey("another key");
    QLibSealStream rightKey;
    EXPECT_TRUE(rightKey.Unseal(&file));
    QLibSealStream::SetDefaultKey("FernMistKo");
    QLibSealStream::SetDefaultKey("");  // ignored
    EXPECT_EQ(QLibSealStream::GetDefaultKey(), "FernMistKo");
    EXPECT_EQ(QLibSealStream().GetKey(), "FernMistKo");
}

TEST(SealStream, SaveReplacesThroughATemporaryFileAndNeverTruncates) {
    TempFolder dir;
    const std::string path = dir.Path("global.dat");
    WriteFileBytes(path, {'o', 'l', 'd'});
    {
        QLibSealStream empty;
        EXPECT_EQ(empty.Save(path.c_str()), 0u);  // empty content: the old file stays
    }
    EXPECT_EQ(ReadFileBytes(path), Bytes({'o', 'l', 'd'}));
    QLibSealStream s;
    s.Write("abc", 3);
    EXPECT_EQ(s.Save(path.c_str()), 15u);
    EXPECT_EQ(ReadFileBytes(path), SealBytes({'a', 'b', 'c'}));
    EXPECT_EQ(CountFiles(dir.Root()), 1u);  // no temporary file left behind
    // A folder that does not exist: nothing written, nothing left.
    EXPECT_EQ(s.Save(dir.Path("missing/x.dat").c_str()), 0u);

    QLibSealStream loaded;
    EXPECT_TRUE(loaded.Load(path.c_str(), true));
    EXPECT_EQ(Content(loaded), Bytes({'a', 'b', 'c'}));
    QLibSealStream missing;
    EXPECT_FALSE(missing.Load(dir.Path("none.dat").c_str(), true));
}

TEST(SealStream, WriteBack) {
    TempFolder dir;
    const std::string path = dir.Path("wb.dat");
    {
        QLibSealStream s;
        EXPECT_TRUE(s.Load(path.c_str(), false));  // missing: a new, empty content
        EXPECT_EQ(s.GetWriteBackPath(), path);
    }
    EXPECT_FALSE(std::filesystem::exists(path));  // destroyed empty: no file made
    {
        QLibSealStream s;
        EXPECT_TRUE(s.Load(path.c_str(), false));
        s.Write("data", 4);
    }
    QLibSealStream check;
    EXPECT_TRUE(check.Load(path.c_str(), true));
    EXPECT_EQ(Content(check), Bytes({'d', 'a', 't', 'a'}));
    {
        // Emptied after loading: the stored file is kept, not truncated.
        QLibSealStream s;
        EXPECT_TRUE(s.Load(path.c_str(), false));
        s.Clear();
    }
    EXPECT_EQ(ReadFileBytes(path).size(), 16u);
}

std::vector<std::string> g_syncedFolders;
void RecordFolderSync(const std::string& folder) { g_syncedFolders.push_back(folder); }

// A commit syncs the folder after the rename (a sealed file is written the same way);
// a discarded or failed write syncs nothing.
TEST(SafeFileStream, CommitSyncsTheFolder) {
    qlibtest::TempFolder dir;
    g_syncedFolders.clear();
    platform::SetFolderSyncObserver(RecordFolderSync);
    {
        QLibSafeFileStream f(dir.Path("a.bin").c_str(), "wb");
        f.Write("x", 1);
    }
    EXPECT_TRUE(g_syncedFolders.empty());
    QLibSafeFileStream f(dir.Path("a.bin").c_str(), "wb");
    f.Write("x", 1);
    EXPECT_TRUE(f.Commit());
    QLibSealStream sealed;
    sealed.Write("data", 4);
    EXPECT_NE(sealed.Save(dir.Path("b.sav").c_str()), 0u);
    platform::SetFolderSyncObserver(nullptr);
    EXPECT_EQ(g_syncedFolders, (std::vector<std::string>{dir.Root(), dir.Root()}));
}

TEST(SafeFileStream, CommitOrDiscard) {
    TempFolder dir;
    const std::string path = dir.Path("f.bin");
    WriteFileBytes(path, {1, 2, 3});
    {
        QLibSafeFileStream f(path.c_str(), "wb");
        ASSERT_TRUE(f.IsOpen());
        EXPECT_STREQ(f.GetPath(), path.c_str());
        f.Write("new", 3);
        EXPECT_EQ(ReadFileBytes(path), Bytes({1, 2, 3}));  // not yet replaced
    }                                                      // no Commit: discarded
    EXPECT_EQ(ReadFileBytes(path), Bytes({1, 2, 3}));
    EXPECT_EQ(CountFiles(dir.Root()), 1u);
    QLibSafeFileStream f;
    EXPECT_FALSE(f.Open(path.c_str(), "rb"));
    ASSERT_TRUE(f.Open(path.c_str(), "wb"));
    f.Write("new", 3);
    EXPECT_TRUE(f.Commit());
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(ReadFileBytes(path), Bytes({'n', 'e', 'w'}));
    EXPECT_EQ(CountFiles(dir.Root()), 1u);
    EXPECT_FALSE(f.Commit());  // nothing open
}

// A new file takes the first of its names that no file has when it is committed, never
// replacing one; with every name taken nothing is written, nothing is left and the
// cause is noted for the first name.
TEST(SafeFileStream, ANewFileTakesTheFirstFreeNameAndNeverReplacesAFile) {
    TempFolder dir;
    const std::vector<std::string> names{dir.Path("a.sav"), dir.Path("b.sav"), dir.Path("c.sav")};
    WriteFileBytes(names[0], {'t', 'h', 'e', 'i', 'r', 's'});
    const auto commitNew = [&](char byte, std::string* taken) {
        QLibSafeFileStream f(names[0].c_str(), "wb");
        f.SetNewNames(names);
        f.Write(&byte, 1);
        const bool ok = f.Commit();
        *taken = f.GetNewName();
        return ok;
    };
    std::string taken;
    EXPECT_TRUE(commitNew('1', &taken));
    EXPECT_EQ(taken, names[1]);
    EXPECT_TRUE(commitNew('2', &taken));
    EXPECT_EQ(taken, names[2]);
    EXPECT_FALSE(commitNew('3', &taken));
    EXPECT_EQ(taken, "");
    EXPECT_EQ(ReadFileBytes(names[0]), Bytes({'t', 'h', 'e', 'i', 'r', 's'}));
    EXPECT_EQ(ReadFileBytes(names[1]), Bytes({'1'}));
    EXPECT_EQ(ReadFileBytes(names[2]), Bytes({'2'}));
    EXPECT_EQ(CountFiles(dir.Root()), 3u);
    EXPECT_EQ(writeproblem::NotedCause(names[0]),
              "新しいファイルに使える名前が、どれもほかのファイルに使われています。");
    // Without new names the target is replaced, as ever.
    QLibSafeFileStream f(names[0].c_str(), "wb");
    f.Write("4", 1);
    EXPECT_TRUE(f.Commit());
    EXPECT_EQ(f.GetNewName(), "");
    EXPECT_EQ(ReadFileBytes(names[0]), Bytes({'4'}));
}
