// The save thumbnails: the back buffer of the registered display, halved and written
// as a JPEG.
#include "shell/thumbnail_maker.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "image/bg.h"
#include "image/jpeg_loader.h"
#include "scenario/save_record.h"
#include "shell/display.h"
#include "shell/draw_target.h"
#include "shell/shell_factories.h"
#include "storage/stream.h"

namespace {

constexpr const char* kOptions = "<jpeg quality=50 baseline=enable method=fast>";

// A display that is never initialised and hands out the test's draw target.
class FakeDisplay : public QLibDisplayDx9 {
public:
    // Hands out a plain pointer while the member keeps the target alive. It is null until
    // MakeBackBuffer has run, which is the case of a display without a back buffer.
    IQDrawTarget* GetDrawTarget() override { return target.Get(); }
    ref_ptr<IQDrawTarget> target;
};

// A stream that takes no bytes.
class RefusingStream : public QLibMemStream {
public:
    // Reports 0 bytes written whatever the count, so a writer sees the failure only by looking at
    // the returned value.
    uint32_t Write(const void*, uint32_t) override { return 0; }
};

// Quadrants: red, green / blue, white (0x00RRGGBB).
constexpr uint32_t kQuadrants[2][2] = {{0xFF0000u, 0x00FF00u}, {0x0000FFu, 0xFFFFFFu}};

// Sets up what the maker needs: an interface manager, a registered display and the installed
// maker. A test paints a back buffer, has the maker write it to a memory stream and decodes the
// result to compare colours.
class ThumbnailMakerTest : public ::testing::Test {
protected:
    // Returns a value only so that a member initialiser can call it; see the order of the members
    // below.
    static int Register() {
        QLibAddShellFactoryRows();
        return 0;
    }
    void SetUp() override {
        ASSERT_TRUE(QLibSucceeded(m_mng.GetResult()));
        display.Reset(new FakeDisplay);
        QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, display.Get());
        QLibInstallThumbnailMaker();
        maker = QLibIfSingleton<IQScThumbnailMaker>::Get(IQScThumbnailMaker::IID);
        ASSERT_NE(maker, nullptr);
    }
    // Runs while the members still exist, so both singletons are cleared before the display and
    // the interface manager are destroyed.
    void TearDown() override {
        QLibIfSingleton<IQScThumbnailMaker>::Set(IQScThumbnailMaker::IID, nullptr);
        QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, nullptr);
    }
    // A draw target of width x height painted with the quadrants.
    void MakeBackBuffer(int32_t width, int32_t height) {
        ref_ptr<QLibDrawTarget2D> target = MakeRef<QLibDrawTarget2D>();
        const SIZE size{width, height};
        ASSERT_TRUE(QLibSucceeded(target->Create(&size)));
        IQBg* bg = target->GetBg();
        ASSERT_NE(bg, nullptr);
        uint32_t** rows = bg->GetRows();
        // The integer division picks the quadrant. With height 49, row 24 gives 48 / 49 = 0 and
        // row 25 gives 50 / 49 = 1, so the upper half has the extra row; columns work the same
        // way.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) rows[y][x] = kQuadrants[y * 2 / height][x * 2 / width];
        display->target = target;
    }
    static ref_ptr<IQBg> Decode(QLibMemStream* s) {
        // Writing left the position at the end of the data; the loader has to start at the first
        // byte.
        s->Seek(0);
        ref_ptr<QLibJPEGLoader> loader = MakeRef<QLibJPEGLoader>();
        IQBg* picture = nullptr;
        EXPECT_TRUE(QLibSucceeded(loader->Load(s, &picture, false)));
        ref_ptr<IQBg> out;
        if (picture) {
            out.Reset(picture);
            // Load handed over a reference of its own; it is given back once out holds one.
            picture->Release();
        }
        return out;
    }
    // Compares the three colour bytes one by one and ignores the top byte. With tolerance 24, a
    // red of 0xE8 passes for 0xFF (difference 23) and 0xE6 fails (difference 25).
    static bool Near(uint32_t got, uint32_t want, int tolerance) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) return false;
        return true;
    }

    // Members are initialised in the order of declaration, so the factory rows are added before
    // m_mng is constructed. Moving this line below m_mng would reverse that.
    int m_registered = Register();
    QLibInterfaceMng m_mng;
    ref_ptr<FakeDisplay> display;
    IQScThumbnailMaker* maker = nullptr;
};

// Both sizes must give 32 x 24, since 65 / 2 = 32 and 49 / 2 = 24. Each round writes to a fresh
// stream, so no bytes of the first picture can reach the second decode.
TEST_F(ThumbnailMakerTest, HalfSizeJpegOfTheBackBuffer) {
    // Odd sides are halved and truncated.
    for (SIZE s : {SIZE{64, 48}, SIZE{65, 49}}) {
        SCOPED_TRACE(s.cx);
        MakeBackBuffer(s.cx, s.cy);
        ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
        ASSERT_EQ(maker->WriteThumbnail(out.Get(), kOptions), QLIB_S_OK);
        ASSERT_GT(out->GetSize(), 4u);
        ref_ptr<IQBg> picture = Decode(out.Get());
        ASSERT_TRUE(picture);
        int32_t w = 0, h = 0;
        picture->GetSize(&w, &h);
        EXPECT_EQ(w, 32);
        EXPECT_EQ(h, 24);
        EXPECT_FALSE(picture->HasAlpha());
        uint32_t** rows = picture->GetRows();
        // The middle of each quadrant, away from the edges JPEG blurs.
        for (int qy = 0; qy < 2; ++qy)
            for (int qx = 0; qx < 2; ++qx) {
                // A quadrant of the 32 x 24 picture is 16 x 12, so the samples lie at x 8 and 24
                // and y 6 and 18.
                const uint32_t got = rows[qy * 12 + 6][qx * 16 + 8];
                EXPECT_TRUE(Near(got, kQuadrants[qy][qx], 24)) << std::hex << got << " vs " << kQuadrants[qy][qx];
            }
    }
}

// Both missing links give the same code, and the stream stays empty through both calls.
TEST_F(ThumbnailMakerTest, WithoutBackBufferNothingIsWritten) {
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    // A display without a draw target, then no display at all.
    EXPECT_EQ(maker->WriteThumbnail(out.Get(), kOptions), QLIB_E_NO_OBJECT);
    QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, nullptr);
    EXPECT_EQ(maker->WriteThumbnail(out.Get(), kOptions), QLIB_E_NO_OBJECT);
    EXPECT_EQ(out->GetSize(), 0u);
}

TEST_F(ThumbnailMakerTest, FailuresAreReported) {
    MakeBackBuffer(64, 48);
    ref_ptr<RefusingStream> refusing = MakeRef<RefusingStream>();
    // Only failure is required here, not a particular code.
    EXPECT_TRUE(QLibFailed(maker->WriteThumbnail(refusing.Get(), kOptions)));

    // An option text without any element: nothing written.
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    EXPECT_TRUE(QLibFailed(maker->WriteThumbnail(out.Get(), "")));
    EXPECT_EQ(out->GetSize(), 0u);

    // A back buffer one pixel high has no half-size picture.
    MakeBackBuffer(64, 1);
    // 1 / 2 = 0 rows are left. The error must differ from the one for a missing back buffer, since
    // here there is one.
    HRESULT r = maker->WriteThumbnail(out.Get(), kOptions);
    EXPECT_TRUE(QLibFailed(r));
    EXPECT_NE(r, QLIB_E_NO_OBJECT);
    EXPECT_EQ(out->GetSize(), 0u);
}

TEST_F(ThumbnailMakerTest, InstallAlsoGivesThePlayerItsThumbnailReader) {
    // SetUp has installed the maker already, so this is a second install; it must leave both the
    // maker and the decoder usable.
    QLibInstallThumbnailMaker();
    ASSERT_EQ(saverecord::GetThumbnailDecoder(), &QLibDecodeSaveThumbnail);
    MakeBackBuffer(40, 30);
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    // Fetched again rather than taken from the member, which dates from the first install.
    ASSERT_EQ(QLibIfSingleton<IQScThumbnailMaker>::Get(IQScThumbnailMaker::IID)->WriteThumbnail(out.Get(), kOptions),
              QLIB_S_OK);
    out->Seek(0);
    IQBg* picture = nullptr;
    // Goes through the registered function pointer, the way save record code reaches the decoder.
    // On success the caller owns a reference to the picture and releases it below.
    ASSERT_TRUE(saverecord::GetThumbnailDecoder()(out.Get(), &picture));
    ASSERT_NE(picture, nullptr);
    int32_t w = 0, h = 0;
    picture->GetSize(&w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 15);
    picture->Release();
    // Damaged bytes give no picture.
    ref_ptr<QLibMemStream> junk = MakeRef<QLibMemStream>();
    // Ten characters, without the terminating null.
    junk->Write("not a jpeg", 10);
    junk->Seek(0);
    // Cleared first, or the check for null below would see the pointer of the picture just
    // released.
    picture = nullptr;
    EXPECT_FALSE(QLibDecodeSaveThumbnail(junk.Get(), &picture));
    EXPECT_EQ(picture, nullptr);
    // Takes the decoder away again, so that it isn't left registered for later tests.
    QLibRemoveThumbnailMaker();
    EXPECT_EQ(saverecord::GetThumbnailDecoder(), nullptr);
}

}  // namespace
