// The picture object: storage, accessors, attachments, the information tree and
// creation by class.
#include "image/bg.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/engine_factories.h"
#include "core/interface_mng.h"
#include "image/image_factories.h"
#include "image_test_util.h"
#include "storage/cdb_node.h"

using namespace imagetest;

namespace {

ref_ptr<IQBuffer> Bytes(const void* data, uint32_t size) {
    ref_ptr<IQBuffer> b = MakeRef<QLibBuffer>();
    b->Allocate(size);
    if (size) std::memcpy(b->GetData(), data, size);
    return b;
}

std::string Text(IQBuffer* b) { return std::string(reinterpret_cast<const char*>(b->GetData()), b->GetSize()); }

TEST(QLibBg, NewPictureIsEmpty) {
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    int32_t w = 7, h = 7, n = 7;
    bg->GetSize(&w, &h);
    bg->GetAttachmentCount(&n);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(bg->GetPixels(), nullptr);
    EXPECT_EQ(bg->GetRows(), nullptr);
    EXPECT_EQ(bg->GetTag(), -1);
    EXPECT_FALSE(bg->HasAlpha());
    EXPECT_EQ(bg->GetInfoNode(), nullptr);
    EXPECT_EQ(bg->GetDC(), nullptr);
    EXPECT_EQ(bg->Fill(0, nullptr), QLIB_E_FAIL);
}

TEST(QLibBg, CreateClearsAlignsAndBuildsRows) {
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    ASSERT_EQ(bg->Create(3, 2, true, false), QLIB_S_OK);
    EXPECT_EQ(bg->GetPitch(), 12);
    EXPECT_EQ(bg->GetRect()->right, 3);
    EXPECT_EQ(bg->GetRect()->bottom, 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bg->GetPixels()) % 8, 0u);
    EXPECT_TRUE(bg->HasAlpha());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bg->GetPixels()[i], 0u);
    EXPECT_EQ(bg->GetRows()[0], bg->GetPixels());
    EXPECT_EQ(bg->GetRows()[1], bg->GetPixels() + 3);
    EXPECT_EQ(bg->GetBits(), bg->GetPixels());
    EXPECT_EQ(bg->GetRowTable(), bg->GetRows());
}

// The KiB of the pages from data up to data + bytes that are in memory, or -1 when the
// system cannot tell: a page that is mapped no more holds none. What the process holds
// is measured where the pictures were, and nowhere else: a sanitizer's allocator and its
// shadow memory, which keep what they take, are no picture's.
int64_t ResidentKiB(const void* data, size_t bytes) {
    const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = uintptr_t(data) & ~(page - 1);
    const uintptr_t end = uintptr_t(data) + bytes;
    int64_t resident = 0;
    for (uintptr_t at = first; at < end; at += page) {
        unsigned char in = 0;
        if (::mincore(reinterpret_cast<void*>(at), page, &in) == 0) {
            if (in & 1) resident += int64_t(page);
        } else if (errno != ENOMEM) {
            return -1;
        }
    }
    return resident / 1024;
}

// Pictures made on workers (a list decodes its thumbnails there) and dropped on the main
// thread give their memory back to the system, whatever the allocator keeps for the
// heaps of the threads that made them: twelve pictures of a whole screen made on four
// threads, after a larger block freed first (a large picture loaded before), which
// makes the allocator keep blocks of that size in its heaps. What dropped pictures
// before left for pictures of their size is given back first, so that every picture
// here takes new memory. A few MiB may stay for the next picture of that size.
TEST(QLibBg, PicturesMadeOnWorkersGiveTheirMemoryBackWhenDropped) {
    ReleaseSparePixelBlocks();
    {
        std::vector<char> large(size_t(8) << 20, 1);
        char* data = large.data();
        asm volatile("" : : "r"(data) : "memory");  // kept: the block is really made and freed
    }
    std::mutex mutex;
    std::vector<ref_ptr<IQBg>> made;
    std::vector<std::thread> workers;
    for (int32_t w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int32_t i = 0; i < 3; ++i) {
                ref_ptr<IQBg> picture = MakeRef<QLibBg>();
                if (QLibFailed(picture->Create(800, 600, false, false))) continue;
                std::lock_guard<std::mutex> lock(mutex);
                made.push_back(picture);
            }
        });
    for (std::thread& t : workers) t.join();
    ASSERT_EQ(made.size(), 12u);
    std::vector<std::pair<const void*, size_t>> places;
    for (const ref_ptr<IQBg>& picture : made)
        places.emplace_back(picture->GetPixels(), size_t(picture->GetPitch()) * 600);
    const auto resident = [&places] {
        int64_t kib = 0;
        for (const auto& [data, bytes] : places) {
            const int64_t in = ResidentKiB(data, bytes);
            if (in < 0) return int64_t(-1);
            kib += in;
        }
        return kib;
    };
    const int64_t held = resident();
    ASSERT_GE(held, 0) << "mincore cannot tell which pages are in memory";
    made.clear();
    const int64_t after = resident();
    EXPECT_GT(held, 12 * 1800) << "the pictures did not take their memory";
    EXPECT_LT(after, 4 * 1024) << "KiB still held after the pictures went";
}

// The page faults this process has taken that the system served from memory: a new
// page's first touch among them.
int64_t MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_minflt);
}

// A picture made after one of its size was dropped takes the memory that one had, whose
// pages the system has given already (each new page costs a fault and its clearing at
// the first touch, about as long again as decoding a picture into it): making it and
// writing every pixel takes hardly a fault. Create still gives a clear picture.
TEST(QLibBg, APictureAfterOneOfItsSizeWasDroppedTakesItsMemory) {
    constexpr int32_t w = 800, h = 600;
    constexpr int64_t pages = int64_t(w) * h * 4 / 4096;
    for (const bool forWriting : {false, true}) {
        SCOPED_TRACE(forWriting ? "CreateForWriting" : "Create");
        const uint32_t* dropped = nullptr;
        {
            ref_ptr<IQBg> first = MakeRef<QLibBg>();
            ASSERT_EQ(first->Create(w, h, false, false), QLIB_S_OK);
            first->Fill(0x12345678, nullptr);
            dropped = first->GetPixels();
        }
        const int64_t faults = MinorFaults();
        auto next = MakeRef<QLibBg>();
        ASSERT_EQ(forWriting ? next->CreateForWriting(w, h, false, false) : next->Create(w, h, false, false),
                  QLIB_S_OK);
        EXPECT_EQ(next->GetPixels(), dropped);
        if (!forWriting) {
            size_t notClear = 0;
            for (size_t i = 0; i < size_t(w) * h; ++i) notClear += next->GetPixels()[i] != 0;
            EXPECT_EQ(notClear, 0u) << "pixels that Create left as the dropped picture had them";
        }
        next->Fill(0x00ABCDEF, nullptr);  // every pixel written, as a decoder does
        EXPECT_LT(MinorFaults() - faults, pages / 10) << "page faults in a picture of " << pages << " pages";
    }
}

TEST(QLibBg, BadSizesFailAndLeaveNoStorage) {
    struct Case {
        int32_t w, h;
    } cases[] = {{0, 5}, {5, 0}, {-1, 5}, {16385, 1}, {1, 16385}, {INT32_MAX, INT32_MAX}, {65536, 65536}};
    for (const Case& c : cases) {
        ref_ptr<IQBg> bg = NewBg(4, 4, false);
        EXPECT_EQ(bg->Create(c.w, c.h, false, false), QLIB_E_BG_SIZE) << c.w << "x" << c.h;
        EXPECT_EQ(bg->GetPixels(), nullptr);
        int32_t w = 1, h = 1;
        bg->GetSize(&w, &h);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
    }
    ref_ptr<IQBg> big = MakeRef<QLibBg>();
    EXPECT_EQ(big->Create(16384, 1, false, false), QLIB_S_OK);  // the cap itself is allowed
}

TEST(QLibBg, ResizeKeepsOrClearsPixels) {
    ref_ptr<IQBg> bg = NewBg(2, 2, false);
    Px(bg.Get(), 1, 1) = 0x123456;
    EXPECT_EQ(bg->Resize(2, 2), QLIB_S_OK);
    EXPECT_EQ(Px(bg.Get(), 1, 1), 0x123456u);
    EXPECT_EQ(bg->Resize(3, 2), QLIB_S_OK);
    EXPECT_EQ(Px(bg.Get(), 1, 1), 0u);
    EXPECT_EQ(bg->GetRect()->right, 3);
}

TEST(QLibBg, SetAlphaWritesAlphaBytesOnlyOnChange) {
    ref_ptr<IQBg> bg = NewBg(2, 1, false);
    Px(bg.Get(), 0, 0) = 0x00112233;
    Px(bg.Get(), 1, 0) = 0x00ABCDEF;
    bg->SetAlpha(true);
    EXPECT_EQ(Px(bg.Get(), 0, 0), 0xFF112233u);
    EXPECT_EQ(Px(bg.Get(), 1, 0), 0xFFABCDEFu);
    Px(bg.Get(), 0, 0) = 0x40112233;
    bg->SetAlpha(true);  // no change of the flag: pixels stay
    EXPECT_EQ(Px(bg.Get(), 0, 0), 0x40112233u);
    bg->SetAlpha(false);
    EXPECT_EQ(Px(bg.Get(), 0, 0), 0x00112233u);
    EXPECT_EQ(Px(bg.Get(), 1, 0), 0x00ABCDEFu);
    EXPECT_FALSE(bg->HasAlpha());
}

TEST(QLibBg, FillWritesTheRectangleCutToThePicture) {
    ref_ptr<IQBg> bg = NewBg(4, 3, true);
    RECT r{1, 1, 3, 2};
    EXPECT_EQ(bg->Fill(0x80FF0000, &r), QLIB_S_OK);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Px(bg.Get(), x, y), (y == 1 && (x == 1 || x == 2)) ? 0x80FF0000u : 0u) << x << "," << y;
    RECT outside{-100, -5, 2, 100};
    EXPECT_EQ(bg->Fill(7, &outside), QLIB_S_OK);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(Px(bg.Get(), 1, y), 7u);
    EXPECT_EQ(Px(bg.Get(), 2, 0), 0u);
    RECT reversed{3, 0, 1, 3};
    EXPECT_EQ(bg->Fill(9, &reversed), QLIB_S_OK);  // nothing
    EXPECT_EQ(Px(bg.Get(), 2, 0), 0u);
}

TEST(QLibBg, DestroyKeepsSizeMember) {
    ref_ptr<IQBg> bg = NewBg(5, 4, false);
    bg->Destroy();
    int32_t w = 1, h = 1;
    bg->GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(bg->GetSizePtr()->cx, 5);
    EXPECT_EQ(bg->GetSizePtr()->cy, 4);
    EXPECT_EQ(bg->GetPitch(), 20);
    EXPECT_EQ(bg->GetRect()->right, 0);
    EXPECT_EQ(bg->GetRows(), nullptr);
}

TEST(QLibBg, DrawingHandleWrapsThePixels) {
    ref_ptr<IQBg> bg = NewBg(6, 3, false, true);
    platform::PixelHandle* dc = bg->GetDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc, bg->GetBitmap());
    EXPECT_EQ(dc->bits, bg->GetPixels());
    EXPECT_EQ(dc->width, 6);
    EXPECT_EQ(dc->height, 3);
    EXPECT_EQ(dc->pitch, 24);
    dc->bits[7] = 0xABCDEF;  // no copy: the picture sees it
    EXPECT_EQ(Px(bg.Get(), 1, 1), 0xABCDEFu);
    bg->Destroy();
    EXPECT_EQ(bg->GetDC(), nullptr);
    EXPECT_EQ(NewBg(2, 2, false, false)->GetDC(), nullptr);
}

TEST(QLibBg, CopyFromRecreatesOnTheHeap) {
    ref_ptr<IQBg> src = NewBg(2, 2, true);
    for (int i = 0; i < 4; ++i) src->GetPixels()[i] = 0x11223344u * uint32_t(i + 1);
    ref_ptr<IQBg> dst = NewBg(4, 4, false, true);
    dst->SetTag(12);
    EXPECT_EQ(dst->CopyFrom(src.Get()), QLIB_S_OK);
    int32_t w = 0, h = 0;
    dst->GetSize(&w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_TRUE(dst->HasAlpha());
    EXPECT_EQ(dst->GetDC(), nullptr);
    EXPECT_EQ(dst->GetTag(), 12);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dst->GetPixels()[i], src->GetPixels()[i]);

    ref_ptr<IQBg> empty = MakeRef<QLibBg>();
    EXPECT_EQ(dst->CopyFrom(empty.Get()), QLIB_S_OK);
    EXPECT_EQ(dst->GetPixels(), nullptr);
    EXPECT_FALSE(dst->HasAlpha());
    EXPECT_EQ(dst->CopyFrom(nullptr), QLIB_E_FAIL);
}

TEST(QLibBg, AttachmentsAreOrderedAndCopiedOut) {
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    ref_ptr<IQBuffer> tinf = Bytes("T", 1), upper = Bytes("U", 1), lower = Bytes("L", 1);
    bg->SetAttachment("tinf", tinf.Get());
    bg->SetAttachment("abc", lower.Get());
    bg->SetAttachment("Abc", upper.Get());
    int32_t n = 0;
    bg->GetAttachmentCount(&n);
    EXPECT_EQ(n, 3);
    const char* order[] = {"Abc", "abc", "tinf"};
    for (int i = 0; i < 3; ++i) {
        IQBuffer* name = nullptr;
        IQBuffer* data = nullptr;
        ASSERT_EQ(bg->GetAttachmentAt(i, &name, &data), QLIB_S_OK);
        EXPECT_EQ(name->GetSize(), std::strlen(order[i]) + 1);
        EXPECT_STREQ(reinterpret_cast<const char*>(name->GetData()), order[i]);
        EXPECT_EQ(data->GetSize(), 1u);
        name->Release();
        data->Release();
    }
    IQBuffer* untouched = reinterpret_cast<IQBuffer*>(uintptr_t(1));
    EXPECT_EQ(bg->GetAttachmentAt(3, &untouched, &untouched), QLIB_E_FAIL);
    EXPECT_EQ(bg->GetAttachmentAt(-1, &untouched, &untouched), QLIB_E_FAIL);
    EXPECT_EQ(bg->GetAttachment("none", &untouched), QLIB_E_FAIL);
    EXPECT_EQ(untouched, reinterpret_cast<IQBuffer*>(uintptr_t(1)));

    IQBuffer* copy = nullptr;
    ASSERT_EQ(bg->GetAttachment("tinf", &copy), QLIB_S_OK);
    EXPECT_NE(copy, tinf.Get());
    copy->GetData()[0] = 'X';
    copy->Release();
    EXPECT_EQ(tinf->GetData()[0], 'T');  // the stored buffer is the caller's and unchanged

    ref_ptr<IQBuffer> again = Bytes("22", 2);
    bg->SetAttachment("tinf", again.Get());
    bg->GetAttachmentCount(&n);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(bg->GetAttachment("tinf", &copy), QLIB_S_OK);
    EXPECT_EQ(Text(copy), "22");
    copy->Release();
    bg->ClearAttachments();
    bg->GetAttachmentCount(&n);
    EXPECT_EQ(n, 0);
}

using InfoTest = InfoTreeTest;

TEST_F(InfoTest, InfoAttachmentIsReadIntoTheTree) {
    ref_ptr<IQCDBNode> tree = MakeRef<QLibCDBNode>();
    tree->CreateLong("PgxInfo/width")->Set(64);
    IUnknown* raw = nullptr;
    ASSERT_GT(tree->SaveToBuffer(&raw), 0u);
    ref_ptr<IQBuffer> saved;
    saved.Reset(static_cast<IQBuffer*>(raw));
    raw->Release();

    ref_ptr<IQBg> bg = CreateBg(2, 2, false, false);
    ASSERT_TRUE(bg);
    bg->SetAttachment("info", saved.Get());
    IQCDBNode* info = bg->GetInfoNode();
    ASSERT_NE(info, nullptr);
    auto* width = static_cast<IQCDBDataLong*>(info->GetData("PgxInfo/width"));
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->Get(), 64);
    int32_t n = 0;
    bg->GetAttachmentCount(&n);
    EXPECT_EQ(n, 1);
    IQBuffer* copy = nullptr;
    ASSERT_EQ(bg->GetAttachment("info", &copy), QLIB_S_OK);
    EXPECT_EQ(copy->GetSize(), saved->GetSize());
    copy->Release();

    bg->ClearAttachments();
    EXPECT_EQ(bg->GetInfoNode(), info);  // the tree outlives the attachments

    ref_ptr<IQBuffer> junk = Bytes("not a tree", 10);
    bg->SetAttachment("info", junk.Get());
    ASSERT_NE(bg->GetInfoNode(), nullptr);
    EXPECT_EQ(bg->GetInfoNode()->GetData("PgxInfo/width"), nullptr);
    bg->GetAttachmentCount(&n);
    EXPECT_EQ(n, 1);  // the raw bytes are kept all the same
}

TEST_F(InfoTest, PictureClassIsRow30) {
    bool found = false;
    for (const auto& row : QLibGetEngineFactoryRows())
        if (row.row == 30) {
            EXPECT_EQ(row.clsid, QLibBg::CLSID);
            found = true;
        }
    EXPECT_TRUE(found);
    IUnknown* raw = nullptr;
    ASSERT_EQ(QLibGetInterfaceMng()->CreateInstance(QLibBg::CLSID, &raw), QLIB_S_OK);
    auto* bg = static_cast<IQBg*>(raw);
    EXPECT_EQ(bg->GetTag(), -1);
    bg->Release();
    EXPECT_FALSE(CreateBg(0, 3, false, false));
}

}  // namespace
