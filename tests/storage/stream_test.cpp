#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <cstring>
#include <numeric>
#include <vector>

#include "core/ref_ptr.h"
#include "storage/host_path.h"
#include "storage/stream.h"
#include "test_util.h"

namespace {

std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
    return v;
}

std::vector<uint8_t> ReadAll(IQStream* s) {
    std::vector<uint8_t> out(s->GetSize());
    s->Seek(0);
    out.resize(s->Read(out.data(), static_cast<uint32_t>(out.size())));
    return out;
}

// A destination that takes at most `limit` bytes per write.
class ShortWriter : public QLibMemStream {
public:
    explicit ShortWriter(uint32_t limit) : m_limit(limit) {}
    uint32_t Write(const void* b, uint32_t n) override { return QLibMemStream::Write(b, std::min(n, m_limit)); }
    uint32_t m_limit;
};

// A source that counts its reads.
class CountingSource : public QLibMemStream {
public:
    uint32_t Read(void* b, uint32_t n) override {
        sizes.push_back(n);
        return QLibMemStream::Read(b, n);
    }
    std::vector<uint32_t> sizes;
};

}  // namespace

TEST(MemStream, ViewReadsAcrossBlocksAndStopsAtItsSize) {
    std::vector<uint8_t> mem = Pattern(10241);
    ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>(mem.data(), 10241u);
    EXPECT_TRUE(s->IsFixed());
    std::vector<uint8_t> out(20000);
    EXPECT_EQ(s->Read(out.data(), 20000), 10241u);
    EXPECT_EQ(s->Tell(), 10241u);
    EXPECT_EQ(std::memcmp(out.data(), mem.data(), 10241), 0);
    // At the size: nothing read, position and size unchanged.
    EXPECT_EQ(s->Read(out.data(), 1), 0u);
    s->Seek(50000);
    EXPECT_EQ(s->Read(out.data(), 1), 0u);
    EXPECT_EQ(s->Tell(), 50000u);
    EXPECT_EQ(s->GetSize(), 10241u);
}

TEST(MemStream, ViewWritesInPlaceAndNeverGrows) {
    std::vector<uint8_t> mem(20000, 0xAA);
    ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>(mem.data(), 20000u);
    const uint8_t data[4] = {1, 2, 3, 4};
    s->Seek(19999);
    EXPECT_EQ(s->Write(data, 4), 1u);  // the last byte only
    EXPECT_EQ(mem[19999], 1);
    EXPECT_EQ(s->Write(data, 4), 0u);  // at the size
    s->Seek(30000);
    EXPECT_EQ(s->Write(data, 0), 0u);
    EXPECT_EQ(s->GetSize(), 20000u);  // a view keeps its size
    s->Seek(10238);
    EXPECT_EQ(s->Write(data, 4), 4u);  // across the block boundary, straight into the caller's memory
    EXPECT_EQ(std::vector<uint8_t>(mem.begin() + 10238, mem.begin() + 10242), std::vector<uint8_t>({1, 2, 3, 4}));
    // Clear leaves the memory alone and makes an empty growable stream.
    s->Clear();
    EXPECT_FALSE(s->IsFixed());
    EXPECT_EQ(s->GetSize(), 0u);
    EXPECT_EQ(s->Tell(), 0u);
    EXPECT_EQ(mem[0], 0xAA);
    EXPECT_EQ(s->Write(data, 4), 4u);
    EXPECT_EQ(s->GetSize(), 4u);
    EXPECT_EQ(mem[0], 0xAA);
}

TEST(MemStream, EmptyView) {
    ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>(nullptr, 0u);
    uint8_t b = 0;
    EXPECT_EQ(s->Read(&b, 1), 0u);
    EXPECT_EQ(s->Write(&b, 1), 0u);
    EXPECT_EQ(s->GetSize(), 0u);
}

TEST(MemStream, GrowableWriteBeyondEndReadsZerosBetween) {
    ref_ptr<IQStream> s = MakeRef<QLibMemStream>();
    EXPECT_EQ(s->Seek(30720), 0u);  // memory streams return 0
    EXPECT_EQ(s->Tell(), 30720u);
    const uint8_t data[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    EXPECT_EQ(s->Write(data, 10), 10u);
    EXPECT_EQ(s->GetSize(), 30730u);
    std::vector<uint8_t> all = ReadAll(s.Get());
    ASSERT_EQ(all.size(), 30730u);
    EXPECT_TRUE(std::all_of(all.begin(), all.begin() + 30720, [](uint8_t c) { return c == 0; }));
    EXPECT_EQ(std::memcmp(all.data() + 30720, data, 10), 0);
    // A zero-length write beyond the end extends the size.
    s->Seek(40000);
    EXPECT_EQ(s->Write(data, 0), 0u);
    EXPECT_EQ(s->GetSize(), 40000u);
}

TEST(MemStream, ReadAcrossBlocksAndPartialRead) {
    ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
    std::vector<uint8_t> data = Pattern(20480);
    // Write in odd pieces so that writes straddle block boundaries.
    for (size_t off = 0; off < data.size();) {
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(777, data.size() - off));
        ASSERT_EQ(s->Write(data.data() + off, n), n);
        off += n;
    }
    s->Seek(10200);
    std::vector<uint8_t> out(100);
    EXPECT_EQ(s->Read(out.data(), 100), 100u);
    EXPECT_EQ(std::memcmp(out.data(), data.data() + 10200, 100), 0);
    s->Seek(20400);
    EXPECT_EQ(s->Read(out.data(), 100), 80u);
    EXPECT_EQ(s->Tell(), 20480u);
    // ReadBlock/WriteBlock stop at the block's end and leave position and size.
    uint8_t buf[64];
    EXPECT_EQ(s->ReadBlock(buf, 10230, 64), 10u);
    EXPECT_EQ(s->WriteBlock(10230, buf, 64), 10u);
    EXPECT_EQ(s->Tell(), 20480u);
    EXPECT_EQ(s->GetSize(), 20480u);
}

TEST(MemStream, WritePastFourGiBIsRefusedNotWrapped) {
    ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
    const uint8_t data[16] = {};
    s->Seek(0xFFFFFFF8u);
    EXPECT_EQ(s->Write(data, 16), 0u);
    EXPECT_EQ(s->Tell(), 0xFFFFFFF8u);
    EXPECT_EQ(s->GetSize(), 0u);
    // Up to the last representable position is fine.
    EXPECT_EQ(s->Write(data, 7), 7u);
    EXPECT_EQ(s->GetSize(), 0xFFFFFFFFu);
    EXPECT_EQ(s->Write(data, 1), 0u);
}

TEST(FileStream, OpenWriteReadSeekSize) {
    TempFolder dir;
    const std::string path = dir.Path("a.bin");
    ref_ptr<QLibFileStream> w = MakeRef<QLibFileStream>(path.c_str(), "wb");
    ASSERT_TRUE(w->IsOpen());
    EXPECT_STREQ(w->GetPath(), path.c_str());
    std::vector<uint8_t> data = Pattern(5000);
    EXPECT_EQ(w->Write(data.data(), 5000), 5000u);
    EXPECT_EQ(w->Flush(), 0);
    w->Close();
    EXPECT_FALSE(w->IsOpen());
    EXPECT_STREQ(w->GetPath(), "");

    ref_ptr<QLibFileStream> r = MakeRef<QLibFileStream>();
    ASSERT_TRUE(r->Open(path.c_str(), "rb"));
    EXPECT_EQ(r->Seek(1234), 1234u);  // file streams return the position reached
    EXPECT_EQ(r->GetSize(), 5000u);
    EXPECT_EQ(r->Tell(), 1234u);  // GetSize keeps the position
    uint8_t b[10];
    EXPECT_EQ(r->Read(b, 10), 10u);
    EXPECT_EQ(std::memcmp(b, data.data() + 1234, 10), 0);
    r->Seek(4995);
    EXPECT_EQ(r->Read(b, 10), 5u);
}

TEST(FileStream, PositionsFollowReadsWritesSeeksAndAppends) {
    TempFolder dir;
    const std::string path = dir.Path("p.bin");
    {
        QLibFileStream w(path.c_str(), "wb");
        EXPECT_EQ(w.Write("0123456789", 10), 10u);
        EXPECT_EQ(w.Tell(), 10u);
        EXPECT_EQ(w.Seek(4), 4u);
        EXPECT_EQ(w.Write("ab", 2), 2u);
        EXPECT_EQ(w.Tell(), 6u);
        EXPECT_EQ(w.GetSize(), 10u);
        EXPECT_EQ(w.Tell(), 6u);
    }
    {
        QLibFileStream a(path.c_str(), "ab");  // appends land at the end, wherever Seek was
        a.Seek(0);
        EXPECT_EQ(a.Write("XY", 2), 2u);
        EXPECT_EQ(a.Tell(), 12u);
    }
    QLibFileStream r(path.c_str(), "r+b");
    char buf[16] = {};
    EXPECT_EQ(r.Read(buf, 3), 3u);
    EXPECT_EQ(r.Tell(), 3u);
    r.Seek(r.Tell());  // switching from reading to writing needs a seek in C stdio
    EXPECT_EQ(r.Write("-", 1), 1u);
    EXPECT_EQ(r.Tell(), 4u);
    r.Seek(0);
    EXPECT_EQ(r.Read(buf, 16), 12u);
    EXPECT_EQ(std::string(buf, 12), "012-ab6789XY");
    EXPECT_EQ(r.Read(buf, 1), 0u);
    EXPECT_EQ(r.Tell(), 12u);
}

TEST(FileStream, WritePastFourGiBIsRefused) {
    TempFolder dir;
    const std::string path = dir.Path("sparse.bin");
    QLibFileStream f(path.c_str(), "wb");
    ASSERT_TRUE(f.IsOpen());
    const uint8_t data[32] = {};
    EXPECT_EQ(f.Seek(0xFFFFFFF0u), 0xFFFFFFF0u);
    EXPECT_EQ(f.Write(data, 32), 0u);   // would end past 4 GiB
    EXPECT_EQ(f.Write(data, 15), 15u);  // ends at the last position a u32 can name
    EXPECT_EQ(f.Tell(), 0xFFFFFFFFu);
    EXPECT_EQ(f.Write(data, 1), 0u);
}

TEST(FileStream, ClosedStreamAndBadPaths) {
    ref_ptr<QLibFileStream> s = MakeRef<QLibFileStream>();
    EXPECT_FALSE(s->Open("", "rb"));
    EXPECT_FALSE(s->Open(nullptr, "rb"));
    EXPECT_FALSE(s->Open("/nonexistent-folder-qlib/x.bin", "rb"));
    uint8_t b[4] = {};
    EXPECT_EQ(s->Read(b, 4), 0u);
    EXPECT_EQ(s->Write(b, 4), 0u);
    EXPECT_EQ(s->Seek(3), 0u);
    EXPECT_EQ(s->GetSize(), 0u);
    EXPECT_EQ(s->Tell(), 0u);
    EXPECT_FALSE(s->IsOpen());
}

// Nothing but a regular file opens, and the open never waits: a named pipe in place of
// a file would otherwise hold the program in its open until a writer (or a reader)
// came. A helper keeps opening the pipe's other end without waiting; a stream open that
// waited is then let through and answers true, so the test fails instead of hanging.
TEST(FileStream, OnlyRegularFilesOpenAndNothingWaits) {
    TempFolder dir;
    const std::string fifo = dir.Root() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    std::filesystem::create_directories(dir.Root() + "/folder");
    struct Case {
        std::string path;
        const char* mode;
    };
    const Case cases[] = {
        {fifo, "rb"},        {fifo, "wb"},        {fifo, "w"}, {dir.Root() + "/folder", "rb"},
        {"/dev/null", "rb"}, {"/dev/null", "wb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.mode);
        std::atomic<bool> done{false};
        std::thread other([&] {
            const int otherMode = c.mode[0] == 'r' ? O_WRONLY : O_RDONLY;
            while (!done.load()) {
                const int fd = ::open(fifo.c_str(), otherMode | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
                std::this_thread::yield();
            }
        });
        ref_ptr<QLibFileStream> s = MakeRef<QLibFileStream>();
        const bool opened = s->Open(c.path.c_str(), c.mode);
        const int error = errno;
        done = true;
        other.join();
        EXPECT_FALSE(opened);
        EXPECT_TRUE(error == EINVAL || error == ENXIO) << std::strerror(error);
        EXPECT_FALSE(s->IsOpen());
    }
    // A regular file behind a symbolic link still opens, and "wb" still empties it.
    WriteFileBytes(dir.Root() + "/file", Pattern(10));
    std::filesystem::create_symlink(dir.Root() + "/file", dir.Root() + "/link");
    {
        QLibFileStream r((dir.Root() + "/link").c_str(), "rb");
        ASSERT_TRUE(r.IsOpen());
        EXPECT_EQ(r.GetSize(), 10u);
        QLibFileStream w((dir.Root() + "/file").c_str(), "wb");
        ASSERT_TRUE(w.IsOpen());
    }
    EXPECT_TRUE(ReadFileBytes(dir.Root() + "/file").empty());
}

TEST(FileStream, EnginePathsUseBackslashesAndCp932) {
    TempFolder dir;
    // "表" is 0x95 0x5C in CP932: its second byte is not a separator.
    const std::string enginePath = dir.Root() + "\\\x95\x5C.txt";
    {
        QLibFileStream w(enginePath.c_str(), "wb");
        ASSERT_TRUE(w.IsOpen());
        EXPECT_EQ(w.Write("x", 1), 1u);
    }
    EXPECT_TRUE(std::filesystem::exists(dir.Root() + "/\xE8\xA1\xA8.txt"));  // UTF-8 on disk
    EXPECT_EQ(QLibHostPath("a\\b/c"), "a/b/c");
    EXPECT_EQ(QLibHostPath("\x95\x5C\\x"), "\xE8\xA1\xA8/x");
    EXPECT_EQ(QLibHostPath("bad\xFF"), "bad\xFF");  // not CP932: passed through
}

TEST(CopyStream, CountsBuffersAndEnds) {
    ref_ptr<CountingSource> src = MakeRef<CountingSource>();
    std::vector<uint8_t> data = Pattern(1048576 + 100);
    src->Write(data.data(), static_cast<uint32_t>(data.size()));
    src->Seek(0);
    ref_ptr<QLibMemStream> dst = MakeRef<QLibMemStream>();
    EXPECT_EQ(CopyStream(dst.Get(), src.Get(), 1048576), 1048576u);
    ASSERT_EQ(src->sizes.size(), 11u);
    EXPECT_EQ(src->sizes[0], 102400u);
    EXPECT_EQ(src->sizes[10], 24576u);
    EXPECT_EQ(ReadAll(dst.Get()), std::vector<uint8_t>(data.begin(), data.begin() + 1048576));

    // Count 0 = the rest of the source; at its end nothing is read.
    src->sizes.clear();
    EXPECT_EQ(CopyStream(dst.Get(), src.Get(), 0), 100u);
    EXPECT_EQ(CopyStream(dst.Get(), src.Get(), 0), 0u);
    // A small copy uses a 1024-byte buffer; a source that ends early gives a smaller result.
    src->Seek(static_cast<uint32_t>(data.size()) - 5);
    src->sizes.clear();
    EXPECT_EQ(CopyStream(dst.Get(), src.Get(), 5), 5u);
    EXPECT_EQ(src->sizes.front(), 5u);
    src->Seek(static_cast<uint32_t>(data.size()) - 3);
    EXPECT_EQ(CopyStream(dst.Get(), src.Get(), 2000), 3u);
}

TEST(CopyStream, StopsAtAShortWrite) {
    ref_ptr<QLibMemStream> src = MakeRef<QLibMemStream>();
    std::vector<uint8_t> data = Pattern(5000);
    src->Write(data.data(), 5000);
    src->Seek(0);
    ref_ptr<ShortWriter> dst = MakeRef<ShortWriter>(600u);
    // The copy does not go on past the gap: what was written is a prefix of the source.
    EXPECT_EQ(CopyStream(dst.Get(), src.Get(), 5000), 600u);
    EXPECT_EQ(ReadAll(dst.Get()), std::vector<uint8_t>(data.begin(), data.begin() + 600));
}
