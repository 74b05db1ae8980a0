// The developer host of the running game over a root job and an input service.
#include "stage/sc_dev_host.h"

#include <gtest/gtest.h>

#include <thread>

#include "../shell/fakes.h"
#include "common/fake_bg_mng.h"
#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "core/interface_mng.h"
#include "platform/message_box.h"
#include "shell/window.h"
#include "sprite/text_fake_font.h"
#include "sprite/text_sprite.h"
#include "stage_fakes.h"

namespace {

class ScDevHostTest : public SpriteFixture {
protected:
    ref_ptr<FakeInput> input = MakeRef<FakeInput>();
    ref_ptr<FakeTextFontMaker> maker;
    int stops = 0;
    ref_ptr<QLibScDevHostImpl> host = MakeRef<QLibScDevHostImpl>("Game", [this] { ++stops; });

    void SetUp() override {
        SpriteFixture::SetUp();
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, static_cast<QLibJob*>(root.Get()));
        QLibIfSingleton<IQInput>::Set(IID_IQInput, input.Get());
        maker.Reset(new FakeTextFontMaker);
        RegisterFontMaker(maker.Get());
    }
    void TearDown() override {
        RegisterFontMaker(nullptr);
        QLibIfSingleton<IQInput>::Set(IID_IQInput, nullptr);
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
        SpriteFixture::TearDown();
    }
};

TEST_F(ScDevHostTest, TextsAreTextSpritesUnderTheRootJobUntilClosed) {
    InitRoot(640, 480);
    ref_ptr<IQScDevText> text = host->CreateText(640, 480, 100000, false);
    ASSERT_TRUE(text);
    text->Add("check\n");
    Frame();
    ASSERT_EQ(root->GetChildCount(), 1u);
    std::vector<QLibJob*> children;
    root->AppendChildren(&children);
    auto* sprite = dynamic_cast<QLibTextSprite*>(children[0]);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetPriority(), 100000);
    text->Close();
    Frame();
    EXPECT_EQ(root->GetChildCount(), 0u);
}

TEST_F(ScDevHostTest, ButtonsReleasedInTheFrameTitleAndMusic) {
    input->states[0x1B] = 0x002;
    input->states[8] = 0x111;
    EXPECT_TRUE(host->IsReleased(0x1B));
    EXPECT_FALSE(host->IsReleased(8));
    EXPECT_FALSE(host->IsReleased(4));
    EXPECT_EQ(host->GetWindowTitle(), "Game");
    host->SetWindowTitle("QLibScenarioTest");
    EXPECT_EQ(host->GetWindowTitle(), "QLibScenarioTest");
    host->StopMusic();
    EXPECT_EQ(stops, 1);
    // Without a picture manager nothing loads.
    EXPECT_FALSE(host->LoadPicture("pic/none.png"));
}

// The script check's look for a picture keeps what the load says to itself: a missing
// picture is its finding, not a message box. What another thread says in that moment
// (a worker's failure) still arrives.
TEST_F(ScDevHostTest, APicturesLoadKeepsItsMessagesWithoutSilencingOtherThreads) {
    struct ReportingBgMng : qlibtest::FakeBgMng {
        HRESULT Load(const char* name, IQBg** out, uint32_t value) override {
            QLibErrorChannel().Printf("missing %s", name);
            std::thread([] { QLibErrorChannel().Printf("%s", "from a worker"); }).join();
            return FakeBgMng::Load(name, out, value);
        }
    };
    ref_ptr<ReportingBgMng> pictures = MakeRef<ReportingBgMng>();
    QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, pictures.Get());
    platform::MessageBoxCapture boxes;
    EXPECT_FALSE(host->LoadPicture("pic/none.png"));
    QLibErrorChannel().Printf("%s", "after the load");
    QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, nullptr);
    std::vector<std::string> texts;
    for (const auto& box : boxes.Boxes()) texts.push_back(box.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"from a worker", "after the load"}));
}

// While rows play the game window is on top and takes the focus from the window that sent
// them; afterwards it leaves the top and that window gets the focus back, once.
TEST_F(ScDevHostTest, OnTopRaisesTheWindowAndLeavingGivesTheFocusBack) {
    ref_ptr<QLibWindow> window = MakeRef<QLibWindow>();
    auto owned = std::make_unique<FakeNativeWindow>();
    FakeNativeWindow* native = owned.get();
    native->focus = false;
    native->desktopActive = 0x2a00007;  // the editor
    window->AdoptNative(std::move(owned));
    QLibIfSingleton<IQWindow>::Set(IID_IQWindow, window.Get());
    host->SetWindowOnTop(true);
    EXPECT_TRUE(native->topMost);
    EXPECT_EQ(native->raised, 1);
    EXPECT_TRUE(native->focus);
    EXPECT_TRUE(native->activated.empty());
    native->desktopActive = 0x1c00003;  // the game window, now
    host->SetWindowOnTop(false);
    EXPECT_FALSE(native->topMost);
    EXPECT_EQ(native->raised, 1);
    EXPECT_EQ(native->activated, std::vector<uint64_t>{0x2a00007});
    // Leaving the top again (the session's end) gives nothing back a second time; with
    // no window known before, nothing is given back either.
    host->SetWindowOnTop(false);
    native->desktopActive = 0;
    host->SetWindowOnTop(true);
    host->SetWindowOnTop(false);
    EXPECT_EQ(native->activated, std::vector<uint64_t>{0x2a00007});
    QLibIfSingleton<IQWindow>::Set(IID_IQWindow, nullptr);
}

}  // namespace
