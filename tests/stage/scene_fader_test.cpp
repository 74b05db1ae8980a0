/*
 * Drives a scene fader one frame at a time with a plugin that logs its calls, and compares the log
 * and one screen pixel with what each frame should give. A fade needs Prepare, a frame that
 * captures the old stage, the stage change, and then Start; the plugin's steps are spread over the
 * frames that follow. Take empties the log, so each check sees just the calls since the one
 * before.
 */
#include "stage/scene_fader.h"

#include <string>
#include <vector>

#include "sprite/box_sprite.h"
#include "stage/fade_common.h"
#include "stage_fakes.h"

namespace {

// Stands in for a real fade: it logs each step and samples the top left pixel of the old and new
// scenes. The log belongs to the test fixture, not to the plugin.
class RecordingFade : public FaderPluginBase {
public:
    explicit RecordingFade(std::vector<std::string>* log) : m_log(log) {}
    void SetOldScene(uint32_t t, IQBg* old) override {
        m_log->push_back("old");
        FaderPluginBase::SetOldScene(t, old);
        oldColour = Px(old, 0, 0) & 0xffffff;
    }
    void SetNewScene(uint32_t, IQBg*, IQBg* cur) override {
        m_log->push_back("new");
        newColour = Px(cur, 0, 0) & 0xffffff;
    }
    void Update(uint32_t, uint32_t e, IQBg*) override { m_log->push_back("update " + std::to_string(e)); }
    void End() override {
        m_log->push_back("end");
        FaderPluginBase::End();
    }
    void Draw(IQBg* dest, const RECT* clip, IQBg*) override {
        m_log->push_back("draw");
        // Magenta is no stage colour in these tests (they use red, blue and green), so seeing it
        // on screen proves that the plugin drew.
        dest->FillRect(0x00ff00ff, 255, nullptr, clip, 0);
    }
    uint32_t oldColour = 0, newColour = 0;

private:
    std::vector<std::string>* m_log;
};

class SceneFaderTest : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        InitRoot(8, 6);
        display.root = root.Get();
        box = Add(root.Get(), new QLibSpriteBox);
        box->SetSize(8, 6);
        box->SetColor(0xff, 0, 0, 0xff);
        fader.Reset(new QLibSceneFader(&display));
        Frame();
    }
    // The picture the display presents: the topmost layer of the frame.
    uint32_t Screen() { return Px(root->GetCurrentTarget()->GetBg(), 3, 3) & 0xffffff; }
    std::string Take() {
        std::string s;
        for (auto& l : flog) s += l + ";";
        flog.clear();
        return s;
    }

    FakeDisplay display;
    QLibSpriteBox* box = nullptr;
    ref_ptr<QLibSceneFader> fader;
    std::vector<std::string> flog;
};

}  // namespace

TEST_F(SceneFaderTest, FramesOfAFade) {
    const uint32_t red = Screen();
    fader->Prepare();
    EXPECT_TRUE(fader->IsPrepared());
    Frame();  // the effector joins and captures the red stage
    EXPECT_TRUE(fader->IsFading());
    box->SetColor(0, 0, 0xff, 0xff);
    Frame();
    EXPECT_EQ(Screen(), red) << "the stage change stays hidden while prepared";
    auto* fade = new RecordingFade(&flog);
    // Keeps the plugin alive for the colour checks below, whatever the fader does with its own
    // reference.
    ref_ptr<IQFaderPlugin> keep(fade);
    fader->Start(fade, 100);
    EXPECT_FALSE(fader->IsPrepared());
    Frame();  // F1
    EXPECT_EQ(Take(), "old;");
    EXPECT_EQ(Screen(), red);
    // The first clock already runs here, but nothing is drawn yet and the captured red stage stays
    // on screen.
    Frame(10);  // F2
    EXPECT_EQ(Take(), "update 10;");
    EXPECT_EQ(Screen(), red);
    Frame(10);  // F3
    // Elapsed time is back at 0 although 20 ms have passed: the clock restarts when the new scene
    // is handed over.
    EXPECT_EQ(Take(), "new;update 0;draw;");
    EXPECT_EQ(Screen(), 0xff00ffu) << "the fade draws from the third frame";
    EXPECT_EQ(fade->oldColour, red);
    EXPECT_NE(fade->newColour, red);
    Frame(10);  // F4: the clock starts once more
    EXPECT_EQ(Take(), "update 0;draw;");
    Frame(60);
    EXPECT_EQ(Take(), "update 60;draw;");
    Frame(60);  // the fade time is over: the effector closes
    // 60 + 60 = 120 ms is cut to the fade time of 100. The rfind from position 0 tests only how
    // the log begins.
    EXPECT_EQ(Take().rfind("update 100;", 0), 0u);
    EXPECT_TRUE(fader->IsFading());
    Frame();
    EXPECT_EQ(Take(), "end;");
    EXPECT_FALSE(fader->IsFading());
    EXPECT_EQ(Screen(), 0x0000ffu) << "the new stage shows once the fade is gone";
}

TEST_F(SceneFaderTest, ZeroLengthFadeNeverDraws) {
    fader->Prepare();
    Frame();
    box->SetColor(0, 0xff, 0, 0xff);
    auto* fade = new RecordingFade(&flog);
    ref_ptr<IQFaderPlugin> keep(fade);
    fader->Start(fade, 0);
    Frame();
    Frame();
    Frame();
    // Neither "new" nor "draw" appears: the fade is over before the new scene would be handed
    // over.
    EXPECT_EQ(Take(), "old;update 0;end;");
    EXPECT_FALSE(fader->IsFading());
}

TEST_F(SceneFaderTest, StartWithoutPrepareAndStop) {
    auto* fade = new RecordingFade(&flog);
    ref_ptr<IQFaderPlugin> keep(fade);
    // Without a capture from Prepare there is nothing to fade from, so Start is ignored and the
    // plugin gets no call.
    fader->Start(fade, 100);
    Frame();
    EXPECT_FALSE(fader->IsFading());
    EXPECT_EQ(Take(), "");

    fader->Prepare();
    Frame();
    fader->Start(fade, 1000);
    Frame();
    Frame();
    Frame();
    fader->Stop();
    // Stop only asks for the end; the plugin's End and the change of IsFading come with the next
    // frame.
    EXPECT_TRUE(fader->IsFading());
    Frame();
    EXPECT_FALSE(fader->IsFading());
    EXPECT_NE(Take().find("end;"), std::string::npos);
    // No display root job: nothing happens.
    ref_ptr<QLibSceneFader> lone(new QLibSceneFader(nullptr));
    lone->Prepare();
    EXPECT_FALSE(lone->IsPrepared());
}

TEST_F(SceneFaderTest, MadeByClassId) {
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    ASSERT_TRUE(mng);
    ref_ptr<IUnknown> made;
    mng->CreateInstance(CLSID_QLibSceneFader, made.OutPtr());
    auto* f = dynamic_cast<IQSceneFader*>(made.Get());
    ASSERT_TRUE(f);
    // An object made by class id has no display yet, and Prepare does nothing without one, so
    // SetDisplay must come first.
    f->SetDisplay(&display);
    f->Prepare();
    EXPECT_TRUE(f->IsPrepared());
}
